// The list's pages: current_page and the page models and texts that follow
// it, the page commands and the empty form of the pages.
#include "ui/lists/rows/list2_paging.h"

#include "ui/lists/rows/list2.h"
#include "ui/lists/rows/list2_guard.h"

#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <cmath>

// Counts the cells of a page from the layout and rounds the pages up, so a partly filled last page
// counts as one. 25 entries at 10 a page give ceil(2.5) = 3.
void LIST2_PAGING::UpdatePageCount() {
    const int32_t perPage = list_.layout_.GetItemsPerRow() * list_.layout_.GetRows();
    int32_t count = 0;
    // Without cells on the page the count stays 0, which keeps the division from having a zero
    // divisor.
    if (perPage > 0) count = int32_t(std::ceil(double(list_.cursor_.Count()) / double(perPage)));
    list_.PageCount().Set(count);
    list_.PageCount().SetValid(true);
    list_.CurrentPage().SetValid(true);
}

// Here the page comes from the scroll value, not from current_page, so the text follows a scroll
// that stops between two pages.
void LIST2_PAGING::UpdatePageCounter() {
    const int32_t count = list_.PageCount().Get();
    // The count can be 0 although there are entries: UpdatePageCount gives 0 when the page has no
    // cells.
    if (count == 0) {
        list_.published_.ShowNoPagesCounter();
        return;
    }
    const SCROLL_MODEL& scroll = list_.GetScrollModel();
    list_.published_.ShowPageCounter(LIST2_PUBLISHED::CounterPage(scroll.GetValue(), scroll.GetMaximum(), scroll.Wraps(), count),
                               count);
}

void LIST2_PAGING::UpdatePageNumbers() {
    list_.published_.CountPageNumbering();
    list_.PageNumber().SetValid(true);
    // current_page counts from 0, the published number from 1.
    list_.PageNumber().Set(list_.CurrentPage().Get() + 1);
    // Tested before the mode, so a list without entries shows the configured text whether it is
    // smooth or paged.
    if (list_.cursor_.Count() == 0) {
        list_.published_.ShowEmptyCounter();
    } else if (list_.smooth_) {
        UpdatePageCounter();
    } else {
        list_.published_.ShowPageCounter(list_.PageNumber().Get(), list_.PageCount().Get());
    }
}

// Brings the published values to the form of a list without entries. The order matters: changing
// current_page can run UpdatePageNumbers, which marks page_number valid and writes 1 for page 0,
// so the configured number and the marks for not valid are set again after it.
void LIST2_PAGING::InitEmptyListCounters() {
    list_.published_.ShowEmptyCounter();
    list_.PageNumber().Set(LIST2_PUBLISHED::EmptyPageNumber());
    list_.PageCount().Set(LIST2_PUBLISHED::EmptyPageCount());
    list_.LastVisibleIndex().Set(0);
    list_.CurrentIndex().SetValid(false);
    list_.CurrentIndex().SetRangeAndValue(0, 0, 0);
    list_.layout_.SetContentExtent(0);
    list_.CurrentPage().SetValid(false);
    list_.CurrentPage().SetRangeAndValue(0, 0, 0);
    // A smooth list asks its scroll model, which may still have room to move; a paged one has no
    // other page to go to.
    if (list_.smooth_) {
        const SCROLL_MODEL& scroll = list_.GetScrollModel();
        list_.NextPageValid().Set(scroll.CanIncrease());
        list_.PrevPageValid().Set(scroll.CanDecrease());
    } else {
        list_.NextPageValid().Set(false);
        list_.PrevPageValid().Set(false);
    }
    list_.StepDownValid().Set(false);
    list_.StepUpValid().Set(false);
    // A change of current_page above numbered the page; the empty form
    // keeps the configured numbers, marked not valid.
    list_.PageNumber().Set(LIST2_PUBLISHED::EmptyPageNumber());
    list_.PageNumber().SetValid(false);
    list_.PageCount().SetValid(false);
    list_.focus_.SetFocusedRow(-1);
    list_.layout_.AlignEmptyContent();
}

// A cyclic list can page both ways even at its ends, provided the scroll range is more than a
// single point. Otherwise the scroll model answers for each direction.
void LIST2_PAGING::RefreshSmoothPageValidity() {
    const SCROLL_MODEL& scroll = list_.GetScrollModel();
    const bool both = list_.cyclic_ && scroll.GetMaximum() != scroll.GetMinimum();
    list_.PrevPageValid().Set(both || scroll.CanDecrease());
    list_.NextPageValid().Set(both || scroll.CanIncrease());
}

void LIST2_PAGING::OnCurrentPageChanged() {
    LIST2::GUARD_SCOPE guard(list_, LIST2::GUARD_CURRENT_PAGE);
    // The change that was under way on entry. The tests on it below keep this method from writing
    // back to the value that caused the change.
    const int32_t from = guard.Entry();
    const int32_t perPage = list_.ItemsPerPage();
    if (from != LIST2::GUARD_SCROLL_STATE) {
        if (!list_.smooth_) {
            // Page 3 at 10 entries a page starts at entry 30.
            list_.FirstVisibleIndex().Set(perPage * list_.CurrentPage().Get());
        } else if (from != LIST2::GUARD_MODEL_CONTENTS) {
            // The page times the page height: page 2 of height 400 scrolls to 800.
            list_.GetScrollModel().SetValue(list_.CurrentPage().Get() * list_.PageHeight());
        }
    }
    // Smooth lists get these flags from RefreshSmoothPageValidity, and an empty list keeps what
    // InitEmptyListCounters set.
    if (!list_.smooth_ && list_.cursor_.Count() > 0) {
        const bool both = list_.cyclic_ && list_.CurrentPage().GetMax() != list_.CurrentPage().GetMin();
        list_.PrevPageValid().Set(both || list_.CurrentPage().GetMin() < list_.CurrentPage().Get());
        list_.NextPageValid().Set(both || list_.CurrentPage().Get() < list_.CurrentPage().GetMax());
    }
    UpdatePageNumbers();
    // Moves the selection when it would be left on another page. At 10 a page index 23 lies on
    // page 2, so a change to page 2 leaves it alone, and a change to page 3 moves it to the first
    // visible entry. perPage is tested before it divides.
    if (from != LIST2::GUARD_CURRENT_INDEX && from != LIST2::GUARD_SCROLL_STATE && from != LIST2::GUARD_MODEL_CONTENTS &&
        list_.selection_.KeepsOnScreen() && list_.CurrentIndex().IsValid() && perPage > 0 &&
        list_.CurrentPage().Get() != list_.CurrentIndex().Get() / perPage) {
        list_.CurrentIndex().Set(list_.FirstVisibleIndex().Get());
    }
    list_.NotifyVisibleRanges();
}

void LIST2_PAGING::GoToPage(int32_t page) {
    // The comparison has to come before current_page is set. The focused row belongs to the page
    // being left, so it is dropped and the rows are marked for another realisation.
    if (page != list_.CurrentPage().Get() && list_.focus_.GetFocusedRow() >= 0) {
        list_.focus_.SetFocusedRow(-1);
        list_.rows_.MarkDirty();
    }
    list_.CurrentPage().SetValid(true);
    list_.CurrentPage().Set(page);
}

// direction is 1 from NextPage and -1 from PrevPage.
int32_t LIST2_PAGING::ForwardAcrossWrap(int32_t target, int32_t direction) const {
    const SCROLL_MODEL& scroll = list_.GetScrollModel();
    return LIST2_SCROLLING::ForwardAcrossWrap(target, scroll.GetValue(), direction, LIST2_SCROLLING::Of(scroll));
}

void LIST2_PAGING::NextPage() {
    SCROLL_MODEL& scroll = list_.GetScrollModel();
    if (list_.smooth_) {
        // While automatic paging runs, the command does nothing in smooth mode.
        if (list_.layer_->GetAutopage() != 0) return;
        const int32_t page = list_.PageHeight();
        int32_t target = list_.NormalizeScrollPosition(scroll.GetValue() + page);
        const LIST_ROW_POSITION row = list_.SeekRow(target);
        // A row cut by the page's lower edge comes whole at the top of the next page: with rows of
        // 30 and a page of 100, a scroll from 0 aims at 100, inside the row at 90, and goes to 90.
        // A row as tall as the page or taller is left out, as going back to its start could undo
        // the whole step.
        if (row.IsValid() && row.offset < target && row.rowHeight < page) target = row.offset;
        // The focus gets the position within the range, before ForwardAcrossWrap adapts it for the
        // scroll.
        list_.focus_.FocusWithPage(target);
        list_.layer_->ScrollTo(ForwardAcrossWrap(target, 1), false);
        return;
    }
    const int32_t perPage = list_.ItemsPerPage();
    const int32_t page = list_.CurrentPage().Get();
    if (page < list_.CurrentPage().GetMax()) {
        // With the selection kept on screen the command moves current_index to the next page's
        // first entry and leaves current_page to follow from it.
        if (list_.selection_.KeepsOnScreen()) {
            list_.CurrentIndex().SetValid(true);
            list_.CurrentIndex().Set(perPage * (page + 1));
        } else {
            list_.CurrentPage().Set(page + 1);
        }
    } else if (!list_.cyclic_) {
        // The last page of a list that is not cyclic ends the automatic paging.
        list_.layer_->SetAutopage(0);
    } else if (list_.selection_.KeepsOnScreen()) {
        list_.CurrentIndex().SetValid(true);
        list_.CurrentIndex().Set(0);
    } else {
        list_.CurrentPage().Set(0);
    }
}

void LIST2_PAGING::PrevPage() {
    SCROLL_MODEL& scroll = list_.GetScrollModel();
    if (list_.smooth_) {
        if (list_.layer_->GetAutopage() != 0) return;
        const int32_t page = list_.PageHeight();
        int32_t target = list_.NormalizeScrollPosition(scroll.GetValue() - page);
        const LIST_ROW_POSITION row = list_.SeekRow(target);
        // A row cut by the new upper edge is skipped to its end: with rows of 30 and a page of
        // 100, a scroll from 300 aims at 200, inside the row from 180 to 210, and goes to 210. A
        // row reaching down to the old position or past it is not skipped, since its end would
        // give no step back.
        if (row.IsValid() && row.rowHeight < target + page - row.offset && row.offset < target) {
            target = row.offset + row.rowHeight;
        }
        list_.focus_.FocusWithPage(target);
        list_.layer_->ScrollTo(ForwardAcrossWrap(target, -1), false);
        return;
    }
    const int32_t perPage = list_.ItemsPerPage();
    const int32_t page = list_.CurrentPage().Get();
    if (page <= 0) {
        if (!list_.cyclic_) {
            list_.layer_->SetAutopage(0);
        } else if (list_.selection_.KeepsOnScreen()) {
            list_.CurrentIndex().SetValid(true);
            // The first entry of the last page: with a maximum page of 4 and 10 entries a page,
            // index 40.
            list_.CurrentIndex().Set(perPage * list_.CurrentPage().GetMax());
        } else {
            list_.CurrentPage().Set(list_.CurrentPage().GetMax());
        }
    } else if (list_.selection_.KeepsOnScreen()) {
        list_.CurrentIndex().SetValid(true);
        list_.CurrentIndex().Set(perPage * (page - 1));
    } else {
        list_.CurrentPage().Set(page - 1);
    }
}
