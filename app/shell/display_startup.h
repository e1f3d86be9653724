// The display configuration at Startup: the GUI's display size and
// double-resolution mode, the configured GUI size and the preferred
// orientation, told to the GUI, whose display surface is then set up and
// becomes the current surface.
#pragma once

#include <cstdint>

struct DISPLAY_STARTUP {
    int32_t width = 0;
    int32_t height = 0;
    bool vga = false;          // the UI is drawn at twice its size
    bool doubled = false;      // the surface doubles every pixel instead
    int32_t orientation = 0;   // the effective orientation (1 portrait ... 4 landscape)
    bool hasSurface = false;
};

// Runs the configuration through the GUI service; false without a GUI.
bool ConfigureDisplay(DISPLAY_STARTUP* result);
