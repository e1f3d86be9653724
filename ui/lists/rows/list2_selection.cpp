// The list's selection, pages and drag gap: current_index,
// first_visible_index and current_page kept in step, each handler under
// its update-guard code.
#include "ui/lists/rows/list2.h"
#include "ui/lists/rows/list2_guard.h"

#include "basic/variant.h"
#include "databind/ilist_model.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/ui_event.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

void LIST2::UpdateStepValidity() {
    // A circular layout wraps even with cyclic_ off. StepDown and StepUp make the same test, so
    // the two flags agree with what a step will do.
    const LIST2_SELECTION::STEPS steps = LIST2_SELECTION::StepValidity(
        CurrentIndex().Get(), CurrentIndex().GetMin(), CurrentIndex().GetMax(), cyclic_ || layout_.IsCircular());
    StepDownValid().Set(steps.down);
    StepUpValid().Set(steps.up);
}

void LIST2::NotifyVisibleRanges() {
    // Each row group's model hears its part of the visible entries.
    std::vector<std::pair<int32_t, int32_t>> ranges(size_t(cursor_.GetGroupCount()), {INT32_MAX, -1});
    const int32_t count = cursor_.Count();
    const int32_t first = FirstVisibleIndex().Get();
    const int32_t last = LastVisibleIndex().Get();
    if (count > 0 && first >= 0 && last >= 0) {
        // A last index below the first means the page runs over the end of a wrapping list. With
        // 10 entries, first 8 and last 1, shown is 1 + 10 - 8 + 1 = 4: the entries 8, 9, 0 and 1.
        const bool wraps = last < first;
        const int32_t shown = std::min(wraps ? last + count - first + 1 : last - first + 1, count);
        LIST_ROW_POSITION p = cursor_.SeekEntry(first);
        for (int32_t i = 0; i < shown && p.IsValid(); ++i) {
            // Separators are passed over, as the range covers the model's items only. A page
            // across the wrap point still gives one span: items 8, 9, 0 and 1 of a single group
            // are told as 0 to 9.
            if (!p.IsOnSeparator() && size_t(p.groupIndex) < ranges.size()) {
                std::pair<int32_t, int32_t>& range = ranges[size_t(p.groupIndex)];
                range.first = std::min(range.first, p.ModelIndex());
                range.second = std::max(range.second, p.ModelIndex());
            }
            p = cursor_.Next(p);
            if (!p.IsValid() && wraps) p = cursor_.First();
        }
    }
    for (size_t g = 0; g < ranges.size(); ++g) {
        ILIST_MODEL* model = cursor_.GetGroup(int32_t(g))->GetListModel();
        if (model == nullptr) continue;
        // A group with no item on the page is told an empty range, or its model would keep the
        // range of an earlier page.
        if (ranges[g].second < 0) {
            model->SetVisibleRange(0, 0);
        } else {
            model->SetVisibleRange(ranges[g].first, ranges[g].second - ranges[g].first + 1);
        }
    }
    rows_.MarkDirty();
    if (active_ && !keepRows_) RealiseRows(false);
}

// In a smooth list with the focus trapped the offset already is the entry index; else it counts
// from the first visible entry.
void LIST2::SelectVisible(int32_t offset) {
    const int32_t entry = smooth_ && focus_.GetTrapFocus() != 0 ? offset : offset + FirstVisibleIndex().Get();
    CurrentIndex().SetValid(true);
    CurrentIndex().Set(entry);
}

// A smooth list gives the ends of the whole index range, a paged one the ends of the page shown.
int32_t LIST2::GetFirstIndex() { return smooth_ ? CurrentIndex().GetMin() : FirstVisibleIndex().Get(); }

int32_t LIST2::GetLastIndex() { return smooth_ ? CurrentIndex().GetMax() : LastVisibleIndex().Get(); }

// Brings the scroll position or page, the selected row, the step flags and the groups' models in
// line with the current index. The group holding the entry is told through its position; the
// models and separators of the other groups are set to -1, so that two groups do not both keep a
// current item.
void LIST2::OnCurrentIndexChanged() {
    GUARD_SCOPE guard(*this, GUARD_CURRENT_INDEX);
    if (selection_.ShowsSelection()) rows_.Pools().SetSelectedGroup(nullptr);
    const bool valid = CurrentIndex().IsValid();
    const int32_t current = CurrentIndex().Get();
    if (valid) {
        if (smooth_) {
            // A change that comes out of the scroll update leaves the scroll alone, or each would
            // keep driving the other.
            if (selection_.KeepsOnScreen() && guard.Entry() != GUARD_SCROLL_STATE) {
                const LIST_ROW_POSITION p = cursor_.SeekEntry(current);
                SCROLL_MODEL& scroll = GetScrollModel();
                const int32_t value = scroll.GetValue();
                const int32_t page = PageHeight();
                if (p.IsValid()) {
                    const int32_t target = LIST2_SELECTION::ScrollShowingRow(p.offset, p.rowHeight, value, page);
                    if (target != value) scroll.SetValue(target);
                }
            }
        } else if (guard.Entry() != GUARD_CURRENT_PAGE) {
            // The page is the one holding the entry: with five to a page, entry 12 is on page 12 /
            // 5 = 2. Under GUARD_CURRENT_PAGE this is skipped, since the page is then already
            // being changed.
            const int32_t perPage = ItemsPerPage();
            CurrentPage().SetValid(true);
            CurrentPage().Set(perPage > 0 ? current / perPage : 0);
        }
        if (selection_.ShowsSelection() && active_ && IsItemInView(current)) {
            if (ELEMENT_GROUP* group = GetEntryElementGroup(current, true)) rows_.Pools().SetSelectedGroup(group);
        }
    }
    UpdateStepValidity();
    const LIST_ROW_POSITION p = valid ? cursor_.SeekEntry(current) : LIST_ROW_POSITION();
    for (int32_t i = 0; i < cursor_.GetGroupCount(); ++i) {
        if (p.IsValid() && p.groupIndex == i) {
            p.NotifyCurrent();
            continue;
        }
        LIST_ROW_GROUP* group = cursor_.GetGroup(i);
        if (ILIST_MODEL* model = group->GetListModel()) {
            if (model->GetCurrentIndex() != -1) model->SetCurrentIndex(-1);
        }
        if (LIST_SEPARATOR_GROUP* separators = group->FindSeparatorGroup()) separators->SetCurrent(-1);
    }
    rows_.MarkDirty();
}

void LIST2::OnFirstVisibleIndexChanged() {
    // The handler writes FirstVisibleIndex itself further down; a call arriving from that write is
    // dropped here.
    if (guard_ == GUARD_FIRST_VISIBLE) return;
    GUARD_SCOPE guard(*this, GUARD_FIRST_VISIBLE);
    if (smooth_) {
        SCROLL_MODEL& scroll = GetScrollModel();
        if (guard.Entry() != GUARD_SCROLL_STATE) scroll.SetValue(cursor_.SeekEntry(FirstVisibleIndex().Get()).offset);
        // Read back from the scroll value, so an index in the middle of a grid row becomes the
        // first entry of that row.
        FirstVisibleIndex().Set(SeekRow(scroll.GetValue()).entry);
    } else {
        const int32_t perPage = ItemsPerPage();
        int32_t first = FirstVisibleIndex().Get();
        // The last page's start bounds the first index. With five to a page and a highest page of
        // 2 it is 10, so a first index of 13 falls back to 10; with entries up to 11, the last
        // visible is 11 and not 14.
        const int32_t lastStart = CurrentPage().GetMax() * perPage;
        if (first > lastStart) {
            first = lastStart;
            FirstVisibleIndex().Set(first);
        }
        const int32_t last = std::min(first + perPage - 1, CurrentIndex().GetMax());
        LastVisibleIndex().Set(last);
        if (selection_.KeepsOnScreen() && CurrentIndex().IsValid()) {
            const int32_t current = CurrentIndex().Get();
            if (current < first || current > last) CurrentIndex().Set(first);
        }
    }
    NotifyVisibleRanges();
}

// Takes over a current entry reported from the models. A report that arrives while
// OnCurrentIndexChanged runs is dropped, because that handler is itself writing the models'
// current items.
void LIST2::SelectFromModel(int32_t entry) {
    if (guard_ == GUARD_CURRENT_INDEX) return;
    GUARD_SCOPE guard(*this, GUARD_SELECT_FROM_MODEL);
    if (entry < 0) {
        // One model losing its current item does not end the selection; it ends only when no group
        // has a current entry left.
        if (cursor_.FindCurrentEntry() < 0 && CurrentIndex().IsValid()) {
            CurrentIndex().SetValid(false);
            OnCurrentIndexChanged();
        }
        return;
    }
    bool haveTarget = false;
    int32_t target = 0;
    // The target is worked out before the index changes, from the old entry's distance to the
    // first visible one: first 10, old 13 and new 20 give firstRow 17.
    if (selection_.KeepsPosition() && CurrentIndex().IsValid() && CurrentIndex().Get() != entry) {
        const int32_t old = CurrentIndex().Get();
        const int32_t firstRow = std::max(entry - std::max(old - FirstVisibleIndex().Get(), 0), 0);
        if (smooth_) {
            const LIST_ROW_POSITION top = cursor_.SeekEntry(firstRow);
            const LIST_ROW_POSITION row = cursor_.SeekEntry(entry);
            const int32_t page = PageHeight();
            target = top.offset;
            // With rows of unequal height the new row can still end below the page, and its bottom
            // then goes to the page's bottom: a row at 180, 40 high, with a page of 100 starting
            // at 100, gives 120. A row at least as tall as the page starts at its top.
            if (row.IsValid() && row.offset + row.rowHeight > target + page) {
                target = row.rowHeight < page ? row.offset + row.rowHeight - page : row.offset;
            }
        } else {
            const int32_t perPage = ItemsPerPage();
            target = perPage > 0 ? entry / perPage : 0;
        }
        haveTarget = true;
    }
    const bool same = CurrentIndex().IsValid() && CurrentIndex().Get() == entry;
    CurrentIndex().SetValid(true);
    CurrentIndex().Set(entry);
    // Setting the value it already has is no change, so the handler is called directly to bring
    // the scroll and the models in line.
    if (same) OnCurrentIndexChanged();
    if (!haveTarget) return;
    // This comes last, because the index change above may have scrolled by the least distance or
    // turned the page, and the kept place must win.
    if (smooth_) {
        GetScrollModel().SetValue(target);
    } else {
        CurrentPage().Set(target);
    }
}

void LIST2::OnModelItemsChanged(int32_t first, int32_t last) {
    GUARD_SCOPE guard(*this, GUARD_MODEL_CONTENTS);
    UpdateItemsPerRow();
    cursor_.Recount();
    const int32_t count = cursor_.Count();
    // An empty list leaves here, before the index range 0 to count - 1 would become 0 to -1.
    if (count == 0) {
        InitEmptyListCounters();
        Relayout(true);
        if (active_) RealiseRows(false);
        rows_.MarkDirty();
        return;
    }
    int32_t current = cursor_.FindCurrentEntry();
    // With no current item left in the models, the first visible entry becomes current, or entry 0
    // when first is negative and the list stands at its top.
    if (selection_.KeepsOnScreen() && current < 0) {
        const bool fromTop = first < 0 && GetScrollModel().GetValue() < 1;
        const LIST_ROW_POSITION p = cursor_.SeekEntry(fromTop ? 0 : FirstVisibleIndex().Get());
        if (p.IsValid()) {
            p.NotifyCurrent();
            current = p.entry;
        }
    }
    const bool changed = Relayout(true);
    // The page count first, so that a page change below numbers its pages
    // with the new count.
    UpdatePageCount();
    const int32_t numberings = published_.GetPageNumberings();
    CurrentIndex().SetValid(current >= 0);
    // Without a current entry the index is invalid but still holds 0, a value inside the new
    // range.
    CurrentIndex().SetRangeAndValue(0, count - 1, std::max(current, 0));
    const int32_t firstVisible = FirstVisibleIndex().Get();
    // Only a change that reaches the page needs its rows redone. With first visible 20, 3 items
    // per row and 4 row slots, the reach is 20 + 12 = 32, so a change starting at 33 is past it.
    // One that ends before 20 counts only if Relayout reported a change.
    const bool overlaps = firstVisible + layout_.GetItemsPerRow() * layout_.GetRowSlots() >= first && (last >= firstVisible || changed);
    if (first < 0 || last == -1 || overlaps || layout_.IsCircular()) {
        if (smooth_) {
            UpdateScrollState();
        } else {
            OnFirstVisibleIndexChanged();
        }
        NotifyVisibleRanges();
        if (active_) RealiseRows(first >= 0);
    }
    // Numbered once: by a page change above, else here.
    if (published_.GetPageNumberings() == numberings) UpdatePageNumbers();
    UpdateStepValidity();
}

void LIST2::StepDown() {
    const int32_t value = CurrentIndex().Get();
    if (value < CurrentIndex().GetMax()) {
        CurrentIndex().Set(value + 1);
    } else if (cyclic_ || layout_.IsCircular()) {
        CurrentIndex().Set(0);
    }
}

void LIST2::StepUp() {
    const int32_t value = CurrentIndex().Get();
    if (value > CurrentIndex().GetMin()) {
        CurrentIndex().Set(value - 1);
    } else if (cyclic_ || layout_.IsCircular()) {
        CurrentIndex().Set(CurrentIndex().GetMax());
    }
}

// Source and gap start at the same entry, so the number of rows stays the same: Seek takes one
// entry out for the source and adds one for the gap. A negative entry clears both.
void LIST2::SetDragSource(int32_t entry) {
    if (entry < 0) entry = -1;
    selection_.SetGapConfirmed(false);
    RefreshRows(entry, entry, true);
}

void LIST2::SetDropTarget(int32_t entry) {
    const int32_t gap = cursor_.GetDropGap();
    const int32_t source = cursor_.GetDragSource();
    // A new target while a gap is open confirms the gap even if it does not move, and a drag leave
    // then no longer closes it.
    if (gap >= 0) selection_.SetGapConfirmed(true);
    int32_t target = entry;
    // Shifted for the row the source gives up and the one the gap takes: with source 2 and gap 6,
    // entry 4 becomes 3; with source and gap both 2, entry 5 becomes 4 and then 5 again.
    if (source >= 0 && target > source) --target;
    if (gap >= 0 && target >= gap) ++target;
    if (target == gap) return;
    RefreshRows(source, target, true);
}

bool LIST2::GetListItem(int32_t entry, VARIANT& value, VARIANT& model, int32_t& index) {
    value.SetNil();
    model.SetNil();
    index = -1;
    // Needed because SeekEntry takes a negative entry as 0 and would answer with the first row.
    if (entry < 0 || entry >= cursor_.Count()) return false;
    const LIST_ROW_POSITION p = cursor_.SeekEntry(entry);
    if (!p.IsValid()) return false;
    p.GetItemValue(value);
    if (!p.IsOnSeparator()) {
        if (ILIST_MODEL* list = cursor_.GetGroup(p.groupIndex)->GetListModel()) model.SetPointer(list);
    }
    index = p.ModelIndex();
    return true;
}

// --- Drags over the list ---

int32_t LIST2::EntryAtPoint(int32_t localX, int32_t localY) {
    LIST_ROW_POSITION row;
    if (smooth_) {
        row = SeekRow(GetScrollModel().GetValue() + localY - layout_.GetContentTop());
    } else {
        const LIST_ROW_POSITION top = cursor_.SeekEntry(FirstVisibleIndex().Get());
        if (!top.IsValid()) return -1;
        row = cursor_.SeekOffset(top.offset + localY - layout_.GetContentTop());
    }
    if (!row.IsValid()) return -1;
    const int32_t cellWidth = cursor_.GetCellWidth();
    // The seek finds the row and x the column: 120 with cells 50 wide is column 2, so a row
    // starting at entry 8 gives 10. A point left of the cells takes the first column, one beyond
    // them the last.
    const int32_t column = cellWidth > 0 && localX > 0 ? std::min(localX / cellWidth, layout_.GetItemsPerRow() - 1) : 0;
    return row.entry - row.entry % std::max<int32_t>(1, layout_.GetItemsPerRow()) + column;
}

void LIST2::HandleEvent(UI_EVENT& event) {
    if (event.GetPhase() != UI_EVENT::PHASE_CAPTURE && event.GetClass() == UI_EVENT::CLASS_DRAG) {
        const int32_t source = cursor_.GetDragSource();
        const int32_t gap = cursor_.GetDropGap();
        if (event.type == UI_EVENT_DRAGEND) {
            if (gap >= 0 || source >= 0) {
                selection_.SetGapConfirmed(false);
                RefreshRows(-1, -1, true);
            }
        } else if (event.type == UI_EVENT_DRAGLEAVE) {
            // Only the gap closes; the source stays set, as the drag itself is still running.
            if (gap >= 0 && !selection_.IsGapConfirmed()) RefreshRows(source, -1, false);
        } else if (event.type == UI_EVENT_DRAGENTER) {
            if (POINTER_EVENT* pointer = event.AsPointer()) {
                VARIANT screenX;
                VARIANT screenY;
                pointer->GetProperty(ATOM_EL_SCREENX, screenX);
                pointer->GetProperty(ATOM_EL_SCREENY, screenY);
                int32_t localX = 0;
                int32_t localY = 0;
                ToLocalPoint(screenX.AsInt(), screenY.AsInt(), &localX, &localY);
                if (gap >= 0 && EntryAtPoint(localX - x, localY - y) == gap) {
                    selection_.SetGapConfirmed(true);
                    event.Cancel();
                }
            }
        }
    }
    COMMON::HandleEvent(event);
}
