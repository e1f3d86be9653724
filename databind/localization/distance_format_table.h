// Distances in metres as display text in the user's unit system: the
// rounding table (four modes, rows from the section "interface" or built-in
// defaults), the classic rule and the two-decimal rule, chosen by a kind.
//
// Unit systems: 0 yards and miles, 1 metres and kilometres, 2 feet and
// miles; any other value is counted in feet. Unit indices of the numeric
// result: 0 metre, 1 foot, 2 yard, 3 kilometre, 4 mile.
//
// Unit words ("m", "km", "yd", "mi", "ft") and the number patterns
// ("DISTWUNIT~%1$d %2$s", "DISTWUNIT~%1$d.%2$01d %3$s" ...) are translated
// and filled with checked arguments; numbers always use '.'.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One row of a mode: from `limit` whole small units on, round to
// `rounding` small units.
struct DISTANCE_ROW {
    int32_t limit;
    int32_t rounding;
    int32_t decimals;   // decimals shown in the big unit
    int32_t precision;  // implied decimals that survive in the small unit
    int32_t bigUnit;    // -1 by the unit limit, 0 small unit, else big unit
    bool floor;         // truncate instead of rounding to the nearest step
};

struct DISTANCE_MODE {
    std::vector<DISTANCE_ROW> rows[3];
    int32_t unitLimits[3];  // in small units; negative: never the big unit
    bool noZeros;
};

class DISTANCE_FORMAT_TABLE {
public:
    static constexpr int32_t MODE_COUNT = 4;

    // The table, built from the configuration on first use; it stays until
    // Free (a shut-down hook), whatever the configuration does meanwhile.
    static const DISTANCE_FORMAT_TABLE& Get();
    static void Free();

    // The decimals a row shows in the big unit: the smallest k >= 0 with
    // rounding x 10^k >= smallPerBig (at most 9).
    static int32_t RowDecimals(int32_t rounding, int32_t smallPerBig);

    const DISTANCE_MODE& GetMode(int32_t mode) const { return modes_[mode]; }
    // No rows, no unit limits.
    const DISTANCE_MODE& GetRaw() const { return raw_; }

private:
    DISTANCE_FORMAT_TABLE();

    DISTANCE_MODE modes_[MODE_COUNT];
    DISTANCE_MODE raw_;
};

struct DISTANCE_NUMERIC {
    double unrounded = 0;  // the distance in the chosen unit before rounding
    double shown = 0;      // the number shown
    int32_t unit = 0;      // the unit index
};

// The implied decimals of a value are limited to this many.
constexpr int32_t DISTANCE_MAX_IMPLIED_DECIMALS = 9;

// Formats the value (metres x 10^impliedDecimals; -1 is no distance) by the
// kind: 0 and any other the table's mode 0, 1 the classic rule, 2 nothing,
// 3 and 7 mode 1, 4 the raw record, 5 mode 2, 6 the classic rule's second
// variant, 8 two decimals of the small unit (thousandths of a metre), 9
// mode 3. Writes number, unit and numeric only where the rule gives them.
void FormatUnitValue(int32_t value, int32_t kind, int32_t unitSystem, int32_t impliedDecimals, std::u16string& number,
                     std::u16string& unit, DISTANCE_NUMERIC* numeric);
void FormatUnitValueSimple(int32_t value, int32_t kind, int32_t unitSystem, std::u16string& number,
                           std::u16string& unit);
// Whole small units of the metres (0.5 added, then truncated).
int32_t MetresToUnitSystem(int32_t metres, int32_t unitSystem);
// A typed length in the small unit of the unit system as thousandths of a
// metre; 0 when the text is not wholly a number.
int32_t ParseDistance(const std::u16string& text, int32_t unitSystem);
