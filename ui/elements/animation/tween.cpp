/*
 * Writes the value for the current elapsed time to the target's property; Step leaves elapsed
 * alone, so the caller must advance it.
 */
#include "ui/elements/animation/tween.h"

TWEEN::TWEEN(DYNAMIC_OBJECT* object, uint32_t propertyAtom, float startValue, float endValue, int32_t durationMs,
             EASING_CURVE easing, bool asDouble)
    : target(object),
      property(propertyAtom),
      start(startValue),
      change(endValue - startValue),
      duration(durationMs),
      curve(easing != nullptr ? easing : DEFAULT_EASING_CURVE),
      floatValues(asDouble) {}

void TWEEN::Step() {
    const float value = duration < 1 ? start + change : curve(float(elapsed), start, change, float(duration));
    if (floatValues) {
        current.SetDouble(double(value));
    } else {
        // Example: 2.6 becomes 3.1 and is stored as 3.
        current.SetInt(int32_t(value + 0.5f));
    }
    if (DYNAMIC_OBJECT* object = target.Get()) object->SetProperty(property, current);
}
