/*
 * Blends a fixed-point value from start to end in counted steps. Init derives a per-step speed for
 * the linear case and sets the remaining count; Advance either adds that speed or recomputes the
 * value from start along a curve, then counts down. The final step assigns the end value, whatever
 * rounding the curve left.
 */
#include "ui/elements/animation/property_tween.h"

#include "basic/fixed_math.h"
#include "config/config_getters.h"
#include "kvcore/interface/ischedule_controller.h"

#include <cmath>

namespace {

// Read at the first blend and kept for the run (main thread only).
bool g_blendModeRead = false;
int32_t g_blendMode = PROPERTY_TWEEN::DEFAULT_MODE;

}  // namespace

int32_t DefaultBlendMode() {
    if (!g_blendModeRead) {
        g_blendMode = GetConfigInt("interface", "blendeffect", PROPERTY_TWEEN::DEFAULT_MODE);
        g_blendModeRead = true;
    }
    return g_blendMode;
}

void ForgetDefaultBlendMode() { g_blendModeRead = false; }

void PROPERTY_TWEEN::Init(int32_t startValue, int32_t endValue, int32_t steps, int32_t newMode) {
    elapsed = 1;
    if (steps < 1) steps = 1;
    const int64_t span = int64_t(endValue) - int64_t(startValue);
    speed = int32_t(span / steps);
    // The division's remainder is put in up front, so whole steps end exactly. Example: 0 to 10 in
    // 3 steps has speed 3 and begins at 1, then reaches 4, 7 and 10.
    current = int32_t(int64_t(endValue) - int64_t(steps) * speed);
    remaining = steps;
    start = startValue;
    end = endValue;
    duration = steps;
    mode = newMode != 0 ? newMode : DefaultBlendMode();
}

namespace {

// start + a x b, where a and b are the two 16.16 factors each pre-divided
// by 256 (so their product is 16.16 again).
int32_t Scaled(int32_t startValue, int32_t a, int32_t b) {
    return int32_t(int64_t(startValue) + int64_t(a) * int64_t(b));
}

}  // namespace

int32_t PROPERTY_TWEEN::Advance(int32_t steps, ISCHEDULE_CONTROLLER* controller) {
    if (remaining == 0) return 0;
    if (steps > remaining) steps = remaining;
    if (steps < 0) steps = 0;
    // The fraction of the duration reached after this step, 16.16.
    const int32_t fraction = int32_t((int64_t(duration) - remaining + steps) * 65536 / duration);
    // Both factors of Scaled give up 8 bits: a full fraction of 65536 becomes 256, and 256 times
    // this value is the span again.
    const int32_t spanBy256 = int32_t((int64_t(end) - int64_t(start)) / 256);
    switch (mode / 2) {
    case CURVE_SINE_OUT: {
        // The fraction's range of 0 to 65536 becomes an angle of 0 to 1024.
        const int32_t angle = (fraction * 90 / 180) / 32;
        const int32_t sine = FixedSin(angle);
        current = Scaled(start, (sine / 16384) / 256, spanBy256);
        break;
    }
    case CURVE_SINE_IN_OUT: {
        // Here the angle runs from -1024 to 1024; halving the sine and adding 32768 brings the
        // result back to a fraction from 0.
        const int32_t angle = ((fraction - 32768) * 180 / 180) / 32;
        const int32_t sine = FixedSin(angle);
        const int32_t eased = ((sine / 16384) / 2) + 32768;
        current = Scaled(start, eased / 256, spanBy256);
        break;
    }
    case CURVE_OVERSHOOT: {
        // The value passes the end before it settles: at t = 0.75, v is about 1.13.
        const float t = float(fraction) / 65536.0f;
        const float wave = float(std::sin(4.0 * double(t)));
        const float v = 1.425f * t * (1.0f + 0.4f * wave);
        current = Scaled(start, spanBy256, int32_t(v * 65536.0f) / 256);
        break;
    }
    default:
        current = int32_t(int64_t(current) + int64_t(steps) * speed);
        break;
    }
    remaining -= steps;
    elapsed += steps;
    if (remaining == 0) current = end;
    if ((mode & MODE_NO_HOLD_BACK) == 0 && controller != nullptr) controller->RequestSmoothFrames(HOLD_BACK_FRAMES);
    return 1;
}
