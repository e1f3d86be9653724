// The display: where windows appear. Until StartDisplay runs, and whenever
// it was asked to be headless or no display could be opened, windows live
// only in memory (the tests, CI, --headless). Otherwise an SDL2 thread shows
// every shown window as a desktop window with its picture
// (window_picture.h) and turns the desktop's keys, mouse, wheel, focus,
// minimise and close into input (input.h) and WM_CLOSE.
#pragma once

#include <cstdint>

namespace platform {

struct DISPLAY_OPTIONS {
    bool headless = false;
    // The screen the program sees (GetSystemMetrics), at least 1 × 1.
    int32_t screenWidth = 800;
    int32_t screenHeight = 480;
};

// Chooses the display. True when windows are shown on a desktop; false
// when they stay headless (asked for, or SDL2 could not open a display:
// the reason goes to the debug output). While windows are shown, a second
// call changes nothing and answers true.
bool StartDisplay(const DISPLAY_OPTIONS& options);
// Closes the desktop windows and ends the display thread, which it joins
// (waiting at most a few seconds; a thread that does not end is reported
// on the debug output and left running); the windows stay and are headless
// from then on. The program's exits call it, so that no SDL work runs while
// the process ends. Nothing when no display runs.
void StopDisplay();
bool IsDisplayShown();
// A start asked for headless windows (--headless): such a run loads no SDL
// library, not even to ask for an audio device.
bool IsHeadlessAsked();

// The screen size the program sees (800 × 480 until StartDisplay says
// otherwise).
void GetScreenSize(int32_t* width, int32_t* height);

}  // namespace platform
