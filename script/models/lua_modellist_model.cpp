/*
 * Keeps a script's rows as owned models and holds them to one shape, set by row 0. Rows enter
 * through Insert or Replace, which wrap them in ROW and ask AcceptsRow; Append goes through
 * Insert, and FillFromTable through Append. Where a row is removed, it leaves the vector or its
 * cell before it is destroyed, because its destruction may lead back into the list. Notifications
 * run under a RUNNING_CALL, since a viewer may remove the list meanwhile.
 */
#include "script/models/lua_modellist_model.h"

#include "basic/type_name.h"
#include "databind/model_node.h"
#include "script/bindings/lua_object.h"
#include "script/models/lua_model_types.h"
#include "script/models/model_descriptor.h"
#include "script/models/script_model_lifetime.h"

// Rows die through DestroyScriptModel; with the default deleter, unique_ptr would delete them
// directly.
void LUA_MODELLIST_MODEL::ROW_DELETER::operator()(IMODEL* model) const { DestroyScriptModel(model); }

// Clearing here lets the rows die while the list is still whole, not during the destruction of its
// fields.
LUA_MODELLIST_MODEL::~LUA_MODELLIST_MODEL() { Clear(); }

void LUA_MODELLIST_MODEL::NotifyViewers() {
    // Must stand before the base call and last until it returns: it marks the list as in use while
    // viewers run.
    RUNNING_CALL running(this);
    LIST_MODEL_BASE::NotifyViewers();
}

void LUA_MODELLIST_MODEL::NotifyItemsChanged(int32_t first, int32_t last) {
    RUNNING_CALL running(this);
    LIST_MODEL_BASE::NotifyItemsChanged(first, last);
}

IMODEL* LUA_MODELLIST_MODEL::GetItemModel(int32_t index) {
    if (index < 0 || index >= GetSize()) return nullptr;
    return rows_[static_cast<size_t>(index)].get();
}

void* LUA_MODELLIST_MODEL::GetCurrentItem() {
    INT_VALUE_MODEL* index = list_.GetIndexModel();
    // The void* is made from an IMODEL*, so a caller may cast it back to IMODEL* and to no other
    // type.
    return index->IsValid() ? GetItemModel(index->Get()) : nullptr;
}

bool LUA_MODELLIST_MODEL::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || IMODELLIST_MODEL::IsA(name);
}

const TYPE_NAME& LUA_MODELLIST_MODEL::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("LUA_MODELLIST_MODEL");
    return name;
}

// The type name must be tested before the static_cast, which checks nothing itself.
LUA_MODELLIST_MODEL* LUA_MODELLIST_MODEL::From(IMODEL* model) {
    if (model == nullptr || model->GetKind() != MODEL_KIND_LIST) return nullptr;
    ILIST_MODEL* list = dynamic_cast<ILIST_MODEL*>(model);
    if (list == nullptr || !list->IsA(GetStaticTypeName())) return nullptr;
    return static_cast<LUA_MODELLIST_MODEL*>(list);
}

namespace {

// Compares by name, not by position. With equal counts it is enough to look up the first node's
// names in the other: {a, b} matches {b, a}, but {a, b} against {a, c} fails at b.
bool NodesMatch(MODEL_NODE* first, MODEL_NODE* candidate) {
    if (first->GetChildCount() != candidate->GetChildCount()) return false;
    for (const MODEL_NODE::ENTRY& entry : first->GetEntries()) {
        IMODEL* a = MODEL_NODE::ModelOf(entry.modelWord);
        IMODEL* b = candidate->FindChild(entry.name.GetText(), entry.name.GetLength());
        // An entry without a model on either side counts as a mismatch.
        if (a == nullptr || b == nullptr || a->GetKind() != b->GetKind()) return false;
        // Only nodes are compared more deeply; nested lists match by kind, whatever their rows.
        if (a->GetKind() == MODEL_KIND_NODE) {
            MODEL_NODE* innerA = dynamic_cast<MODEL_NODE*>(a);
            MODEL_NODE* innerB = dynamic_cast<MODEL_NODE*>(b);
            if (innerA == nullptr || innerB == nullptr || !NodesMatch(innerA, innerB)) return false;
        }
    }
    return true;
}

}  // namespace

bool ModelRowsMatch(IMODEL* first, IMODEL* candidate) {
    if (first == nullptr || candidate == nullptr) return false;
    // Rows themselves are compared by type record, whereas members inside a node are compared by
    // kind alone.
    if (LUA_MODEL_TYPES::ClassifyModel(first) != LUA_MODEL_TYPES::ClassifyModel(candidate)) return false;
    if (first->GetKind() != MODEL_KIND_NODE) return true;
    MODEL_NODE* a = dynamic_cast<MODEL_NODE*>(first);
    MODEL_NODE* b = dynamic_cast<MODEL_NODE*>(candidate);
    return a != nullptr && b != nullptr && NodesMatch(a, b);
}

bool LUA_MODELLIST_MODEL::AcceptsRow(IMODEL* candidate) {
    if (candidate == nullptr) return false;
    // Row 0 serves as the pattern, so a list that has been emptied can take rows of another type.
    return rows_.empty() || ModelRowsMatch(rows_.front().get(), candidate);
}

bool LUA_MODELLIST_MODEL::Append(std::unique_ptr<IMODEL> row) {
    return Insert(GetSize(), std::move(row));
}

bool LUA_MODELLIST_MODEL::Insert(int32_t index, std::unique_ptr<IMODEL> row) {
    // Ownership moves into a ROW before any test, so a refused row is destroyed by the row deleter
    // on return.
    ROW owned(row.release());
    if (index > GetSize() || !AcceptsRow(owned.get())) return false;
    // With 3 rows, -1 becomes 3 and appends, 3 appends as it is, and 4 was refused above.
    if (index < 0) index = GetSize();
    rows_.insert(rows_.begin() + index, std::move(owned));
    return true;
}

bool LUA_MODELLIST_MODEL::Replace(int32_t index, std::unique_ptr<IMODEL> row) {
    ROW owned(row.release());
    // The pattern holds even for row 0 of a one-row list: its replacement must match the row it
    // replaces.
    if (index < 0 || index >= GetSize() || !AcceptsRow(owned.get())) return false;
    ROW& cell = rows_[static_cast<size_t>(index)];
    if (cell.get() == owned.get()) {
        (void)owned.release();  // the same model: nothing to destroy
        return true;
    }
    // The old row dies after the cell holds the new one.
    ROW old = std::move(cell);
    cell = std::move(owned);
    return true;
}

void LUA_MODELLIST_MODEL::Erase(int32_t index) {
    if (index < 0 || index >= GetSize()) return;
    // Declared before the erase, so the row dies at the end of the method, when the vector is
    // already shorter.
    ROW old = std::move(rows_[static_cast<size_t>(index)]);
    rows_.erase(rows_.begin() + index);
}

void LUA_MODELLIST_MODEL::PopBack() {
    if (rows_.empty()) return;
    ROW old = std::move(rows_.back());
    rows_.pop_back();
}

void LUA_MODELLIST_MODEL::Clear() {
    // A row's destruction may reach this list again (a viewer told of it):
    // the vector is empty before any row dies.
    std::vector<ROW> old;
    old.swap(rows_);
    // Resetting in a loop destroys the rows from first to last; the vector's own destructor
    // promises no order.
    for (ROW& row : old) row.reset();
}

void LUA_MODELLIST_MODEL::FillFromTable(LUA_MODEL_TYPES* types, const LuaObject& value) {
    const LuaObject table = types->ListTableOf(value);
    if (!table.IsTable()) return;
    LUA_MODEL_TYPES::TABLE_GUARD guard(types, table);
    // Tested before Clear, so a table that the guard has already seen leaves the rows as they are.
    if (!guard.IsFirst()) return;
    Clear();
    const int32_t length = table.GetLength();
    for (int32_t i = 1; i <= length; ++i) {
        MODEL_TYPE_INFO inferred;
        std::unique_ptr<IMODEL> row = types->CreateModel(table.RawGetIndex(i), true, inferred);
        // The first row that fits sets the type for the rest. If the second of three elements
        // makes a model of another type, it is dropped and the third becomes row 1.
        if (row != nullptr) (void)Append(std::move(row));
    }
    NotifyAllItemsChanged();
}
