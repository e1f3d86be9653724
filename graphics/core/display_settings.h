// The display settings the surfaces read, each with its default at the
// place of use. "rawdisplay"."force_15_bpp" is read once per process.
#pragma once

#include <cstdint>

// "rawdisplay"."force_15_bpp" (false): the GDI surface reports 15 bits per
// pixel and rewrites what it shows to 5-5-5. The first answer is kept for
// the rest of the process.
bool IsForce15BppOn();
// Forgets the kept answer, as at process start (for tests).
void ForgetForce15Bpp();

// Whether the display draws run-length compressed bitmaps itself; then text
// bitmaps stay uncompressed and are never expanded. The surfaces here do
// not: false until a surface says otherwise.
bool DisplayDrawsCompressedBitmaps();
void SetDisplayDrawsCompressedBitmaps(bool on);

// The "debug" switches of the performance overlay, read when a surface is
// made.
struct OVERLAY_SWITCHES {
    bool showPerformance;         // "show_performance" (false)
    bool showFpsHistory;          // "show_fpshist" (false)
    bool showPerformanceMemory;   // "show_performance_memory" (false)
    int32_t showPerformanceTarget;  // "show_performance_target" (0)
};
OVERLAY_SWITCHES ReadOverlaySwitches();

// The frame buffer description a GX surface obtained from the display; the
// "gx" keys replace each field when present.
struct GX_DISPLAY_DESCRIPTION {
    int32_t bitsPerPixel;   // "bpp"
    int32_t xPitch;         // "x_pitch"
    int32_t yPitch;         // "y_pitch"
    uint32_t width;         // "width"
    uint32_t height;        // "height"
    uint32_t pixelFormat;   // "pixel_format"
    uintptr_t buffer;       // "buffer", only read with detection disabled
};
void ApplyGxOverrides(GX_DISPLAY_DESCRIPTION* description, bool readBuffer);
// "gx"."fullscreen" (1).
int32_t ReadGxFullscreen();

// The "rawdisplay" switches of the GX surface.
struct RAW_DISPLAY_SWITCHES {
    bool forceUsingDll;    // "gx_force_using_dll" (false)
    bool disableDetect;    // "gx_disable_detect" (false)
    bool allowGaps;        // "gx_allow_gaps" (false)
    uint32_t offsetX;      // "offset_x" (0)
    uint32_t offsetY;      // "offset_y" (0)
};
RAW_DISPLAY_SWITCHES ReadRawDisplaySwitches();

// The primary surface a DirectDraw surface opened; the "directdraw" keys
// replace the fields. The pitch keys end in "_32" when the bits per pixel
// (after "bpp") are 32, else in "_16"; their defaults are "pitch_x" (2)
// and "pitch_y" (the primary surface's pitch).
struct DIRECTDRAW_DESCRIPTION {
    int32_t bitsPerPixel;
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t xPitch;
    int32_t yPitch;
};
void ApplyDirectDrawSettings(DIRECTDRAW_DESCRIPTION* description);
