// The media values that style-sheet conditions read: "orientation",
// "MODE", "width" and "height", from the screen's models and the GUI.
#pragma once

#include "basic/variant_map.h"

class IGUI;
class IMODEL;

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
