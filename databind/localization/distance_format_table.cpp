/*
 * Turns a distance into a number text and a separate unit word, and converts distances between
 * metres and the three unit systems. FormatUnitValue picks one of three rules by kind: a table
 * rule driven by rows of limits and roundings, a classic rule with fixed steps, and a two-decimal
 * rule. The rows belong to numbered modes, which are read from the configuration when the table is
 * first asked for and kept until Free. Values are whole numbers throughout; for the table rule the
 * caller says how many of their last digits are decimals.
 */
#include "databind/localization/distance_format_table.h"

#include "basic/implementation_registry.h"
#include "basic/kvstring.h"
#include "basic/text_types.h"
#include "config/config_getters.h"
#include "databind/localization/localization.h"
#include "databind/localization/positional_format.h"
#include "kvcore/interface/director_phase.h"

#include <climits>
#include <cmath>
#include <memory>

namespace {

std::unique_ptr<DISTANCE_FORMAT_TABLE> g_table;

// Registers Free as a hook. After Free the next Get builds the table again and so reads the
// configuration afresh.
HOOK_REGISTRATION g_freeTable(PHASE_FIRST, nullptr, &DISTANCE_FORMAT_TABLE::Free);

// One row per unit system, in the order SystemIndex answers; the rows and unit limits of a mode
// use the same order. smallIndex and bigIndex are the unit numbers reported in DISTANCE_NUMERIC,
// where both mile rows share 4.
struct UNIT_SYSTEM {
    const char* rowName;       // the spelling in the configuration keys
    const char* smallWord;
    const char* bigWord;
    int32_t smallPerBig;
    // The factors are kept apart because they give different results: 100000 m is 109360 yards
    // with 1.0936 but 109361 with the exact factor.
    double tableFactor;        // metres to small units, table rule
    double classicFactor;      // metres to small units, classic rule
    double exactFactor;        // metres to small units, two-decimal rule and parsing
    int32_t smallIndex;
    int32_t bigIndex;
    int32_t classicLimit;      // where the classic rule turns to the big unit
};

const UNIT_SYSTEM UNIT_SYSTEMS[3] = {
    {"yards", "yd", "mi", 1760, 1.0936, 1.0936, 1.0936132983377078, 2, 4, 880},
    {"meters", "m", "km", 1000, 1.0, 1.0, 1.0, 0, 3, 2000},
    {"feet", "ft", "mi", 5280, 3.280839895, 3.280839895013123, 3.280839895013123, 1, 4, 1000},
};

// Any unit system but yards and metres is counted in feet.
int32_t SystemIndex(int32_t unitSystem) { return unitSystem == 0 || unitSystem == 1 ? unitSystem : 2; }

int64_t Power10(int32_t exponent) {
    int64_t value = 1;
    for (int32_t i = 0; i < exponent; ++i) value *= 10;
    return value;
}

// 2.5 becomes 3 and -2.5 becomes -3. The bounds lie just inside the 64-bit range, because casting
// a double outside that range is undefined.
int64_t RoundHalfAway(double value) {
    const double rounded = value < 0 ? value - 0.5 : value + 0.5;
    if (rounded >= 9.0e18) return INT64_C(9000000000000000000);
    if (rounded <= -9.0e18) return -INT64_C(9000000000000000000);
    return static_cast<int64_t>(rounded);
}

// g rounded to a multiple of step: half a step added away from zero unless
// floor, then truncated toward zero.
int64_t RoundToStep(int64_t g, int64_t step, bool floor) {
    // With step 50, 1234 becomes 1250, or 1200 with floor. A step of 0 or 1 leaves the value
    // alone, which also avoids dividing by zero.
    if (step <= 1) return g;
    if (!floor) g += g < 0 ? -(step / 2) : step / 2;
    return g / step * step;
}

// Saturates instead of wrapping, since the format arguments are 32-bit.
int32_t ToInt(int64_t value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(value);
}


int32_t ConfigInt(const std::string& key, int32_t fallback) {
    return GetConfigIntW(u"interface", WidenLatin1(key).c_str(), fallback);
}

bool ConfigBool(const std::string& key, bool fallback) {
    return GetConfigBoolW(u"interface", WidenLatin1(key).c_str(), fallback);
}

// The -1 leaves the choice between small and big unit to the unit limit of the mode.
DISTANCE_ROW Row(int32_t system, int32_t limit, int32_t rounding, int32_t precision = 0) {
    return {limit, rounding, DISTANCE_FORMAT_TABLE::RowDecimals(rounding, UNIT_SYSTEMS[system].smallPerBig), precision,
            -1, false};
}

// Fills all three systems for a mode without configured rows. Mode 0 keeps the limits ReadMode has
// just read; the other modes also get noZeros and new limits for metres and feet, while the yard
// limit stays as read.
void InstallDefaultRows(DISTANCE_MODE& mode, int32_t index) {
    if (index == 0) {
        mode.rows[0] = {Row(0, 0, 1, 2), Row(0, 100, 10), Row(0, 841, 176)};
        mode.rows[1] = {Row(1, 0, 1, 2), Row(1, 100, 10), Row(1, 1000, 50), Row(1, 2000, 100), Row(1, 20000, 1000)};
        mode.rows[2] = {Row(2, 0, 1, 2), Row(2, 100, 10), Row(2, 872, 528)};
        return;
    }
    if (index == 3) {
        // 176 yards are a tenth of a mile and 1760 a whole one, so RowDecimals gives these rows
        // one decimal and none.
        mode.rows[0] = {Row(0, 0, 10), Row(0, 100, 50), Row(0, 880, 176), Row(0, 17600, 1760)};
        mode.rows[1] = {Row(1, 0, 10), Row(1, 100, 50), Row(1, 1000, 100), Row(1, 10000, 1000)};
    } else {
        mode.rows[0] = {Row(0, 0, 10), Row(0, 100, 20), Row(0, 200, 50), Row(0, 880, 176), Row(0, 17600, 1760)};
        mode.rows[1] = {Row(1, 0, 10), Row(1, 100, 20), Row(1, 200, 50), Row(1, 1000, 100), Row(1, 10000, 1000)};
    }
    mode.rows[2] = {Row(2, 0, 50), Row(2, 1000, 528), Row(2, 52800, 5280)};
    mode.noZeros = true;
    mode.unitLimits[1] = 1000;
    mode.unitLimits[2] = 1000;
}

// Keys end in system, mode and row number, as in "distance_limit_yards_1_0".
void ReadMode(DISTANCE_MODE& mode, int32_t index) {
    const std::string m = std::to_string(index);
    mode.unitLimits[0] = ConfigInt("distance_unit_limit_yards_" + m, 880);
    mode.unitLimits[1] = ConfigInt("distance_unit_limit_meters_" + m, 2000);
    mode.unitLimits[2] = ConfigInt("distance_unit_limit_feet_" + m, 871);
    mode.noZeros = ConfigBool("distance_no_zeros_" + m, false);
    bool anyRow = false;
    for (int32_t system = 0; system < 3; ++system) {
        const std::string name = UNIT_SYSTEMS[system].rowName;
        for (int32_t r = 0;; ++r) {
            const std::string suffix = name + "_" + m + "_" + std::to_string(r);
            DISTANCE_ROW row;
            row.floor = ConfigBool("distance_floor_" + suffix, false);
            row.bigUnit = ConfigInt("distance_bigunit_" + suffix, -1);
            row.precision = ConfigInt("distance_precsmallunit_" + suffix, 0);
            row.rounding = ConfigInt("distance_rounding_" + suffix, 10);
            row.limit = ConfigInt("distance_limit_" + suffix, -1);
            // A missing limit reads as -1 and ends the list, so rows must be numbered from 0
            // without gaps.
            if (row.limit < 0 || row.rounding < 0) break;
            row.decimals = DISTANCE_FORMAT_TABLE::RowDecimals(row.rounding, UNIT_SYSTEMS[system].smallPerBig);
            mode.rows[system].push_back(row);
            anyRow = true;
        }
    }
    // The defaults come in only when no system has a row. If just one system is configured, the
    // others stay empty and TableRule shows them without rounding.
    if (!anyRow) InstallDefaultRows(mode, index);
}

std::u16string Word(const char* key) { return TranslateKey(key); }

// The pattern is itself a translated key. With two decimals it holds "%2$02d", so 5 and 7 print as
// 5.07 and not 5.7. The unit argument stays empty because the callers return the unit word
// separately.
std::u16string NumberText(int64_t whole, int64_t fraction, int32_t decimals, bool withFraction) {
    if (withFraction) {
        const std::string key = "DISTWUNIT~%1$d.%2$0" + std::to_string(decimals) + "d %3$s";
        return PositionalFormat(Word(key.c_str()),
                                {FORMAT_ARG::Int(ToInt(whole)), FORMAT_ARG::Int(ToInt(fraction)), FORMAT_ARG::Text(u"")});
    }
    return PositionalFormat(Word("DISTWUNIT~%1$d %2$s"), {FORMAT_ARG::Int(ToInt(whole)), FORMAT_ARG::Text(u"")});
}

void TableRule(int32_t value, int32_t unitSystem, int32_t implied, const DISTANCE_MODE& mode, std::u16string& number,
               std::u16string& unit, DISTANCE_NUMERIC* numeric) {
    const int32_t system = SystemIndex(unitSystem);
    const UNIT_SYSTEM& units = UNIT_SYSTEMS[system];
    // g counts in steps of 1/s of the small unit, while o is the whole small units that the limits
    // are compared with. With implied 1, a value of 1234 metres-tenths gives s = 10, g = 1234 and
    // o = 123.
    const int64_t s = Power10(implied);
    const int64_t unrounded = RoundHalfAway(static_cast<double>(value) * units.tableFactor);
    int64_t g = unrounded;
    const int64_t o = g / s;
    int32_t limit = mode.unitLimits[system];
    const std::vector<DISTANCE_ROW>& rows = mode.rows[system];

    const DISTANCE_ROW* row = nullptr;
    if (!rows.empty()) {
        // Takes the last row whose limit lies below o, which needs the rows in ascending order of
        // limit.
        size_t i = 0;
        while (i + 1 < rows.size() && rows[i + 1].limit < o) ++i;
        if (i + 1 < rows.size()) {
            // A value that would round up to the next limit already takes the next row. With the
            // default rows of mode 1, 980 m is past 1000 - 25, so it uses the 1000 row, and the
            // unit limit drops from 1000 to 975 with it. The result is 1 km, not 1000 m.
            const int32_t half = rows[i].floor ? 0 : rows[i].rounding / 2;
            if (o >= static_cast<int64_t>(rows[i + 1].limit) - half) {
                ++i;
                if (rows[i].limit == limit) limit = rows[i].limit - half;
            }
        }
        row = &rows[i];
    }

    int32_t smallDecimals = 0;
    bool big = false;
    int32_t decimals = 0;
    if (row != nullptr) {
        smallDecimals = row->precision < implied ? (row->precision < 0 ? 0 : row->precision) : implied;
        // First cuts the implied decimals down to the row's precision, then applies the row's
        // rounding, scaled by s. For 1234 with implied 1, precision 0 and rounding 10 that gives
        // 1230, then 1200, shown as 120.
        if (row->precision < implied) g = RoundToStep(g, Power10(implied - smallDecimals), row->floor);
        if (static_cast<int64_t>(row->rounding) * s != s) g = RoundToStep(g, static_cast<int64_t>(row->rounding) * s, row->floor);
    }
    // A row can force the unit: 0 the small one, any other value but -1 the big one. Otherwise the
    // limit decides, and a negative limit means the small unit at any distance.
    if (row != nullptr && row->bigUnit == 0) {
        big = false;
    } else if (row != nullptr && row->bigUnit != -1) {
        big = true;
    } else {
        big = !(limit < 0 || o < limit);
    }
    decimals = big ? (row ? row->decimals : 0) : smallDecimals;

    // q is the number of g steps in one shown unit. 1640 m rounded to 1600 gives whole 1 and
    // fraction 600 * 10 / 1000 = 6, so 1.6 km.
    const int64_t q = big ? s * units.smallPerBig : s;
    unit = Word(big ? units.bigWord : units.smallWord);
    const int64_t whole = g / q;
    int64_t fraction = 0;
    bool withFraction = false;
    if (decimals > 0) {
        fraction = ((g - q * whole) * Power10(decimals)) / q;
        if (fraction < 0) fraction = -fraction;
        // noZeros drops only a fraction that is entirely zero: 2.0 becomes 2, but 2.50 keeps its
        // last digit.
        withFraction = fraction != 0 || !mode.noZeros;
    }
    number = NumberText(whole, fraction, decimals, withFraction);
    if (numeric) {
        // Taken from the value before the row's rounding, yet in the unit chosen after it, so it
        // can be compared with shown.
        numeric->unrounded = static_cast<double>(unrounded) / static_cast<double>(q);
        numeric->shown = withFraction ? static_cast<double>(whole) + static_cast<double>(fraction) / Power10(decimals)
                                      : static_cast<double>(whole);
        numeric->unit = big ? units.bigIndex : units.smallIndex;
    }
}

void ClassicRule(int32_t value, int32_t unitSystem, bool secondVariant, std::u16string& number, std::u16string& unit,
                 DISTANCE_NUMERIC* numeric) {
    const UNIT_SYSTEM& units = UNIT_SYSTEMS[SystemIndex(unitSystem)];
    const int64_t e = RoundHalfAway(static_cast<double>(value) * units.classicFactor);
    const int64_t h = units.smallPerBig;
    // t is half a tenth of the big unit, the amount added to round to one decimal.
    const int64_t t = h / 20;
    int64_t shownWhole = 0;
    double shown = 0;
    bool big = true;
    // Whole big units start where one decimal would reach 20.0: 19949 m still gives 19.9 km, 19950
    // m gives 20 km.
    if (e >= 20 * h - t) {
        shownWhole = (e + h / 2) / h;
        number = NumberText(shownWhole, 0, 0, false);
        shown = static_cast<double>(shownWhole);
    } else if (e >= units.classicLimit - h / 40) {
        shownWhole = (e + t) / h;
        int64_t tenth = ((e + t) / (h / 10)) % 10;
        if (tenth < 0) tenth = -tenth;
        number = NumberText(shownWhole, tenth, 1, true);
        shown = static_cast<double>(shownWhole) + static_cast<double>(tenth) / 10;
    } else {
        big = false;
        int64_t small = e;
        if (!secondVariant) {
            // Steps of 50 below 200 and of 100 from there: 130 becomes 150, 260 becomes 300.
            small = small < 200 ? (small + 25) / 50 * 50 : (small + 50) / 100 * 100;
        } else {
            // Cuts to tens first, so 987 becomes 980 and 1234 becomes 1230, then 1250. Only metres
            // get to 1000 here; yards and feet have already turned to miles.
            small = small / 10 * 10;
            if (small >= 1000) small = (small + 25) / 50 * 50;
            else if (small >= 100) small = (small + 5) / 10 * 10;
        }
        number = NumberText(small, 0, 0, false);
        shown = static_cast<double>(small);
    }
    unit = Word(big ? units.bigWord : units.smallWord);
    if (numeric) {
        // This rule passes on no finer value, so both fields hold the rounded number.
        numeric->unrounded = shown;
        numeric->shown = shown;
        numeric->unit = big ? units.bigIndex : units.smallIndex;
    }
}

// Takes thousandths of a metre and keeps the small unit at any size. Adding 5 rounds to hundredths
// before the split, so the carry reaches the whole part: 1996 in metres gives 2001, shown as 2.00.
void TwoDecimalRule(int32_t value, int32_t unitSystem, std::u16string& number, std::u16string& unit) {
    const UNIT_SYSTEM& units = UNIT_SYSTEMS[SystemIndex(unitSystem)];
    const int64_t a = static_cast<int64_t>(static_cast<double>(value) * units.exactFactor + 0.5);
    const FORMAT_ARG args[] = {FORMAT_ARG::Int(ToInt((a + 5) / 1000)), FORMAT_ARG::Int(ToInt(((a + 5) % 1000) / 10))};
    number = PositionalFormat(u"%1$d.%2$02d", {args[0], args[1]});
    unit = Word(units.smallWord);
}

}  // namespace

// Counts how often the rounding must grow tenfold to fill a big unit, which is the number of
// decimals needed to show one step: 176 of 1760 gives 1, 50 of 1000 gives 2. The cap of 9 ends the
// loop for a rounding of 0.
int32_t DISTANCE_FORMAT_TABLE::RowDecimals(int32_t rounding, int32_t smallPerBig) {
    int32_t k = 0;
    int64_t step = rounding;
    while (step < smallPerBig && k < 9) {
        step *= 10;
        ++k;
    }
    return k;
}

DISTANCE_FORMAT_TABLE::DISTANCE_FORMAT_TABLE() {
    for (int32_t m = 0; m < MODE_COUNT; ++m) ReadMode(modes_[m], m);
    // The raw mode has no rows, so nothing is rounded to a step and implied decimals are cut off;
    // the huge limit keeps distances below it in the small unit.
    for (int32_t& limit : raw_.unitLimits) limit = INT_MAX;
    raw_.noZeros = false;
}

const DISTANCE_FORMAT_TABLE& DISTANCE_FORMAT_TABLE::Get() {
    if (!g_table) g_table.reset(new DISTANCE_FORMAT_TABLE());
    return *g_table;
}

void DISTANCE_FORMAT_TABLE::Free() { g_table.reset(); }

void FormatUnitValue(int32_t value, int32_t kind, int32_t unitSystem, int32_t impliedDecimals, std::u16string& number,
                     std::u16string& unit, DISTANCE_NUMERIC* numeric) {
    // Kind 2, and -1 for kinds other than 4, return with the outputs untouched, so the caller must
    // set them beforehand. Kind 8 fills the texts but not numeric.
    if (kind == 2) return;
    if (value == -1 && kind != 4) return;
    int32_t implied = impliedDecimals < 0 ? 0 : impliedDecimals;
    if (implied > DISTANCE_MAX_IMPLIED_DECIMALS) implied = DISTANCE_MAX_IMPLIED_DECIMALS;
    switch (kind) {
        case 1:
            ClassicRule(value, unitSystem, false, number, unit, numeric);
            return;
        case 6:
            ClassicRule(value, unitSystem, true, number, unit, numeric);
            return;
        case 8:
            TwoDecimalRule(value, unitSystem, number, unit);
            return;
        case 4:
            TableRule(value, unitSystem, implied, DISTANCE_FORMAT_TABLE::Get().GetRaw(), number, unit, numeric);
            return;
        default:
            break;
    }
    // Kinds not named here or in the switch, unknown ones included, use mode 0.
    int32_t mode = 0;
    if (kind == 3 || kind == 7) mode = 1;
    else if (kind == 5) mode = 2;
    else if (kind == 9) mode = 3;
    TableRule(value, unitSystem, implied, DISTANCE_FORMAT_TABLE::Get().GetMode(mode), number, unit, numeric);
}

void FormatUnitValueSimple(int32_t value, int32_t kind, int32_t unitSystem, std::u16string& number,
                           std::u16string& unit) {
    FormatUnitValue(value, kind, unitSystem, 0, number, unit, nullptr);
}

// 100 m becomes 328 feet. The range is tested on the double, before the cast, because the cast
// itself would be undefined for larger values.
int32_t MetresToUnitSystem(int32_t metres, int32_t unitSystem) {
    const double factor = unitSystem == 0 ? 1.0936132983377078 : unitSystem == 1 ? 1.0 : 3.280839895013123;
    const double converted = static_cast<double>(metres) * factor + 0.5;
    if (converted >= 2147483647.0) return INT_MAX;
    if (converted <= -2147483648.0) return INT_MIN;
    return static_cast<int32_t>(converted);
}

// Answers thousandths of a metre, the scale TwoDecimalRule takes: "1.5" in yards gives 1372, which
// that rule shows as 1.50 again. Text that is no number gives 0, the same as a real zero.
int32_t ParseDistance(const std::u16string& text, int32_t unitSystem) {
    double value = 0;
    const WSTRING wide = FromStd(text);
    if (!wide.ToDouble(&value)) return 0;
    // Unlike in SystemIndex, a unit system other than 0 to 2 counts as metres here.
    const double factor = unitSystem == 0 ? 914.4 : unitSystem == 2 ? 304.8 : 1000.0;
    const double thousandths = value * factor + 0.5;
    // Written as a negated comparison so that NaN lands here as well and answers 0.
    if (!(thousandths > -2147483648.0)) return thousandths < 0 ? INT_MIN : 0;
    if (thousandths >= 2147483647.0) return INT_MAX;
    return static_cast<int32_t>(thousandths);
}
