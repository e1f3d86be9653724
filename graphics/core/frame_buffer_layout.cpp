/*
 * Paints a coloured marker in each screen corner, then works out from where those colours turn up
 * in the frame buffer how its rows and columns run. DrawCornerMarkers has to come first, and the
 * markers must still be on screen when DetectFrameBufferLayout reads. Both sides share the marker
 * constants, which ColorToPixel16 turns into the 16-bit values to look for. Detection moves the
 * origin and flips or swaps the pitches until red lies at the origin and green at the end of its
 * row.
 */
#include "graphics/core/frame_buffer_layout.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "graphics/core/rgb565.h"
#include "platform/gdi.h"
#include "platform/window.h"

namespace {

// Copying bytes avoids any demand on the address's alignment.
uint16_t Read16(const uint8_t* at) {
    uint16_t value;
    std::memcpy(&value, at, 2);
    return value;
}

// The signed 64-bit offset lets a negative pitch step backwards through the buffer.
const uint8_t* Step(const uint8_t* origin, int64_t bytes) { return origin + bytes; }

}  // namespace

bool IsFormat555(uint32_t flags) { return !(flags & 0x01) && !(flags & 0x80) && (flags & (0x02 | 0x40)); }

uint16_t ColorToPixel16(platform::COLORREF colour, uint32_t flags) {
    const uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // COLORREF keeps red in its low byte while the pixel keeps it on top: in 5-5-5, red 255
    // becomes 31 << 10 = 0x7C00.
    if (IsFormat555(flags)) return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    return rgb565::Pack(r, g, b);
}

void DrawCornerMarkers(bool skipBlanking) {
    const int32_t width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    const int32_t height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    platform::HDC dc = platform::GetDC(nullptr);
    if (!skipBlanking) {
        platform::HGDIOBJ brush = platform::SelectObject(dc, platform::GetStockObject(platform::BLACK_BRUSH));
        platform::HGDIOBJ pen = platform::SelectObject(dc, platform::GetStockObject(platform::BLACK_PEN));
        // Blanking precedes the markers, which it would otherwise cover. Detection takes a zero
        // pixel in a corner to mean that no marker is there.
        platform::Rectangle(dc, 0, 0, width, height);
        if (brush) platform::SelectObject(dc, brush);
        if (pen) platform::SelectObject(dc, pen);
    }
    platform::SetPixel(dc, 0, 0, MARKER_TOP_LEFT);
    platform::SetPixel(dc, width - 1, 0, MARKER_TOP_RIGHT);
    platform::SetPixel(dc, 0, height - 1, MARKER_BOTTOM_LEFT);
    platform::SetPixel(dc, width - 1, height - 1, MARKER_BOTTOM_RIGHT);
    platform::ReleaseDC(nullptr, dc);
}

bool DetectFrameBufferLayout(uint8_t* buffer, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t xPitch,
                             int32_t yPitch, uint32_t format, bool allowGaps, FRAME_BUFFER_LAYOUT* layout) {
    if (buffer == nullptr || width <= 0 || height <= 0) return false;
    const int32_t bits = bitsPerPixel == 0 ? 16 : bitsPerPixel;
    const uint32_t flags = format == 0 ? 1 : format;
    const int64_t bytes = bits / 8;
    const uint16_t red = ColorToPixel16(MARKER_TOP_LEFT, flags);
    const uint16_t green = ColorToPixel16(MARKER_TOP_RIGHT, flags);
    const uint16_t blue = ColorToPixel16(MARKER_BOTTOM_LEFT, flags);
    const uint16_t white = ColorToPixel16(MARKER_BOTTOM_RIGHT, flags);
    bool changed = false;
    int64_t w = width, h = height, x = xPitch, y = yPitch;
    uint8_t* origin = buffer;
    for (int32_t attempt = 0; attempt <= MAX_LAYOUT_RESTARTS; ++attempt) {
        // 1. The pitches, checked for a buffer without gaps.
        int64_t xp = x, yp = y;
        if (!allowGaps) {
            // Without gaps, the last pixel must end exactly at the buffer's size. For 240 x 320 at
            // 16 bits with pitches 2 and 480: 480 * 319 + 2 * 239 + 2 = 153600. Reported as 480
            // and 2, only the second test matches, and the pitches are exchanged. Absolute values
            // are used because restarts can make a pitch negative.
            const int64_t size = w * bits * h / 8;
            if (std::llabs(y) * (h - 1) + std::llabs(x) * (w - 1) + bytes == size) {
                xp = x, yp = y;
            } else if (std::llabs(y) * (w - 1) + std::llabs(x) * (h - 1) + bytes == size) {
                xp = y, yp = x;
            } else {
                return false;
            }
        }
        // 2, 3. The origin's marker and the far corner it implies.
        const uint16_t first = Read16(origin);
        uint16_t far;
        if (first == red) {
            far = white;
        } else if (first == green) {
            far = blue;
        } else if (first == blue) {
            far = green;
        } else if (first == white) {
            far = red;
        } else {
            return false;
        }
        // Mirroring or swapping axes keeps opposite corners opposite, so red always pairs with
        // white and green with blue.
        if (Read16(Step(origin, xp * (w - 1) + yp * (h - 1))) != far) return false;
        // 4. Rows or columns.
        if (xp < yp) {
            // A black pixel where the row should end means the assumed direction is wrong, so
            // gapless pitches for the other direction are tried, and they must reach a marker too.
            if (Read16(Step(origin, xp * (w - 1))) == 0) {
                xp = h * bytes, yp = bytes;
                if (Read16(Step(origin, (h - 1) * bytes)) == 0) return false;
            }
        } else if (Read16(Step(origin, yp * (h - 1))) == 0) {
            xp = bytes, yp = w * bytes;
            if (Read16(Step(origin, (w - 1) * bytes)) == 0) return false;
        }
        // 5. Done, or turn the view and look again.
        if (first == red) {
            const uint16_t right = Read16(Step(origin, xp * (w - 1)));
            if (right == green) {
                *layout = FRAME_BUFFER_LAYOUT{origin, static_cast<int32_t>(w), static_cast<int32_t>(h), bits,
                                              static_cast<int32_t>(xp), static_cast<int32_t>(yp), flags, changed};
                return true;
            }
            if (right != blue) return false;
            // Blue at the end of the row means the axes are exchanged. The origin stays, and size
            // and pitches swap together: 240 x 320 with 2 and 480 becomes 320 x 240 with 480 and
            // 2.
            std::swap(w, h);
            x = yp, y = xp;
        } else if (first == green) {
            // The view is mirrored sideways: with w = 240 and xp = 2 the origin moves 478 bytes
            // and the pitch becomes -2.
            origin += xp * (w - 1);
            x = -xp, y = yp;
        } else if (first == blue) {
            origin += yp * (h - 1);
            x = xp, y = -yp;
        } else {
            origin += xp * (w - 1) + yp * (h - 1);
            x = -xp, y = -yp;
        }
        // Several turns may be needed. A quarter-turned buffer can show green, then white, then
        // red with blue beside it, and succeed on the fourth look after the swap.
        changed = true;
    }
    return false;
}
