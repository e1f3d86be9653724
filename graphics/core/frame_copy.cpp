/*
 * Copies a rectangle of 16-bit pixels between two views whose layouts may differ in their pitches,
 * or scales it to a stretched size. CopyFrameRect takes the first way that fits: conversion to 32
 * bits, block or row moves, fixed-size rotated copies, and last the tiles, which accept whatever
 * pitches are left. ScaleFrameRect works on its own and steps through the source in 16.16 fixed
 * point. Nothing here clips or keeps state between calls, so the rectangle must lie inside both
 * views.
 */
#include "graphics/core/frame_copy.h"

#include <algorithm>
#include <cstring>

#include "graphics/core/rotated_copies.h"

namespace {

// Tile edge in pixels. One axis of a rotated view jumps a whole line of memory per pixel, so short
// runs let cached lines serve the neighbouring columns too.
constexpr int32_t TILE = 64;

// Negative pitches step backwards from pixel (0, 0): with pitches 640 and -2, pixel (1, 3) lies at
// 640 - 6 = 634.
inline uint8_t* At(const FRAME_VIEW& view, int32_t x, int32_t y) {
    return view.pixels + static_cast<intptr_t>(x) * view.xPitch + static_cast<intptr_t>(y) * view.yPitch;
}

// Going through memcpy permits an address of any alignment.
inline uint16_t Read16(const uint8_t* at) {
    uint16_t pixel;
    std::memcpy(&pixel, at, 2);
    return pixel;
}

inline void Write16(uint8_t* at, uint16_t pixel) { std::memcpy(at, &pixel, 2); }

inline void Write32(uint8_t* at, uint32_t pixel) { std::memcpy(at, &pixel, 4); }

bool HasPitches(const FRAME_VIEW& view, int32_t xPitch, int32_t yPitch) {
    return view.xPitch == xPitch && view.yPitch == yPitch;
}

bool IsRect(const platform::RECT& rect, int32_t right, int32_t bottom) {
    return rect.left == 0 && rect.top == 0 && rect.right == right && rect.bottom == bottom;
}

// 16 to 32 bits, every pixel through both views' pitches; two pixels per
// 32-bit load on rows where both views are plain.
void Convert16To32(const FRAME_VIEW& source, const FRAME_VIEW& destination, const platform::RECT& rect) {
    const bool plain = source.xPitch == 2 && destination.xPitch == 4;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        int32_t x = rect.left;
        if (plain) {
            const uint8_t* from = At(source, x, y);
            uint8_t* to = At(destination, x, y);
            // One single pixel brings the source to a 4-byte boundary, so that the pair loads
            // below are aligned.
            if ((reinterpret_cast<uintptr_t>(from) & 2) != 0 && x < rect.right) {
                Write32(to, ExpandPixel565(Read16(from)));
                from += 2, to += 4, ++x;
            }
            for (; x + 1 < rect.right; x += 2, from += 4, to += 8) {
                uint32_t pair;
                std::memcpy(&pair, from, 4);
                // On a little-endian machine the low half of the pair is the left pixel.
                Write32(to, ExpandPixel565(static_cast<uint16_t>(pair)));
                Write32(to + 4, ExpandPixel565(static_cast<uint16_t>(pair >> 16)));
            }
        }
        // Finishes an odd last pixel of a plain row, or does the entire row when a pitch is not
        // plain.
        for (; x < rect.right; ++x) Write32(At(destination, x, y), ExpandPixel565(Read16(At(source, x, y))));
    }
}

// The tiled copy. The pitches are template arguments for the common pairs
// (0 means: take it from the view), so those loops get constant strides.
template <int32_t SX, int32_t SY, int32_t DX, int32_t DY>
void CopyTiles(const FRAME_VIEW& source, const FRAME_VIEW& destination, const platform::RECT& rect) {
    const intptr_t sx = SX ? SX : source.xPitch;
    const intptr_t sy = SY ? SY : source.yPitch;
    const intptr_t dx = DX ? DX : destination.xPitch;
    const intptr_t dy = DY ? DY : destination.yPitch;
    // Tiles start at the rectangle's corner, and the last one in each direction is cut short: a
    // width of 240 gives 64, 64, 64 and 48.
    for (int32_t left = rect.left; left < rect.right; left += TILE) {
        const int32_t right = std::min(left + TILE, rect.right);
        for (int32_t top = rect.top; top < rect.bottom; top += TILE) {
            const int32_t bottom = std::min(top + TILE, rect.bottom);
            // With a y pitch of -2, as in the rotated layouts, successive y are neighbours in
            // memory, so y is the inner loop.
            for (int32_t x = left; x < right; ++x) {
                const uint8_t* from = source.pixels + x * sx + top * sy;
                uint8_t* to = destination.pixels + x * dx + top * dy;
                for (int32_t y = top; y < bottom; ++y, from += sy, to += dy) Write16(to, Read16(from));
            }
        }
    }
}

// The numbers in each test must equal the template arguments beside them, because CopyTiles then
// ignores the pitches in the views. A pair that is not listed gets the same result from the last
// call, with strides read at run time.
void CopyInTiles(const FRAME_VIEW& s, const FRAME_VIEW& d, const platform::RECT& rect) {
    if (HasPitches(s, 2, 480) && HasPitches(d, 640, -2)) return CopyTiles<2, 480, 640, -2>(s, d, rect);
    if (HasPitches(s, 640, -2) && HasPitches(d, 640, -2)) return CopyTiles<640, -2, 640, -2>(s, d, rect);
    if (HasPitches(s, 1280, -2) && HasPitches(d, 2, 960)) return CopyTiles<1280, -2, 2, 960>(s, d, rect);
    if (HasPitches(s, -1280, 2) && HasPitches(d, 2, 960)) return CopyTiles<-1280, 2, 2, 960>(s, d, rect);
    if (HasPitches(s, 640, -2) && HasPitches(d, -2, -480)) return CopyTiles<640, -2, -2, -480>(s, d, rect);
    if (HasPitches(s, -640, 2) && HasPitches(d, 2, 480)) return CopyTiles<-640, 2, 2, 480>(s, d, rect);
    CopyTiles<0, 0, 0, 0>(s, d, rect);
}

// The lowest address the area {0, 0, right, bottom} of the view reaches.
intptr_t LowestOffset(const FRAME_VIEW& view, int32_t right, int32_t bottom) {
    // Offsets change linearly along x and y, so the lowest one is at a corner. Pitches 640 and -2
    // over 240 x 320 give 152960 across, -638 down and 152322 for both, so the result is -638.
    const intptr_t across = static_cast<intptr_t>(view.xPitch) * (right - 1);
    const intptr_t down = static_cast<intptr_t>(view.yPitch) * (bottom - 1);
    return std::min({intptr_t(0), across, down, across + down});
}

// True when the area {0, 0, right, bottom} is one run of right x bottom
// pixels without gaps, in some order.
bool IsContiguous(const FRAME_VIEW& view, int32_t right, int32_t bottom) {
    const int32_t ax = view.xPitch < 0 ? -view.xPitch : view.xPitch;
    const int32_t ay = view.yPitch < 0 ? -view.yPitch : view.yPitch;
    // Either rows follow each other or columns do: 640 and -2 over 240 x 320 pass as columns,
    // since 2 * 320 = 640. With a single row or column the other pitch is never stepped, so it may
    // have any value.
    return (ax == 2 && (ay == 2 * right || bottom == 1)) || (ay == 2 && (ax == 2 * bottom || right == 1));
}

}  // namespace

// Red 31 becomes 248 | 7 = 255 and red 16 becomes 128 | 4 = 132. A shift alone would leave full
// white at less than 255.
uint32_t ExpandPixel565(uint16_t pixel) {
    const uint32_t r = pixel >> 11;
    const uint32_t g = (pixel >> 5) & 0x3F;
    const uint32_t b = pixel & 0x1F;
    return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

// The conversion has to come first, because the block moves and the tiles write 2 bytes per pixel.
void CopyFrameRect(const FRAME_VIEW& source, const FRAME_VIEW& destination, const platform::RECT& rect,
                   bool wholeFrame) {
    if (rect.top >= rect.bottom || rect.left >= rect.right) return;
    if (source.pixels == nullptr || destination.pixels == nullptr) return;

    // 1. 16 to 32 bits.
    if (source.bitsPerPixel == 16 && destination.bitsPerPixel == 32) return Convert16To32(source, destination, rect);

    // 2. Same x pitch.
    if (source.xPitch == destination.xPitch) {
        const bool sameRows = source.yPitch == destination.yPitch;
        const bool atOrigin = rect.left == 0 && rect.top == 0;
        const size_t block = static_cast<size_t>(rect.right) * static_cast<size_t>(rect.bottom) * 2;
        // Both pitches are equal here, so what holds for the source's layout holds for the
        // destination's. A negative pitch puts the start of the block below pixel (0, 0), hence
        // the shared offset.
        if (sameRows && wholeFrame && atOrigin && IsContiguous(source, rect.right, rect.bottom)) {
            const intptr_t offset = LowestOffset(source, rect.right, rect.bottom);
            std::memmove(destination.pixels + offset, source.pixels + offset, block);
            return;
        }
        if (source.xPitch == 2 && source.yPitch > 0 && destination.yPitch > 0) {
            // Rows that fill the whole pitch join up, for example 240 pixels with a y pitch of
            // 480, so one move is enough even when wholeFrame is false.
            if (sameRows && atOrigin && rect.right == source.yPitch / 2) {
                std::memmove(destination.pixels, source.pixels, block);
                return;
            }
            // Moving only the rectangle's part of a row leaves the pixels beside it alone and lets
            // the two y pitches differ.
            const size_t rowBytes = static_cast<size_t>(rect.right - rect.left) * 2;
            for (int32_t y = rect.top; y < rect.bottom; ++y) {
                std::memmove(At(destination, rect.left, y), At(source, rect.left, y), rowBytes);
            }
            return;
        }
    }

    // 3. The portrait 240-pixel picture onto the rotated 240 x 320 layout.
    if (wholeFrame && HasPitches(source, 2, 480) && HasPitches(destination, 640, -2) && IsRect(rect, 240, 320)) {
        // The call carries no rectangle, so the exact size has to be tested before it. Partial
        // rectangles of the same layouts go to the tiles.
        return CopyStraightToRotated240x320(source.pixels, destination.pixels, 640, -2);
    }
    // 4. The rotated 240 x 320 and 480 x 640 layouts onto straight ones.
    if (wholeFrame && HasPitches(source, 640, -2) && HasPitches(destination, 2, 480) && IsRect(rect, 240, 320)) {
        return CopyRotatedToStraight240x320(source.pixels, destination.pixels);
    }
    if (wholeFrame && HasPitches(source, 1280, -2) && HasPitches(destination, 2, 960) && IsRect(rect, 480, 640)) {
        return CopyRotatedToStraight480x640(source.pixels, destination.pixels);
    }

    // 5. 64 x 64 tiles.
    CopyInTiles(source, destination, rect);
}

void ScaleFrameRect(const SCALE_GEOMETRY& geometry, const FRAME_VIEW& source, const FRAME_VIEW& destination,
                    const platform::RECT& rect) {
    int64_t width = geometry.width, height = geometry.height;
    int64_t stretchWidth = geometry.stretchWidth, stretchHeight = geometry.stretchHeight;
    // At a quarter turn the picture's sides trade places, so both pairs are swapped to match the
    // rectangle's x and y.
    if (geometry.rotation != 0 && geometry.rotation != 180) {
        std::swap(width, height);
        std::swap(stretchWidth, stretchHeight);
    }
    if (stretchWidth <= 0 || stretchHeight <= 0 || width <= 0 || height <= 0) return;
    if (source.pixels == nullptr || destination.pixels == nullptr) return;
    // Source pixels per destination pixel, 16.16.
    const int64_t fx = (width * 65536) / stretchWidth;
    // As an example, 320 stretched to 640 gives 32768, half a source pixel per destination pixel.
    const int64_t fy = (height * 65536) / stretchHeight;
    // A stretch of more than 65536 times truncates the step to 0, and the divisions below would
    // fail.
    if (fx <= 0 || fy <= 0) return;
    const int64_t x0 = (static_cast<int64_t>(rect.left) * 65536) / fx;
    const int64_t y0 = (static_cast<int64_t>(rect.top) * 65536) / fy;
    // Rounding down keeps (columns - 1) * fx below the rectangle's width, so no source pixel past
    // its right edge is read. One pixel at half size gives 0 columns, and nothing is drawn.
    const int64_t columns = (static_cast<int64_t>(rect.right - rect.left) * 65536) / fx;
    const int64_t rows = (static_cast<int64_t>(rect.bottom - rect.top) * 65536) / fy;
    if (columns < 1) return;
    const bool plain = source.xPitch == 2 && destination.xPitch == 2;
    for (int64_t i = 0; i < rows; ++i) {
        const int32_t sy = rect.top + static_cast<int32_t>((static_cast<int16_t>(i) * fy) >> 16);
        uint8_t* to = At(destination, static_cast<int32_t>(x0), static_cast<int32_t>(y0 + i));
        const uint8_t* from = At(source, rect.left, sy);
        if (plain) {
            uint16_t* out = reinterpret_cast<uint16_t*>(to);
            const uint16_t* in = reinterpret_cast<const uint16_t*>(from);
            // Dropping the fraction picks the source pixel: with a step of 32768, k from 0 to 3
            // reads pixels 0, 0, 1 and 1.
            for (int64_t k = 0; k < columns; ++k) out[k] = in[(k * fx) >> 16];
        } else {
            for (int64_t k = 0; k < columns; ++k) {
                Write16(to + k * destination.xPitch, Read16(from + ((k * fx) >> 16) * source.xPitch));
            }
        }
    }
}
