/*
 * Reads loosely typed values for the format code and supplies the text helpers around them. The
 * readers check the kind of a VARIANT and answer a wrong one with a neutral value or false instead
 * of an error, so callers can format the result without further tests. Time texts come from a
 * formatter passed in, while translations and time zones come from services acquired anew in each
 * call. No state is kept between calls.
 */
#include "ui/description/formats/format_values.h"

#include "basic/kvstring.h"
#include "basic/text_types.h"
#include "basic/time_formatter.h"
#include "kvcore/interface/icurrent_time_zone.h"
#include "kvcore/interface/ilocalization.h"
#include "kvcore/interface/service_ref.h"

#include <cstring>

namespace {

const int64_t MILLISECONDS_PER_DAY = 86400000;

bool IsBlank(char16_t ch) { return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r'; }

// "GEO~%lat %lon" becomes "%lat %lon". A key without "~", or with it as the first character, is
// returned whole.
std::u16string AfterContext(const std::u16string& key) {
    const size_t tilde = key.find(u'~');
    return tilde == std::u16string::npos || tilde == 0 ? key : key.substr(tilde + 1);
}

}  // namespace

int32_t UnitValueOf(const VARIANT& value) {
    switch (value.GetType()) {
    case VT_INT:
    case VT_INT64:
    case VT_DOUBLE:
        return value.AsInt();
    default:
        return 0;
    }
}

// Unlike UnitValueOf, this turns a double into 0.
int64_t CountValueOf(const VARIANT& value) {
    return value.GetType() == VT_INT || value.GetType() == VT_INT64 ? value.AsInt64() : 0;
}

GCOOR PositionOf(const VARIANT& value) {
    GCOOR position;
    position.longitude = 0;
    position.latitude = 0;
    if (!value.ToGcoor(position)) {
        // Set again so that a failed conversion gives (0, 0) whatever it left in the position.
        position.longitude = 0;
        position.latitude = 0;
    }
    return position;
}

bool DateTimeOfSeconds(const VARIANT& value, bool local, DATETIMETYPE& out) {
    if (!value.ToDateTime(out)) return false;
    if (local) {
        SERVICE_REF<ICURRENT_TIME_ZONE> zone;
        // Without a time zone service the result stays in UTC and still counts as success.
        if (zone.Acquire()) out = zone->UtcToLocal(out);
    }
    return true;
}

TIMETYPE TimeOfDayOf(const VARIANT& value) {
    TIMETYPE time;
    if (value.GetType() != VT_INT && value.GetType() != VT_INT64) {
        time.value = -1;
        return time;
    }
    int64_t milliseconds = value.AsInt64() % MILLISECONDS_PER_DAY;
    // The remainder of a negative number is negative in C++, so -1 becomes 86399999, the last
    // millisecond of the day; 90000000 becomes 3600000, one o'clock. Valid results are never
    // negative, which leaves -1 free as the mark for a wrong kind.
    if (milliseconds < 0) milliseconds += MILLISECONDS_PER_DAY;
    time.value = int32_t(milliseconds);
    return time;
}

DATETYPE PackedDateOf(const VARIANT& value) {
    DATETYPE date;
    if (!value.ToPackedDate(date)) return DATETYPE();
    return date;
}

std::u16string TimeTextByDisplayPart(const TIME_FORMATTER* formatter, const TIMETYPE& time, int32_t part) {
    if (formatter == nullptr) return std::u16string();
    WSTRING text;
    switch (part) {
    case 0:
        formatter->FormatClockWide(time, text);
        return ToStd(text);
    case 1:
        formatter->FormatWide(time, text);
        return ToStd(text);
    case 2:
        formatter->FormatDesignatorWide(time, text);
        return ToStd(text);
    case 3: {
        formatter->FormatWide(time, text);
        std::u16string full = ToStd(text);
        size_t skip = 0;
        while (skip < full.size() && IsBlank(full[skip])) ++skip;
        // For a text of blanks only, skip equals the size, and substr then returns an empty text.
        return full.substr(skip);
    }
    default:
        return std::u16string();
    }
}

void TrimFormatBlanks(std::u16string& text) {
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    // Stops at the end found above, so a text of blanks only comes out empty.
    size_t start = 0;
    while (start < end && IsBlank(text[start])) ++start;
    text = text.substr(start, end - start);
}

void ReplacePlaceholder(std::u16string& text, const std::u16string& from, const std::u16string& to) {
    // An empty search text matches at every position, so the loop below would not end.
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::u16string::npos) {
        text.replace(at, from.size(), to);
        // Steps over the inserted text, so a replacement that contains the search text is not
        // replaced again: "a" by "aa" turns "ba" into "baa".
        at += to.size();
    }
}

std::u16string TranslateFormatKey(const char* key) {
    if (key == nullptr) return std::u16string();
    SERVICE_REF<ILOCALIZATION> localization;
    // A missing service and a missing translation both give null and share the fallback below,
    // which shows the key itself without its context prefix.
    const char16_t* text = localization.Acquire() ? localization->Translate(key, ILOCALIZATION::TYPE_LANGUAGE) : nullptr;
    if (text != nullptr) return std::u16string(text);
    const WSTRING wide = WSTRING::ConstructFromNarrow(key, int32_t(std::strlen(key)));
    return AfterContext(std::u16string(wide.GetText(), size_t(wide.GetLength())));
}

std::u16string TranslateFormatKey(const std::u16string& key) {
    SERVICE_REF<ILOCALIZATION> localization;
    const char16_t* text = nullptr;
    if (localization.Acquire()) {
        const WSTRING wide = WSTRING::ConstructFromChars(key.data(), int32_t(key.size()));
        text = localization->Translate(wide, ILOCALIZATION::TYPE_LANGUAGE);
    }
    // The text is copied into the result while the service reference is still held.
    return text != nullptr ? std::u16string(text) : AfterContext(key);
}
