// DEM_GRID: a grid of elevation samples (16-bit signed or 32-bit float)
// with margins around it, and the resampling ratio it carries.
//
// Sample (x, y) lies at Data()[stride * y + x], for x from -xMargin to
// stride - xMargin - 1 and y from -yMargin to rows - yMargin - 1: the stored
// rows hold the margins before and after the grid's width and height.
#pragma once

#include <cstdint>
#include <vector>

// A resampling ratio num : den; the codecs support {3, 4} and {1, 2}.
struct DEM_RATIO {
    int32_t num;
    int32_t den;
};

template <typename SAMPLE>
class DEM_GRID {
public:
    int32_t xMargin = 0;
    int32_t yMargin = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;  // samples per stored row, margins included
    int32_t rows = 0;    // stored rows, margins included
    std::vector<SAMPLE> samples;
    // The enlarger's source and the shrinker's result carry their ratio.
    DEM_RATIO ratio{0, 0};

    // Resizes the storage to stride x rows samples, all 0. False (the grid
    // left empty) for a negative value or a layout whose margins and size do
    // not fit the stored rows.
    bool SetUp(int32_t newWidth, int32_t newHeight, int32_t newStride, int32_t newRows, int32_t newXMargin,
               int32_t newYMargin);
    // No samples, size 0.
    void Clear();

    bool IsEmpty() const { return width <= 0 || height <= 0; }
    // True when the layout is consistent and at least `leading` samples lie
    // before and `trailing` samples after the grid in both directions.
    bool HasRoom(int32_t leading, int32_t trailing) const;

    SAMPLE* Data() { return samples.data() + Origin(); }
    const SAMPLE* Data() const { return samples.data() + Origin(); }
    SAMPLE& At(int32_t x, int32_t y) { return Data()[static_cast<int64_t>(stride) * y + x]; }
    const SAMPLE& At(int32_t x, int32_t y) const { return Data()[static_cast<int64_t>(stride) * y + x]; }

private:
    int64_t Origin() const { return xMargin + static_cast<int64_t>(stride) * yMargin; }
};

using DEM_GRID_INT16 = DEM_GRID<int16_t>;
using DEM_GRID_FLOAT = DEM_GRID<float>;

extern template class DEM_GRID<int16_t>;
extern template class DEM_GRID<float>;
