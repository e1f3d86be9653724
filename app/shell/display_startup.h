// The display configuration at Startup: the GUI's display size and
// double-resolution mode, the configured GUI size and the preferred
// orientation pick the skin's resolution folder (tried once more with
// automatic orientation when the skin lacks it, which is then stored as
// the preferred orientation); the orientation and the dynamic mode are
// told to the GUI, the skin's configuration layers loaded, and the GUI's
// display surface set up as the current surface.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

struct DISPLAY_STARTUP {
    int32_t width = 0;
    int32_t height = 0;
    bool vga = false;          // the UI is drawn at twice its size
    bool doubled = false;      // the surface doubles every pixel instead
    int32_t orientation = 0;   // the effective orientation (1 portrait ... 4 landscape)
    int32_t mode = 0;          // the dynamic orientation mode, 0 for none
    WSTRING folder;            // the resolution folder
    bool hasSurface = false;
};

// Runs the configuration through the GUI service; false without a GUI.
bool ConfigureDisplay(DISPLAY_STARTUP* result);
