/*
 * Converts dates and times to their settings texts and back by handing the work to the date and
 * time formatters. The combined form is built from the two single ones joined by a bar, so a
 * change to either single form changes the combined one too.
 */
#include "basic/settings_date_text.h"

#include "basic/date_formatter.h"
#include "basic/time_formatter.h"

WSTRING DateToSettingsText(const DATETYPE& date) { return DATE_FORMAT_YMD('.').WideText(date); }

bool SettingsTextToDate(const WSTRING& text, DATETYPE& date) {
    if (text.IsEmpty()) return false;
    return DATE_FORMAT_YMD('.').ParseWide(text, date);
}

WSTRING TimeToSettingsText(const TIMETYPE& time) { return TIME_FORMAT_HMS_MS().WideText(time); }

bool SettingsTextToTime(const WSTRING& text, TIMETYPE& time) {
    if (text.IsEmpty()) return false;
    return TIME_FORMAT_HMS_MS().ParseWide(text, time);
}

WSTRING DateTimeToSettingsText(const DATETIMETYPE& value) {
    WSTRING text = DateToSettingsText(value.date);
    text.AppendChar(u'|');
    const WSTRING time = TimeToSettingsText(value.time);
    text.AppendChars(time.GetText(), time.GetLength());
    return text;
}

bool SettingsTextToDateTime(const WSTRING& text, DATETIMETYPE& value) {
    const int32_t bar = text.FindChar(u'|');
    if (bar < 0) return false;
    // Both halves are parsed into a copy, because a good date followed by a bad time would
    // otherwise leave value half overwritten.
    DATETIMETYPE parsed = value;
    if (!SettingsTextToDate(text.Left(bar), parsed.date)) return false;
    if (!SettingsTextToTime(text.Tail(bar + 1), parsed.time)) return false;
    value = parsed;
    return true;
}
