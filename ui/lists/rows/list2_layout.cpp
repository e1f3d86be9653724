/*
 * Keeps a list's geometry and turns it, with the entry count, into scroll and page ranges.
 * Attribute values come in through ApplyLayoutAttribute and sizes through OnListResized; both
 * settle cells, rows and columns and pass them to the row cursor. layoutFlags_ records which
 * values were given, so a resize recomputes the derived ones and the ratios and leaves given pixel
 * sizes and counts alone. Relayout then measures the content with the cursor, and SetContentExtent
 * gives the scroll model its range. While layoutWidth_ or layoutHeight_ is 0, the setters can size
 * the list from its cells instead of the cells from the list.
 */
#include "ui/lists/rows/list2_layout.h"

#include "config/config_getters.h"
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <algorithm>
#include <cmath>

namespace {

struct LAYOUT_ATOMS {
    uint32_t col, row, cellWidth, cellHeight, fillVertical, extraScroll, contentTop, circular;
};

// The names are interned once, on the first call, so matching an attribute later is a comparison
// of integers. The values fill the struct by position: a new atom must stand at the same place in
// both lists.
const LAYOUT_ATOMS& LayoutAtoms() {
    static const LAYOUT_ATOMS atoms = [] {
        ATOM_TABLE* table = GetGlobalAtomTable();
        return LAYOUT_ATOMS{table->Intern("COL", false),          table->Intern("ROW", false),
                            table->Intern("CELLW", false),        table->Intern("CELLH", false),
                            table->Intern("FILL_VERTICAL", false), table->Intern("EXTRA_SCROLL", false),
                            table->Intern("CONTENT_TOP", false),  table->Intern("CIRCULAR", false)};
    }();
    return atoms;
}

bool IsInteger(const VARIANT& value) { return value.GetType() == VT_INT || value.GetType() == VT_INT64; }

// (size * ratio + 0x8000) >> 16 with a 16.16 ratio.
int32_t ScaleByRatio(int32_t size, int32_t ratio) { return int32_t((int64_t(size) * ratio + 0x8000) >> 16); }

// A 16.16 ratio: 0.5 becomes 32768, and ScaleByRatio(101, 32768) gives 51, since the added half
// rounds 50.5 up.
int32_t RatioOf(const VARIANT& value) { return int32_t(value.AsDouble() * 65536.0); }

}  // namespace

// The VGA setting is read once here, so a later change of the configuration does not reach an
// existing list.
LIST2_LAYOUT::LIST2_LAYOUT(LIST2& list) : list_(list), vga_(GetConfigBool("interface", "vga", false)) {}

bool LIST2_LAYOUT::ApplyLayoutAttribute(uint32_t atom, const VARIANT& value) {
    const LAYOUT_ATOMS& atoms = LayoutAtoms();
    if (atom == atoms.col) {
        SetColumns(value);
    } else if (atom == atoms.row) {
        SetRows(value);
    } else if (atom == atoms.cellWidth) {
        SetCellWidthAttribute(value);
    } else if (atom == atoms.cellHeight) {
        SetCellHeightAttribute(value);
    } else if (atom == atoms.fillVertical) {
        SetFillVertical(value.ToBool());
    } else if (atom == atoms.extraScroll) {
        SetExtraScroll(value);
    } else if (atom == atoms.contentTop) {
        SetContentTopAttribute(value);
    } else if (atom == atoms.circular) {
        SetCircular(value.ToBool());
    } else {
        return false;
    }
    return true;
}

void LIST2_LAYOUT::NotifyLayoutListener() {
    if (layoutListener_) layoutListener_();
}

// The listener runs last and so sees the new items per row, but the scroll range is still the old
// one: Relayout is left to the caller.
void LIST2_LAYOUT::ChangeColumns(int32_t columns) {
    RequestRebuild();
    columns_ = int16_t(columns);
    UpdateItemsPerRow();
    NotifyLayoutListener();
}

void LIST2_LAYOUT::ChangeRows(int32_t rows) {
    RequestRebuild();
    rows_ = int16_t(rows);
    UpdateItemsPerRow();
    NotifyLayoutListener();
}

int32_t LIST2_LAYOUT::RowsFromHeight(int32_t height) const {
    const int32_t cell = list_.cursor_.GetGroupCount() == 0 ? cellHeight_ : list_.cursor_.GetCellHeight();
    // Without a cell height there is nothing to divide by, so the present row count stands.
    if (cell <= 0) return rows_;
    // Rounds up so that a partly shown row counts: a height of 250 with cells of 100 gives 3 rows.
    return std::max(CeilDiv(height, cell), 1);
}

void LIST2_LAYOUT::SizeToCells(int32_t width, int32_t height) {
    // Both comparisons must come before SetListSize, which overwrites the old size.
    const bool widthChanged = width != width_;
    const bool heightChanged = height != height_;
    SetListSize(width, height);
    if (widthChanged || heightChanged) OnListResized(widthChanged, heightChanged);
}

void LIST2_LAYOUT::SetColumns(const VARIANT& value) {
    const bool integer = IsInteger(value);
    // A value that is not an integer withdraws an earlier explicit count; without one there is
    // nothing to withdraw.
    if (!integer && (layoutFlags_ & COL_EXPLICIT) == 0) return;
    int32_t columns = 1;
    if (integer) {
        layoutFlags_ |= COL_EXPLICIT;
        columns = std::max(value.AsInt(), 1);
    } else {
        layoutFlags_ &= uint16_t(~COL_EXPLICIT);
        const int32_t cellWidth = list_.cursor_.GetCellWidth();
        if ((layoutFlags_ & CELLW_GIVEN) == 0 || layoutWidth_ <= 0) {
            columns = 1;
        } else {
            // With a laid-out width of 320 and cells of 100 this gives 4 columns, the last one cut
            // off.
            columns = cellWidth < 1 ? columns_ : std::max(CeilDiv(layoutWidth_, cellWidth), 1);
        }
    }
    // The flag has been updated by now, so giving the present count still fixes it against later
    // resizes.
    if (columns == columns_) return;
    ChangeColumns(columns);
    // Without a laid-out width the list becomes as wide as its cells. Otherwise, cells without a
    // CELLW share the width, rounded up: 320 over 3 columns gives cells of 107.
    if (layoutWidth_ == 0) {
        SizeToCells(list_.cursor_.GetCellWidth() * itemsPerRow_, height_);
    } else if ((layoutFlags_ & CELLW_GIVEN) == 0) {
        list_.cursor_.SetCellWidth(CeilDiv(layoutWidth_, itemsPerRow_));
    }
    Relayout(true);
}

void LIST2_LAYOUT::SetRows(const VARIANT& value) {
    const bool integer = IsInteger(value);
    if (!integer && (layoutFlags_ & ROW_EXPLICIT) == 0) return;
    int32_t rows = rows_;
    if (integer) {
        layoutFlags_ |= ROW_EXPLICIT;
        rows = value.AsInt();
    } else {
        layoutFlags_ &= uint16_t(~ROW_EXPLICIT);
        // With the explicit count withdrawn, the rows follow from the height again, as they do on
        // a resize.
        rows = RowsFromHeight(height_);
    }
    rows = std::max(rows, 1);
    if (rows == rows_) return;
    ChangeRows(rows);
    // The same choice as for columns, except that the list takes its height from the cells only
    // when CELLH was given.
    if (layoutHeight_ == 0 && (layoutFlags_ & CELLH_GIVEN) != 0) {
        SizeToCells(width_, cellHeight_ * rows_);
    } else if ((layoutFlags_ & CELLH_GIVEN) == 0 && layoutHeight_ > 0) {
        cellHeight_ = int16_t(CeilDiv(layoutHeight_, rows_));
        list_.cursor_.SetCellHeight(cellHeight_);
    }
    Relayout(true);
}

void LIST2_LAYOUT::SetCellWidthAttribute(const VARIANT& value) {
    if (value.GetType() == VT_NIL) {
        // Only the flags go. The cursor keeps its present cell width until a resize or a change of
        // columns derives a new one.
        layoutFlags_ &= uint16_t(~(CELLW_GIVEN | CELLW_RATIO));
        return;
    }
    layoutFlags_ |= CELLW_GIVEN;
    int32_t width = 0;
    if (value.GetType() == VT_DOUBLE) {
        layoutFlags_ |= CELLW_RATIO;
        widthRatio_ = RatioOf(value);
        // The ratio is stored because OnListResized applies it again to each new width; before the
        // list has a width the result is 0.
        width = ScaleByRatio(width_, widthRatio_);
    } else if (IsInteger(value)) {
        layoutFlags_ &= uint16_t(~CELLW_RATIO);
        width = Pixels(value.AsInt());
    } else {
        return;   // another kind keeps the old width
    }
    if (width == list_.cursor_.GetCellWidth()) return;
    RequestRebuild();
    list_.cursor_.SetCellWidth(width);
    if (layoutWidth_ == 0) SizeToCells(width * itemsPerRow_, height_);
    Relayout(true);
}

void LIST2_LAYOUT::SetCellHeightAttribute(const VARIANT& value) {
    if (value.GetType() == VT_NIL) {
        layoutFlags_ &= uint16_t(~(CELLH_GIVEN | CELLH_RATIO));
        return;
    }
    layoutFlags_ |= CELLH_GIVEN;
    int32_t height = 0;
    if (value.GetType() == VT_DOUBLE) {
        layoutFlags_ |= CELLH_RATIO;
        heightRatio_ = RatioOf(value);
        height = ScaleByRatio(height_, heightRatio_);
    } else if (IsInteger(value)) {
        layoutFlags_ &= uint16_t(~CELLH_RATIO);
        height = Pixels(value.AsInt());
    } else {
        return;   // another kind keeps the old height
    }
    // Compared before the store below, because the relayout at the end depends on it.
    const bool changed = height != cellHeight_;
    cellHeight_ = int16_t(height);
    // Rows that were not set explicitly follow the new cell height: a laid-out height of 400 with
    // cells of 90 gives 5 rows.
    if (((layoutFlags_ & ROW_EXPLICIT) == 0 || rows_ == 0) && layoutHeight_ > 0 && height > 0) {
        const int32_t rows = std::max(CeilDiv(layoutHeight_, height), 1);
        if (rows != rows_) ChangeRows(rows);
    }
    // Without row groups the cursor is left alone here; RowsFromHeight then reads cellHeight_
    // instead of the cursor's value.
    if (list_.cursor_.GetGroupCount() > 0) {
        RequestRebuild();
        list_.cursor_.SetCellHeight(height);
    }
    if (layoutHeight_ == 0) SizeToCells(width_, cellHeight_ * rows_);
    if (changed) Relayout(true);
}

void LIST2_LAYOUT::SetFillVertical(bool on) {
    fillVertical_ = on;
    UpdateItemsPerRow();
}

// Anything but an integer means 0. The value enters the scroll range with the next
// SetContentExtent.
void LIST2_LAYOUT::SetExtraScroll(const VARIANT& value) { extraScroll_ = int16_t(IsInteger(value) ? Pixels(value.AsInt()) : 0); }

void LIST2_LAYOUT::SetCircular(bool on) {
    circular_ = on;
    // The maximum of a circular list is a page further on than that of a plain one, so the range
    // has to be computed again.
    Relayout(true);
}

void LIST2_LAYOUT::SetContentTopAttribute(const VARIANT& value) {
    if (value.GetType() == VT_DOUBLE) {
        layoutFlags_ |= CONTENT_TOP_FRACTION;
        // The fraction is kept so that OnListResized can apply it to a new height: 0.25 of 400
        // puts the top at 100.
        contentTopFraction_ = value.AsDouble();
        VARIANT pixels;
        pixels.SetInt(int32_t(layoutHeight_ * contentTopFraction_));
        SetContentTop(pixels);
        return;
    }
    layoutFlags_ &= uint16_t(~CONTENT_TOP_FRACTION);
    SetContentTop(value);
}

void LIST2_LAYOUT::SetContentTop(const VARIANT& value) {
    int32_t top = 0;
    if (value.GetType() != VT_NIL && !value.ToInt(top)) top = 0;
    if (top == contentTop_) return;
    SCROLL_MODEL& scroll = list_.GetScrollModel();
    const int32_t old = contentTop_;
    // A view at the top stays at the top.
    int32_t shift = 0;
    // The scroll minimum is -contentTop_, so a view at the top has the value -old. Going from 0 to
    // 50 gives a shift of -50 and moves the value from 0 to the new minimum -50. A negative value
    // further down keeps its distance from the minimum in the same way.
    if (scroll.GetValue() < 0 || scroll.GetValue() == -old) shift = old - top;
    contentTop_ = top;
    Relayout(true);
    // Relayout has set the new range by now. A view already at the new minimum is not shifted, as
    // that would move it off the top; a wrapping range has no such end.
    if (shift != 0 && (scroll.Wraps() || scroll.GetMinimum() < scroll.GetValue())) {
        scroll.SetValue(scroll.GetValue() + shift);
    }
    RequestRebuild();
}

// With FILL_VERTICAL the row count is fixed and the rows grow sideways: 10 entries in 3 rows make
// 4 per row. The result then depends on the entry count, so it has to be computed again when
// entries come or go. A list of one column ignores the setting.
void LIST2_LAYOUT::UpdateItemsPerRow() {
    int32_t perRow = columns_;
    if (columns_ > 1 && rows_ > 0 && fillVertical_) {
        perRow = CeilDiv(list_.cursor_.Count(), rows_);
        if (perRow <= 0) perRow = 1;
    }
    itemsPerRow_ = int16_t(std::max(perRow, 1));
    list_.cursor_.SetItemsPerRow(itemsPerRow_);
}

void LIST2_LAYOUT::SetListSize(int32_t width, int32_t height) {
    width_ = width;
    height_ = height;
    KVLAYER* graphic = list_.layer_->GetGraphicLayer();
    // The list may hold a negative size, which OnListResized skips; the layer gets 0 in its place.
    graphic->SetSize(std::max(width, 0), std::max(height, 0));
}

void LIST2_LAYOUT::OnListResized(bool widthChanged, bool heightChanged) {
    KVLAYER* graphic = list_.layer_->GetGraphicLayer();
    if (widthChanged && width_ >= 0) {
        layoutWidth_ = width_;
        if ((layoutFlags_ & CELLW_GIVEN) != 0) {
            if ((layoutFlags_ & CELLW_RATIO) != 0) list_.cursor_.SetCellWidth(ScaleByRatio(width_, widthRatio_));
            const int32_t cellWidth = list_.cursor_.GetCellWidth();
            // Columns are derived only when COL is not explicit, and after a ratio has been
            // applied, since they depend on the resulting cell width.
            if ((layoutFlags_ & COL_EXPLICIT) == 0 && cellWidth >= 1) {
                const int32_t columns = std::max(CeilDiv(width_, cellWidth), 1);
                if (columns != columns_) {
                    ChangeColumns(columns);
                    Relayout(true);
                }
            }
        } else if (columns_ > 0) {
            list_.cursor_.SetCellWidth(CeilDiv(width_, columns_));
        }
        graphic->SetSize(width_, graphic->GetSize().height);
    }
    if (heightChanged && height_ >= 0) {
        // Stored before SetContentTop, whose relayout already reads the new height.
        layoutHeight_ = height_;
        if ((layoutFlags_ & CONTENT_TOP_FRACTION) != 0) {
            VARIANT pixels;
            pixels.SetInt(int32_t(height_ * contentTopFraction_));
            SetContentTop(pixels);
        }
        // A cell height given in pixels survives the resize; a ratio or a share of the rows is
        // worked out again.
        if ((layoutFlags_ & CELLH_GIVEN) == 0 || (layoutFlags_ & CELLH_RATIO) != 0) {
            if ((layoutFlags_ & CELLH_RATIO) != 0) {
                cellHeight_ = int16_t(ScaleByRatio(height_, heightRatio_));
            } else if (rows_ > 0) {
                cellHeight_ = int16_t(CeilDiv(height_, rows_));
            }
            list_.cursor_.SetCellHeight(cellHeight_);
        }
        list_.cursor_.ScaleCellHeights(height_);
        // Must follow the cell height, which RowsFromHeight divides by. For a height of 500 and 3
        // rows the cell becomes 167, and 500 over 167 gives 3 rows again.
        if ((layoutFlags_ & ROW_EXPLICIT) == 0) {
            const int32_t rows = RowsFromHeight(height_);
            if (rows != rows_) ChangeRows(rows);
        }
        Relayout(true);
        graphic->SetSize(graphic->GetSize().width, height_);
    }
}

void LIST2_LAYOUT::MoveTo(int32_t x, int32_t y, int32_t originX, int32_t originY) {
    x_ = x;
    y_ = y;
    // Only the layer's position includes the origin; x_ and y_ stay relative to the owner, and
    // GetListLayoutRect reports them so.
    list_.layer_->GetGraphicLayer()->SetPosition(x + originX, y + originY);
}

LIST2_LAYOUT::LAYOUT_RECT LIST2_LAYOUT::GetListLayoutRect(bool inOwnSublayer) const {
    return {inOwnSublayer ? 0 : x_, inOwnSublayer ? 0 : y_, width_, height_};
}

bool LIST2_LAYOUT::Relayout(bool force) {
    relayoutRequested_ = false;
    const int32_t count = list_.cursor_.Count();
    const int32_t page = PageHeight();
    SCROLL_MODEL& scroll = list_.GetScrollModel();
    if (count > 0 && page > 0) {
        bool changed = true;
        if (list_.smooth_) {
            const int32_t cell = list_.cursor_.GetCellHeight();
            const int32_t rows = layoutHeight_ > 0 && cell > 0 ? CeilDiv(layoutHeight_, cell) : rows_;
            // One slot more than fits, because a page of 300 with cells of 100 shows parts of 4
            // rows when it stands between two rows.
            rowSlots_ = int16_t(rows + 1);
            const LIST_ROW_POSITION last = list_.cursor_.SeekEntry(count - 1);
            // Measured from the end of the last row, so rows of different heights are counted
            // correctly.
            const int32_t contentHeight = last.offset + last.rowHeight;
            changed = SetContentExtent(contentHeight);
            // The range can stay the same while another entry has come to stand at the scroll
            // position; the visible state is then brought up to date here.
            if (!changed && list_.SeekRow(scroll.GetValue()).entry != list_.FirstVisibleIndex().Get()) list_.UpdateScrollState();
            list_.CurrentPage().SetRange(0, std::max(scroll.GetMaximum() / page - 1, 0));
            if ((valign_ == VALIGN_BOTTOM || valign_ == VALIGN_CENTRE) && contentTop_ + contentHeight < page) {
                // Content of 250 on a page of 400 leaves a gap of 150: the offset becomes -150 at
                // the bottom and -75 in the centre. An offset above 0 is left alone.
                const int32_t gap = page - contentTop_ - contentHeight;
                KVLAYER* graphic = list_.layer_->GetGraphicLayer();
                if (graphic->GetOffsetY() <= 0) {
                    graphic->SetOffset(graphic->GetOffsetX(), -(valign_ == VALIGN_BOTTOM ? gap : gap / 2));
                }
            }
            list_.paging_.RefreshSmoothPageValidity();
        } else {
            rowSlots_ = rows_;
            list_.PageNumber().SetValid(true);
            if (list_.PageNumber().Get() == 0) list_.PageNumber().Set(1);
            // Pages count from 0: 10 entries at 4 per page give 0 to 2. The lower bound of 1
            // avoids a division by zero.
            list_.CurrentPage().SetRange(0, (count - 1) / std::max(itemsPerRow_ * rows_, 1));
            // A wrapping list can page both ways from anywhere, unless it has a single page.
            const bool both = (list_.cyclic_ || scroll.Wraps()) && list_.CurrentPage().GetMax() != list_.CurrentPage().GetMin();
            list_.PrevPageValid().Set(both || list_.CurrentPage().GetMin() < list_.CurrentPage().Get());
            list_.NextPageValid().Set(both || list_.CurrentPage().Get() < list_.CurrentPage().GetMax());
        }
        return changed;
    }
    // The range is set to empty content even when forced; only an unforced call that changed
    // nothing stops here.
    if (!SetContentExtent(0) && !force) return false;
    list_.CurrentPage().SetRange(0, 0);
    list_.PageNumber().Set(LIST2_PUBLISHED::EmptyPageNumber());
    list_.PageNumber().SetValid(false);
    list_.LastVisibleIndex().Set(0);
    const int32_t cell = list_.cursor_.GetCellHeight();
    if (cell > 0) {
        const int32_t rows = layoutHeight_ > 0 ? CeilDiv(layoutHeight_, cell) : rows_;
        rowSlots_ = int16_t(rows + (list_.smooth_ ? 1 : 0));
    }
    return true;
}

bool LIST2_LAYOUT::SetContentExtent(int32_t contentHeight) {
    const int32_t page = PageHeight();
    const int32_t height = contentHeight + extraScroll_;
    const int32_t total = contentTop_ + height;
    // A circular list wraps only when its content fills a page.
    const bool cyclic = circular_ && total >= page;
    const int32_t minimum = -contentTop_;
    // With a content top of 20, rows of 1000 and a page of 300, the range is -20 to 700. A
    // circular list goes on to 1000, which makes the range 1020 wide, one full turn. Content
    // shorter than the page ends at the minimum and does not scroll.
    const int32_t maximum = std::max(cyclic ? height : height - page, minimum);
    SCROLL_MODEL& scroll = list_.GetScrollModel();
    if (scroll.GetMinimum() == minimum && scroll.GetMaximum() == maximum) return false;
    VECTOR_LAYER& layer = *list_.layer_;
    layer.SetContentExtent(total);
    uint8_t flags = uint8_t(layer.GetVectorFlags() & ~(VECTOR_LAYER::WRAP | VECTOR_LAYER::WINDOW_SHIFT));
    // The layer's WRAP flag is also set for a very wide plain range, so it does not prove that the
    // list is circular; the scroll model is told that separately below.
    if (cyclic || maximum > minimum + LIST2_SCROLLING::WIDE_RANGE) flags = uint8_t(flags | VECTOR_LAYER::WRAP);
    layer.SetVectorFlags(flags);
    scroll.SetRangeWrap(minimum, maximum, cyclic);
    return true;
}

void LIST2_LAYOUT::AlignEmptyContent() {
    if (valign_ == VALIGN_TOP || !list_.smooth_) return;
    const int32_t extent = layoutHeight_ > 0 ? layoutHeight_ : rows_ * cellHeight_;
    if (extent == 0) return;
    int32_t offset = 0;
    // With an extent of 400 and a content top of 100, the bottom gives 300 and the centre 150.
    if (contentTop_ < extent) offset = valign_ == VALIGN_BOTTOM ? extent - contentTop_ : (extent - contentTop_) / 2;
    KVLAYER* graphic = list_.layer_->GetGraphicLayer();
    if (graphic->GetOffsetY() <= 0) graphic->SetOffset(graphic->GetOffsetX(), -offset);
}
