// The list's page models and texts, and the empty form of its pages.
#include "ui/lists/rows/list2.h"

#include "config/config_getters.h"
#include "graphics/core/kvlayer.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A setting read at its first use and kept for the process.
struct ONCE_READ_SETTING {
    const char* key;
    bool read;
    int32_t value;

    int32_t Get() {
        if (!read) {
            value = GetConfigInt("interface", key, 0);
            read = true;
        }
        return value;
    }
};

ONCE_READ_SETTING g_emptyPageNumber{"emptylist_page_number", false, 0};
ONCE_READ_SETTING g_emptyPageCount{"emptylist_page_count", false, 0};

WSTRING PageText(int32_t page, int32_t count) {
    char text[32];
    const int length = std::snprintf(text, sizeof(text), "%d/%d", page, count);
    return WSTRING::ConstructFromNarrow(text, length);
}

// "interface"/"emptylist_counter", read anew each time.
WSTRING EmptyCounterText() { return GetConfigStringOr("interface", "emptylist_counter", u"0/0"); }

}  // namespace

int32_t LIST2::EmptyPageNumber() { return g_emptyPageNumber.Get(); }
int32_t LIST2::EmptyPageCount() { return g_emptyPageCount.Get(); }

void LIST2::ResetEmptyPageSettings() {
    g_emptyPageNumber.read = false;
    g_emptyPageCount.read = false;
}

void LIST2::UpdatePageCount() {
    const int32_t perPage = itemsPerRow_ * rows_;
    int32_t count = 0;
    if (perPage > 0) count = int32_t(std::ceil(double(cursor_.Count()) / double(perPage)));
    pageCount_.Set(count);
    pageCount_.SetValid(true);
    currentPage_.SetValid(true);
}

void LIST2::UpdatePageCounter() {
    const int32_t count = pageCount_.Get();
    if (count == 0) {
        pageCounter_.SetDirect(WSTRING::ConstructLiteral(u"-/-"));
        return;
    }
    const SCROLL_MODEL& scroll = GetScrollModel();
    const int32_t value = scroll.GetValue();
    const int32_t maximum = scroll.GetMaximum();
    int32_t page = 1;
    if (value <= 0) {
        page = 1;
    } else if (!scroll.Wraps() && value >= maximum) {
        page = count;
    } else if (maximum > 0) {
        const double exact = 1.0 + std::floor(double(value) / double(maximum) * double(count));
        page = int32_t(std::max(1.0, std::min(exact, double(count))));
    }
    pageCounter_.SetDirect(PageText(page, count));
}

void LIST2::UpdatePageNumbers() {
    ++pageNumberings_;
    pageNumber_.SetValid(true);
    pageNumber_.Set(currentPage_.Get() + 1);
    if (cursor_.Count() == 0) {
        pageCounter_.SetDirect(EmptyCounterText());
    } else if (smooth_) {
        UpdatePageCounter();
    } else {
        pageCounter_.SetDirect(PageText(pageNumber_.Get(), pageCount_.Get()));
    }
}

void LIST2::InitEmptyListCounters() {
    pageCounter_.SetDirect(EmptyCounterText());
    pageNumber_.Set(EmptyPageNumber());
    pageCount_.Set(EmptyPageCount());
    lastVisible_.Set(0);
    currentIndex_.SetValid(false);
    currentIndex_.SetRangeAndValue(0, 0, 0);
    SetContentExtent(0);
    currentPage_.SetValid(false);
    currentPage_.SetRangeAndValue(0, 0, 0);
    if (smooth_) {
        const SCROLL_MODEL& scroll = GetScrollModel();
        nextValid_.Set(scroll.CanIncrease());
        prevValid_.Set(scroll.CanDecrease());
    } else {
        nextValid_.Set(false);
        prevValid_.Set(false);
    }
    stepDownValid_.Set(false);
    stepUpValid_.Set(false);
    // A change of current_page above numbered the page; the empty form
    // keeps the configured numbers, marked not valid.
    pageNumber_.Set(EmptyPageNumber());
    pageNumber_.SetValid(false);
    pageCount_.SetValid(false);
    focusedRow_ = -1;
    AlignEmptyContent();
}

void LIST2::AlignEmptyContent() {
    if (valign_ == VALIGN_TOP || !smooth_) return;
    const int32_t extent = layoutHeight_ > 0 ? layoutHeight_ : rows_ * cellHeight_;
    if (extent == 0) return;
    int32_t offset = 0;
    if (contentTop_ < extent) offset = valign_ == VALIGN_BOTTOM ? extent - contentTop_ : (extent - contentTop_) / 2;
    KVLAYER* graphic = layer_->GetGraphicLayer();
    if (graphic->GetOffsetY() <= 0) graphic->SetOffset(graphic->GetOffsetX(), -offset);
}
