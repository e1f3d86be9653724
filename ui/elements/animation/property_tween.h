// PROPERTY_TWEEN: one blend of a numeric property (alpha, x, y, width,
// height) from a start to an end value over a number of steps, along one
// of four curves. Layers keep one per animated property and advance it in
// their per-frame step; elements use the same record for their blends.
// Values are 16.16 fixed point. Main thread only.
#pragma once

#include <cstdint>

class ISCHEDULE_CONTROLLER;

struct PROPERTY_TWEEN {
    // Curve numbers (mode / 2); any other is linear.
    static constexpr int32_t CURVE_SINE_OUT = 1;
    static constexpr int32_t CURVE_SINE_IN_OUT = 2;
    static constexpr int32_t CURVE_OVERSHOOT = 3;
    // Mode bit 0: the tween does not hold back idle work.
    static constexpr int32_t MODE_NO_HOLD_BACK = 1;
    // Idle work held back for this many frames after each step.
    static constexpr int32_t HOLD_BACK_FRAMES = 10;
    // "interface"/"blendeffect" when the setting is absent.
    static constexpr int32_t DEFAULT_MODE = 4;

    int32_t start = 0;
    int32_t end = 0;
    int32_t duration = 0;
    int32_t current = 0;
    int32_t speed = 0;
    int32_t remaining = 0;   // 0: not running
    int32_t mode = 0;
    int32_t elapsed = 0;

    bool IsRunning() const { return remaining != 0; }
    // The integer part of the current value, truncated toward zero.
    int32_t CurrentInteger() const { return current / 65536; }

    // Starts the blend. A duration below 1 counts as 1; mode 0 takes the
    // configured default ("interface"/"blendeffect", read once).
    void Init(int32_t startValue, int32_t endValue, int32_t steps, int32_t newMode);
    // Advances by up to `steps` (at most the remaining ones); the last step
    // lands exactly on the end value. Unless mode bit 0 is set, the
    // controller (may be null) holds back idle work for 10 frames. 1 when
    // the tween was running, else 0 and nothing changes.
    int32_t Advance(int32_t steps, ISCHEDULE_CONTROLLER* controller);
    // Stops at once, the current value replaced.
    void StopAt(int32_t value) {
        remaining = 0;
        current = value;
    }
};

// The configured default blend mode, read once per process.
int32_t DefaultBlendMode();
// The next blend reads the setting again (for tests that configure it).
void ForgetDefaultBlendMode();
