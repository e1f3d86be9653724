// DISTANCE_FORMATTER: distances in metres for viewers and the command
// "format_distance". The kind word's low four bits are the kind of
// FormatUnitValue, the bits above them the implied decimals of the values
// (at most 9). Kinds 7 and 10 to 15 give the empty text.
#pragma once

#include "kvcore/interface/unit_formatter.h"

class DISTANCE_FORMATTER : public UNIT_FORMATTER {
public:
    // The output is clamped: above 1 gives 2, below 1 gives 0.
    DISTANCE_FORMATTER(int32_t unitSystem, int32_t kindWord, int32_t output);

    // The number and/or the unit by the output; a trailing space dropped.
    void Format(int32_t value, WSTRING& out) const override;
    int32_t GetMode() const override { return kindWord_; }
    int32_t GetUnit() const override { return unitSystem_; }
    int32_t GetOutput() const override { return output_; }

private:
    int32_t unitSystem_;
    int32_t kindWord_;
    int32_t output_;
};
