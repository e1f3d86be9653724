#include "ui/elements/animation/animation_steps.h"

#include <cmath>

LINEAR_STEP::LINEAR_STEP(int32_t stepLimit, double msPerUnit, uint8_t stepParameter)
    : ANIMATION_STEP(stepLimit, stepParameter), rate_(msPerUnit > 0.0 ? msPerUnit : 1.0) {}

int32_t LINEAR_STEP::Compute(uint32_t elapsed) { return int32_t(double(elapsed) / rate_); }

int32_t DECELERATING_STEP::Compute(uint32_t elapsed) {
    if (elapsed >= duration_) return limit;
    const uint64_t t = elapsed;
    const uint64_t total = duration_;
    const uint64_t distance = uint64_t(uint32_t(limit));
    return int32_t(distance * t * (2 * total - t) / (total * total));
}

int32_t SINE_STEP::Compute(uint32_t elapsed) {
    if (elapsed >= duration_) return limit;
    const double quarter = std::acos(0.0);
    return int32_t(double(limit) * std::sin(quarter * double(elapsed) / double(duration_)));
}

int32_t ACCELERATING_STEP::Compute(uint32_t elapsed) {
    double deficit = deficit_;
    if (elapsed < ramp_) {
        const double t = elapsed;
        const double r = ramp_;
        deficit = double(deficit_) * t * (2.0 * r - t) / (r * r);
    } else {
        fast = true;
    }
    return int32_t(double(elapsed) * speed_ - deficit);
}
