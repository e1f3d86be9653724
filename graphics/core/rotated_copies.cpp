#include "graphics/core/rotated_copies.h"

#include <cstring>

namespace {

inline uint32_t Load32(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return word;
}

inline uint16_t Load16(const uint8_t* at) {
    uint16_t pixel;
    std::memcpy(&pixel, at, 2);
    return pixel;
}

inline void Store32(uint8_t* at, uint32_t word) { std::memcpy(at, &word, 4); }

// Rotated (rows of H pixels, W rows) to straight (W x H), two buffer rows
// and two columns per pass.
template <int W, int H>
void RotatedToStraight(const uint8_t* source, uint8_t* destination) {
    const uint8_t* rows = source - (2 * H - 2);  // buffer start
    constexpr int32_t ROW_BYTES = 2 * H;         // one buffer row
    constexpr int32_t LINE_BYTES = 2 * W;        // one straight row
    uint8_t* column = destination + (H - 1) * LINE_BYTES;
    for (int32_t pair = 0; pair < W / 2; ++pair) {
        const uint8_t* first = rows + 2 * pair * ROW_BYTES;
        const uint8_t* second = first + ROW_BYTES;
        uint8_t* at = column;
        for (int32_t k = 0; k < H / 2; ++k) {
            const uint32_t a = Load32(first + 4 * k);
            const uint32_t b = Load32(second + 4 * k);
            Store32(at, (a & 0xFFFF) | (b << 16));
            Store32(at - LINE_BYTES, (a >> 16) | (b & 0xFFFF0000u));
            at -= 2 * LINE_BYTES;
        }
        column += 4;
    }
}

}  // namespace

void CopyStraightToRotated240x320(const uint8_t* source, uint8_t* destination, int32_t xStep, int32_t pairStep) {
    constexpr int32_t W = 240;
    constexpr int32_t LINE_BYTES = 2 * W;
    uint8_t* d = destination;
    for (int32_t v = 0; v < 320; v += 2) {
        const uint8_t* upper = source + v * LINE_BYTES;
        const uint8_t* lower = upper + LINE_BYTES;
        for (int32_t u = 0; u < W; ++u) {
            // The pixel of row v in the upper half, of row v + 1 in the lower.
            Store32(d - 2, static_cast<uint32_t>(Load16(upper + 2 * u)) << 16 | Load16(lower + 2 * u));
            d += xStep;
        }
        d += pairStep - W * xStep - 2;
    }
}

void CopyRotatedToStraight240x320(const uint8_t* source, uint8_t* destination) {
    RotatedToStraight<240, 320>(source, destination);
}

void CopyRotatedToStraight480x640(const uint8_t* source, uint8_t* destination) {
    RotatedToStraight<480, 640>(source, destination);
}
