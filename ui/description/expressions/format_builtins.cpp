/*
 * These built-ins turn a value on the evaluation stack into display text, and one more converts
 * metres or kilograms to another unit as integers. A table row describes a format built-in:
 * default template, default kind, settings model, argument layout and fill function.
 * NewFormatBuiltin finds the row by name and wraps it in a FORMAT_BUILTIN, whose Execute reads the
 * arguments, settles kind and format id, and lets the fill function replace the template's
 * placeholders. The result then overwrites the first argument. The format store may be missing,
 * and the fill functions accept null for it.
 */
#include "ui/description/expressions/format_builtins.h"

#include "basic/atom_table.h"
#include "basic/date_formatter.h"
#include "basic/some_model.h"
#include "basic/text_types.h"
#include "basic/time_formatter.h"
#include "databind/call_model.h"
#include "databind/localization/distance_format_table.h"
#include "databind/localization/gcoor_formatter.h"
#include "databind/localization/timespan_formatter.h"
#include "databind/localization/unit_formatters.h"
#include "databind/model_node.h"
#include "databind/multi_viewer.h"
#include "kvcore/interface/iformat_store.h"
#include "kvcore/interface/service_ref.h"
#include "ui/description/formats/format_values.h"
#include "ui/description/typed_call_adapter.h"

#include <cmath>
#include <cstring>
#include <string>

const char* const FORMAT_BUILTIN_NAMES[] = {"format_distance", "format_speed",    "format_temperature",
                                             "format_weight",   "format_altitude", "format_gcoor",
                                             "format_timespan", "format_time",     "format_date",
                                             "format_filesize", nullptr};

namespace {

using STORE_MODEL = INT_MODEL* (IFORMAT_STORE::*)();
// Fills the template with the value; the store may be null.
using FILL = void (*)(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE* store,
                      std::u16string& text);

void FillNumberAndUnit(std::u16string& text, const std::u16string& number, const std::u16string& unit) {
    ReplacePlaceholder(text, u"%d", number);
    ReplacePlaceholder(text, u"%u", unit);
}

void FormatDistanceBuiltinText(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE*,
                               std::u16string& text) {
    std::u16string number, unit;
    FormatUnitValueSimple(UnitValueOf(value), kind, formatId, number, unit);
    FillNumberAndUnit(text, number, unit);
}

void FormatAltitudeBuiltinText(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE* store,
                               std::u16string& text) {
    // Format id 0 is turned into 2 here, whether it came from the caller or from the units
    // setting; other ids pass unchanged to the distance text.
    FormatDistanceBuiltinText(value, kind, formatId == 0 ? 2 : formatId, store, text);
}

void FormatSpeedBuiltinText(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE*,
                            std::u16string& text) {
    std::u16string number, unit;
    FormatSpeedParts(UnitValueOf(value), kind, number, unit, formatId);
    FillNumberAndUnit(text, number, unit);
}

void FormatTemperatureBuiltinText(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE*,
                                  std::u16string& text) {
    std::u16string number, unit;
    FormatTemperatureParts(UnitValueOf(value), kind, number, unit, formatId);
    FillNumberAndUnit(text, number, unit);
}

void FormatWeightBuiltinText(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE*,
                             std::u16string& text) {
    std::u16string number, unit;
    FormatWeightParts(UnitValueOf(value), kind, number, unit, formatId);
    FillNumberAndUnit(text, number, unit);
}

// The kind is the precision (-1: the configured one).
void FormatGcoorBuiltinText(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE* store,
                            std::u16string& text) {
    std::u16string latitude, longitude;
    // Without a store or formatter both texts stay empty, and the placeholders below are still
    // replaced, so no raw "%lat" is left in the result.
    if (std::unique_ptr<GCOOR_FORMATTER> formatter = store ? store->CreateGcoorFormatter(formatId, 0, kind) : nullptr) {
        const GCOOR position = PositionOf(value);
        WSTRING written;
        formatter->Format(position, written);
        latitude = ToStd(written);
        // The same formatter writes the latitude first and, once switched to type 1, the
        // longitude, so the two Format calls can't change places.
        formatter->SetType(1);
        formatter->Format(position, written);
        longitude = ToStd(written);
    }
    ReplacePlaceholder(text, u"%lon", longitude);
    ReplacePlaceholder(text, u"%lat", latitude);
}

void FormatTimespanBuiltinText(const VARIANT& value, int32_t kind, int32_t, IFORMAT_STORE* store,
                               std::u16string& text) {
    TIMESPAN_FORMATTER* formatter = store ? store->GetTimeSpanFormatter(kind) : nullptr;
    ReplacePlaceholder(text, u"%t", formatter ? ToStd(formatter->Format(TIMESPAN(CountValueOf(value)))) : std::u16string());
}

// Which marker of a moment the template holds: "%d?" (UTC), "%l?" (local
// time), or none; the marker becomes `plain`.
bool TakeMomentMarker(std::u16string& text, char16_t letter, const std::u16string& plain, bool& local) {
    // For the time, letter 't' makes the markers "%dt" and "%lt", both rewritten to "%t"; for the
    // date, 'd' makes "%dd" and "%ld", rewritten to "%T".
    const std::u16string utc = std::u16string(u"%d") + letter;
    const std::u16string localMarker = std::u16string(u"%l") + letter;
    // UTC is looked for first, so a template holding both markers is read as UTC. The marker must
    // become the plain placeholder here, since the caller later fills in just that one.
    if (text.find(utc) != std::u16string::npos) {
        local = false;
        ReplacePlaceholder(text, utc, plain);
        return true;
    }
    if (text.find(localMarker) != std::u16string::npos) {
        local = true;
        ReplacePlaceholder(text, localMarker, plain);
        return true;
    }
    return false;
}

// The kind is the display part.
void FormatTimeBuiltinText(const VARIANT& value, int32_t kind, int32_t formatId, IFORMAT_STORE* store,
                           std::u16string& text) {
    bool local = false;
    TIMETYPE time;
    if (TakeMomentMarker(text, u't', u"%t", local)) {
        DATETIMETYPE moment;
        // Stays -1 when the value can't be read as seconds, so the text is never made from
        // whatever a new TIMETYPE holds.
        time.value = -1;
        if (DateTimeOfSeconds(value, local, moment)) time = moment.time;
    } else {
        time = TimeOfDayOf(value);
    }
    const TIME_FORMATTER* formatter = store ? store->GetTimeFormatter(formatId) : nullptr;
    ReplacePlaceholder(text, u"%t", TimeTextByDisplayPart(formatter, time, kind));
}

void FormatDateBuiltinText(const VARIANT& value, int32_t, int32_t formatId, IFORMAT_STORE* store,
                           std::u16string& text) {
    bool local = false;
    DATETYPE date;
    if (TakeMomentMarker(text, u'd', u"%T", local)) {
        DATETIMETYPE moment;
        if (DateTimeOfSeconds(value, local, moment)) date = moment.date;
    } else {
        date = PackedDateOf(value);
    }
    std::u16string written;
    if (const DATE_FORMATTER* formatter = store ? store->GetDateFormatter(formatId) : nullptr) {
        WSTRING wide;
        formatter->FormatWide(date, wide);
        written = ToStd(wide);
    }
    ReplacePlaceholder(text, u"%T", written);
}

void FormatFilesizeBuiltinText(const VARIANT& value, int32_t kind, int32_t, IFORMAT_STORE* store,
                               std::u16string& text) {
    std::u16string written;
    if (std::unique_ptr<SIZE_FORMATTER> formatter = store ? store->CreateSizeFormatter(kind) : nullptr) {
        WSTRING wide;
        formatter->Format(wide, uint64_t(CountValueOf(value)));
        written = ToStd(wide);
    }
    ReplacePlaceholder(text, u"%i", written);
}

// One row per format built-in. The maximum is two (value and template) plus one for a kind and one
// for a format id: format_time takes both and has 4, format_date takes no kind and has 3. Execute
// derives the argument positions from model, hasKind and formatFirst, so these must agree with the
// maximum.
struct FORMAT_BUILTIN_SPEC {
    const char* name;
    int32_t maximum;
    const char* defaultTemplate;  // translated when `translated`
    bool translated;
    int32_t defaultKind;
    // Read for the format id when the caller gives no int; being non-null also tells Execute that
    // a format-id argument exists.
    STORE_MODEL model;  // null: no format-id argument
    bool hasKind;
    bool formatFirst;
    FILL fill;
};

// Static storage matters, because a built-in keeps a reference to its row for as long as it lives.
const FORMAT_BUILTIN_SPEC SPECS[] = {
    {"format_distance", 4, "%d%u", false, 1, &IFORMAT_STORE::GetUnitsModel, true, false, FormatDistanceBuiltinText},
    {"format_speed", 4, "%d%u", false, 0, &IFORMAT_STORE::GetUnitsModel, true, false, FormatSpeedBuiltinText},
    {"format_temperature", 4, "%d%u", false, 1, &IFORMAT_STORE::GetTemperatureUnitsModel, true, false,
     FormatTemperatureBuiltinText},
    {"format_weight", 4, "%d%u", false, 0, &IFORMAT_STORE::GetWeightUnitsModel, true, false, FormatWeightBuiltinText},
    {"format_altitude", 4, "%d%u", false, 4, &IFORMAT_STORE::GetUnitsModel, true, false, FormatAltitudeBuiltinText},
    {"format_gcoor", 4, "GEO~%lat %lon", true, -1, &IFORMAT_STORE::GetGcoorFormatModel, true, true,
     FormatGcoorBuiltinText},
    {"format_timespan", 3, "%t", false, 0, nullptr, true, false, FormatTimespanBuiltinText},
    {"format_time", 4, "%t", false, 1, &IFORMAT_STORE::GetTimeFormatModel, true, true, FormatTimeBuiltinText},
    {"format_date", 3, "%T", false, 0, &IFORMAT_STORE::GetDateFormatModel, false, true, FormatDateBuiltinText},
    {"format_filesize", 3, "%i", false, 0, nullptr, true, false, FormatFilesizeBuiltinText},
};

class FORMAT_BUILTIN : public BOUNDED_BUILTIN {
public:
    // The default template is resolved once here, while a narrow template given by the caller is
    // translated on each Execute.
    explicit FORMAT_BUILTIN(const FORMAT_BUILTIN_SPEC& spec)
        : BOUNDED_BUILTIN(1, spec.maximum), spec_(spec),
          defaultTemplate_(spec.translated ? TranslateFormatKey(spec.defaultTemplate)
                                           : TranslateFormatKeyless(spec.defaultTemplate)) {}

    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        // Negative means there is no argument to overwrite, so the nil result is pushed instead.
        const int32_t first = FirstArgumentIndex(stack, count);
        if (first < 0) {
            stack.AddEmpty();
            return;
        }
        // The arguments run from first to the top of the stack: with 5 cells and first 3, given is
        // 2, so value and template exist and argument(2) is null.
        const int32_t given = stack.GetCount() - first;
        auto argument = [&](int32_t index) -> const VARIANT* {
            return index < given ? &stack[first + index] : nullptr;
        };
        std::u16string text = defaultTemplate_;
        if (const VARIANT* pattern = argument(1)) {
            if (pattern->GetType() == VT_TEXT && pattern->GetText() != nullptr) {
                text = TranslateFormatKey(pattern->GetText());
            } else if (pattern->GetType() == VT_WTEXT && pattern->GetWText() != nullptr) {
                text = pattern->GetWText();
            }
        }
        const bool hasFormat = spec_.model != nullptr;
        const VARIANT* kindArgument = nullptr;
        const VARIANT* formatArgument = nullptr;
        // With 2 and 1 after the template, format_distance reads kind 2 and format id 1, while
        // format_time reads format id 2 and kind 1.
        if (hasFormat && spec_.hasKind) {
            kindArgument = argument(spec_.formatFirst ? 3 : 2);
            formatArgument = argument(spec_.formatFirst ? 2 : 3);
        } else if (hasFormat) {
            formatArgument = argument(2);
        } else if (spec_.hasKind) {
            kindArgument = argument(2);
        }
        const int32_t kind =
            kindArgument != nullptr && kindArgument->GetType() == VT_INT ? kindArgument->GetInt() : spec_.defaultKind;
        SERVICE_REF<IFORMAT_STORE> store;
        store.Acquire();
        int32_t formatId = 0;
        // An int from the caller wins and adds no dependency; otherwise the setting is read and
        // its model handed to the viewer. Without a store or model the id stays 0.
        if (formatArgument != nullptr && formatArgument->GetType() == VT_INT) {
            formatId = formatArgument->GetInt();
        } else if (hasFormat && store.Get() != nullptr) {
            if (INT_MODEL* model = (store.Get()->*spec_.model)()) {
                formatId = model->Get();
                // Without a viewer the current setting is still used, but nothing follows its
                // changes.
                if (MULTI_VIEWER* viewer = stack.GetViewer()) viewer->AddModel(model);
            }
        }
        spec_.fill(stack[first], kind, formatId, store.Get(), text);
        // Trimming comes after the fill because an empty part can leave blanks: "%d %u" with
        // number "5" and no unit gives "5 ", then "5".
        TrimFormatBlanks(text);
        // Overwrites the value itself, so it must come after the fill function has read it.
        stack[first].SetWString(text.c_str());
        KeepFirstArgument(stack, first);
    }

private:
    // Widens byte by byte, which suits ASCII such as the "%d%u" templates in SPECS, not multibyte
    // text.
    static std::u16string TranslateFormatKeyless(const char* text) {
        return std::u16string(text, text + std::strlen(text));
    }

    const FORMAT_BUILTIN_SPEC& spec_;
    std::u16string defaultTemplate_;
};

// format_time, with the command "format_time_dayperiod".
class TIME_FORMAT_BUILTIN : public FORMAT_BUILTIN {
public:
    TIME_FORMAT_BUILTIN(const FORMAT_BUILTIN_SPEC& spec, MODEL_NODE* other) : FORMAT_BUILTIN(spec) {
        if (other == nullptr) return;
        using ADAPTER = MEMBER_CALL_ADAPTER<TIME_FORMAT_BUILTIN, WSTRING, TIMETYPE, int32_t, int32_t>;
        // The adapter is given a plain pointer to this object, so the command must not be called
        // once the built-in is gone.
        other->SetOwnedChild(new CALL_MODEL(std::make_unique<ADAPTER>(this, &TIME_FORMAT_BUILTIN::DayPeriod)),
                             "format_time_dayperiod");
    }

    // Gives the bare time text, without template or trimming. The format id comes before the
    // display part, and neither falls back to a default or a setting as in Execute.
    void DayPeriod(const TIMETYPE& time, const int32_t& formatId, const int32_t& part, WSTRING& result) {
        SERVICE_REF<IFORMAT_STORE> store;
        const TIME_FORMATTER* formatter = store.Acquire() ? store->GetTimeFormatter(formatId) : nullptr;
        const std::u16string text = TimeTextByDisplayPart(formatter, time, part);
        result = WSTRING::ConstructFromChars(text.data(), int32_t(text.size()));
    }
};

// convert_unit(kind, value, unit).
class CONVERT_UNIT_BUILTIN : public BOUNDED_BUILTIN {
public:
    CONVERT_UNIT_BUILTIN() : BOUNDED_BUILTIN(2, 3) {}

    void Execute(EVALUATION_STACK& stack, int32_t count) override {
        const int32_t first = FirstArgumentIndex(stack, count);
        if (first < 0) return;
        const int32_t given = stack.GetCount() - first;
        const std::string kind = KindName(stack[first]);
        const int32_t value = given > 1 ? stack[first + 1].AsInt() : 0;
        // A unit that isn't an int counts as missing, and the setting is used.
        const VARIANT* unitArgument = given > 2 && stack[first + 2].GetType() == VT_INT ? &stack[first + 2] : nullptr;
        // Acquired below just when a known kind comes without a unit; with no store the fallback
        // unit leaves the value unchanged.
        SERVICE_REF<IFORMAT_STORE> store;
        int32_t result = 0;
        if (kind == "distance") {
            const int32_t unit = unitArgument ? unitArgument->GetInt() : (store.Acquire() ? store->GetUnits() : 1);
            if (unit == 1) {
                result = value;
            } else {
                // 100 metres become 109 yards (109.36) or 328 feet (328.08).
                result = Round(value * (unit == 0 ? 1.0936132983377078 : 3.280839895013123));
            }
        } else if (kind == "mass") {
            const int32_t unit =
                unitArgument ? unitArgument->GetInt() : (store.Acquire() ? store->GetWeightUnits() : 0);
            if (unit == 1) {
                // A value of 1000 becomes 984 for unit 1 and 1102 for unit 2.
                result = Round(value * 0.9842065276110608);
            } else if (unit == 2) {
                result = Round(value * 1.1023113109243878);
            } else {
                result = value;
            }
        }
        stack[first].SetInt(result);
        KeepFirstArgument(stack, first);
    }

private:
    // Half up, then toward zero, kept within the int range.
    static int32_t Round(double value) {
        // 2.5 becomes 3 and -2.5 becomes -2; -2.7 also becomes -2, as trunc cuts toward zero after
        // the half is added.
        const double rounded = std::trunc(value + 0.5);
        // Checked as doubles before the cast, since converting an out-of-range double to int is
        // undefined in C++. 2000000000 metres in feet exceed the range and give 2147483647.
        if (rounded >= 2147483647.0) return 2147483647;
        if (rounded <= -2147483648.0) return -2147483647 - 1;
        return int32_t(rounded);
    }

    // The name a text or atom argument gives; empty for other kinds.
    static std::string KindName(const VARIANT& kind) {
        const char* name = nullptr;
        // Declared outside the switch because name may point into its text until the final copy.
        CSTRING narrow;
        switch (kind.GetType()) {
        case VT_ATOM:
            name = GetGlobalAtomTable()->GetName(kind.GetAtom());
            break;
        case VT_TEXT:
            name = kind.GetText();
            break;
        case VT_WTEXT:
            if (kind.GetWText() != nullptr) {
                narrow = WideToLatin1(kind.GetWText());
                name = narrow.GetText();
            }
            break;
        default:
            break;
        }
        // A null name becomes empty text, which matches neither kind, so the conversion gives 0.
        return name != nullptr ? std::string(name) : std::string();
    }
};

}  // namespace

std::unique_ptr<BUILTIN_FUNCTION> NewFormatBuiltin(const char* name, MODEL_NODE* other) {
    for (const FORMAT_BUILTIN_SPEC& spec : SPECS) {
        if (std::strcmp(spec.name, name) != 0) continue;
        // The time row is recognised by its fill function, so a row using FormatTimeBuiltinText
        // also gets the command; for other rows `other` is unused.
        if (spec.fill == FormatTimeBuiltinText) return std::make_unique<TIME_FORMAT_BUILTIN>(spec, other);
        return std::make_unique<FORMAT_BUILTIN>(spec);
    }
    return nullptr;
}

std::unique_ptr<BUILTIN_FUNCTION> NewConvertUnitBuiltin() { return std::make_unique<CONVERT_UNIT_BUILTIN>(); }
