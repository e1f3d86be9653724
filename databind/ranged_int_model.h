// RANGED_INT_MODEL: an int value model whose value stays inside [minimum,
// maximum]: slider positions, a list's current index and page, volumes.
// A new model holds 0 in the range 0 to 10. Viewers, the change hook and
// the read-only flag work as for INT_VALUE_MODEL; a change tells the hook
// first, then the viewers (NotifyViewers, which a configuration-bound
// model extends to write the value first).
//
// Set clamps; SetRange and SetRangeAndValue are the owner's and ignore the
// read-only flag. Main thread only.
#pragma once

#include "databind/value_models.h"

#include <cstdint>

class RANGED_INT_MODEL : public INT_VALUE_MODEL {
public:
    static constexpr int32_t DEFAULT_MINIMUM = 0;
    static constexpr int32_t DEFAULT_MAXIMUM = 10;

    // The class's own id, not INT_MODEL's.
    int32_t GetTypeId() override { return GetStaticTypeId(); }
    // Clamped into the range; an equal value tells nobody.
    void Set(int32_t value) override;
    int32_t GetMin() override { return minimum_; }
    int32_t GetMax() override { return maximum_; }

    // Unless the range is the same: stores it, moves the value into it and
    // notifies, also when the value did not move.
    void SetRange(int32_t minimum, int32_t maximum);
    // Stores the range and the value clamped into it; notifies when the
    // value changed, else only when the range did.
    void SetRangeAndValue(int32_t minimum, int32_t maximum, int32_t value);

    static int32_t GetStaticTypeId();

protected:
    int32_t Clamp(int32_t value) const;

    int32_t minimum_ = DEFAULT_MINIMUM;
    int32_t maximum_ = DEFAULT_MAXIMUM;
};
