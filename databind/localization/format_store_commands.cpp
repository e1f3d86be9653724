// The commands the format store publishes in "other", with their argument
// type codes: the low byte the value type (1 integer, 3 double, 5 text,
// 7 coordinate, 8 time, 9 date, 11 time span), 0x100 an input, 0x200 an
// output. An input the call does not provide keeps its starting value.
#include "databind/localization/format_store.h"

#include "basic/date_formatter.h"
#include "basic/time_formatter.h"
#include "basic/variant_array.h"
#include "databind/localization/timespan_formatter.h"

namespace {

constexpr int32_t IN_INT = 0x101;
constexpr int32_t IN_TIME = 0x108;
constexpr int32_t IN_DATE = 0x109;
constexpr int32_t IN_TIMESPAN = 0x10B;
constexpr int32_t OUT_TEXT = 0x205;

int32_t FormatDate(FORMAT_STORE& store, CALL_ARGS& args) {
    DATETYPE date;
    int32_t index = 0;
    args.GetDate(0, date);
    args.GetInt(1, index);
    WSTRING text;
    store.GetDateFormatter(index)->FormatWide(date, text);
    args.SetWString(2, text);
    return 0;
}

int32_t FormatTime(FORMAT_STORE& store, CALL_ARGS& args) {
    TIMETYPE time;
    time.value = -1;
    int32_t index = 0;
    args.GetTime(0, time);
    args.GetInt(1, index);
    WSTRING text;
    store.GetTimeFormatter(index)->FormatWide(time, text);
    args.SetWString(2, text);
    return 0;
}

int32_t FormatTimeSpan(FORMAT_STORE& store, CALL_ARGS& args) {
    TIMESPAN span;
    int32_t index = 0;
    args.GetTimeSpan(0, span);
    args.GetInt(1, index);
    WSTRING text;
    store.GetTimeSpanFormatter(index)->Format(span, text);
    args.SetWString(2, text);
    return 0;
}

int32_t UpdateTemperatureUnit(FORMAT_STORE& store, CALL_ARGS&) {
    store.UpdateTemperatureUnit();
    return 0;
}

}  // namespace

const std::vector<FORMAT_STORE_COMMAND_SPEC>& FormatStoreCommands() {
    static const std::vector<FORMAT_STORE_COMMAND_SPEC> commands = {
        {"format_date", {IN_DATE, IN_INT, OUT_TEXT}, &FormatDate},
        {"format_time", {IN_TIME, IN_INT, OUT_TEXT}, &FormatTime},
        {"format_timespan", {IN_TIMESPAN, IN_INT, OUT_TEXT}, &FormatTimeSpan},
        {"update_temperature_format_unit_id", {}, &UpdateTemperatureUnit},
    };
    return commands;
}
