// The commands the format store publishes in "other", with their argument
// type codes: the low byte the value type (1 integer, 3 double, 5 text,
// 7 coordinate, 8 time, 9 date, 11 time span), 0x100 an input, 0x200 an
// output. An input the call does not provide keeps its starting value.
#include "databind/localization/format_store.h"

#include "basic/date_formatter.h"
#include "basic/text_types.h"
#include "basic/time_formatter.h"
#include "basic/variant_array.h"
#include "databind/localization/distance_format_table.h"
#include "databind/localization/distance_formatter.h"
#include "databind/localization/timespan_formatter.h"

namespace {

constexpr int32_t IN_INT = 0x101;
constexpr int32_t IN_TEXT = 0x105;
constexpr int32_t IN_GCOOR = 0x107;
constexpr int32_t IN_TIME = 0x108;
constexpr int32_t IN_DATE = 0x109;
// The input flag 0x100 plus type 11 (0x0B).
constexpr int32_t IN_TIMESPAN = 0x10B;
constexpr int32_t OUT_INT = 0x201;
constexpr int32_t OUT_DOUBLE = 0x203;
constexpr int32_t OUT_TEXT = 0x205;
constexpr int32_t OUT_GCOOR = 0x207;

int32_t IntArg(CALL_ARGS& args, int32_t index) {
    // An integer the call leaves out therefore counts as 0, which as a formatter index selects the
    // first slot.
    int32_t value = 0;
    args.GetInt(index, value);
    return value;
}

std::u16string TextArg(CALL_ARGS& args, int32_t index) {
    WSTRING text;
    args.GetWString(index, text);
    return ToStd(text);
}

// Formats argument 0 with the unit formatter and writes argument 4.
int32_t FormatWithUnitFormatter(const UNIT_FORMATTER& formatter, CALL_ARGS& args) {
    // Fixed layout for the commands with four integer inputs: 0 is the value, 1 to 3 configure the
    // formatter, 4 receives the text. A command with another layout cannot use this helper.
    WSTRING text;
    formatter.Format(IntArg(args, 0), text);
    args.SetWString(4, text);
    return 0;
}

int32_t FormatDistance(FORMAT_STORE&, CALL_ARGS& args) {
    // The temporary formatter lives until the whole return expression is done, so passing it by
    // reference is enough.
    return FormatWithUnitFormatter(DISTANCE_FORMATTER(IntArg(args, 1), IntArg(args, 2), IntArg(args, 3)), args);
}

int32_t FormatDistanceNumeric(FORMAT_STORE&, CALL_ARGS& args) {
    std::u16string number;
    std::u16string unit;
    DISTANCE_NUMERIC numeric;
    // The call has the unit system in argument 1 and the kind in argument 2, but the function
    // takes the kind first. The kind is passed unpacked here and the implied decimals are fixed at
    // 0, so the value is in whole metres.
    FormatUnitValue(IntArg(args, 0), IntArg(args, 2), IntArg(args, 1), 0, number, unit, &numeric);
    // Where the rule gives nothing, as for kind 2, the starting values go out: 0 and unit index 0.
    args.SetDouble(3, numeric.shown);
    args.SetInt(4, numeric.unit);
    return 0;
}

int32_t ParseDistanceCommand(FORMAT_STORE&, CALL_ARGS& args) {
    // The result is in thousandths of a metre: "2" in unit system 1 gives 2000.
    args.SetInt(2, ParseDistance(TextArg(args, 0), IntArg(args, 1)));
    return 0;
}

int32_t FormatDate(FORMAT_STORE& store, CALL_ARGS& args) {
    DATETYPE date;
    args.GetDate(0, date);
    WSTRING text;
    // The lookup clamps the index, so a number beyond the table formats with the last entry
    // instead of failing.
    store.GetDateFormatter(IntArg(args, 1))->FormatWide(date, text);
    args.SetWString(2, text);
    return 0;
}

int32_t FormatTime(FORMAT_STORE& store, CALL_ARGS& args) {
    TIMETYPE time;
    // Set before the read, so a call that provides no time hands -1 to the formatter and not
    // midnight.
    time.value = -1;
    args.GetTime(0, time);
    WSTRING text;
    store.GetTimeFormatter(IntArg(args, 1))->FormatWide(time, text);
    args.SetWString(2, text);
    return 0;
}

int32_t FormatTimeSpan(FORMAT_STORE& store, CALL_ARGS& args) {
    TIMESPAN span;
    args.GetTimeSpan(0, span);
    WSTRING text;
    store.GetTimeSpanFormatter(IntArg(args, 1))->Format(span, text);
    args.SetWString(2, text);
    return 0;
}

// The starting position for both coordinate commands. Zero would not do, because longitude 0 and
// latitude 0 is a real place.
GCOOR Unset() {
    GCOOR position;
    position.longitude = GCOOR::UNSET;
    position.latitude = GCOOR::UNSET;
    return position;
}

int32_t FormatGcoor(FORMAT_STORE& store, CALL_ARGS& args) {
    GCOOR position = Unset();
    args.GetGcoor(0, position);
    WSTRING text;
    // The formatter is made for this one call and destroyed at the end of the statement. The
    // precision is not an argument of the command; -1 is passed in its place.
    store.CreateGcoorFormatter(IntArg(args, 1), IntArg(args, 2), -1)->Format(position, text);
    args.SetWString(3, text);
    return 0;
}

int32_t ParseGcoor(FORMAT_STORE& store, CALL_ARGS& args) {
    GCOOR position = Unset();
    WSTRING text;
    args.GetWString(0, text);
    // The command returns 0 whatever the text holds, so the caller can judge the outcome only by
    // the position in argument 3.
    store.CreateGcoorFormatter(IntArg(args, 1), IntArg(args, 2), -1)->Parse(text, position);
    args.SetGcoor(3, position);
    return 0;
}

int32_t FormatSpeed(FORMAT_STORE&, CALL_ARGS& args) {
    return FormatWithUnitFormatter(SPEED_FORMATTER(IntArg(args, 1), IntArg(args, 2), IntArg(args, 3)), args);
}

int32_t FormatWeight(FORMAT_STORE&, CALL_ARGS& args) {
    return FormatWithUnitFormatter(WEIGHT_FORMATTER(IntArg(args, 1), IntArg(args, 2), IntArg(args, 3)), args);
}

int32_t ParseWeightCommand(FORMAT_STORE&, CALL_ARGS& args) {
    args.SetInt(2, ParseWeight(TextArg(args, 0), IntArg(args, 1)));
    return 0;
}

int32_t FormatTemperature(FORMAT_STORE&, CALL_ARGS& args) {
    return FormatWithUnitFormatter(TEMPERATURE_FORMATTER(IntArg(args, 1), IntArg(args, 2), IntArg(args, 3)), args);
}

int32_t UpdateTemperatureUnit(FORMAT_STORE& store, CALL_ARGS&) {
    // Lets a caller bring the temperature unit in line after changing the units, as no hook does
    // it. It has no effect unless the temperature is configured to follow them.
    store.UpdateTemperatureUnit();
    return 0;
}

}  // namespace

// Built on the first call and then kept for the rest of the program, because the call functors
// hold pointers to its elements; it must not be returned by value or altered. The position of each
// type code is the argument index its function uses: "format_distance_numeric" has its double at 3
// and its integer at 4, just where the function writes them.
const std::vector<FORMAT_STORE_COMMAND_SPEC>& FormatStoreCommands() {
    static const std::vector<FORMAT_STORE_COMMAND_SPEC> commands = {
        {"format_distance", {IN_INT, IN_INT, IN_INT, IN_INT, OUT_TEXT}, &FormatDistance},
        {"format_distance_numeric", {IN_INT, IN_INT, IN_INT, OUT_DOUBLE, OUT_INT}, &FormatDistanceNumeric},
        {"parse_distance", {IN_TEXT, IN_INT, OUT_INT}, &ParseDistanceCommand},
        {"format_date", {IN_DATE, IN_INT, OUT_TEXT}, &FormatDate},
        {"format_time", {IN_TIME, IN_INT, OUT_TEXT}, &FormatTime},
        {"format_timespan", {IN_TIMESPAN, IN_INT, OUT_TEXT}, &FormatTimeSpan},
        {"format_gcoor", {IN_GCOOR, IN_INT, IN_INT, OUT_TEXT}, &FormatGcoor},
        {"parse_gcoor", {IN_TEXT, IN_INT, IN_INT, OUT_GCOOR}, &ParseGcoor},
        {"format_speed", {IN_INT, IN_INT, IN_INT, IN_INT, OUT_TEXT}, &FormatSpeed},
        {"format_weight", {IN_INT, IN_INT, IN_INT, IN_INT, OUT_TEXT}, &FormatWeight},
        {"parse_weight", {IN_TEXT, IN_INT, OUT_INT}, &ParseWeightCommand},
        {"format_temperature", {IN_INT, IN_INT, IN_INT, IN_INT, OUT_TEXT}, &FormatTemperature},
        {"update_temperature_format_unit_id", {}, &UpdateTemperatureUnit},
    };
    return commands;
}
