/*
 * Keeps one row's cells and lets them be reached by column name through the row's model. Names are
 * resolved to an index by the shared columns object, and GetCell then answers null for an index
 * outside the row, so callers need no range check. Changes to a cell go through SetCell and
 * DropCell, which settle ownership and tell the column's type before an owned model is destroyed.
 */
#include "ui/lists/userlists/userlist_row.h"

#include "basic/member_enumerator.h"
#include "basic/some_model.h"
#include "databind/model_node.h"
#include "ui/description/values/value_kind.h"
#include "ui/lists/userlists/userlist_columns.h"

#include <new>

namespace {

class ROW_MEMBER_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    explicit ROW_MEMBER_ENUMERATOR(const USERLIST_ROW& row) : row_(row) {}
    bool HasCurrent() override { return index_ < row_.GetColumns().GetCount(); }
    // Past the last column the name is empty and the model null. An empty cell within the row
    // still gives its column name, with a null model.
    void GetName(CSTRING& out) override { out = HasCurrent() ? row_.GetColumns().GetName(index_) : CSTRING(); }
    IMODEL* GetModel() override { return HasCurrent() ? row_.GetCell(index_) : nullptr; }
    void Next() override {
        if (HasCurrent()) ++index_;
    }

private:
    const USERLIST_ROW& row_;
    int32_t index_ = 0;
};

}  // namespace

// --- USERLIST_ROW_MODEL ---

IMODEL* USERLIST_ROW_MODEL::GetMember(int32_t kind, const char* name, int32_t length) {
    if (name == nullptr || length <= 0) return nullptr;
    const char* head;
    const char* tail;
    int32_t headLength;
    int32_t tailLength;
    // Cuts at the first '.': "name.x" gives the head "name" and the tail "x", while "name" alone
    // leaves a tail length of 0.
    SplitPathHead(name, length, &head, &headLength, &tail, &tailLength);
    const int32_t column = row_.GetColumns().FindByName(head, headLength);
    IMODEL* cell = row_.GetCell(column);
    if (cell == nullptr) return nullptr;
    // The requested kind travels on with the tail, since it applies to the last segment and not to
    // the cells on the way.
    if (tailLength > 0) return cell->GetMember(kind, tail, tailLength);
    const int32_t cellKind = cell->GetKind();
    if (kind == MODEL_KIND_GENERIC || cellKind == kind || cellKind == MODEL_KIND_GENERIC) return cell;
    return nullptr;
}

MEMBER_ENUMERATOR* USERLIST_ROW_MODEL::CreateMemberEnumerator() {
    // Gives null when memory runs out, instead of throwing.
    return new (std::nothrow) ROW_MEMBER_ENUMERATOR(row_);
}

// --- USERLIST_ROW ---

USERLIST_ROW::USERLIST_ROW(const USERLIST_COLUMNS& columns) : columns_(columns) {
    // The number of cells is fixed here and is what later range checks use; a column added
    // afterwards has no cell in this row.
    cells_.resize(size_t(columns.GetCount()));
}

USERLIST_ROW::~USERLIST_ROW() {
    // The row's model refers back to this row and its cells, so it goes while they are still
    // whole.
    model_.reset();
    for (int32_t i = 0; i < GetCellCount(); ++i) DropCell(i);
}

std::weak_ptr<const void> USERLIST_ROW::GetLifeToken() {
    // The row keeps the strong reference and hands out weak ones, so they expire with it. The char
    // is there only to have something to own.
    if (!lifeToken_) lifeToken_ = std::make_shared<char>(0);
    return lifeToken_;
}

IMODEL* USERLIST_ROW::GetCell(int32_t column) const {
    if (column < 0 || column >= GetCellCount()) return nullptr;
    return cells_[size_t(column)].Get();
}

bool USERLIST_ROW::IsCellOwned(int32_t column) const {
    return column >= 0 && column < GetCellCount() && cells_[size_t(column)].IsOwned();
}

void USERLIST_ROW::DropCell(int32_t column) {
    TAGGED_MODEL& cell = cells_[size_t(column)];
    if (cell.IsOwned()) {
        // The type has to be told while the model still exists; Reset below then destroys it. A
        // borrowed model is just let go.
        if (VALUE_KIND* type = columns_.GetType(column)) type->ReleaseModel(cell.Get());
    }
    cell.Reset();
}

void USERLIST_ROW::SetCell(int32_t column, TAGGED_MODEL model) {
    if (column < 0 || column >= GetCellCount()) return;
    TAGGED_MODEL& cell = cells_[size_t(column)];
    if (model.Get() != nullptr && model.Get() == cell.Get()) {
        // The same model again: it stays, owned when either word owned it.
        const bool owned = cell.IsOwned() || model.IsOwned();
        // DropCell here would destroy the very model being stored. Both words give up the pointer
        // first, so that neither deletes it, and one new word takes it: an owned cell given its
        // own model as borrowed stays owned.
        IMODEL* same = model.Release();
        cell.Release();
        cell = owned ? TAGGED_MODEL::Owned(same) : TAGGED_MODEL::Borrowed(same);
        return;
    }
    DropCell(column);
    cell = std::move(model);
}

void USERLIST_ROW::FillDefaults() {
    for (int32_t i = 0; i < GetCellCount(); ++i) {
        // Only empty cells are filled, so values set earlier survive and a second call leaves them
        // alone.
        if (cells_[size_t(i)].Get() == nullptr) SetCell(i, columns_.MakeDefault(i));
    }
}

bool USERLIST_ROW::ReadCellText(int32_t column, CSTRING& out) const {
    IMODEL* cell = GetCell(column);
    if (cell == nullptr) return false;
    const int32_t kind = cell->GetKind();
    if (kind != MODEL_KIND_CSTRING && kind != MODEL_KIND_GENERIC) return false;
    // A typed model answers AsKind with itself whatever the kind asked.
    IMODEL* presented = kind == MODEL_KIND_CSTRING ? cell : cell->AsKind(MODEL_KIND_CSTRING);
    // This check on the presented model is what makes the static_cast below valid; the cell's own
    // kind is not enough when it is 0.
    if (presented == nullptr || presented->GetKind() != MODEL_KIND_CSTRING) return false;
    auto* text = static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(presented);
    out = text->Get();
    return true;
}

USERLIST_ROW_MODEL* USERLIST_ROW::GetModel() {
    if (model_ == nullptr) model_.reset(new USERLIST_ROW_MODEL(*this));
    return model_.get();
}
