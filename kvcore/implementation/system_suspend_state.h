// SYSTEM_SUSPEND_STATE: the main window's suspend and resume steps. A
// suspend stops the main loop's timers, idle tasks and frames (the main
// loop suspend flag) and tells the application and the power manager; a
// resume puts the flag back as it was and tells them too. Suspend and
// resume alternate: a repeated notification of the same kind is ignored
// with a warning.
#pragma once

#include <cstdint>

class SYSTEM_SUSPEND_STATE {
public:
    void Suspend(uint32_t value);
    void Resume(uint32_t value);

    bool IsSuspended() const { return suspended_; }

private:
    bool suspended_ = false;
    int32_t savedStopTimer_ = -1;
};
