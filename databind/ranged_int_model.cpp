#include "databind/ranged_int_model.h"

namespace {

int32_t g_rangedTypeId = 0;

}  // namespace

int32_t RANGED_INT_MODEL::Clamp(int32_t value) const {
    if (value < minimum_) return minimum_;
    if (value > maximum_) return maximum_;
    return value;
}

void RANGED_INT_MODEL::Set(int32_t value) {
    if (IsReadOnly()) return;
    const int32_t clamped = Clamp(value);
    if (clamped == value_) return;
    value_ = clamped;
    NotifyViewers();
}

void RANGED_INT_MODEL::SetRange(int32_t minimum, int32_t maximum) {
    if (minimum == minimum_ && maximum == maximum_) return;
    minimum_ = minimum;
    maximum_ = maximum;
    // Raised to the minimum first, then lowered to the maximum, so an
    // inverted range ends at its maximum.
    if (value_ < minimum_) value_ = minimum_;
    if (value_ > maximum_) value_ = maximum_;
    NotifyViewers();
}

void RANGED_INT_MODEL::SetRangeAndValue(int32_t minimum, int32_t maximum, int32_t value) {
    const bool rangeChanged = minimum != minimum_ || maximum != maximum_;
    minimum_ = minimum;
    maximum_ = maximum;
    int32_t next = value;
    if (value < minimum) {
        next = minimum;
    } else if (value > maximum) {
        next = maximum;
    }
    if (next != value_) {
        value_ = next;
        NotifyViewers();
    } else if (rangeChanged) {
        NotifyViewers();
    }
}

int32_t RANGED_INT_MODEL::GetStaticTypeId() { return AssignTypeId(g_rangedTypeId); }

namespace {

// Fixes the class's id at start-up, before any other thread exists.
struct RANGED_TYPE_ID_INITIALISER {
    RANGED_TYPE_ID_INITIALISER() { RANGED_INT_MODEL::GetStaticTypeId(); }
};
const RANGED_TYPE_ID_INITIALISER g_rangedTypeIdInitialiser;

}  // namespace
