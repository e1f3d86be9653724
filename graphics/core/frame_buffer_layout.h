// Finding how a display's frame buffer is really laid out. Drivers report
// pitches and orientation unreliably, so the GX surface paints four marker
// pixels at the screen's corners (top-left red, top-right green,
// bottom-left blue, bottom-right white) and looks for them in the buffer.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

// The marker colours (0x00BBGGRR).
constexpr platform::COLORREF MARKER_TOP_LEFT = 255;            // red
constexpr platform::COLORREF MARKER_TOP_RIGHT = 65280;         // green
constexpr platform::COLORREF MARKER_BOTTOM_LEFT = 16711680;    // blue
constexpr platform::COLORREF MARKER_BOTTOM_RIGHT = 16777215;   // white

// A 16-bit pixel is 5-5-5 when the format flags hold neither 0x01 nor 0x80
// but 0x02 or 0x40; otherwise 5-6-5.
bool IsFormat555(uint32_t formatFlags);
// The colour in that layout, from the upper bits of each channel.
uint16_t ColorToPixel16(platform::COLORREF colour, uint32_t formatFlags);

// Paints the markers through the screen's device context, first blanking
// the screen black unless skipBlanking.
void DrawCornerMarkers(bool skipBlanking);

// The layout found: pixel (0, 0), size, pitches, and whether it differs
// from the report.
struct FRAME_BUFFER_LAYOUT {
    uint8_t* origin = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t xPitch = 0;
    int32_t yPitch = 0;
    uint32_t format = 0;
    bool changed = false;
};

// Restarts after a mirrored or swapped finding, at most this many times.
constexpr int32_t MAX_LAYOUT_RESTARTS = 4;

// Reads the markers from a buffer reported as width × height at the
// pitches given (bits per pixel 0 means 16, format 0 means 1). Unless
// allowGaps, the pitches must describe a buffer without gaps, as reported
// or swapped. False when the markers are not where any layout puts them,
// or contradict each other past MAX_LAYOUT_RESTARTS restarts.
bool DetectFrameBufferLayout(uint8_t* buffer, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t xPitch,
                             int32_t yPitch, uint32_t format, bool allowGaps, FRAME_BUFFER_LAYOUT* layout);
