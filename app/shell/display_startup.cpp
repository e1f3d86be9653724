/*
 * Settles the GUI's size, orientation and skin folder before the first drawing. The size comes
 * from the display or the debug settings, is turned to fit the preferred orientation, and then
 * names a folder for the theme manager to look up. A failed lookup under a fixed orientation
 * starts a second pass with orientation 0. The GUI learns the orientation and mode only after this
 * search, so it is not told of a rejected first choice.
 */
#include "app/shell/display_startup.h"

#include <string>
#include <utility>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/outside_path.h"
#include "basic/text_convert.h"
#include "config/sysconfig.h"
#include "graphics/display_configuration.h"
#include "graphics/gui.h"
#include "graphics/orientation_modes.h"
#include "kvcore/implementation/application/platform_detection.h"
#include "kvcore/interface/igui.h"
#include "kvcore/interface/itheme_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

// 1 and 3 are the portrait shapes, 2 and 4 the landscapes; any other value
// follows the size.
int32_t EffectiveOrientation(int32_t preferred, int32_t* width, int32_t* height) {
    // The size is changed in place: 800x480 with orientation 1 becomes 480x800, and the caller
    // goes on with that size.
    if (preferred == 1 || preferred == 3) {
        if (*width > *height) std::swap(*width, *height);
        return preferred;
    }
    if (preferred == 2 || preferred == 4) {
        if (*width <= *height) std::swap(*width, *height);
        return preferred;
    }
    // A square counts as portrait: 800x480 gives 4, but 480x480 gives 1.
    return *height < *width ? 4 : 1;
}

// For example, 480 and 800 give "480_800".
WSTRING SizeFolder(int32_t width, int32_t height) {
    const std::string name = std::to_string(width) + "_" + std::to_string(height);
    return Utf8ToWString(name.c_str(), static_cast<int32_t>(name.size()));
}

// The skin's folder for the layout of a GUI size: "interface"
// "resolution_dir", else the name of the dynamic orientation mode for the
// size (its number in *mode), else "<width>_<height>". The folder lies in
// the skin: a name that would leave it is not taken.
WSTRING ResolutionFolder(IGUI* gui, int32_t width, int32_t height, int32_t* mode) {
    *mode = 0;
    WSTRING folder;
    if (ReadConfigText(u"interface", u"resolution_dir", &folder) && !folder.IsEmpty()) {
        // A configured folder returns with *mode still 0, so no dynamic mode is set for it. A
        // refused name falls through to the choice by size.
        if (IsSafeRelativePath(folder)) return folder;
        LOG(main, 2, "Resolution dir %s is not a folder of the skin; ignored", WideToUtf8(folder.GetText()).GetText());
    }
    const int32_t found = gui->FindModeForResolution(width, height);
    const ORIENTATION_MODE* record = found != 0 ? gui->GetModeRecord(found) : nullptr;
    // The mode number is handed out only together with its folder name; without a usable record
    // the size names the folder and *mode stays 0.
    if (record != nullptr && IsSafeRelativePath(record->name)) {
        LOG(main, 3, "Found dynamic orientation mode: %d", found);
        *mode = found;
        return record->name;
    }
    return SizeFolder(width, height);
}

}  // namespace

bool ConfigureDisplay(DISPLAY_STARTUP* result) {
    SERVICE_REF<IGUI> gui;
    if (!gui.Acquire()) return false;
    DISPLAY_CONFIGURATION display{};
    gui->GetConfiguration(&display);
    int32_t width = display.width, height = display.height;

    const bool vga = display.highres && ReadConfigBool(u"interface", u"vga", IsPdaPlatform());
    SetUiDoubleSize(vga);
    const int32_t factor = vga ? 2 : 1;
    const int32_t guiX = ReadConfigInt(u"debug", u"gui_x", 0), guiY = ReadConfigInt(u"debug", u"gui_y", 0);
    // The debug size is in undoubled units and counts only when both values are non-zero: 400x240
    // with vga becomes 800x480, and the folder lookup divides it by the same factor again.
    if (guiX != 0 && guiY != 0) width = guiX * factor, height = guiY * factor;
    // A high-resolution display uses either vga or pixel doubling, not both at once.
    const bool doubled = display.highres && !vga;

    int32_t preferred = ReadConfigInt(u"screen", u"preferred_orientation", 0);
    LOG(main, 3, "Preferred orientation: %d (0 - auto, 1 - portrait, 2 - rlandscape, 3 - upsidedown, 4 - landscape)",
        preferred);
    SERVICE_REF<ITHEME_MANAGER> themes;
    themes.Acquire();
    int32_t orientation = 0;
    int32_t mode = 0;
    WSTRING folder;
    for (int attempt = 0; attempt < 2; ++attempt) {
        orientation = EffectiveOrientation(preferred, &width, &height);
        LOG(main, 3, "DisplayConfig: [%ldx%ld],h:%d,d:%d", static_cast<long>(width), static_cast<long>(height),
            vga ? 1 : 0, doubled ? 1 : 0);
        folder = ResolutionFolder(gui.Get(), width / factor, height / factor, &mode);
        const bool found = themes && themes->InitPaths(folder);
        // With orientation 0 there is nothing left to fall back to, so the last folder is kept
        // even when it was not found.
        if (found || preferred == 0) break;
        LOG(main, 3, "Resolution dir %s not found. Retrying with IGUI::ORIENTATION_AUTO...",
            WideToUtf8(folder.GetText()).GetText());
        // The first pass may have swapped width and height, so both are read again.
        gui->GetConfiguration(&display);
        width = display.width, height = display.height;
        preferred = 0;
        if (SYSCONFIG* config = GetSysConfig()) {
            config->SetInt(WSTRING::ConstructLiteral(u"screen"), WSTRING::ConstructLiteral(u"preferred_orientation"), 0);
        }
    }

    gui->SetOrientationState(orientation, doubled ? 1 : 0);
    // Each lookup resets the mode, so this is the one belonging to the final folder.
    if (mode != 0) gui->SetCurrentOrientationMode(mode);
    if (themes) themes->LoadSkinConfigLayers();
    LOG(main, 3, "Using resolution dir %s", WideToUtf8(folder.GetText()).GetText());
    ISURFACE* surface = gui->GetSurface();
    result->width = width;
    result->height = height;
    result->vga = vga;
    result->doubled = doubled;
    result->orientation = orientation;
    result->mode = mode;
    result->folder = folder;
    // True only when the GUI returned a surface and that surface is also the current one.
    result->hasSurface = surface != nullptr && GetTheSurface() == surface;
    return true;
}
