#include "app/shell/display_startup.h"

#include <utility>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "graphics/display_configuration.h"
#include "graphics/gui.h"
#include "kvcore/implementation/application/platform_detection.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/service_ref.h"

namespace {

constexpr int32_t POCKET_PC_PLATFORM = 7;
constexpr int32_t SMARTPHONE_PLATFORM = 11;

// 1 and 3 are the portrait shapes, 2 and 4 the landscapes; any other value
// follows the size.
int32_t EffectiveOrientation(int32_t preferred, int32_t* width, int32_t* height) {
    if (preferred == 1 || preferred == 3) {
        if (*width > *height) std::swap(*width, *height);
        return preferred;
    }
    if (preferred == 2 || preferred == 4) {
        if (*width <= *height) std::swap(*width, *height);
        return preferred;
    }
    return *height < *width ? 4 : 1;
}

}  // namespace

bool ConfigureDisplay(DISPLAY_STARTUP* result) {
    SERVICE_REF<IGUI> gui;
    if (!gui.Acquire()) return false;
    DISPLAY_CONFIGURATION display{};
    gui->GetConfiguration(&display);
    int32_t width = display.width, height = display.height;

    const int32_t platform = GetPlatformRecord().platformCode;
    const bool handheld = platform == POCKET_PC_PLATFORM || platform == SMARTPHONE_PLATFORM;
    const bool vga = display.highres && ReadConfigBool(u"interface", u"vga", handheld);
    SetUiDoubleSize(vga);
    const int32_t factor = vga ? 2 : 1;
    const int32_t guiX = ReadConfigInt(u"debug", u"gui_x", 0), guiY = ReadConfigInt(u"debug", u"gui_y", 0);
    if (guiX != 0 && guiY != 0) width = guiX * factor, height = guiY * factor;
    const bool doubled = display.highres && !vga;

    const int32_t preferred = ReadConfigInt(u"screen", u"preferred_orientation", 0);
    LOG(main, 3, "Preferred orientation: %d (0 - auto, 1 - portrait, 2 - rlandscape, 3 - upsidedown, 4 - landscape)",
        preferred);
    const int32_t orientation = EffectiveOrientation(preferred, &width, &height);
    LOG(main, 3, "DisplayConfig: [%ldx%ld],h:%d,d:%d", static_cast<long>(width), static_cast<long>(height), vga ? 1 : 0,
        doubled ? 1 : 0);

    gui->SetOrientationState(orientation, doubled ? 1 : 0);
    ISURFACE* surface = gui->GetSurface();
    result->width = width;
    result->height = height;
    result->vga = vga;
    result->doubled = doubled;
    result->orientation = orientation;
    result->hasSurface = surface != nullptr && GetTheSurface() == surface;
    return true;
}
