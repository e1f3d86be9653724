// The media values that style-sheet conditions read: "orientation",
// "MODE", "width" and "height", from the screen's models and the GUI.
#pragma once

#include "basic/variant_map.h"

#include <cstdint>

class IGUI;
class IMODEL;

// Fixed atom ids of the media names: "MODE", the display modes "m1" to
// "m10" (ATOM_CSS_M1 + 0 to 9) and "orientation".
constexpr uint32_t ATOM_CSS_MODE = 617;
constexpr uint32_t ATOM_CSS_M1 = 774;
constexpr uint32_t ATOM_CSS_ORIENTATION = 784;

struct CSS_MEDIA_SOURCES {
    IMODEL* orientation = nullptr;   // "screen.current_orientation", or null
    IMODEL* mode = nullptr;          // "screen.current_orientation_mode" when watched, or null
    IGUI* gui = nullptr;             // null: no GUI service
};

// Fills or refreshes the map: "orientation" the model itself when the GUI
// can rotate at run time, else its int value (absent without the model);
// "MODE" the mode model, else the GUI's mode; "width" and "height" the
// GUI's. Entries with the same value are left as they are.
void GetCssMediaValues(const CSS_MEDIA_SOURCES& sources, VARIANT_MAP& values);
