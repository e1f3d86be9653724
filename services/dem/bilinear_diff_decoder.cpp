/*
 * Turns stored differences back into elevations inside the caller's own buffer and registers the
 * class that does so under its interface name. The bilinear and weighted decoders first rebuild
 * the top row and left column as running sums, then walk the interior in row order, so the
 * neighbours a sample is predicted from are already final. The planar decoder takes its
 * differences in another order and therefore reads from a copy.
 */
#include "services/dem/bilinear_diff_decoder.h"

#include <cstddef>
#include <vector>

#include "basic/implementation_registry.h"
#include "services/dem/wrap16.h"

DEFINE_INTERFACE_NAME(DBLIB::DEM::IBILINEARDIFFDECODER)

namespace {

class BILINEARDIFFDECODER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new BILINEARDIFFDECODER_IMP(); }
};

// Stays above g_registration: objects of one source file are constructed in order of definition,
// and the registration takes this factory's address.
BILINEARDIFFDECODER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &DBLIB::DEM::IBILINEARDIFFDECODER::NAME(), "BILINEARDIFFDECODER_IMP");

bool IsGrid(const int16_t* samples, int32_t width, int32_t height) {
    return samples != nullptr && width > 0 && height > 0;
}

// The first row and the first column add up their differences.
void DecodeEdges(int16_t* s, int32_t width, int32_t height) {
    for (int32_t x = 1; x < width; ++x) s[x] = Wrap16(int32_t(s[x]) + s[x - 1]);
    for (int32_t y = 1; y < height; ++y) {
        const int64_t at = int64_t(y) * width;
        s[at] = Wrap16(int32_t(s[at]) + s[at - width]);
    }
}

}  // namespace

void BILINEARDIFFDECODER_IMP::DecodeBilinear(int16_t* s, int32_t width, int32_t height) {
    if (!IsGrid(s, width, height)) return;
    DecodeEdges(s, width, height);
    for (int32_t y = 1; y < height; ++y) {
        int16_t* row = s + int64_t(y) * width;
        const int16_t* up = row - width;
        for (int32_t x = 1; x < width; ++x) {
            // The shift rounds down for negative sums too: up 5 and left -8 give -3 >> 1 = -2. A
            // division by 2 would give -1, and the error would carry into later samples.
            const int32_t prediction = (int32_t(up[x]) + int32_t(row[x - 1])) >> 1;
            row[x] = Wrap16(int32_t(row[x]) + prediction);
        }
    }
}

void BILINEARDIFFDECODER_IMP::DecodeWeighted(int16_t* s, int32_t width, int32_t height,
                                             const DBLIB::DEM::PREDICTION_WEIGHTS& weights) {
    if (!IsGrid(s, width, height)) return;
    DecodeEdges(s, width, height);
    for (int32_t y = 1; y < height; ++y) {
        int16_t* row = s + int64_t(y) * width;
        const int16_t* up = row - width;
        for (int32_t x = 1; x < width; ++x) {
            // The weighted sum is taken in 32 bits.
            const int64_t sum = int64_t(weights.left) * row[x - 1] + int64_t(weights.up) * up[x] +
                                int64_t(weights.upLeft) * up[x - 1] + 128;
            // The 128 in the sum is half of 256 and makes the shift round to nearest: weights left
            // 128, up 128, upLeft 0 with left 10 and up 13 give 3072 >> 8 = 12, where
            // DecodeBilinear predicts 11.
            row[x] = Wrap16(int32_t(row[x]) + (Wrap32(sum) >> 8));
        }
    }
}

void BILINEARDIFFDECODER_IMP::DecodePlanar(int16_t* s, int32_t columns, int32_t rows) {
    if (s == nullptr || columns <= 0 || rows <= 0 || columns > rows) return;
    const int32_t stride = rows;
    // The differences lie packed in the first columns * rows samples, while the output has stride
    // rows, so writes hit differences not yet read: with 2 columns and 3 rows, sample (0, 1)
    // overwrites input 3. The buffer must reach index (rows - 1) * rows + columns - 1, here 7.
    const std::vector<int16_t> input(s, s + int64_t(columns) * rows);
    size_t next = 0;
    auto at = [&](int32_t x, int32_t y) -> int16_t& { return s[int64_t(y) * stride + x]; };
    const int16_t corner = input[next++];
    at(0, 0) = corner;
    for (int32_t x = 1; x < columns; ++x) at(x, 0) = Wrap16(int32_t(input[next++]) + at(x - 1, 0));
    for (int32_t y = 1; y < rows; ++y) at(0, y) = Wrap16(int32_t(input[next++]) + at(0, y - 1));
    for (int32_t x = 1; x < columns; ++x) {
        for (int32_t y = 1; y < rows; ++y) {
            at(x, y) = Wrap16(int32_t(input[next++]) + at(x - 1, y) + at(x, y - 1) - at(x - 1, y - 1));
        }
    }
}
