// The display the GUI service lays out for: the screen size from the
// system, changed by the "rawdisplay" keys ("screen_x", "screen_y", less
// "statusbar_w", "statusbar_h"), and its resolution class: "highres" when
// configured, else a display at most 4:3 wide with a side of 480 pixels or
// more. Logs each step on "gui".
#pragma once

#include <cstdint>

struct DISPLAY_CONFIGURATION {
    int32_t width;
    int32_t height;
    bool highres;
};

void GetDisplayConfiguration(DISPLAY_CONFIGURATION* configuration);
