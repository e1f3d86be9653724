/*
 * Records the changed parts of a surface as bits in a 32 x 32 cell grid and turns them back into
 * rectangles. Resize fixes the cell size, AddRect sets bits in mask A, and BuildRects and
 * DirtyArea read both masks together. Neither of those two clears anything, so marks gather until
 * Clear or Resize runs.
 */
#include "graphics/core/dirty_grid.h"

#include <algorithm>
#include <bitset>

namespace {

// Rounding up lets 32 cells span all the pixels: 240 gives 303 / 64 = 4, so cells of 8 that cover
// 256.
int32_t CellSize(int32_t pixels) { return pixels > 0 ? ((pixels + 63) / 64) * 2 : 0; }

}  // namespace

bool DIRTY_RECT_LIST::Append(const platform::RECT& rect) {
    if (count_ == capacity_) {
        // Capacity runs 0, 2, 4, 7, 10; the + 2 starts growth from 0, where a quarter adds
        // nothing.
        const int32_t capacity = capacity_ + capacity_ / 4 + 2;
        PLANE_PTR<platform::RECT> grown = AllocPlane<platform::RECT>(static_cast<size_t>(capacity));
        // The old array and count are still untouched here, so a failed growth loses no rectangle.
        if (!grown) return false;
        if (count_ > 0) std::copy(rects_.get(), rects_.get() + count_, grown.get());
        rects_ = std::move(grown);
        capacity_ = capacity;
    }
    rects_.get()[count_++] = rect;
    return true;
}

void DIRTY_GRID::Clear() {
    std::fill(maskA, maskA + CELLS, 0u);
    std::fill(maskB, maskB + CELLS, 0u);
}

void DIRTY_GRID::Resize(int32_t newWidth, int32_t newHeight) {
    cellWidth = CellSize(newWidth);
    cellHeight = CellSize(newHeight);
    width = newWidth;
    height = newHeight;
    Clear();
}

void DIRTY_GRID::AddRect(const platform::RECT& rect) {
    if (width <= 0 || height <= 0 || cellWidth <= 0 || cellHeight <= 0) {
        Resize(rect.right, rect.bottom);
        return;
    }
    const int32_t left = std::max(rect.left, 0);
    const int32_t top = std::max(rect.top, 0);
    const int32_t right = std::min(rect.right, CELLS * cellWidth - 1);
    const int32_t bottom = std::min(rect.bottom, CELLS * cellHeight - 1);
    if (left >= right || top >= bottom) return;
    const int32_t firstColumn = left / cellWidth;
    // The right edge is exclusive, hence right - 1: with cells of 8, an edge at 16 ends in column
    // 1, not 2.
    const int32_t lastColumn = std::min(right - 1, width) / cellWidth;
    const int32_t firstRow = top / cellHeight;
    const int32_t lastRow = std::min(bottom - 1, height) / cellHeight;
    uint64_t bits = 0;
    for (int32_t column = firstColumn; column <= lastColumn && column < CELLS; ++column) bits |= uint64_t(1) << column;
    for (int32_t row = firstRow; row <= lastRow && row < CELLS; ++row) maskA[row] |= static_cast<uint32_t>(bits);
}

bool DIRTY_GRID::BuildRects(const platform::RECT& clip, DIRTY_RECT_LIST* list) const {
    list->Clear();
    int32_t runStart = -1;
    for (int32_t i = 0; i < CELLS; ++i) {
        const uint32_t mask = Combined(i);
        // A row equal to the next is held back until its run ends. Rows 2 to 4 with just bits 1
        // and 2 set, in cells of 8 x 10, come out once, at i = 4, as (8, 20, 24, 50) before the
        // cut. Row 31 has no successor, so it closes any open run.
        if (i < CELLS - 1 && mask == Combined(i + 1)) {
            if (runStart < 0) runStart = i;
            continue;
        }
        const int32_t firstRow = runStart >= 0 ? runStart : i;
        runStart = -1;
        for (int32_t j = 0; j < CELLS;) {
            if ((mask & (1u << j)) == 0) {
                ++j;
                continue;
            }
            int32_t k = j;
            while (k < CELLS && (mask & (1u << k)) != 0) ++k;
            platform::RECT cell{j * cellWidth, firstRow * cellHeight, k * cellWidth, (i + 1) * cellHeight};
            platform::RECT cut{std::max(cell.left, clip.left), std::max(cell.top, clip.top),
                               std::min(cell.right, clip.right), std::min(cell.bottom, clip.bottom)};
            if (cut.left >= cut.right || cut.top >= cut.bottom) cut = platform::RECT{0, 0, 0, 0};
            if (!list->Append(cut)) return false;
            j = k;
        }
    }
    return true;
}

int32_t DIRTY_GRID::DirtyArea() const {
    int32_t cells = 0;
    for (int32_t i = 0; i < CELLS; ++i) cells += static_cast<int32_t>(std::bitset<32>(Combined(i)).count());
    // Whole cells count, even where they reach past the surface's edge.
    return cells * cellWidth * cellHeight;
}
