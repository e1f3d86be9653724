// The text forms in which settings keep dates, times and date-times:
//   date       "2015.10.02."    (DATE_FORMAT_YMD with '.')
//   time       "13:05:09.250"   (TIME_FORMAT_HMS_MS)
//   date-time  "2015.10.02.|13:05:09.250"
// A read that fails returns false and leaves the value as it was.
#pragma once

#include "basic/date_time.h"
#include "basic/kvstring.h"

WSTRING DateToSettingsText(const DATETYPE& date);
// Empty text fails; otherwise read as DATE_FORMAT_YMD reads it.
bool SettingsTextToDate(const WSTRING& text, DATETYPE& date);

WSTRING TimeToSettingsText(const TIMETYPE& time);
// Empty text fails; otherwise read as TIME_FORMAT_HMS_MS reads it.
bool SettingsTextToTime(const WSTRING& text, TIMETYPE& time);

WSTRING DateTimeToSettingsText(const DATETIMETYPE& value);
// Split at the first '|': the date before it and the time after it must
// both read; a text without '|' fails.
bool SettingsTextToDateTime(const WSTRING& text, DATETIMETYPE& value);
