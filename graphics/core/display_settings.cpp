/*
 * Reads display settings from the configuration, with a default or the caller's own value standing
 * in for an absent key. The functions that return switches take a fresh snapshot on each call,
 * while the Apply functions overwrite a description the caller must have filled first. Two values
 * are kept for the whole process: the force_15_bpp answer, read on first use, and the
 * compressed-bitmap flag, which changes only through its setter.
 */
#include "graphics/core/display_settings.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include "basic/config_text_lookup.h"
#include "basic/text_convert.h"

namespace {

// The fallback passes through int32_t with its bits intact: 0xFFFFFFFF travels as -1 and comes
// back as 0xFFFFFFFF. A negative setting likewise returns as a large unsigned number.
uint32_t ReadUnsigned(const char16_t* section, const char16_t* key, uint32_t fallback) {
    return static_cast<uint32_t>(ReadConfigInt(section, key, static_cast<int32_t>(fallback)));
}

}  // namespace

namespace {

// 0 unread, 1 off, 2 on.
std::atomic<int> g_force15Bpp{0};

}  // namespace

void ForgetForce15Bpp() { g_force15Bpp.store(0); }

bool IsForce15BppOn() {
    std::atomic<int>& cached = g_force15Bpp;
    // Threads that arrive before the first store may each read the setting; later calls use the
    // stored answer.
    int value = cached.load();
    if (value == 0) {
        // Off is stored as 1, not 0, so that a false answer is remembered too and not taken for
        // unread.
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
    // The address is pointer-sized: an absent key keeps the one found,
    // a present one is read whole (decimal, or hexadecimal after "0x").
    WSTRING text;
    if (readBuffer && ReadConfigText(u"gx", u"buffer", &text)) {
        const CSTRING narrowText = WideToUtf8(text.GetText());
        const std::string narrow = narrowText.GetText();
        char* end = nullptr;
        const unsigned long long value = std::strtoull(narrow.c_str(), &end, 0);
        // Accepted only if a number was read and nothing follows it: "0x1000" replaces the
        // address, while "0x1000k" or an empty text keeps the one found.
        if (end != narrow.c_str() && *end == 0) d->buffer = static_cast<uintptr_t>(value);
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
    // The default here is the constant 2, not the incoming xPitch, whereas "pitch_y" falls back on
    // the yPitch the caller supplied.
    const int32_t pitchX = ReadConfigInt(u"directdraw", u"pitch_x", 2);
    const int32_t pitchY = ReadConfigInt(u"directdraw", u"pitch_y", d->yPitch);
    // Depends on the depth as just overridden, so "bpp" has to be read above. At 16 bits,
    // "pitch_x" = 4 alone gives 4; adding "pitch_x_16" = 2 gives 2, and "pitch_x_32" is not looked
    // at.
    const bool wide = d->bitsPerPixel == 32;
    d->xPitch = ReadConfigInt(u"directdraw", wide ? u"pitch_x_32" : u"pitch_x_16", pitchX);
    d->yPitch = ReadConfigInt(u"directdraw", wide ? u"pitch_y_32" : u"pitch_y_16", pitchY);
}

namespace {
bool g_drawsCompressed = false;
}  // namespace

bool DisplayDrawsCompressedBitmaps() { return g_drawsCompressed; }

void SetDisplayDrawsCompressedBitmaps(bool on) { g_drawsCompressed = on; }
