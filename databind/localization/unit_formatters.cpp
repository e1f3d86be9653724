/*
 * Converts whole km/h, kilograms and degrees Celsius to a chosen unit and pairs the number with
 * its translated word; byte sizes are formatted separately. The conversions work in 64-bit
 * integers of a fixed scale: whole speeds, thousandths of a ton, hundredths of a degree. Rounding
 * for display comes afterwards, according to the mode. The formatter classes and the free
 * functions share these helpers, so both give the same number for the same unit and mode.
 */
#include "databind/localization/unit_formatters.h"

#include "basic/text_types.h"
#include "databind/localization/localization.h"
#include "databind/localization/positional_format.h"

#include <climits>

namespace {


// Format arguments are 32-bit, so larger values are held at the limits instead of wrapping.
FORMAT_ARG Int(int64_t value) {
    return FORMAT_ARG::Int(value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int32_t>(value));
}

// Expects hundredths from 0 to 99; a negative value between -1 and 0 has no sign in its whole
// part, so the caller must add it.
std::u16string TwoDecimals(int64_t whole, int64_t hundredths) {
    return SequentialFormat(u"%d.%02d", {Int(whole), Int(hundredths)});
}

std::u16string Whole(int64_t value) { return SequentialFormat(u"%d", {Int(value)}); }

// --- Speed ---

const char* SpeedKey(int32_t unitSystem) {
    if (unitSystem == 1) return "km/h";
    return unitSystem == 0 || unitSystem == 2 ? "mph" : "";
}

int64_t ConvertedSpeed(int32_t kmh, int32_t unitSystem) {
    const uint32_t value = static_cast<uint32_t>(kmh);
    if (unitSystem == 1) return value;
    // 100 km/h gives 62.137 + 0.5, cut to 62 mph.
    return static_cast<int64_t>(static_cast<double>(value) * 0.6213712 + 0.5);
}

// --- Weight ---

int64_t ConvertedWeight(int32_t kilograms, int32_t weightUnit) {
    // The factor takes kilograms straight to thousandths of a ton: 1000 kg gives 984 in long tons
    // and 1102 in short tons. Kilograms already are thousandths of a metric tonne.
    if (weightUnit == 1) return static_cast<int64_t>(kilograms * 0.9842065276110608 + 0.5);
    if (weightUnit == 2) return static_cast<int64_t>(kilograms * 1.1023113109243878 + 0.5);
    return kilograms;
}

const char* WeightKey(int32_t weightUnit) { return weightUnit >= 0 && weightUnit <= 2 ? "WEIGHT~t" : ""; }

std::u16string WeightNumber(int64_t thousandths, int32_t mode) {
    // The 5 is added before the split so that a carry reaches the whole part: 1996 becomes 2001
    // and shows as "2.00", not "1.100".
    if (mode == 0) return TwoDecimals((thousandths + 5) / 1000, ((thousandths + 5) % 1000) / 10);
    if (mode == 1) return Whole((thousandths + 500) / 1000);
    return std::u16string();
}

// --- Temperature ---

int64_t Hundredths(int32_t celsius, int32_t unit) {
    // Widened first, because the multiplication by 180 could overflow 32 bits.
    const int64_t c = celsius;
    // This is C x 1.8 + 32 in hundredths: 20 degrees give 6800, or 68.00.
    if (unit == 1) return c * 180 + 3200;
    if (unit == 2) return c * 100 + 27315;
    return c * 100;
}

const char* TemperatureKey(int32_t unit) {
    switch (unit) {
        case 0: return "UNIT~C";
        case 1: return "UNIT~F";
        case 2: return "UNIT~K";
        default: return "";
    }
}

// Integer division in C++ cuts toward zero; this one goes down, as rounding negative temperatures
// needs.
int64_t FloorDivide(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::u16string TemperatureNumber(int64_t hundredths, int32_t mode) {
    if (mode == 0) {
        // The sign is set apart because the whole part may be 0: -18 C is -40 hundredths of a
        // degree Fahrenheit and must show as "-0.40".
        const int64_t magnitude = hundredths < 0 ? -hundredths : hundredths;
        return (hundredths < 0 ? u"-" : u"") + TwoDecimals(magnitude / 100, magnitude % 100);
    }
    // -220 becomes -170, which floors to -2; plain division would give -1. Exact halves go up.
    if (mode == 1) return Whole(FloorDivide(hundredths + 50, 100));
    return std::u16string();
}

std::u16string Word(const char* key) { return *key ? TranslateKey(key) : std::u16string(); }

// Number and unit put together by the output.
void Compose(const std::u16string& number, const std::u16string& unit, int32_t output, WSTRING& out) {
    if (output == 1) {
        out = FromStd(unit);
    } else if (output == 2) {
        out = FromStd(number);
    } else {
        out = FromStd(number + u" " + unit);
    }
}

}  // namespace

// The unit is stored as given; the key functions answer an unknown one with an empty word.
CLAMPED_UNIT_FORMATTER::CLAMPED_UNIT_FORMATTER(int32_t unit, int32_t mode, int32_t output)
    : mode_(mode > 0 ? 1 : 0), unit_(unit), output_(output > 1 ? 2 : output < 1 ? 0 : 1) {}

void SPEED_FORMATTER::Format(int32_t kmh, WSTRING& out) const {
    const std::u16string unit = Word(SpeedKey(unit_));
    if (output_ == 1) return Compose(std::u16string(), unit, output_, out);
    const int64_t converted = ConvertedSpeed(kmh, unit_);
    // The converted speed is already whole, so two decimals always read ".00".
    Compose(mode_ == 0 ? TwoDecimals(converted, 0) : Whole(converted), unit, output_, out);
}

void WEIGHT_FORMATTER::Format(int32_t kilograms, WSTRING& out) const {
    const std::u16string unit = Word(WeightKey(unit_));
    if (output_ == 1) return Compose(std::u16string(), unit, output_, out);
    Compose(WeightNumber(ConvertedWeight(kilograms, unit_), mode_), unit, output_, out);
}

void TEMPERATURE_FORMATTER::Format(int32_t celsius, WSTRING& out) const {
    const std::u16string unit = Word(TemperatureKey(unit_));
    if (output_ == 1) return Compose(std::u16string(), unit, output_, out);
    Compose(TemperatureNumber(Hundredths(celsius, unit_), mode_), unit, output_, out);
}

void SIZE_FORMATTER::Format(WSTRING& out, uint64_t size) const {
    if (mode_ != 0) {
        out = WSTRING();
        return;
    }
    const double value = static_cast<double>(size);
    if (size < 1024) {
        out.Format(u"%d ", static_cast<int32_t>(size));
        out = FromStd(ToStd(out) + TranslateKey("Bytes"));
        return;
    }
    const char* word = "GBytes";
    if (size < 1048576) {
        // The unit is chosen before rounding, so 1048575 bytes show as "1024 KBytes".
        out.Format(u"%4.0f ", value / 1024);
        word = "KBytes";
    } else if (size < 1073741824) {
        out.Format(u"%4.1f ", value / 1048576);
        word = "MBytes";
    } else {
        out.Format(u"%4.2f ", value / 1073741824);
    }
    out = FromStd(ToStd(out) + TranslateKey(word));
}

int32_t KilogramsToWeightUnit(int32_t kilograms, int32_t weightUnit) {
    const int64_t converted = ConvertedWeight(kilograms, weightUnit);
    // The factor for short tons is above 1, so 2000000000 kg would pass the 32-bit range and is
    // held at the maximum.
    return converted > INT_MAX ? INT_MAX : converted < INT_MIN ? INT_MIN : static_cast<int32_t>(converted);
}

void FormatSpeedParts(int32_t kmh, int32_t mode, std::u16string& number, std::u16string& unit, int32_t unitSystem,
                      std::u16string* key) {
    const char* word = SpeedKey(unitSystem);
    unit = Word(word);
    if (key) *key = std::u16string(word, word + std::char_traits<char>::length(word));
    const int64_t converted = ConvertedSpeed(kmh, unitSystem);
    // The mode is not clamped here, unlike in the classes, so values other than 0 and 1 leave the
    // number empty.
    number = mode == 0 ? TwoDecimals(converted, 0) : mode == 1 ? Whole(converted) : std::u16string();
}

void FormatWeightParts(int32_t kilograms, int32_t mode, std::u16string& number, std::u16string& unit,
                       int32_t weightUnit) {
    unit = Word(WeightKey(weightUnit));
    number = WeightNumber(ConvertedWeight(kilograms, weightUnit), mode);
}

void FormatTemperatureParts(int32_t celsius, int32_t mode, std::u16string& number, std::u16string& unit,
                            int32_t temperatureUnit) {
    unit = Word(TemperatureKey(temperatureUnit));
    number = TemperatureNumber(Hundredths(celsius, temperatureUnit), mode);
}

int32_t ParseWeight(const std::u16string& text, int32_t weightUnit) {
    double value = 0;
    const WSTRING wide = FromStd(text);
    if (!wide.ToDouble(&value)) return 0;
    // Kilograms in one ton of the unit, the reverse of ConvertedWeight: "1.5" short tons are
    // 1360.78 kg, rounded to 1361.
    const double factor = weightUnit == 1 ? 1016.0469088 : weightUnit == 2 ? 907.18474 : 1000.0;
    const double kilograms = value * factor + 0.5;
    // The negated test also catches NaN, which then gives 0. Both range checks must precede the
    // cast, since converting a double outside the integer's range is undefined.
    if (!(kilograms > -2147483648.0)) return kilograms < 0 ? INT_MIN : 0;
    if (kilograms >= 2147483647.0) return INT_MAX;
    return static_cast<int32_t>(kilograms);
}
