/*
 * Resamples elevation grids in two one-dimensional passes each way and rounds float grids to 16
 * bits. Shrinking filters across the rows into a temporary grid, then down its columns; enlarging
 * interpolates down the columns first, then across. The first pass also covers the margin lines
 * that the second one reads. A shrunk grid gets a filled margin of one sample, which ToInt16 keeps
 * together with the ratio, so its result can go straight into Enlarge.
 */
#include "services/dem/resampling_compressor.h"

#include <cmath>

#include "basic/implementation_registry.h"
#include "services/dem/wrap16.h"

DEFINE_INTERFACE_NAME(DBLIB::DEM::IRESAMPLINGCOMPRESSOR)

namespace {

class RESAMPLINGCOMPRESSOR_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new RESAMPLINGCOMPRESSOR(); }
};

RESAMPLINGCOMPRESSOR_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &DBLIB::DEM::IRESAMPLINGCOMPRESSOR::NAME(), "RESAMPLINGCOMPRESSOR");

// A polyphase shrinking filter: `phases` phases of `taps` taps, each phase
// reading from its own offset before the sample it starts at.
struct SHRINK_FILTER {
    int32_t num;
    int32_t den;
    int32_t taps;
    const float* coefficients;  // phase after phase
    const int32_t* offsets;     // one per phase
    int32_t leading;            // margins the filter reads
    int32_t trailing;
};

constexpr float H = 1.0f / 128.0f;
// The taps add up to 128, and the two 85s fall on samples 2i and 2i + 1, so output i is centred
// between them.
const float HALF_COEFFICIENTS[18] = {1 * H, 0, -3 * H, 0, 9 * H, 0, -28 * H, 0, 85 * H,
                                     85 * H, 0, -28 * H, 0, 9 * H, 0, -3 * H, 0, 1 * H};
const int32_t HALF_OFFSETS[1] = {8};

// Each phase sums to 32 and is divided by 32, as the 1:2 filter is by 128,
// so that shrinking keeps the level of the grid.
constexpr float T = 1.0f / 32.0f;
// Phase 2 is phase 0 mirrored, and phase 1 is symmetric in itself. The zeros pad the phases to a
// common length of 12, but their samples are still read, so the margins must cover them.
const float THREE_QUARTER_COEFFICIENTS[36] = {
    -1 * T, 2 * T,  -2 * T, -4 * T, 34 * T,  7 * T,  -7 * T, 3 * T,  0,      0,      0,      0,
    0,      -1 * T, 1 * T,  1 * T,  -11 * T, 26 * T, 26 * T, -11 * T, 1 * T, 1 * T,  -1 * T, 0,
    0,      0,      0,      0,      3 * T,   -7 * T, 7 * T,  34 * T, -4 * T, -2 * T, 2 * T,  -1 * T};
const int32_t THREE_QUARTER_OFFSETS[3] = {4, 4, 4};

// Leading margin: offset of the last phase + den; trailing: taps - offset
// of phase 0.
const SHRINK_FILTER FILTERS[] = {
    {3, 4, 12, THREE_QUARTER_COEFFICIENTS, THREE_QUARTER_OFFSETS, 4 + 4, 12 - 4},
    {1, 2, 18, HALF_COEFFICIENTS, HALF_OFFSETS, 8 + 2, 18 - 8},
};

// Returns an entry of the static table, or null unless both numbers match exactly; 6 : 8 is not
// reduced to 3 : 4.
const SHRINK_FILTER* FindFilter(const DEM_RATIO& ratio) {
    for (const SHRINK_FILTER& filter : FILTERS) {
        if (filter.num == ratio.num && filter.den == ratio.den) return &filter;
    }
    return nullptr;
}

// floor(i / num) for negative i too.
int32_t FloorDiv(int32_t i, int32_t num) {
    // Plain division truncates towards zero. For i = -1 and num = 3 it would give 0 and phase -1,
    // in front of the coefficients; here -((1 + 2) / 3) = -1 gives phase 2.
    return i >= 0 ? i / num : -((-i + num - 1) / num);
}

// One output sample of a filter pass: the taps of phase p summed in order
// over `read(k)` for k from q * den - offset[p].
template <typename READ>
float Filter(const SHRINK_FILTER& filter, int32_t i, READ read) {
    const int32_t q = FloorDiv(i, filter.num);
    const int32_t p = i - q * filter.num;
    const float* taps = filter.coefficients + p * filter.taps;
    // For 3 : 4 and i = 4, q is 1 and p is 1, so the taps cover samples 0 to 11 with the two large
    // ones on 5 and 6.
    const int32_t first = q * filter.den - filter.offsets[p];
    float sum = 0.0f;
    for (int32_t t = 0; t < filter.taps; ++t) sum += taps[t] * read(first + t);
    return sum;
}

// The output size of `size` by num : den; 0 unless den divides it.
int32_t ShrunkSize(int32_t size, const DEM_RATIO& ratio) {
    // The ratio is tested before the remainder is taken, so a grid still carrying the default 0 :
    // 0 gives 0 instead of dividing by zero. A size of 400 at 3 : 4 gives 300.
    if (ratio.num < 1 || ratio.den <= ratio.num || size <= 0 || size % ratio.den != 0) return 0;
    return ratio.num * (size / ratio.den);
}

int32_t EnlargedSize(int32_t size, const DEM_RATIO& ratio) {
    if (ratio.num < 1 || ratio.den <= ratio.num || size <= 0 || size % ratio.num != 0) return 0;
    return ratio.den * (size / ratio.num);
}

// The enlarging interpolation of one line: `count` source samples read by
// `in(k)` (k from -1 to count) give count / num * den samples for `out`.
template <typename IN, typename OUT>
void InterpolateLine(const DEM_RATIO& ratio, int32_t count, IN in, OUT out) {
    if (ratio.num == 3) {
        for (int32_t k = 0, o = 0; k + 2 < count; k += 3, o += 4) {
            const int32_t before = in(k - 1), a = in(k), b = in(k + 1), c = in(k + 2), after = in(k + 3);
            // The weights of each line add up to 8 and the 4 rounds to nearest. On a slope of 0,
            // 8, 16, 24, 32 the four results are 7, 13, 19 and 25, evenly spaced by 6. An average
            // of 16-bit values stays within 16 bits, so nothing wraps.
            out(o, Wrap16((before + 7 * a + 4) >> 3));
            out(o + 1, Wrap16((3 * a + 5 * b + 4) >> 3));
            out(o + 2, Wrap16((5 * b + 3 * c + 4) >> 3));
            out(o + 3, Wrap16((7 * c + after + 4) >> 3));
        }
    } else {
        // Taken for any ratio whose num is not 3, so callers must reject unsupported ratios first.
        // Neighbours 0 and 8 around 4 give 14 >> 2 = 3 and 22 >> 2 = 5.
        for (int32_t k = 0, o = 0; k < count; ++k, o += 2) {
            const int32_t before = in(k - 1), a = in(k), after = in(k + 1);
            out(o, Wrap16((before + 3 * a + 2) >> 2));
            out(o + 1, Wrap16((3 * a + after + 2) >> 2));
        }
    }
}

bool IsSupported(const DEM_RATIO& ratio) {
    return FindFilter(ratio) != nullptr;
}

}  // namespace

void RESAMPLINGCOMPRESSOR::Shrink(const DEM_GRID_FLOAT& source, DEM_GRID_FLOAT& result) {
    const DEM_RATIO ratio = result.ratio;
    const SHRINK_FILTER* filter = FindFilter(ratio);
    const int32_t outWidth = ShrunkSize(source.width, ratio);
    const int32_t outHeight = ShrunkSize(source.height, ratio);
    if (filter == nullptr || outWidth == 0 || outHeight == 0 || !source.HasRoom(filter->leading, filter->trailing)) {
        result.Clear();
        return;
    }
    const int32_t lead = filter->leading;
    const int32_t trail = filter->trailing;
    DEM_GRID_FLOAT across;
    // Source and result must be different grids: SetUp zeroes the result before the source is
    // read. The ratio survives because SetUp leaves it alone.
    if (!across.SetUp(outWidth, source.height, outWidth + 2, source.height + lead + trail, 1, lead) ||
        !result.SetUp(outWidth, outHeight, outWidth + 2, outHeight + 2, 1, 1)) {
        result.Clear();
        return;
    }
    // The rows above and below the grid are filtered as well, because the second pass reads lead
    // rows before and trail rows after it.
    for (int32_t y = -lead; y < source.height + trail; ++y) {
        for (int32_t i = -1; i <= outWidth; ++i) {
            across.At(i, y) = Filter(*filter, i, [&](int32_t x) { return source.At(x, y); });
        }
    }
    // Running from -1 to outHeight fills the result's margin with filtered values. For 1 : 2, j =
    // -1 starts at row -10, exactly the leading margin.
    for (int32_t j = -1; j <= outHeight; ++j) {
        for (int32_t i = -1; i <= outWidth; ++i) {
            result.At(i, j) = Filter(*filter, j, [&](int32_t y) { return across.At(i, y); });
        }
    }
}

void RESAMPLINGCOMPRESSOR::Enlarge(const DEM_GRID_INT16& source, DEM_GRID_INT16& result) {
    const DEM_RATIO ratio = source.ratio;
    const int32_t outWidth = EnlargedSize(source.width, ratio);
    const int32_t outHeight = EnlargedSize(source.height, ratio);
    if (!IsSupported(ratio) || outWidth == 0 || outHeight == 0 || !source.HasRoom(1, 1)) {
        result.Clear();
        return;
    }
    DEM_GRID_INT16 down;
    // The source's stride is enough for columns -1 to source.width, as HasRoom(1, 1) has shown a
    // spare sample on both sides. No vertical margin is needed, since the second pass stays within
    // a row.
    if (!down.SetUp(source.width, outHeight, source.stride, outHeight, 1, 0) ||
        !result.SetUp(outWidth, outHeight, outWidth, outHeight, 0, 0)) {
        result.Clear();
        return;
    }
    // Both passes round, so swapping them could change the low bits of the result.
    for (int32_t x = -1; x <= source.width; ++x) {
        InterpolateLine(
            ratio, source.height, [&](int32_t y) { return int32_t(source.At(x, y)); },
            [&](int32_t y, int16_t value) { down.At(x, y) = value; });
    }
    for (int32_t y = 0; y < outHeight; ++y) {
        InterpolateLine(
            ratio, source.width, [&](int32_t x) { return int32_t(down.At(x, y)); },
            [&](int32_t x, int16_t value) { result.At(x, y) = value; });
    }
}

void RESAMPLINGCOMPRESSOR::ToInt16(const DEM_GRID_FLOAT& source, DEM_GRID_INT16& result) {
    if (!source.HasRoom(0, 0) ||
        !result.SetUp(source.width, source.height, source.stride, source.rows, source.xMargin, source.yMargin)) {
        result.Clear();
        return;
    }
    // Margins are converted too, as the result shares the source's layout. Halves go up: 2.5
    // becomes 3 and -2.5 becomes -2. Values wrap rather than saturate, so 40000 becomes -25536.
    for (size_t i = 0; i < source.samples.size(); ++i) {
        const float rounded = std::floor(source.samples[i] + 0.5f);
        // Beyond 64 bits (and NaN) there is no meaningful low half: 0.
        const bool representable = rounded > -9.2e18f && rounded < 9.2e18f;
        result.samples[i] = representable ? Wrap16(static_cast<int64_t>(rounded)) : int16_t(0);
    }
    result.ratio = source.ratio;
}

void RESAMPLINGCOMPRESSOR::GetMaxMargins(int32_t* leading, int32_t* trailing) {
    int32_t lead = 0;
    int32_t trail = 0;
    // The two maxima are taken separately and may come from different filters; the present table
    // gives 10 and 10, both from 1 : 2.
    for (const SHRINK_FILTER& filter : FILTERS) {
        if (filter.leading > lead) lead = filter.leading;
        if (filter.trailing > trail) trail = filter.trailing;
    }
    *leading = lead;
    *trailing = trail;
}

void RESAMPLINGCOMPRESSOR::GetMargins(const DEM_RATIO& ratio, int32_t* leading, int32_t* trailing) {
    const SHRINK_FILTER* filter = FindFilter(ratio);
    *leading = filter ? filter->leading : 0;
    *trailing = filter ? filter->trailing : 0;
}
