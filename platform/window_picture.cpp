/*
 * Writes and reads the RGB565 pictures of windows. A call finds its window under the kernel lock,
 * lets that lock go and then works under the picture's own mutex, so large copies do not hold up
 * window state. The shared pointer from the lookup keeps the window's memory valid if it is
 * destroyed meanwhile. Writers announce the change once the mutex is free, and a process-wide
 * switch turns their writes into successful no-ops.
 */
#include "platform/window_picture.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/display_backend.h"
#include "platform/rgb565_pixel.h"
#include "platform/window.h"
#include "platform/window_system.h"

namespace platform {

namespace {

// Relaxed order is enough, as no other data is published through the flag. A write already past
// its check still lands after a switch-off.
std::atomic<bool> g_picturesKept{true};

// Returns shared ownership because the kernel lock ends here, while callers go on to use the
// window's mutex.
WINDOW_PTR WindowOf(HWND handle) {
    KERNEL_LOCK lock;
    return LiveWindowPtr(handle);
}

}  // namespace

void SetWindowPicturesKept(bool kept) { g_picturesKept.store(kept, std::memory_order_relaxed); }

bool WindowPicturesKept() { return g_picturesKept.load(std::memory_order_relaxed); }

// The byte order is reversed: 0x00FF8000 gives r 0, g 0x80, b 0xFF. The top byte is ignored.
uint16_t Rgb565FromColorRef(COLORREF colour) {
    const uint32_t r = colour & 0xFF;
    const uint32_t g = (colour >> 8) & 0xFF;
    const uint32_t b = (colour >> 16) & 0xFF;
    return rgb565::Pack(r, g, b);
}

bool BlitToWindow(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, const PIXEL_VIEW& source,
                  int32_t sourceX, int32_t sourceY) {
    if (!source.origin || source.width <= 0 || source.height <= 0) return false;
    WINDOW_PTR window = WindowOf(WindowFromDC(dc));
    if (!window) return false;
    // Tested after the lookup, so a dead window still answers false.
    if (!WindowPicturesKept()) return true;
    {
        std::lock_guard<std::mutex> lock(window->picture.mutex);
        WINDOW_PICTURE& picture = window->picture;
        // The part of the rectangle that lies inside both pictures, as
        // offsets from its corner (64-bit: the caller's numbers are free).
        const int64_t left = std::max<int64_t>({0, -static_cast<int64_t>(x), -static_cast<int64_t>(sourceX)});
        const int64_t top = std::max<int64_t>({0, -static_cast<int64_t>(y), -static_cast<int64_t>(sourceY)});
        // With x = -5, width 20, a picture 10 wide and a large source read from 0, left is 5 and
        // right is 15: offsets 5 to 14 land on columns 0 to 9.
        const int64_t right = std::min<int64_t>({width, static_cast<int64_t>(picture.width) - x,
                                                 static_cast<int64_t>(source.width) - sourceX});
        const int64_t bottom = std::min<int64_t>({height, static_cast<int64_t>(picture.height) - y,
                                                  static_cast<int64_t>(source.height) - sourceY});
        // A negative span would turn into a huge byte count in the memcpy below.
        if (right <= left) return true;
        for (int64_t row = top; row < bottom; ++row) {
            uint16_t* target = picture.Pixels() + (y + row) * picture.width + x;
            const uint8_t* from = source.origin + (sourceY + row) * source.yPitch + (sourceX + left) * source.xPitch;
            // Pitch 2 means neighbouring pixels touch in memory, so the row goes in one copy;
            // other pitches, negative ones included, are stepped pixel by pixel.
            if (source.xPitch == 2) {
                std::memcpy(target + left, from, static_cast<size_t>(right - left) * 2);
                continue;
            }
            for (int64_t column = left; column < right; ++column, from += source.xPitch) {
                std::memcpy(target + column, from, 2);
            }
        }
    }
    NotifyPictureChanged(window->id);
    return true;
}

bool FillWindowPicture(HWND handle, const RECT* rect, COLORREF colour) {
    WINDOW_PTR window = WindowOf(handle);
    if (!window) return false;
    if (!WindowPicturesKept()) return true;
    const uint16_t pixel = Rgb565FromColorRef(colour);
    {
        std::lock_guard<std::mutex> lock(window->picture.mutex);
        WINDOW_PICTURE& picture = window->picture;
        RECT area = {0, 0, picture.width, picture.height};
        if (rect) {
            area.left = std::max(area.left, rect->left);
            area.top = std::max(area.top, rect->top);
            area.right = std::min(area.right, rect->right);
            area.bottom = std::min(area.bottom, rect->bottom);
        }
        for (int32_t row = area.top; row < area.bottom; ++row) {
            uint16_t* line = picture.Pixels() + static_cast<size_t>(row) * picture.width;
            // A rectangle right of a 10-wide picture, say 20 to 30, leaves left 20 and right 10;
            // the max makes that an empty range instead of a reversed one.
            std::fill(line + area.left, line + std::max(area.left, area.right), pixel);
        }
    }
    NotifyPictureChanged(window->id);
    return true;
}

bool ReadWindowPicture(HWND handle, std::vector<uint16_t>* pixels, int32_t* width, int32_t* height) {
    if (!pixels || !width || !height) return false;
    WINDOW_PTR window = WindowOf(handle);
    if (!window) return false;
    std::lock_guard<std::mutex> lock(window->picture.mutex);
    const WINDOW_PICTURE& picture = window->picture;
    const size_t count = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height);
    // An all-black picture is answered with zeros, without making pages for it.
    if (picture.pixels.Empty()) {
        pixels->assign(count, 0);
    } else {
        const uint16_t* first = picture.pixels.As<uint16_t>();
        pixels->assign(first, first + count);
    }
    *width = window->picture.width;
    *height = window->picture.height;
    return true;
}

}  // namespace platform
