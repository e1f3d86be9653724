// Speeds, weights and temperatures as display text (UNIT_FORMATTERs made by
// the format store), the byte-size formatter and the free functions that
// give number and unit separately. Mode 0 shows two decimals, 1 a whole
// number (any other mode of a free function: no number); output 0 number
// and unit, 1 the unit alone, 2 the number alone.
//
// Units: speeds (whole km/h) 1 "km/h", others "mph" (x 0.6213712; units
// above 2 with no word); weights (kg) 0 metric tonne, 1 long ton, 2 short
// ton, all "WEIGHT~t"; temperatures (degrees Celsius) 0 "UNIT~C", 1
// "UNIT~F", 2 "UNIT~K". The words are translated.
#pragma once

#include "kvcore/interface/service_object.h"
#include "kvcore/interface/unit_formatter.h"

#include <cstdint>
#include <string>

// The constructor clamps: mode above 0 gives 1, else 0; output above 1
// gives 2, below 1 gives 0.
class CLAMPED_UNIT_FORMATTER : public UNIT_FORMATTER {
public:
    CLAMPED_UNIT_FORMATTER(int32_t unit, int32_t mode, int32_t output);
    int32_t GetMode() const override { return mode_; }
    int32_t GetUnit() const override { return unit_; }
    int32_t GetOutput() const override { return output_; }

protected:
    int32_t mode_;
    int32_t unit_;
    int32_t output_;
};

class SPEED_FORMATTER : public CLAMPED_UNIT_FORMATTER {
public:
    using CLAMPED_UNIT_FORMATTER::CLAMPED_UNIT_FORMATTER;
    void Format(int32_t kmh, WSTRING& out) const override;
};

class WEIGHT_FORMATTER : public CLAMPED_UNIT_FORMATTER {
public:
    using CLAMPED_UNIT_FORMATTER::CLAMPED_UNIT_FORMATTER;
    void Format(int32_t kilograms, WSTRING& out) const override;
};

class TEMPERATURE_FORMATTER : public CLAMPED_UNIT_FORMATTER {
public:
    using CLAMPED_UNIT_FORMATTER::CLAMPED_UNIT_FORMATTER;
    void Format(int32_t celsius, WSTRING& out) const override;
};

// Byte sizes: "1000 Bytes", "   2 KBytes", " 5.0 MBytes", "3.00 GBytes";
// a mode other than 0 gives the empty text.
class SIZE_FORMATTER : public SERVICE_OBJECT {
public:
    explicit SIZE_FORMATTER(int32_t mode) : mode_(mode) {}
    void Format(WSTRING& out, uint64_t size) const;
    int32_t GetMode() const { return mode_; }

private:
    int32_t mode_;
};

// Thousandths of the shown ton (0.5 added, then truncated).
int32_t KilogramsToWeightUnit(int32_t kilograms, int32_t weightUnit);
// `key`, when given, receives the untranslated unit word.
void FormatSpeedParts(int32_t kmh, int32_t mode, std::u16string& number, std::u16string& unit, int32_t unitSystem,
                      std::u16string* key = nullptr);
void FormatWeightParts(int32_t kilograms, int32_t mode, std::u16string& number, std::u16string& unit,
                       int32_t weightUnit);
void FormatTemperatureParts(int32_t celsius, int32_t mode, std::u16string& number, std::u16string& unit,
                            int32_t temperatureUnit);
// A typed weight in the unit as kilograms; 0 when the text is not wholly a
// number.
int32_t ParseWeight(const std::u16string& text, int32_t weightUnit);
