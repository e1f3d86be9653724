// TWEEN: one running `tween` of a UI object's property - from a start
// value to an end value over a number of milliseconds along an easing
// curve. The animation director owns the running tweens and steps them
// every frame. Main thread only.
#pragma once

#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "ui/description/easing_curves.h"

#include <cstdint>

struct TWEEN {
    // The target keeps a reference while the tween runs.
    TWEEN(DYNAMIC_OBJECT* object, uint32_t propertyAtom, float startValue, float endValue, int32_t durationMs,
          EASING_CURVE easing, bool asDouble);
    ~TWEEN() { current.Clear(); }
    TWEEN(const TWEEN&) = delete;
    TWEEN& operator=(const TWEEN&) = delete;

    bool IsFinished() const { return elapsed >= duration; }

    // Computes the value at the elapsed time and sets it on the target's
    // property: start plus change for a duration below 1, else the curve.
    // Unless the tween runs as doubles the value is rounded (the integer
    // part of value + 0.5) and set as an int.
    void Step();

    DYNAMIC_OBJECT_REF target;
    uint32_t property;
    float start;
    float change;
    int32_t duration;
    EASING_CURVE curve;
    int32_t elapsed = 0;
    bool floatValues;
    VARIANT current;
};
