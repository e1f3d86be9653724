/*
 * Computes positions from elapsed milliseconds, truncated to whole units. Each result depends on
 * the elapsed time and the constructor's values, not on earlier calls, so late or skipped ticks
 * add no drift. Some formulas stop at the limit themselves, while LINEAR_STEP relies on its caller
 * to clamp.
 */
#include "ui/elements/animation/animation_steps.h"

#include <cmath>

LINEAR_STEP::LINEAR_STEP(int32_t stepLimit, double msPerUnit, uint8_t stepParameter)
    : ANIMATION_STEP(stepLimit, stepParameter), rate_(msPerUnit > 0.0 ? msPerUnit : 1.0) {}

int32_t LINEAR_STEP::Compute(uint32_t elapsed) { return int32_t(double(elapsed) / rate_); }

int32_t CONSTANT_PACE_STEP::Compute(uint32_t elapsed) {
    if (!(pace_ > 0.0)) return limit;
    const double moved = double(elapsed) / pace_;
    return moved >= double(limit) ? limit : int32_t(moved);
}

int32_t FLING_STEP::Compute(uint32_t elapsed) {
    // Tested first: a step of no duration is at its end at once.
    if (elapsed >= duration_) return limit;
    // Example: limit 100 and duration 200 at 100 ms give 100 * 100 * 300 / 40000 = 75. The
    // products are checked because long durations exceed 64 bits.
    const int64_t t = elapsed;
    const int64_t total = duration_;
    int64_t covered = 0;
    int64_t product = 0;
    int64_t square = 0;
    if (!__builtin_mul_overflow(t, 2 * total - t, &covered) &&
        !__builtin_mul_overflow(int64_t(limit), covered, &product) &&
        !__builtin_mul_overflow(total, total, &square)) {
        return int32_t(product / square);
    }
    // Long flings: the same fraction in floating point.
    const long double span = (long double)total;
    const long double fraction = (long double)t * (2 * span - (long double)t) / (span * span);
    return int32_t((long double)limit * fraction);
}

int32_t SINE_STEP::Compute(uint32_t elapsed) {
    if (elapsed >= duration_) return limit;
    const double quarter = std::acos(0.0);
    return int32_t(double(limit) * std::sin(quarter * double(elapsed) / double(duration_)));
}

int32_t ACCELERATING_STEP::Compute(uint32_t elapsed) {
    double deficit = deficit_;
    // A ramp of 0 takes the other branch, which also keeps r * r from being a zero divisor.
    // Example: speed 1, ramp 100 and deficit 25 at 50 ms give 50 - 18.75, so 31.
    if (elapsed < ramp_) {
        const double t = elapsed;
        const double r = ramp_;
        deficit = double(deficit_) * t * (2.0 * r - t) / (r * r);
    } else {
        fast = true;
    }
    return int32_t(double(elapsed) * speed_ - deficit);
}

double PACE_DECELERATING_STEP::RateFor(int32_t rateArgument) {
    return rateArgument != 0 ? 0.075 / double(rateArgument) : 500.0;
}

PACE_DECELERATING_STEP::PACE_DECELERATING_STEP(double startPace, double endPace, double rate, uint8_t stepParameter)
    : ANIMATION_STEP(-1, stepParameter) {
    if (!(startPace > 0.0) || !(endPace > 0.0) || !(rate > 0.0)) return;
    endSpeed_ = 1.0 / endPace;
    const double gain = endSpeed_ - 1.0 / startPace;
    // A pace that does not slow has nothing to ramp.
    const double steps = gain / rate;
    // A ramp shorter than 1 ms is dropped, and the step runs at the end speed from the start.
    if (!(steps >= 1.0)) return;
    duration_ = steps < 4294967295.0 ? uint32_t(steps) : 4294967295u;
    shortfall_ = int64_t(double(duration_) * gain * 0.5);
}

int32_t PACE_DECELERATING_STEP::Compute(uint32_t elapsed) {
    // Example: paces 2 to 1 at rate 1/128 give a duration of 64 and a shortfall of 16; at 32 ms
    // the step is 12 behind, at position 20.
    int64_t behind = shortfall_;
    if (elapsed < duration_) {
        const int64_t t = elapsed;
        const int64_t m = duration_;
        behind = (2 * m - t) * shortfall_ * t / (m * m);
    } else {
        finished_ = true;
    }
    position = int32_t(double(elapsed) * endSpeed_ - double(behind));
    return position;
}
