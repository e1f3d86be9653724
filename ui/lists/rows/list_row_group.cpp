/*
 * Keeps the rows of one list-model source and places them among the list's entries. Attribute
 * values come in through SetProperty, which turns the group properties into state and stores the
 * others for the row elements. Changes come back through two viewers: the group itself watches the
 * items, an owned viewer watches the current index, and both report to the list in entry indexes
 * instead of model indexes. That conversion rests on the first entry, which is set from outside,
 * and on separator keys being sorted. The cursor is marked dirty along the way so that it
 * recounts.
 */
#include "ui/lists/rows/list_row_group.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/ilist_model.h"
#include "databind/constant_bool_model.h"
#include "databind/model_path.h"
#include "ui/lists/rows/list_row_cursor.h"
#include "ui/lists/rows/list_row_owner.h"
#include "ui/lists/rows/row_group_atoms.h"

#include <algorithm>
#include <string>
#include <new>

// ROW_GROUP_ATOMS -----------------------------------------------------------------

bool ROW_GROUP_ATOMS::IsGroupProperty(uint32_t atom) const {
    // Atom 0 is refused first, so that a table field still at 0 cannot match it. `listpos` and
    // `item` are absent because they are answered per row, not acted on by SetProperty.
    return atom != 0 && (atom == visible || atom == cellHeight || atom == elementTemplate || atom == templateType ||
                         atom == reversed || atom == listModel || atom == styleListModel || atom == insertAt ||
                         atom == allowSeparator);
}

const ROW_GROUP_ATOMS& RowGroupAtoms() {
    // Interned once, on the first call; later calls cost only the static's check.
    static const ROW_GROUP_ATOMS atoms = [] {
        ATOM_TABLE* table = GetGlobalAtomTable();
        ROW_GROUP_ATOMS made{};
        made.visible = table->Intern("VISIBLE", false);
        made.cellHeight = table->Intern("CELLH", false);
        made.elementTemplate = table->Intern("ELEMENT_TEMPLATE", false);
        made.templateType = table->Intern("TEMPLATE_TYPE_MODEL", false);
        made.reversed = table->Intern("REVERSED", false);
        made.listModel = table->Intern("LISTMODEL", false);
        made.styleListModel = table->Intern("STYLELISTMODEL", false);
        made.insertAt = table->Intern("INSERT_AT", false);
        made.allowSeparator = table->Intern("ALLOW_SEPARATOR_IF_EMPTY", false);
        made.listpos = table->Intern("listpos", false);
        made.item = table->Intern("item", false);
        return made;
    }();
    return atoms;
}

namespace {

// The list model a value names: a model, or a model path looked up as a
// list; null for anything else.
ILIST_MODEL* ListModelOf(const VARIANT& value) {
    IMODEL* model = nullptr;
    if (value.GetType() == VT_MODEL) {
        model = value.GetModel();
    } else if (value.GetType() == VT_TEXT || value.GetType() == VT_MODEL_PATH) {
        if (value.GetText() != nullptr && value.GetText()[0] != '\0') {
            model = FindModelByPath(value.GetText(), MODEL_KIND_LIST, 1);
        }
    }
    // The kind is checked for both routes, since a value can carry a model of another kind and the
    // downcast checks nothing itself.
    return model != nullptr && model->GetKind() == MODEL_KIND_LIST ? static_cast<ILIST_MODEL*>(model) : nullptr;
}

// A style list: what the path names when a model is registered there; a
// stand-in the registry offers for a missing path is no style.
ILIST_MODEL* StyleModelOf(const VARIANT& value) {
    if (value.GetType() == VT_TEXT || value.GetType() == VT_MODEL_PATH) {
        if (value.GetText() == nullptr || value.GetText()[0] == '\0') return nullptr;
        const std::string query = std::string("model_exists:") + value.GetText();
        // The answer is compared by identity with the constant model for 1; any other answer means
        // no style. A value that carries a model directly skips this query.
        if (FindModelByPath(query.c_str(), MODEL_KIND_LIST, 1) != GetConstantBoolModel(1)) return nullptr;
    }
    return ListModelOf(value);
}

}  // namespace

// GROUP_ATTRIBUTES ----------------------------------------------------------------

GROUP_ATTRIBUTES::~GROUP_ATTRIBUTES() {
    // The cells hold plain pointers, so the vector would not free the values by itself.
    for (CELL& cell : cells_) {
        cell.value->Clear();
        delete cell.value;
    }
}

void GROUP_ATTRIBUTES::Set(uint32_t atom, const VARIANT& value) {
    // One search yields either the atom's cell or the place where it belongs, which keeps the
    // order that Find's binary search needs.
    auto at = std::lower_bound(cells_.begin(), cells_.end(), atom,
                               [](const CELL& cell, uint32_t key) { return cell.atom < key; });
    if (at != cells_.end() && at->atom == atom) {
        at->value->Assign(value);
        return;
    }
    // The value lives on the heap, so a later insertion moves only the cells and a pointer handed
    // out by Find stays valid.
    auto* stored = new VARIANT;
    stored->Assign(value);
    cells_.insert(at, CELL{atom, stored});
}

const VARIANT* GROUP_ATTRIBUTES::Find(uint32_t atom) const {
    auto at = std::lower_bound(cells_.begin(), cells_.end(), atom,
                               [](const CELL& cell, uint32_t key) { return cell.atom < key; });
    return at != cells_.end() && at->atom == atom ? at->value : nullptr;
}

// The current-index viewer ---------------------------------------------------------

class LIST_ROW_GROUP::INDEX_VIEWER : public VIEWER {
public:
    explicit INDEX_VIEWER(LIST_ROW_GROUP* group) : group_(group) {}
    ~INDEX_VIEWER() override { ReleaseBoundModel(); }
    void SetModel(IMODEL* model) override {
        // A model of any other kind counts as none and unbinds the viewer.
        ReplaceBoundModel(model != nullptr && model->GetKind() == MODEL_KIND_INT ? model : nullptr);
    }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return MODEL_KIND_INT; }
    void Update() override { group_->OnCurrentIndexChanged(); }

private:
    // Not owned. The group owns this viewer and destroys it in its own destructor, so the pointer
    // stays valid for the viewer's life.
    LIST_ROW_GROUP* group_;
};

// LIST_ROW_GROUP ------------------------------------------------------------------

LIST_ROW_GROUP::LIST_ROW_GROUP(LIST_ROW_CURSOR* cursor, int32_t rowHeight)
    : rowHeight_(int16_t(rowHeight)), cursor_(cursor), indexViewer_(new INDEX_VIEWER(this)) {
    if (cursor_ != nullptr) {
        if (cursor_->IsReversed()) flags_ = uint16_t(flags_ | REVERSED);
        templateType_ = cursor_->GetTemplateType();
    }
}

LIST_ROW_GROUP::~LIST_ROW_GROUP() {
    // The separator group holds a plain pointer to this group and the index viewer calls back into
    // it, so both go while the group's members still exist.
    separator_.reset();
    indexViewer_.reset();
    ReleaseBoundModel();
}

// With an index outside the model `out` is left untouched. For a plain item, `out` is filled
// although the answer is null, so null alone does not mean that there was no item.
IMODEL* LIST_ROW_GROUP::PrepareRowScope(int32_t index, VARIANT& out) {
    ILIST_MODEL* model = GetListModel();
    if (model == nullptr || index < 0 || index >= model->GetSize()) return nullptr;
    model->GetItemVariant(out, index);
    if (out.GetType() == VT_MODEL || out.GetType() == VT_MODEL_PATH) return out.GetModel();
    return nullptr;
}

LIST_ROW_OWNER* LIST_ROW_GROUP::GetList() const { return cursor_ != nullptr ? cursor_->GetOwner() : nullptr; }

bool LIST_ROW_GROUP::GetGroupProperty(uint32_t atom, int32_t index, VARIANT& out) {
    // Computed at each request, because the entry index shifts with the groups and separators
    // before the row.
    if (atom == RowGroupAtoms().listpos) {
        if (index < 0) return false;
        out.SetInt(EntryIndex(index));
        return true;
    }
    const VARIANT* value = attributes_.Find(atom);
    // A cell holding nil, as RemoveBinding leaves it, still counts as found and answers nil with
    // true.
    if (value == nullptr) return false;
    out.Assign(*value);
    return true;
}

ELEMENT_GROUP_OWNER::SIZE LIST_ROW_GROUP::CellSize() const {
    return {cursor_ != nullptr ? cursor_->GetCellWidth() : 0, rowHeight_};
}

void LIST_ROW_GROUP::RequestRelayout() {
    if (LIST_ROW_OWNER* list = GetList()) list->RequestRelayout();
}

int32_t LIST_ROW_GROUP::EntryIndex(int32_t index) const { return EntryOfModelIndex(index); }

bool LIST_ROW_GROUP::GetExtraProperty(ELEMENT_GROUP& group, uint32_t property, VARIANT& out) {
    return GetGroupProperty(property, group.GetIndex(), out);
}

ELEMENT_GROUP_OWNER::SIZE LIST_ROW_GROUP::GetGroupSize(ELEMENT_GROUP&) { return CellSize(); }

void LIST_ROW_GROUP::SetModel(IMODEL* model) {
    IMODEL* accepted = model != nullptr && model->GetKind() == MODEL_KIND_LIST ? model : nullptr;
    ReplaceBoundModel(accepted);
    // The current index is watched through the list model's integer member "index", so it has to
    // be rebound with every change of the list model.
    indexViewer_->SetModel(accepted != nullptr ? accepted->GetMember(MODEL_KIND_INT, "index", 5) : nullptr);
    // A new model is watched at once when the group is attached.
    if (accepted != nullptr && (flags_ & ATTACHED) != 0 && IsShown()) {
        if (!IsAttached()) VIEWER::Attach();
        indexViewer_->Attach();
    }
}

int32_t LIST_ROW_GROUP::GetModelKind() { return MODEL_KIND_LIST; }

void LIST_ROW_GROUP::Update() { OnItemsChanged(); }

void LIST_ROW_GROUP::OnModelDestroyed(IMODEL* model) {
    (void)model;
    indexViewer_->SetModel(nullptr);
    StoreModelInWord(nullptr);
    // Only the viewer's own attached state is cleared. ATTACHED in `flags_` stays, so a model set
    // later is watched at once.
    SetAttachedBit(false);
    MarkDirty();
}

// The cast holds because SetModel lets in only models of the list kind.
ILIST_MODEL* LIST_ROW_GROUP::GetListModel() const { return static_cast<ILIST_MODEL*>(ModelInWord()); }

void LIST_ROW_GROUP::SetListModel(ILIST_MODEL* model) {
    if (model == GetListModel()) return;
    SetModel(model);
    MarkDirty();
}

IMODEL* LIST_ROW_GROUP::GetCurrentIndexModel() const { return indexViewer_->GetModel(); }

void LIST_ROW_GROUP::MarkDirty() {
    if (cursor_ != nullptr) cursor_->MarkDirty();
}

int32_t LIST_ROW_GROUP::ShownCount() const {
    ILIST_MODEL* model = GetListModel();
    if (!IsShown() || model == nullptr) return 0;
    return std::max(model->GetSize(), 0);
}

bool LIST_ROW_GROUP::ShowsSeparatorsWhenEmpty() const {
    if (IsSeparatorGroup() || !IsShown() || (flags_ & ALLOW_SEPARATOR_IF_EMPTY) == 0) return false;
    const LIST_SEPARATOR_GROUP* separators = separator_.get();
    // The records are sorted, so the front one has the smallest key: keys {0, 3} qualify, {2} does
    // not.
    return separators != nullptr && separators->IsShown() && !separators->GetEntries().empty() &&
           separators->GetEntries().front().key == 0;
}

int32_t LIST_ROW_GROUP::SeparatorsUpTo(int32_t count) const {
    const LIST_SEPARATOR_GROUP* separators = separator_.get();
    if (separators == nullptr || !separators->IsShown()) return 0;
    const std::vector<SEPARATOR_ENTRY>& entries = separators->GetEntries();
    // The bound is inclusive, because a separator whose key equals a place stands before the item
    // at that place. Keys {0, 2, 2, 5} with `count` 2 give 3.
    return int32_t(std::upper_bound(entries.begin(), entries.end(), count,
                                    [](int32_t key, const SEPARATOR_ENTRY& entry) { return key < entry.key; }) -
                   entries.begin());
}

int32_t LIST_ROW_GROUP::EntryOfModelIndex(int32_t index) const {
    // Separators stand before display places, so a reversed group counts
    // them at the mirrored place.
    int32_t place = index;
    if (IsReversed()) {
        ILIST_MODEL* model = GetListModel();
        place = (model != nullptr ? model->GetSize() : 0) - 1 - index;
    }
    // Example: five items reversed, first entry 10, separator keys 0 and 4. Item 1 has place 5 - 1
    // - 1 = 3, one separator stands up to there, so its entry is 3 + 10 + 1 = 14.
    return place + firstEntry_ + SeparatorsUpTo(place);
}

LIST_SEPARATOR_GROUP* LIST_ROW_GROUP::GetSeparatorGroup() {
    // Separator groups do not nest.
    if (IsSeparatorGroup()) return nullptr;
    if (separator_ == nullptr) {
        separator_.reset(new (std::nothrow) LIST_SEPARATOR_GROUP(this));
        MarkDirty();
    }
    return separator_.get();
}

void LIST_ROW_GROUP::AttachToModel(bool attaching) {
    // ATTACHED is set even when the group is hidden or has no model; SetModel and "VISIBLE" look
    // at it to start the viewers later.
    flags_ = uint16_t(flags_ | ATTACHED | (attaching ? ATTACHING : 0));
    if (IsShown() && GetListModel() != nullptr) {
        VIEWER::Attach();
        indexViewer_->Attach();
    }
    // Must run before ATTACHING is cleared: the separator group passes its item changes to this
    // group, whose flag keeps them from reaching the list.
    if (LIST_SEPARATOR_GROUP* separators = separator_.get()) separators->AttachToModel(attaching);
    flags_ = uint16_t(flags_ & ~ATTACHING);
}

void LIST_ROW_GROUP::DetachFromModel() {
    if (LIST_SEPARATOR_GROUP* separators = separator_.get()) separators->DetachFromModel();
    indexViewer_->Detach();
    if (IsAttached()) VIEWER::Detach();
    flags_ = uint16_t(flags_ & ~ATTACHED);
}

void LIST_ROW_GROUP::SetRowHeight(int32_t height, bool force) {
    if ((flags_ & OWN_ROW_HEIGHT) != 0 && !force) return;
    const int32_t old = rowHeight_;
    rowHeight_ = int16_t(height);
    if (LIST_SEPARATOR_GROUP* separators = separator_.get()) separators->SetRowHeight(height, false);
    // Compared after narrowing to 16 bits, so only a change in the stored height counts.
    if (old != rowHeight_) {
        MarkDirty();
        if ((flags_ & ROWS_REALISED) != 0) RequestRelayout();
    }
}

void LIST_ROW_GROUP::SetRowHeightAttribute(const VARIANT& value) {
    if (value.GetType() == VT_DOUBLE) {
        // The ratio is kept as 16.16 fixed point: 0.25 becomes 16384, and a list height of 400
        // then gives (400 * 16384 + 0x8000) >> 16 = 100.
        heightRatio_ = int32_t(value.AsDouble() * 65536.0);
        flags_ = uint16_t(flags_ | OWN_ROW_HEIGHT | RATIO_ROW_HEIGHT);
        return;   // the list's height scales it (ScaleCellHeights)
    }
    int32_t height = 0;
    if (!value.ToInt(height)) {
        // A value that is no number gives up the own height. The current height stays until the
        // next SetRowHeight, which is no longer held back.
        flags_ = uint16_t(flags_ & ~(OWN_ROW_HEIGHT | RATIO_ROW_HEIGHT));
        return;
    }
    flags_ = uint16_t((flags_ | OWN_ROW_HEIGHT) & ~RATIO_ROW_HEIGHT);
    // Forced, since the OWN_ROW_HEIGHT flag just set would make the call return at once.
    SetRowHeight(height, true);
    if (cursor_ != nullptr) cursor_->RefreshCellHeight();
}

void LIST_ROW_GROUP::SetProperty(uint32_t atom, const VARIANT& value) {
    const ROW_GROUP_ATOMS& atoms = RowGroupAtoms();
    if (atom == atoms.visible) {
        SetFlags(SHOWN, value.ToBool());
        // Becoming visible catches up on the attachment that AttachToModel skipped. Hiding does
        // not detach the viewers; ShownCount and OnCurrentIndexChanged test visibility themselves.
        if (IsShown() && (flags_ & ATTACHED) != 0 && GetListModel() != nullptr) {
            if (!IsAttached()) VIEWER::Attach();
            indexViewer_->Attach();
        }
    } else if (atom == atoms.cellHeight) {
        SetRowHeightAttribute(value);
    } else if (atom == atoms.elementTemplate) {
        template_ = value.GetType() == VT_NIL ? 0 : value.ToAtom();
    } else if (atom == atoms.templateType) {
        WSTRING text;
        if (value.ToWString(text)) templateType_ = text;
    } else if (atom == atoms.reversed) {
        SetFlags(REVERSED, value.ToBool());
    } else if (atom == atoms.listModel) {
        // Cleared first, so that a value carrying a model directly leaves no path of an earlier
        // one behind.
        path_ = CSTRING();
        if (value.GetType() == VT_TEXT || value.GetType() == VT_MODEL_PATH) {
            path_ = CSTRING::ConstructCopy(value.GetText() != nullptr ? value.GetText() : "");
        }
        SetListModel(ListModelOf(value));
    } else if (atom == atoms.styleListModel) {
        styleModel_ = StyleModelOf(value);
    } else if (atom == atoms.insertAt && IsSeparatorGroup()) {
        // The SEPARATOR_GROUP flag, set by the derived constructor, vouches for this cast. On an
        // ordinary group "INSERT_AT" falls through to the stored attributes.
        static_cast<LIST_SEPARATOR_GROUP*>(this)->SetInsertionPoints(value);
    } else if (atom == atoms.allowSeparator) {
        SetFlags(ALLOW_SEPARATOR_IF_EMPTY, value.ToBool());
    } else {
        attributes_.Set(atom, value);
        // Stored attributes do not affect the entry count, so neither a recount nor a relayout is
        // asked for.
        return;
    }
    MarkDirty();
    RequestRelayout();
}

void LIST_ROW_GROUP::RemoveBinding(uint32_t atom) {
    if (RowGroupAtoms().IsGroupProperty(atom) && cursor_ != nullptr) cursor_->RemovePropertyBinding(this, atom);
    VARIANT nil;
    // Only the cell becomes nil; state such as the row height or the flags keeps its last value.
    attributes_.Set(atom, nil);
}

void LIST_ROW_GROUP::OnItemsChanged() {
    // Comes before the early return, so changes during attaching still lead to a recount.
    MarkDirty();
    if ((flags_ & ATTACHING) != 0) return;
    LIST_ROW_OWNER* list = GetList();
    if (list == nullptr) return;
    ILIST_MODEL* model = GetListModel();
    if (model == nullptr) {
        list->OnModelItemsChanged(0, 0x7FFFFFFF);
        return;
    }
    int32_t first = 0;
    int32_t last = 0;
    model->GetItemRange(&first, &last);
    // An end of -1 names no item and is passed on without conversion.
    if (last == -1) {
        list->OnModelItemsChanged(first, -1);
        return;
    }
    const int32_t a = EntryIndex(first);
    const int32_t b = EntryIndex(last);
    // Reversal swaps the ends: in five reversed items from entry 0 without separators, items 1 to
    // 3 map to entries 3 and 1, reported as 1 to 3.
    list->OnModelItemsChanged(std::min(a, b), std::max(a, b));
}

void LIST_ROW_GROUP::OnCurrentIndexChanged() {
    if ((flags_ & ATTACHING) != 0 || !IsShown()) return;
    LIST_ROW_OWNER* list = GetList();
    if (list == nullptr) return;
    ILIST_MODEL* model = GetListModel();
    if (model == nullptr) {
        list->SelectFromModel(-1);
        return;
    }
    const int32_t current = model->GetCurrentIndex();
    // A negative index is not converted: with first entry 10, -1 would become 9, an entry outside
    // this group.
    list->SelectFromModel(current >= 0 ? EntryIndex(current) : -1);
}

// LIST_SEPARATOR_GROUP ------------------------------------------------------------

LIST_SEPARATOR_GROUP::LIST_SEPARATOR_GROUP(LIST_ROW_GROUP* parent)
    : LIST_ROW_GROUP(parent->GetCursor(), parent->GetRowHeight()), parent_(parent) {
    // The base constructor may have taken REVERSED from the cursor. It is dropped because the keys
    // are already display places.
    flags_ = uint16_t((flags_ & ~REVERSED) | SEPARATOR_GROUP);
    SetTemplateType(WSTRING());
}

LIST_SEPARATOR_GROUP::~LIST_SEPARATOR_GROUP() = default;

int32_t LIST_SEPARATOR_GROUP::EntryIndex(int32_t index) const {
    if (index < 0 || index >= int32_t(entries_.size())) return -1;
    // A separator follows `key` items and `index` earlier separators: key 3, index 1 and first
    // entry 10 give 14, and the item at place 3 comes after it.
    return entries_[size_t(index)].key + parent_->GetFirstEntry() + index;
}

bool LIST_SEPARATOR_GROUP::GetGroupProperty(uint32_t atom, int32_t index, VARIANT& out) {
    const ROW_GROUP_ATOMS& atoms = RowGroupAtoms();
    const bool separatorAtom =
        atom == atoms.listpos || atom == atoms.insertAt || atom == atoms.listModel || atom == atoms.item;
    if (separatorAtom) {
        if (index < 0 || index >= int32_t(entries_.size())) return false;
        const int32_t key = entries_[size_t(index)].key;
        ILIST_MODEL* model = parent_->GetListModel();
        if (atom == atoms.listpos) {
            out.SetInt(EntryIndex(index));
        } else if (atom == atoms.insertAt) {
            out.SetInt(key);
        } else if (atom == atoms.listModel) {
            if (model != nullptr) {
                out.SetPointer(model);
            } else {
                out.SetNil();
            }
        } else {
            // A key equal to the item count is a separator after the last item, which has no item
            // to answer.
            if (model == nullptr || key >= model->GetSize()) return false;
            // The key is a display place, so a reversed parent is mirrored back: key 0 of five
            // items reads item 4.
            model->GetItemVariant(out, parent_->IsReversed() ? model->GetSize() - 1 - key : key);
        }
        return true;
    }
    return LIST_ROW_GROUP::GetGroupProperty(atom, index, out);
}

void LIST_SEPARATOR_GROUP::OnItemsChanged() { parent_->OnItemsChanged(); }

void LIST_SEPARATOR_GROUP::SetInsertionPoints(const VARIANT& value) {
    std::vector<int32_t> keys;
    int32_t single = 0;
    if (value.GetType() == VT_LIST && value.GetList() != nullptr) {
        const VARIANT_LIST* list = value.GetList();
        for (uint32_t i = 0; i < list->count; ++i) {
            int32_t key = 0;
            // Elements that do not convert to an integer are skipped; if none is left, the table
            // ends up empty.
            if (list->GetItems()[i].ToInt(key)) keys.push_back(key);
        }
    } else if (IMODEL* model = value.GetModel(); model != nullptr && model->GetKind() == MODEL_KIND_LIST) {
        auto* list = static_cast<ILIST_MODEL*>(model);
        for (int32_t i = 0; i < list->GetSize(); ++i) {
            VARIANT item;
            list->GetItemVariant(item, i);
            int32_t key = 0;
            if (item.ToInt(key)) keys.push_back(key);
            item.Clear();
        }
    } else if (value.ToInt(single)) {
        keys.push_back(single);
    }
    SetInsertionPoints(keys);
}

void LIST_SEPARATOR_GROUP::SetInsertionPoints(const std::vector<int32_t>& keys) {
    entries_.clear();
    // Each record keeps its position in the input, which sorting would lose: {4, 0, 4} becomes (0,
    // 1), (4, 0), (4, 2).
    for (size_t i = 0; i < keys.size(); ++i) entries_.push_back({keys[i], int32_t(i)});
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const SEPARATOR_ENTRY& a, const SEPARATOR_ENTRY& b) { return a.key < b.key; });
    // The current separator is an index into the sorted table; it is dropped only when it lies
    // past the new end.
    if (current_ >= int32_t(entries_.size())) current_ = -1;
    MarkDirty();
}
