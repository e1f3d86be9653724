// APP_STATE_RECORD: the application's process-wide state flags. The main
// window sets them; the timer sets and the frame pacer read them from any
// thread, hence atomics.
#pragma once

#include <atomic>

struct APP_STATE_RECORD {
    // Set while the main window is minimized; clear at start.
    std::atomic<bool> minimized{false};
    // Set while the application has the focus; set at start.
    std::atomic<bool> focused{true};

    // Back to the start values.
    void Clear() {
        minimized.store(false);
        focused.store(true);
    }
};

// The one record of the process.
APP_STATE_RECORD& GetAppState();
