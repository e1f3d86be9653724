/*
 * Finds the display size and its resolution class: the system's screen size comes first,
 * configured values replace it, and the class is worked out from the final size unless it was
 * configured.
 */
#include "graphics/display_configuration.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "platform/window.h"

namespace {

// Tests only that the key is there, so a configured "highres" of false still counts and stops the
// guess by size.
bool HasKey(const char16_t* key) {
    WSTRING value;
    return ReadConfigText(u"rawdisplay", key, &value);
}

}  // namespace

void GetDisplayConfiguration(DISPLAY_CONFIGURATION* out) {
    out->width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    out->height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    out->highres = false;
    LOG(gui, 3, "GUI_IMP::GetConfiguration(): Detected display size (%d,%d%s)", out->width, out->height, "");

    const bool found = HasKey(u"highres");
    const bool sized = HasKey(u"screen_x") || HasKey(u"screen_y") || HasKey(u"statusbar_w") || HasKey(u"statusbar_h");
    if (found) {
        out->highres = ReadConfigBool(u"rawdisplay", u"highres", false);
        LOG(gui, 3, "GUI_IMP::GetConfiguration(): SysConfig modified highres value: %d", out->highres ? 1 : 0);
    }
    if (sized) {
        out->width = ReadConfigInt(u"rawdisplay", u"screen_x", out->width);
        out->height = ReadConfigInt(u"rawdisplay", u"screen_y", out->height);
        // The status bar comes off after the size keys are applied, so it also shrinks a
        // configured size.
        out->width -= ReadConfigInt(u"rawdisplay", u"statusbar_w", 0);
        out->height -= ReadConfigInt(u"rawdisplay", u"statusbar_h", 0);
        LOG(gui, 3, "GUI_IMP::GetConfiguration(): SysConfig modified display size (%d,%d)", out->width, out->height);
    }
    if (!found) {
        const uint32_t w = static_cast<uint32_t>(out->width), h = static_cast<uint32_t>(out->height);
        // Cross-multiplied in 64 bits, this tests width / height <= 4 / 3 without rounding or
        // overflow: 640 x 480 passes, 800 x 480 does not.
        if (3ull * w <= 4ull * h) out->highres = out->width >= 480 || out->height >= 480;
    }
    LOG(gui, 3, "GUI_IMP::GetConfiguration(): Returning highres = %d", out->highres ? 1 : 0);
}
