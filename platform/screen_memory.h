// The screen: one display memory of the window layer's screen size
// (GetSystemMetrics 0 and 1), 16-bit 5-6-5 by default. Everything that
// draws on the screen works on this memory: the screen's and the windows'
// device contexts (gdi.h), the display driver's escapes, and the built-in
// display modules "gx.dll" (gapi.h) and "ddraw.dll" (ddraw.h). The display
// shows it: after a frame is presented, ShowScreenMemory hands the part
// under each shown window to that window's picture (window_picture.h),
// converted to 5-6-5, while pictures are kept; headless, screenshots and
// tests read the same pixels.
//
// The panel behind the memory may be laid out mirrored or transposed (its
// memory order differs from the screen's coordinates), and what the
// display driver reports about it may differ from the truth, as on devices
// whose drivers report pitches and orientation unreliably. The set-up is
// chosen by the tests; the program runs on the default one.
//
// The memory is made (black) on first use and again when the screen size
// or the set-up changes; pointers into it stay valid until then. Main
// thread only, like the drawing that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/slots.h"
#include "platform/window_types.h"

namespace platform {

enum class SCREEN_FORMAT : uint8_t {
    RGB565,    // 16 bits, red in bits 15-11
    RGB555,    // 16 bits, red in bits 14-10
    XRGB8888,  // 32 bits, 0x00RRGGBB
};

// How the panel lays the screen out in memory: pixel (x, y) of the screen
// is stored at column x' and row y' of the panel, with x' = W - 1 - x when
// mirrored horizontally and y' = H - 1 - y when mirrored vertically; a
// transposed panel stores columns one after the other (pixel (x', y') at
// index x' × H + y'), any other rows (index y' × W + x').
struct PANEL_LAYOUT {
    bool mirrorX = false;
    bool mirrorY = false;
    bool transposed = false;
};

struct SCREEN_SETUP {
    SCREEN_FORMAT format = SCREEN_FORMAT::RGB565;
    PANEL_LAYOUT panel;
    // Whether the display driver answers the raw frame buffer query
    // (escape 0x00020001) and the GAPI information query (0x00020000).
    bool rawQuery = true;
    bool gapiQuery = true;
    // What the driver reports about the layout: the truth (the address of
    // pixel (0, 0) and the real pitches), or, with `misreport`, the lowest
    // address of the memory with the pitches given here.
    bool misreport = false;
    int32_t reportedXPitch = 0;
    int32_t reportedYPitch = 0;
    // Whether LoadLibrary serves the built-in "gx.dll" and "ddraw.dll".
    bool gxModule = true;
    bool ddrawModule = true;
    // What the DirectDraw primary surface reports as its pixel format: the
    // RGB flag (0x40) and, when `ddrawMasks` is set, these masks instead of
    // the memory's own.
    bool ddrawRgb = true;
    bool ddrawMasks = false;
    uint32_t ddrawRed = 0;
    uint32_t ddrawGreen = 0;
    uint32_t ddrawBlue = 0;
};

// Replaces the set-up; the memory is made again, black.
void SetScreenSetup(const SCREEN_SETUP& setup);
SCREEN_SETUP GetScreenSetup();

// A frame buffer description: the address of pixel (0, 0) and the bytes
// from a pixel to its right and lower neighbours.
struct SCREEN_DESCRIPTION {
    uint8_t* frame = nullptr;
    int32_t xPitch = 0;
    int32_t yPitch = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
};

// The memory as it is, and as the display driver reports it.
SCREEN_DESCRIPTION GetScreenDescription();
SCREEN_DESCRIPTION GetReportedScreenDescription();
// The memory's lowest address and size in bytes.
uint8_t* GetScreenMemory(size_t* bytes);

// A pixel of the screen in the memory's own format; 0 outside the screen.
uint32_t ReadScreenPixel(int32_t x, int32_t y);
void WriteScreenPixel(int32_t x, int32_t y, uint32_t value);
// A pixel of the screen as 5-6-5.
uint16_t ReadScreenPixel565(int32_t x, int32_t y);
void WriteScreenPixel565(int32_t x, int32_t y, uint16_t pixel);
// Writes a 5-6-5 pixel to every pixel of the area (screen coordinates)
// that lies on the screen, as WriteScreenPixel565 would one by one.
void FillScreenRect565(const RECT& area, uint16_t pixel);
// The whole screen as 5-6-5, rows top down.
void ReadScreen565(std::vector<uint16_t>* pixels, int32_t* width, int32_t* height);

// The memory's own value of a colour (0x00BBGGRR) and of a 5-6-5 pixel,
// and back.
uint32_t ScreenValueOfColour(COLORREF colour);
uint32_t ScreenValueOf565(uint16_t pixel);
uint16_t Rgb565OfScreenValue(uint32_t value);

// The display shows the memory: every shown window's picture receives the
// part of the screen it covers. The display modules do this when a frame
// ends; a surface writing the frame buffer directly calls it after each
// frame.
void ShowScreenMemory();
// The same for the part of the screen in `rect` only.
void ShowScreenRect(const RECT& rect);

void CallScreenDrawHook();

}  // namespace platform
