// ISCHEDULE_CONTROLLER: the main loop's watchdog of busy input and its
// counter of requested smooth-animation frames. The input layer reports
// keys and touches; the main loop, the frame pacer and the idle scheduler
// ask it whether idle work may run and whether animation must be smooth.
//
// A key or touch whose release got lost blocks idle work only until its
// stuck timeout ("scheduler"."stuck_key_timeout", "stuck_touch_timeout").
// Main thread only.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class ISCHEDULE_CONTROLLER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // IsBusy mask bits.
    enum : uint32_t { BUSY_KEYS = 1, BUSY_TOUCH = 2, BUSY_ALL = 3 };

    // Input layer: one more key held (its time is now).
    virtual void KeyDown() = 0;
    // One key fewer, unless none is held.
    virtual void KeyUp() = 0;
    virtual void ResetKeys() = 0;
    // Non-zero while touched; its time is now.
    virtual void SetTouch(uint32_t state) = 0;
    // No key held, no touch.
    virtual void ResetInput() = 0;
    // The next `frames` frames are smooth (a frame every logic tick).
    virtual void RequestSmoothFrames(int32_t frames) = 0;
    // An animation runs (true) or ended (false); the watchdog forgets a
    // running flag older than the stuck timeout.
    virtual void SetAnimating(bool animating) = 0;
    virtual bool IsAnimating() = 0;

    // Main loop: forgets a key count or a touch older than its timeout.
    virtual void ExpireStuckInput(uint64_t now) = 0;
    // A frame took `durationMs`: one smooth frame fewer.
    virtual void FrameDone(uint32_t durationMs) = 0;
    // Whether idle tasks may run now; `highPriority` tells that a task of
    // priority 10 or less exists (it may run during smooth animation).
    virtual bool IdleAllowed(uint64_t now, bool highPriority) = 0;
    // True when a state asked for by `mask` (BUSY_KEYS, BUSY_TOUCH) is set.
    virtual bool IsBusy(uint32_t mask) = 0;
    virtual bool IsSmoothActive() = 0;
    virtual bool IsTouchActive() = 0;
};
