// The frame hand-over: every window keeps a picture of its size in 16-bit
// RGB565 pixels (red in the high 5 bits), black when it is created or
// resized. Painting copies the program's frame buffer into it through a
// device context of the window; with a display the display thread then
// shows the picture. Any thread may hand over; a copy is never seen half
// done.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/window_types.h"

namespace platform {

// A 16-bit picture seen through two steps: the pixel (u, v) is at
// origin + u * xPitch + v * yPitch bytes, so a rotated or mirrored view is
// just other pitches.
struct PIXEL_VIEW {
    const uint8_t* origin = nullptr;
    int32_t xPitch = 2;
    int32_t yPitch = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// Copies the rectangle of `width` × `height` pixels at (`sourceX`,
// `sourceY`) of `source` into the picture of the device context's window at
// (`x`, `y`), clipped to both. False for a device context whose window is
// gone, or a view without pixels.
bool BlitToWindow(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, const PIXEL_VIEW& source,
                  int32_t sourceX, int32_t sourceY);

// Fills a rectangle (null: all) of the window's picture with one colour.
bool FillWindowPicture(HWND window, const RECT* rect, COLORREF colour);

// A copy of the window's picture, rows top down. False for a window that
// does not exist.
bool ReadWindowPicture(HWND window, std::vector<uint16_t>* pixels, int32_t* width, int32_t* height);

// Whether windows keep their pictures (on at start). A program that no
// display will ever show turns it off: pictures then stay black and hold
// no pixels, and hand-overs and fills into them are dropped (they still
// answer as if done).
void SetWindowPicturesKept(bool kept);
bool WindowPicturesKept();

// RGB565 of a COLORREF (0x00BBGGRR).
uint16_t Rgb565FromColorRef(COLORREF colour);

}  // namespace platform
