// DIRTY_GRID: which parts of a surface's picture changed, as 32 x 32 cells
// with one mask word per cell row for the frame being built (A) and one for
// the cells kept from the previous frame (B). A cell is dirty when its bit
// is set in either mask. DIRTY_RECT_LIST: the rectangles built from it.
#pragma once

#include <cstdint>

#include "graphics/core/plane_memory.h"
#include "platform/window_types.h"

// A growable array of rectangles (right and bottom exclusive); when full
// its capacity becomes capacity + capacity / 4 + 2.
class DIRTY_RECT_LIST {
public:
    int32_t GetCount() const { return count_; }
    int32_t GetCapacity() const { return capacity_; }
    const platform::RECT* GetRects() const { return rects_.get(); }
    const platform::RECT& operator[](int32_t i) const { return rects_.get()[i]; }

    void Clear() { count_ = 0; }
    // False when the array cannot grow.
    bool Append(const platform::RECT& rect);

private:
    PLANE_PTR<platform::RECT> rects_;
    int32_t count_ = 0;
    int32_t capacity_ = 0;
};

struct DIRTY_GRID {
    static constexpr int32_t CELLS = 32;

    int32_t cellWidth = 1;
    int32_t cellHeight = 1;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t maskA[CELLS] = {};
    uint32_t maskB[CELLS] = {};

    // Covers width x height pixels with cells of 2 * ceil(n / 64) pixels and
    // clears both masks.
    void Resize(int32_t width, int32_t height);
    // Marks the cells the rectangle touches in mask A. On a grid never
    // sized the rectangle sizes it instead (right x bottom) and marks
    // nothing.
    void AddRect(const platform::RECT& rect);
    // Fills the list with the dirty cells, vertically adjacent rows of equal
    // masks merged, each rectangle cut to clip (an empty cut stays in the
    // list as an empty rectangle). False when the list could not hold them.
    bool BuildRects(const platform::RECT& clip, DIRTY_RECT_LIST* list) const;
    // Dirty cells x cell width x cell height.
    int32_t DirtyArea() const;
    uint32_t Combined(int32_t row) const { return maskA[row] | maskB[row]; }
    void Clear();
};
