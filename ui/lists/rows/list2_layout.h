// LIST2_LAYOUT: a list's geometry: its size and place, its cells, rows,
// columns and row slots, the content top and extra scroll, the vertical
// alignment of short content, and the layout attributes that set them;
// with the relayout that turns the entry count into a scroll range and
// page ranges. It works on the list it belongs to (its row cursor,
// sub-layer and published models).
#pragma once

#include <cstdint>
#include <functional>

class LIST2;
class VARIANT;

class LIST2_LAYOUT {
public:
    // Layout flags.
    static constexpr uint16_t CELLW_GIVEN = 0x1;
    static constexpr uint16_t CELLW_RATIO = 0x2;
    static constexpr uint16_t CELLH_GIVEN = 0x4;
    static constexpr uint16_t CELLH_RATIO = 0x8;
    static constexpr uint16_t ROW_EXPLICIT = 0x10;
    static constexpr uint16_t COL_EXPLICIT = 0x20;
    static constexpr uint16_t NEEDS_REBUILD = 0x40;
    static constexpr uint16_t CONTENT_TOP_FRACTION = 0x80;
    // Vertical alignment ("VALIGN").
    enum VALIGN : uint8_t { VALIGN_TOP = 0, VALIGN_CENTRE = 1, VALIGN_BOTTOM = 2, VALIGN_BASELINE = 3 };
    // {x, y, w, h}.
    struct LAYOUT_RECT {
        int32_t x, y, w, h;
    };

    // "interface"/"vga" doubles the pixel values of the attributes.
    explicit LIST2_LAYOUT(LIST2& list);
    LIST2_LAYOUT(const LIST2_LAYOUT&) = delete;
    LIST2_LAYOUT& operator=(const LIST2_LAYOUT&) = delete;

    // The eight layout attributes: "COL", "ROW", "CELLW", "CELLH",
    // "FILL_VERTICAL", "EXTRA_SCROLL", "CONTENT_TOP" and "CIRCULAR"; false
    // for any other atom.
    bool ApplyLayoutAttribute(uint32_t atom, const VARIANT& value);
    void SetColumns(const VARIANT& value);
    void SetRows(const VARIANT& value);
    void SetCellWidthAttribute(const VARIANT& value);
    void SetCellHeightAttribute(const VARIANT& value);
    void SetFillVertical(bool on);
    void SetExtraScroll(const VARIANT& value);
    void SetCircular(bool on);
    // A double is a fraction of the height, re-applied on every height
    // change; anything else goes to SetContentTop.
    void SetContentTopAttribute(const VARIANT& value);
    // Pixels (0 when absent); the view stays at the top when it was there.
    void SetContentTop(const VARIANT& value);
    // Scroll range, page ranges and row slots from the entry count;
    // answers whether the range changed (smooth) or true (paged).
    bool Relayout(bool force);
    // Sets the scroll range for rows of `contentHeight` pixels; false when
    // it did not change.
    bool SetContentExtent(int32_t contentHeight);
    void UpdateItemsPerRow();
    void RequestRebuild() { layoutFlags_ |= NEEDS_REBUILD; }
    void RequestRelayout() { relayoutRequested_ = true; }
    bool IsRelayoutRequested() const { return relayoutRequested_; }
    // The size, passed on to the sub-layer.
    void SetListSize(int32_t width, int32_t height);
    void OnListResized(bool widthChanged, bool heightChanged);
    // Moves the sub-layer with the list: the list's position plus the
    // owner layer's origin.
    void MoveTo(int32_t x, int32_t y, int32_t originX, int32_t originY);
    // (0, 0) for an element of the list's own sub-layer, else the list's
    // position; the list's size.
    LAYOUT_RECT GetListLayoutRect(bool inOwnSublayer) const;
    // The rows' offset inside an empty page (bottom, centre); none at top.
    void AlignEmptyContent();
    void SetVerticalAlignment(VALIGN align) { valign_ = align; }
    void SetLayoutListener(std::function<void()> listener) { layoutListener_ = std::move(listener); }

    // The element's height when it has one, else cell height x rows.
    int32_t PageHeight() const { return height_ > 0 ? height_ : cellHeight_ * rows_; }
    int32_t ItemsPerPage() const { return itemsPerRow_ * rows_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    // The height the last resize laid out, 0 before one.
    int32_t GetLayoutHeight() const { return layoutHeight_; }
    int32_t GetRows() const { return rows_; }
    int32_t GetColumns() const { return columns_; }
    int32_t GetItemsPerRow() const { return itemsPerRow_; }
    int32_t GetRowSlots() const { return rowSlots_; }
    int32_t GetCellHeight() const { return cellHeight_; }
    int32_t GetContentTop() const { return contentTop_; }
    int32_t GetExtraScroll() const { return extraScroll_; }
    uint16_t GetLayoutFlags() const { return layoutFlags_; }
    void ClearLayoutFlags(uint16_t flags) { layoutFlags_ = uint16_t(layoutFlags_ & ~flags); }
    bool IsCircular() const { return circular_; }

    // ceil(value / divisor) for a positive divisor.
    static int32_t CeilDiv(int32_t value, int32_t divisor) { return (value + divisor - 1) / divisor; }

private:
    // Integer pixels, doubled on a VGA display.
    int32_t Pixels(int32_t value) const { return vga_ ? value * 2 : value; }
    // Rows from the height with the cursor's (or, without groups, the
    // list's) cell height; unchanged while that is 0. At least 1.
    int32_t RowsFromHeight(int32_t height) const;
    // Stores rows / columns, then the rebuild, items per row and listener.
    void ChangeRows(int32_t rows);
    void ChangeColumns(int32_t columns);
    void NotifyLayoutListener();
    void SizeToCells(int32_t width, int32_t height);

    LIST2& list_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t layoutWidth_ = 0;
    int32_t layoutHeight_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    int16_t rows_ = 1;
    int16_t columns_ = 1;
    int16_t itemsPerRow_ = 1;
    int16_t rowSlots_ = 1;
    int16_t cellHeight_ = 0;
    int16_t extraScroll_ = 0;
    int32_t widthRatio_ = 0;
    int32_t heightRatio_ = 0;
    int32_t contentTop_ = 0;
    double contentTopFraction_ = 0.0;
    uint16_t layoutFlags_ = 0;
    bool vga_ = false;
    bool fillVertical_ = false;
    bool circular_ = false;
    bool relayoutRequested_ = false;
    VALIGN valign_ = VALIGN_TOP;
    std::function<void()> layoutListener_;
};
