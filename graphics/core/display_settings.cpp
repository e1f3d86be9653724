#include "graphics/core/display_settings.h"

#include <atomic>

#include "basic/config_text_lookup.h"

namespace {

uint32_t ReadUnsigned(const char16_t* section, const char16_t* key, uint32_t fallback) {
    return static_cast<uint32_t>(ReadConfigInt(section, key, static_cast<int32_t>(fallback)));
}

}  // namespace

bool IsForce15BppOn() {
    // 0 unread, 1 off, 2 on.
    static std::atomic<int> cached{0};
    int value = cached.load();
    if (value == 0) {
        value = ReadConfigBool(u"rawdisplay", u"force_15_bpp", false) ? 2 : 1;
        cached.store(value);
    }
    return value == 2;
}

OVERLAY_SWITCHES ReadOverlaySwitches() {
    OVERLAY_SWITCHES switches;
    switches.showPerformance = ReadConfigBool(u"debug", u"show_performance", false);
    switches.showFpsHistory = ReadConfigBool(u"debug", u"show_fpshist", false);
    switches.showPerformanceMemory = ReadConfigBool(u"debug", u"show_performance_memory", false);
    switches.showPerformanceTarget = ReadConfigInt(u"debug", u"show_performance_target", 0);
    return switches;
}

void ApplyGxOverrides(GX_DISPLAY_DESCRIPTION* d, bool readBuffer) {
    d->bitsPerPixel = ReadConfigInt(u"gx", u"bpp", d->bitsPerPixel);
    d->xPitch = ReadConfigInt(u"gx", u"x_pitch", d->xPitch);
    d->yPitch = ReadConfigInt(u"gx", u"y_pitch", d->yPitch);
    d->width = ReadUnsigned(u"gx", u"width", d->width);
    d->height = ReadUnsigned(u"gx", u"height", d->height);
    d->pixelFormat = ReadUnsigned(u"gx", u"pixel_format", d->pixelFormat);
    if (readBuffer) {
        d->buffer = static_cast<uintptr_t>(static_cast<uint32_t>(
            ReadConfigInt(u"gx", u"buffer", static_cast<int32_t>(static_cast<uint32_t>(d->buffer)))));
    }
}

int32_t ReadGxFullscreen() { return ReadConfigInt(u"gx", u"fullscreen", 1); }

RAW_DISPLAY_SWITCHES ReadRawDisplaySwitches() {
    RAW_DISPLAY_SWITCHES switches;
    switches.forceUsingDll = ReadConfigBool(u"rawdisplay", u"gx_force_using_dll", false);
    switches.disableDetect = ReadConfigBool(u"rawdisplay", u"gx_disable_detect", false);
    switches.allowGaps = ReadConfigBool(u"rawdisplay", u"gx_allow_gaps", false);
    switches.offsetX = ReadUnsigned(u"rawdisplay", u"offset_x", 0);
    switches.offsetY = ReadUnsigned(u"rawdisplay", u"offset_y", 0);
    return switches;
}

void ApplyDirectDrawSettings(DIRECTDRAW_DESCRIPTION* d) {
    d->bitsPerPixel = ReadConfigInt(u"directdraw", u"bpp", d->bitsPerPixel);
    d->screenWidth = ReadConfigInt(u"directdraw", u"screen_x", d->screenWidth);
    d->screenHeight = ReadConfigInt(u"directdraw", u"screen_y", d->screenHeight);
    const int32_t pitchX = ReadConfigInt(u"directdraw", u"pitch_x", 2);
    const int32_t pitchY = ReadConfigInt(u"directdraw", u"pitch_y", d->yPitch);
    const bool wide = d->bitsPerPixel == 32;
    d->xPitch = ReadConfigInt(u"directdraw", wide ? u"pitch_x_32" : u"pitch_x_16", pitchX);
    d->yPitch = ReadConfigInt(u"directdraw", wide ? u"pitch_y_32" : u"pitch_y_16", pitchY);
}
