// UNIT_FORMATTER: the common interface of the distance, speed, weight and
// temperature formatters that the format store makes. A formatter is made
// with (unit, mode, output); output 0 gives number and unit, 1 the unit
// alone, 2 the number alone.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class UNIT_FORMATTER {
public:
    virtual ~UNIT_FORMATTER() = default;
    // The value (in the stored unit: metres, km/h, kilograms, degrees
    // Celsius) as display text.
    virtual void Format(int32_t value, WSTRING& out) const = 0;
    virtual int32_t GetMode() const = 0;
    virtual int32_t GetUnit() const = 0;
    virtual int32_t GetOutput() const = 0;
};
