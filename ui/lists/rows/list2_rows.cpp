// The list's rows: element groups pooled by {template, row group}, bound
// to the visible entries, placed in the sub-layer and shown; the names a
// row's elements see while they bind.
#include "ui/lists/rows/list2_rows.h"

#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/ilist_model.h"
#include "graphics/core/kvlayer.h"
#include "ui/description/argument_frame.h"
#include "ui/description/markup/css_link.h"
#include "ui/description/scope_frame.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>

namespace {

// The remainder of a negative value is negative in C++; this one stays within 0 and divisor - 1,
// so Mod(-1, 4) is 3. The divisor must be positive.
int32_t Mod(int32_t value, int32_t divisor) {
    const int32_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

struct ROW_SCOPE_ATOMS {
    uint32_t vlist;
    uint32_t list;
    uint32_t index;
    uint32_t style;
};

const ROW_SCOPE_ATOMS& RowScopeAtoms() {
    // The names are interned at the first call and the atoms kept, so later lookups compare
    // numbers only.
    static const ROW_SCOPE_ATOMS atoms = [] {
        ATOM_TABLE* table = GetGlobalAtomTable();
        return ROW_SCOPE_ATOMS{table->Intern("_vlist", false), table->Intern("_list", false),
                               table->Intern("_index", false), table->Intern("_style", false)};
    }();
    return atoms;
}

}  // namespace

// The names of the row being bound: "_vlist", "_list", "_index", "_style"
// and the row's "item". Frames nest on the process's frame stack, so the
// innermost row answers first; the frame leaves the stack when it ends,
// on every path.
class LIST2_ROWS::ROW_SCOPE : public SCOPE_FRAME {
public:
    explicit ROW_SCOPE(IMODEL* vlist) : vlist_(vlist) {}
    ~ROW_SCOPE() override {
        item_.Clear();
        style_.Clear();
    }

    void SetList(ILIST_MODEL* list) { list_ = list; }
    void SetIndex(int32_t index) { index_ = index; }
    // Keeps a copy, so the caller may clear its own variant at once. Null just forgets the style
    // of the row before.
    void SetStyle(const VARIANT* style) {
        style_.Clear();
        if (style != nullptr) style_.InitCopy(*style);
    }
    VARIANT& Item() { return item_; }

    // Answers the row's own names and returns false for others, which leaves them to the frames
    // further out. A known name without a model still returns true with nil, so a nested row does
    // not see the outer row's list in place of its own.
    bool GetValue(uint32_t atom, VARIANT& out) override {
        const ROW_SCOPE_ATOMS& atoms = RowScopeAtoms();
        if (atom == atoms.vlist) return SetModel(vlist_, out);
        if (atom == atoms.list) return SetModel(list_, out);
        if (atom == atoms.index) {
            out.SetInt(index_);
            return true;
        }
        if (atom == atoms.style) {
            out.Assign(style_);
            return true;
        }
        if (atom == ATOM_UI_ARGUMENT) {
            out.Assign(item_);
            return true;
        }
        return false;
    }

private:
    static bool SetModel(IMODEL* model, VARIANT& out) {
        if (model == nullptr) {
            out.SetNil();
        } else {
            out.SetPointer(model);
        }
        return true;
    }

    IMODEL* vlist_;
    ILIST_MODEL* list_ = nullptr;
    // -1 while no item is bound, as for an empty row.
    int32_t index_ = -1;
    VARIANT style_;
    VARIANT item_;
};

LIST2_ROWS::LIST2_ROWS(LIST2& list) : list_(list) {}

LIST2_ROWS::~LIST2_ROWS() = default;

ELEMENT_GROUP* LIST2_ROWS::MakeRowGroup(uint32_t templateAtom, LIST_ROW_GROUP& group) {
    // A maker that has been set replaces the template lookup altogether, and its result is
    // returned as it is.
    if (rowMaker_) return rowMaker_(templateAtom, group);
    KVUI_SCREEN* screen = GetCurrentScreen();
    CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr;
    ELEMENT_GROUP* made = nullptr;
    if (link != nullptr && templateAtom != 0) made = link->InstantiateElementTemplate(templateAtom, &*list_.layer_, &list_, &group);
    // Without a screen, a style link or a template, or when the template yields nothing, the row
    // gets a plain group, so its slot is still filled.
    return made != nullptr ? made : new ELEMENT_GROUP(nullptr, &group);
}

// Chooses a row's template: 0 for a position outside the list, the separator's template on a
// separator line, else the group's own or the one its kind path picks for the item.
uint32_t LIST2_ROWS::TemplateForRow(const LIST_ROW_POSITION& position) {
    if (!position.IsValid()) return 0;
    LIST_ROW_GROUP* rowGroup = list_.cursor_.GetGroup(position.groupIndex);
    if (position.IsOnSeparator()) {
        LIST_SEPARATOR_GROUP* separators = rowGroup->FindSeparatorGroup();
        // A group without separator settings falls back to its ordinary template.
        return separators != nullptr ? separators->GetTemplate() : rowGroup->GetTemplate();
    }
    // Without a kind path every row takes the group's template: no item to read.
    if (rowGroup->GetTemplateType().GetLength() == 0) return rowGroup->GetTemplate();
    VARIANT item;
    IMODEL* model = rowGroup->PrepareRowScope(position.ModelIndex(), item);
    KVUI_SCREEN* screen = GetCurrentScreen();
    CSS_LINK* link = screen != nullptr ? screen->GetCssLink() : nullptr;
    // The choice can ask whether a template name exists; without a style link the answer is no for
    // any name.
    const uint32_t chosen =
        rowGroup->ChooseTemplate(model, [link](uint32_t name) { return link != nullptr && link->HasElementTemplate(name); });
    item.Clear();
    return chosen;
}

ELEMENT_GROUP* LIST2_ROWS::CreateRowGroup(uint32_t templateAtom, int32_t cell, LIST_ROW_GROUP& rowGroup) {
    // The members' layout marks land in the sub-layer; the owner layer's
    // pending relayout waits until the group stands in its place.
    KVUI_LAYER* owner = list_.GetOwnerLayer();
    const bool suspended = owner != nullptr && owner->IsRelayoutPending();
    // Cleared while the group is made and placed, then set again below if it was set before, so a
    // relayout already asked for is not lost.
    if (suspended) owner->ClearRelayoutPending();
    ELEMENT_GROUP* group = MakeRowGroup(templateAtom, rowGroup);
    if (group != nullptr) PlaceNewRowGroup(*group, cell, rowGroup);
    if (suspended) owner->SetRelayoutPending();
    return group;
}

void LIST2_ROWS::PlaceNewRowGroup(ELEMENT_GROUP& group, int32_t cell, LIST_ROW_GROUP& rowGroup) {
    // Rows anchored to their group follow later changes of the cell size.
    if ((group.GetState() & ELEMENT_GROUP::ANCHORED_TO_OWNER) != 0) {
        rowGroup.SetFlags(LIST_ROW_GROUP::ROWS_REALISED, true);
    }
    // At least 1, since the cell is divided by it.
    const int32_t columns = list_.layout_.GetItemsPerRow() > 0 ? list_.layout_.GetItemsPerRow() : 1;
    // Rounds towards the line above for negative cells, which plain division would not: with 4
    // columns cell -1 lies on line -1 and cell -5 on line -2, where division gives 0 and -1.
    int32_t line = cell >= 0 ? cell / columns : -((-cell + columns - 1) / columns);
    // Where the list goes round, a line before the start is the matching line at the end: 10
    // entries in 4 columns make 3 lines, so line -1 becomes 2.
    if (line < 0 && (list_.cyclic_ || list_.layout_.IsCircular() || list_.GetScrollModel().Wraps())) {
        const int32_t lines = LIST2_LAYOUT::CeilDiv(list_.cursor_.Count(), columns);
        if (lines > 0) line = Mod(line, lines);
    }
    PlaceGroup(group, list_.cursor_.GetCellWidth() * Mod(cell, columns), line * list_.cursor_.GetCellHeight());
    // A new group stays hidden and marked until a realisation places it; if none does,
    // ReleaseStale or Trim can take it.
    group.SetShown(false);
    group.SetStateBits(ELEMENT_GROUP::DROP_MARK);
}

// --- Pools ---

ELEMENT_GROUP* LIST2_ROWS::GetRowElementGroup(const LIST_ROW_POSITION& position, bool empty, bool lookupOnly) {
    // Finds the slot for a position by {template, row group} and by its number within the pool.
    // Normally it fills an empty slot with a new group; with lookupOnly it makes no group and
    // returns one only if it stands for this very row.
    LIST_ROW_GROUP* rowGroup = nullptr;
    if (position.IsValid()) {
        rowGroup = list_.cursor_.GetGroup(position.groupIndex);
        // Separator lines are pooled under the separator group, apart from the item rows.
        if (position.IsOnSeparator() && rowGroup->FindSeparatorGroup() != nullptr) {
            rowGroup = rowGroup->FindSeparatorGroup();
        }
    } else if (list_.cursor_.GetGroupCount() > 0) {
        // A row past the last entry borrows the last row group; a list without row groups gets no
        // group at all.
        rowGroup = list_.cursor_.GetGroup(list_.cursor_.GetGroupCount() - 1);
    }
    if (rowGroup == nullptr) return nullptr;
    uint32_t templateAtom = emptyTemplate_;
    if (!empty) templateAtom = position.IsValid() ? TemplateForRow(position) : rowGroup->GetTemplate();
    // Without rows per page there is no slot to use.
    const int32_t poolSize = list_.layout_.GetItemsPerRow() * list_.layout_.GetRowSlots();
    if (poolSize <= 0) return nullptr;
    int32_t distance = position.entry;
    // With ordered controls the slot follows the row's place on the page, so the first visible
    // entry has slot 0. Going round the end, entry 2 with first entry 8 of 10 gives -6 + 10 = 4.
    if (orderedControls_) {
        distance = position.entry - list_.FirstVisibleIndex().Get();
        if (distance < 0) distance += list_.cursor_.Count();
    }
    // With 12 slots entry 14 uses slot 2. A run of entries no longer than the pool gets different
    // slots, and without ordered controls an entry keeps its slot while the list scrolls.
    const size_t slotIndex = size_t(Mod(distance, poolSize));
    LIST2_ROW_POOLS::ROW_POOL& pool = pools_.PoolFor(templateAtom, rowGroup);
    // The pool grows when the page does and is not cut here. The slot reference is taken after
    // this, as resizing can move the slots.
    if (pool.slots.size() < size_t(poolSize)) pool.slots.resize(size_t(poolSize));
    LIST2_ROW_POOLS::ROW_SLOT& slot = pool.slots[slotIndex];
    if (lookupOnly) {
        const int32_t modelIndex = empty ? -1 : position.ModelIndex();
        // A stale group, or one bound to another item, does not stand for the row asked about, so
        // the answer is null.
        return slot.group != nullptr && !slot.IsStale() && slot.bound == modelIndex ? slot.group : nullptr;
    }
    if (slot.group == nullptr) slot.group = CreateRowGroup(templateAtom, position.entry, *rowGroup);
    return slot.group;
}

ELEMENT_GROUP* LIST2_ROWS::GetEntryElementGroup(int32_t entry, bool lookupOnly) {
    return GetRowElementGroup(list_.cursor_.SeekEntry(entry), false, lookupOnly);
}

// Tells whether a group can take another item without being made anew. An empty group can, and so
// can one with parameters, declared properties or a child with attributes. Otherwise nothing in it
// would follow the new item, and RealiseRows replaces the group.
bool LIST2_ROWS::RebindsInPlace(const ELEMENT_GROUP& group) {
    if (group.GetChildCount() == 0 || group.GetParameterCount() > 0 || group.GetDeclaredPropertyCount() > 0) return true;
    for (int32_t i = 0; i < group.GetChildCount(); ++i) {
        if (group.GetChild(i).attributeCount > 0) return true;
    }
    return false;
}

void LIST2_ROWS::PlaceGroup(ELEMENT_GROUP& group, int32_t px, int32_t py) {
    // Both distances are taken before SetPosition changes the group's origin.
    const int32_t dx = px - group.GetX();
    const int32_t dy = py - group.GetY();
    group.SetPosition(px, py, list_.z);
    // An unmoved group still had its z set above, but its members need no shift.
    if (dx == 0 && dy == 0) return;
    // The template's members stand relative to the group's origin.
    for (int32_t i = 0; i < group.GetChildCount(); ++i) {
        DYNAMIC_OBJECT* object = group.GetChild(i).object;
        if (object == nullptr || object->GetKind() != COMMON::KIND) continue;
        auto* element = static_cast<COMMON*>(object);
        // Other children keep their place: only elements marked as group members move along. The
        // kind test above is what makes the cast to COMMON right.
        if ((element->GetDisplay() & COMMON::GROUP_MEMBER) != 0) element->MoveBy(dx, dy, 0, false);
    }
}

// Lets the groups go, so the next realisation makes new ones; ReleaseRowGroups keeps them for
// reuse.
void LIST2_ROWS::ClearRows() {
    pools_.ReleaseAll();
    dirty_ = true;
}

void LIST2_ROWS::ReleaseRowGroups() {
    pools_.UnbindAll();
    list_.MarkLayoutDirty();
    dirty_ = true;
}

void LIST2_ROWS::PurgeUnusedRows() { pools_.ReleaseStale(); }

void LIST2_ROWS::TrimRowGroups() { pools_.Trim(); }

// Takes over a changed drag source and drop gap. The cursor gets them first, because the scroll
// state and the realisation work from its rows. Without now the rows are only marked for a later
// realisation.
void LIST2_ROWS::RefreshRows(int32_t source, int32_t gap, bool now) {
    list_.cursor_.SetDragState(source, gap);
    list_.cursor_.MarkDirty();
    list_.UpdateScrollState();
    if (now) {
        RealiseRows(false);
    } else {
        dirty_ = true;
    }
}

void LIST2_ROWS::UpdateRowGeometry(LIST_ROW_GROUP* group, int32_t change) {
    for (LIST2_ROW_POOLS::ROW_POOL& pool : pools_.Pools()) {
        // A null group stands for the pools of every row group.
        if (group != nullptr && pool.rowGroup != group) continue;
        for (LIST2_ROW_POOLS::ROW_SLOT& slot : pool.slots) {
            if (slot.group != nullptr) slot.group->ApplyLayerAnchors(list_.cursor_.GetCellWidth(), change, 0, change);
        }
    }
    list_.MarkLayoutDirty();
    dirty_ = true;
}

// --- Realisation ---

void LIST2_ROWS::RealiseRows(bool force) {
    // Walks from the first visible entry down the page, gives each row a pooled group, binds it if
    // needed and places it. Empty rows can fill the rest, and a circular list goes on from its
    // first entry. The groups not reached are hidden at the end.
    const bool showSelection = list_.selection_.ShowsSelection() && list_.CurrentIndex().IsValid();
    // Empty rows need both a template and the switch for filling.
    const bool fillEmpty = emptyTemplate_ != 0 && fillWithEmpty_;
    const SCROLL_MODEL& scroll = list_.GetScrollModel();
    const int32_t page = list_.PageHeight();
    const int32_t windowOffset = LIST2_SCROLLING::WindowOffset(LIST2_SCROLLING::Of(scroll), page, scroll.GetValue());

    // Stands for the whole walk, so that groups made or rebuilt below find the row's names; its
    // values are replaced from row to row.
    ROW_SCOPE scope(list_.GetModel());
    pools_.BeginRealisation();

    const int32_t count = list_.cursor_.Count();
    const int32_t first = list_.FirstVisibleIndex().Get();
    LIST_ROW_POSITION p = list_.cursor_.SeekEntry(first);
    if (p.IsValid() || fillEmpty) {
        // A smooth list keeps content positions. A paged one takes off the first row's offset so
        // that the page starts at the content top: with offset 300 and top 10 the start is -290,
        // and the first row lands at 10.
        int32_t startOffset = list_.smooth_ ? list_.layout_.GetContentTop() : list_.layout_.GetContentTop() - p.offset;
        // The first row of a smooth page may be partly above the edge, so one more row height is
        // walked to cover the lower end.
        int32_t limit = p.offset + page + (list_.smooth_ ? p.rowHeight : 0);
        int32_t entry = p.IsValid() ? p.entry : 0;
        int32_t offset = p.offset;
        // The height for empty rows: that of the last real row met, or the cell height if there
        // was none.
        int32_t lastHeight = list_.cursor_.GetCellHeight();
        // A paged circular list wraps its page as the scroll model of a smooth one does.
        const bool cyclic = (list_.smooth_ ? scroll.Wraps() : list_.layout_.IsCircular() && count >= list_.ItemsPerPage()) && count > 0;
        bool wrapped = false;
        LIST_ROW_GROUP* listed = nullptr;
        // A walk never makes more rows than the pools hold.
        for (int32_t made = 0; offset < limit && made <= list_.layout_.GetItemsPerRow() * (list_.layout_.GetRowSlots() + 1); ++made) {
            const bool past = !p.IsValid();
            if (past && !fillEmpty) break;
            LIST_ROW_GROUP* rowGroup = nullptr;
            if (!past) {
                rowGroup = list_.cursor_.GetGroup(p.groupIndex);
                if (p.IsOnSeparator() && rowGroup->FindSeparatorGroup() != nullptr) rowGroup = rowGroup->FindSeparatorGroup();
                lastHeight = p.rowHeight;
            } else if (list_.cursor_.GetGroupCount() > 0) {
                rowGroup = list_.cursor_.GetGroup(list_.cursor_.GetGroupCount() - 1);
            }
            // Changed only with the row group, as neighbouring rows mostly share one list.
            if (rowGroup != listed) {
                listed = rowGroup;
                scope.SetList(rowGroup != nullptr ? rowGroup->GetListModel() : nullptr);
            }
            // The drop gap is shown as an empty row while the selection shows; otherwise its place
            // is left blank.
            const bool gap = !past && entry == list_.cursor_.GetDropGap();
            if (rowGroup != nullptr && (showSelection || !gap)) {
                const bool empty = past || gap;
                scope.Item().SetNil();
                int32_t modelIndex = -1;
                if (!empty) {
                    modelIndex = p.ModelIndex();
                    if (ILIST_MODEL* style = rowGroup->GetStyleModel()) {
                        const int32_t n = style->GetSize();
                        if (n > 0) {
                            // Styles repeat along the entries: with 3 styles entry 7 takes style
                            // 1. With ordered controls they count from the first visible entry, so
                            // the pattern stays with the page; after a wrap the negative distance
                            // is raised by the count.
                            int32_t i = entry - (orderedControls_ ? first : 0);
                            if (i < 0) i += count;
                            VARIANT styleItem;
                            style->GetItemVariant(styleItem, Mod(i, n));
                            scope.SetStyle(&styleItem);
                            styleItem.Clear();
                        }
                    }
                    // A negative model index leaves the item nil, as set above.
                    if (modelIndex >= 0) rowGroup->PrepareRowScope(modelIndex, scope.Item());
                }
                scope.SetIndex(modelIndex);
                LIST_ROW_POSITION at = p;
                // A row past the end has no valid position, so the running number gives it its
                // slot.
                at.entry = entry;
                ELEMENT_GROUP* group = GetRowElementGroup(at, empty, false);
                LIST2_ROW_POOLS::ROW_SLOT* slot = pools_.FindSlot(group);
                if (slot != nullptr && slot->bound != modelIndex && slot->bound != -1 && !RebindsInPlace(*group)) {
                    // Made for another item and unable to follow a new one: a
                    // new group of the template, made in this row's names.
                    if (group == pools_.GetSelectedGroup()) pools_.SetSelectedGroup(nullptr);
                    // The shown rows hold plain pointers, so the group is taken off them before
                    // its reference goes.
                    pools_.ForgetShownGroup(group);
                    group->ReleaseChildren();
                    group->SetShown(false);
                    group->Release();
                    *slot = LIST2_ROW_POOLS::ROW_SLOT();
                    // The slot is empty now, so this call makes a new group, and the slot is
                    // looked up again for it.
                    group = GetRowElementGroup(at, empty, false);
                    slot = pools_.FindSlot(group);
                }
                if (slot != nullptr) {
                    const int32_t y = LIST2_SCROLLING::WindowedY(offset + startOffset, windowOffset, lastHeight);
                    PlaceGroup(*group, list_.cursor_.GetCellWidth() * Mod(entry, list_.layout_.GetItemsPerRow()), y);
                    // A group still bound to the same item keeps its content. With 6 slots and one
                    // column, a step from entries 0-5 to 1-6 rebinds only slot 0, now for entry 6.
                    const bool rebind = slot->bound != modelIndex || (group->GetState() & ELEMENT_GROUP::REBUILD_NEEDED) != 0;
                    if (rebind || force) {
                        slot->bound = modelIndex;
                        pools_.CountRebind();
                        group->Rebuild(modelIndex, true, true);
                        group->SetShown(true);
                    } else if ((group->GetState() & ELEMENT_GROUP::SHOWN) == 0) {
                        // An empty row has model index -1, the same as an unbound slot, so it
                        // comes here when nothing asks for a rebuild; it needs its bindings
                        // subscribed before it shows.
                        group->SubscribeBindings();
                        group->SetShown(true);
                    }
                    // Keeps the group from being hidden by HideStale after the walk.
                    slot->SetStale(false);
                    pools_.ShownRows().push_back({group, entry, empty});
                    if (showSelection && !empty && entry == list_.CurrentIndex().Get()) {
                        pools_.SetSelectedGroup(group);
                    } else if (group == pools_.GetSelectedGroup()) {
                        pools_.SetSelectedGroup(nullptr);
                    }
                }
                // A following row without styles must not see this row's style.
                scope.SetStyle(nullptr);
            }
            // Advance.
            if (past) {
                ++entry;
                // Empty rows of one line share an offset; the next line starts when the running
                // number is a multiple of the columns.
                if (Mod(entry, list_.layout_.GetItemsPerRow()) == 0) offset += lastHeight;
                continue;
            }
            const LIST_ROW_POSITION next = list_.cursor_.Next(p);
            if (!next.IsValid() && cyclic && !wrapped) {
                wrapped = true;
                const int32_t reached = p.offset + p.rowHeight;
                p = list_.cursor_.First();
                // Offsets start over at the first entry, so the limit loses what was passed: a
                // limit of 1040 with the last row ending at 1000 leaves 40 to fill.
                limit -= reached;
                // A page drawn from its first row goes on below it.
                if (!list_.smooth_) startOffset += reached;
                offset = p.offset;
                entry = p.entry;
                // The page began at the first entry, so the whole list is already shown and going
                // on would repeat rows.
                if (entry == first) break;
                continue;
            }
            // After the wrap the walk ends before the entry it began with.
            if (wrapped && next.IsValid() && next.entry == first) break;
            if (!next.IsValid()) {
                // Past the last entry: empty rows fill the page.
                p = next;
                ++entry;
                if (Mod(entry, list_.layout_.GetItemsPerRow()) == 0) offset += lastHeight;
                continue;
            }
            p = next;
            entry = p.entry;
            offset = p.offset;
        }
    }

    // Has to follow the walk, when the groups still marked are those no row took.
    pools_.HideStale();
    if (KVLAYER* graphic = list_.layer_->GetGraphicLayer()) graphic->Invalidate();
    dirty_ = false;
}
