// The list's page models and texts, and the empty form of its pages.
#include "ui/lists/rows/list2.h"

#include "config/config_getters.h"
#include "graphics/core/kvlayer.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

int32_t LIST2::EmptyPageNumber() { return LIST2_PUBLISHED::EmptyPageNumber(); }
int32_t LIST2::EmptyPageCount() { return LIST2_PUBLISHED::EmptyPageCount(); }

void LIST2::ResetEmptyPageSettings() { LIST2_PUBLISHED::ResetEmptyPageSettings(); }

void LIST2::UpdatePageCount() {
    const int32_t perPage = itemsPerRow_ * rows_;
    int32_t count = 0;
    // A partly filled page counts: 10 entries at 4 per page make 3 pages.
    if (perPage > 0) count = int32_t(std::ceil(double(cursor_.Count()) / double(perPage)));
    PageCount().Set(count);
    PageCount().SetValid(true);
    CurrentPage().SetValid(true);
}

// The counter for smooth lists, whose page follows from the scroll position. It reads the stored
// page count, so UpdatePageCount has to run first when entries have changed.
void LIST2::UpdatePageCounter() {
    const int32_t count = PageCount().Get();
    if (count == 0) {
        published_.ShowNoPagesCounter();
        return;
    }
    const SCROLL_MODEL& scroll = GetScrollModel();
    published_.ShowPageCounter(LIST2_PUBLISHED::CounterPage(scroll.GetValue(), scroll.GetMaximum(), scroll.Wraps(), count),
                               count);
}

void LIST2::UpdatePageNumbers() {
    published_.CountPageNumbering();
    PageNumber().SetValid(true);
    // current_page counts from 0, the shown number from 1.
    PageNumber().Set(CurrentPage().Get() + 1);
    if (cursor_.Count() == 0) {
        published_.ShowEmptyCounter();
    } else if (smooth_) {
        UpdatePageCounter();
    } else {
        published_.ShowPageCounter(PageNumber().Get(), PageCount().Get());
    }
}

void LIST2::InitEmptyListCounters() {
    published_.ShowEmptyCounter();
    PageNumber().Set(EmptyPageNumber());
    PageCount().Set(EmptyPageCount());
    LastVisibleIndex().Set(0);
    CurrentIndex().SetValid(false);
    CurrentIndex().SetRangeAndValue(0, 0, 0);
    // Must come before the page flags below, which a smooth list reads from the scroll model. Even
    // an empty list can scroll when its content top and extra scroll together exceed the page.
    SetContentExtent(0);
    CurrentPage().SetValid(false);
    CurrentPage().SetRangeAndValue(0, 0, 0);
    if (smooth_) {
        const SCROLL_MODEL& scroll = GetScrollModel();
        NextPageValid().Set(scroll.CanIncrease());
        PrevPageValid().Set(scroll.CanDecrease());
    } else {
        NextPageValid().Set(false);
        PrevPageValid().Set(false);
    }
    StepDownValid().Set(false);
    StepUpValid().Set(false);
    // A change of current_page above numbered the page; the empty form
    // keeps the configured numbers, marked not valid.
    PageNumber().Set(EmptyPageNumber());
    PageNumber().SetValid(false);
    PageCount().SetValid(false);
    // No row is left that could hold the focus.
    focusedRow_ = -1;
    AlignEmptyContent();
}

void LIST2::AlignEmptyContent() {
    // Only smooth lists shift their content; a paged list keeps its offset.
    if (valign_ == VALIGN_TOP || !smooth_) return;
    // Before the first resize the rows times the cell height stand in for the missing height; if
    // that is 0 too, there is nothing to align in.
    const int32_t extent = layoutHeight_ > 0 ? layoutHeight_ : rows_ * cellHeight_;
    if (extent == 0) return;
    int32_t offset = 0;
    if (contentTop_ < extent) offset = valign_ == VALIGN_BOTTOM ? extent - contentTop_ : (extent - contentTop_) / 2;
    KVLAYER* graphic = layer_->GetGraphicLayer();
    // The offset is stored negated, and one already above 0 is kept.
    if (graphic->GetOffsetY() <= 0) graphic->SetOffset(graphic->GetOffsetX(), -offset);
}
