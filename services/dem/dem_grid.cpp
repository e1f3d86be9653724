/*
 * Checks and allocates the storage of a sample grid with margins. A layout is validated before any
 * field changes, and a refused one empties the grid; neither path touches the ratio, which callers
 * may set beforehand.
 */
#include "services/dem/dem_grid.h"

#include <cstddef>

namespace {

// Grids above this many samples are refused rather than allocated.
constexpr int64_t MAX_SAMPLES = int64_t(1) << 28;

}  // namespace

template <typename SAMPLE>
bool DEM_GRID<SAMPLE>::SetUp(int32_t newWidth, int32_t newHeight, int32_t newStride, int32_t newRows,
                             int32_t newXMargin, int32_t newYMargin) {
    const int64_t total = static_cast<int64_t>(newStride) * newRows;
    // Stride and rows need no sign check of their own, since each must be at least a sum of two
    // non-negative values.
    const bool fits = newWidth >= 0 && newHeight >= 0 && newXMargin >= 0 && newYMargin >= 0 &&
                      int64_t(newXMargin) + newWidth <= newStride && int64_t(newYMargin) + newHeight <= newRows &&
                      total <= MAX_SAMPLES;
    if (!fits) {
        Clear();
        return false;
    }
    width = newWidth;
    height = newHeight;
    stride = newStride;
    rows = newRows;
    xMargin = newXMargin;
    yMargin = newYMargin;
    samples.assign(static_cast<size_t>(total), SAMPLE(0));
    return true;
}

template <typename SAMPLE>
void DEM_GRID<SAMPLE>::Clear() {
    xMargin = yMargin = width = height = stride = rows = 0;
    samples.clear();
}

template <typename SAMPLE>
bool DEM_GRID<SAMPLE>::HasRoom(int32_t leading, int32_t trailing) const {
    if (width < 0 || height < 0 || xMargin < 0 || yMargin < 0 || stride < 0 || rows < 0) return false;
    // The fields are public and can drift from the storage, so the product is compared with the
    // real sample count before the margins are believed.
    if (static_cast<int64_t>(stride) * rows != static_cast<int64_t>(samples.size())) return false;
    return xMargin >= leading && yMargin >= leading && int64_t(stride) - xMargin - width >= trailing &&
           int64_t(rows) - yMargin - height >= trailing;
}

// The member templates are defined only here, so another sample type needs its own instantiation
// line.
template class DEM_GRID<int16_t>;
template class DEM_GRID<float>;
