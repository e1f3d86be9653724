// The GAPI display library "gx.dll", built in: LoadLibrary("gx.dll")
// serves it (unless the screen set-up leaves it out) and GetProcAddress
// finds its five functions by their decorated names. It works on the
// screen memory (screen_memory.h) and describes it as the display driver
// reports it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace platform {

// Format flags of GXDisplayProperties.
constexpr uint32_t GX_FORMAT_DIRECT = 0x20;
constexpr uint32_t GX_FORMAT_555 = 0x40;
constexpr uint32_t GX_FORMAT_565 = 0x80;
constexpr uint32_t GX_FORMAT_888 = 0x100;

// Flag of GXOpenDisplay.
constexpr uint32_t GX_FULLSCREEN = 0x1;

struct GXDisplayProperties {
    uint32_t cxWidth;
    uint32_t cyHeight;
    int32_t cbxPitch;
    int32_t cbyPitch;
    int32_t cBPP;
    uint32_t ffFormat;
};

extern const char* const GX_OPEN_DISPLAY;            // int (HWND, uint32_t flags)
extern const char* const GX_CLOSE_DISPLAY;           // int ()
extern const char* const GX_BEGIN_DRAW;              // void* ()
extern const char* const GX_END_DRAW;                // int ()
extern const char* const GX_GET_DISPLAY_PROPERTIES;  // GXDisplayProperties ()

typedef int (*GX_OPEN_DISPLAY_FUNCTION)(HWND window, uint32_t flags);
typedef int (*GX_CLOSE_DISPLAY_FUNCTION)();
typedef void* (*GX_BEGIN_DRAW_FUNCTION)();
typedef int (*GX_END_DRAW_FUNCTION)();
typedef GXDisplayProperties (*GX_GET_DISPLAY_PROPERTIES_FUNCTION)();

// The GAPI format flags of the screen memory's format.
uint32_t GxFormatOfScreen();

// The calls made to the built-in "gx.dll" since the last take, for tests:
// "GXOpenDisplay <flags>", "GXCloseDisplay", "GXBeginDraw", "GXEndDraw",
// "GXGetDisplayProperties".
std::vector<std::string> TakeGxCalls();

}  // namespace platform
