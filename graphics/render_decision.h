// Whether the GUI service draws a frame now: what the decision looks at,
// gathered by the service (its render lock, its "render_without_focus" and
// render-once settings, the application and the main window).
#pragma once

#include <cstdint>

struct RENDER_DECISION {
    bool lockForced = false;          // the render lock's deciding value is set
    int32_t renderWithoutFocus = 0;   // 0 follow focus, 1 always, 2 only forced
    bool minimized = false;           // the application is minimised
    bool renderOnce = false;          // one frame was asked for after the focus loss
    bool pendingRender = false;       // the application asks for a render
    bool force = false;               // the caller forces the frame
    bool hasMainWindowService = false;
    bool foregroundIsMainWindow = false;
    bool windowShown = false;         // the shell's flags
    bool applicationActive = false;
};

// Forced by the lock: yes. "render_without_focus" 2 or minimised: no.
// "render_without_focus" 1 or the render-once request: yes. A pending
// render or force: yes. Otherwise only for the shown, active main window
// in front.
bool ShouldRenderFrame(const RENDER_DECISION& decision);
