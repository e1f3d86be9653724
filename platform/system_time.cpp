/*
 * Converts between calendar records and counts of 100-ns units since 1601, and reads the current
 * time in either form. Both directions go through a day number relative to 1970, computed by
 * DaysFromCivil and undone by CivilFromDays, with DAYS_1601_TO_1970 shifting between the two
 * epochs. GetLocalTime prefers the program's own time zone setting, then the system's zone, and
 * falls back to UTC.
 */
#include "platform/system_time.h"

#include "platform/time_zone_setting.h"

#include <ctime>

namespace platform {

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
// Days from 1 Jan 1601 to 1 Jan 1970.
constexpr int64_t DAYS_1601_TO_1970 = 134774;

bool IsLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12, as it indexes the table; SystemTimeToFileTime tests it before calling.
int DaysInMonth(int64_t year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

// Days since 1 Jan 1970 of a proleptic Gregorian date (civil calendar
// arithmetic on 400-year eras starting 1 March).
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Months from March have lengths that repeat in a pattern of 153 days per five months, which
    // this division reproduces. For 1 Jan 1970 the month index is 10 and the result is 1532 / 5 =
    // 306.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era of 400 years has 146097 days, and 719468 days lie between 1 March of year 0 and 1970.
    // For 1 Jan 1970: 4 * 146097 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil. Day 0 gives era 4, day of era 135080, year of era 369, day of year
// 306 and month index 10, which is 1 Jan; the last step adds the year back, giving 1970.
void CivilFromDays(int64_t days, int64_t* year, int* month, int* day) {
    days += 719468;
    // Rounds down for negative values, where plain division would round towards zero.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    *day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    *month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *year = yearOfEra + era * 400 + (*month <= 2);
}

}  // namespace

bool SystemTimeToFileTime(const SYSTEM_TIME& time, uint64_t* fileTime) {
    if (!fileTime || time.year < 1601 || time.year > 30827 || time.month < 1 || time.month > 12 || time.day < 1 ||
        time.day > DaysInMonth(time.year, time.month) || time.hour > 23 || time.minute > 59 || time.second > 59 ||
        time.milliseconds > 999) {
        return false;
    }
    // Not negative, since years before 1601 were refused above, so the cast to unsigned keeps the
    // value.
    const int64_t days = DaysFromCivil(time.year, time.month, time.day) + DAYS_1601_TO_1970;
    const uint64_t seconds =
        static_cast<uint64_t>(days) * SECONDS_PER_DAY + time.hour * 3600u + time.minute * 60u + time.second;
    *fileTime = seconds * FILE_TIME_UNITS_PER_SECOND + time.milliseconds * 10000ull;
    return true;
}

bool FileTimeToSystemTime(uint64_t fileTime, SYSTEM_TIME* time) {
    if (!time || fileTime >= 0x8000000000000000ull) return false;
    const uint64_t seconds = fileTime / FILE_TIME_UNITS_PER_SECOND;
    const int64_t days = static_cast<int64_t>(seconds / SECONDS_PER_DAY);
    const uint64_t secondOfDay = seconds % SECONDS_PER_DAY;
    int64_t year;
    int month;
    int day;
    // Dates before 1970 pass a negative day number here, down to -134774 for file time 0.
    CivilFromDays(days - DAYS_1601_TO_1970, &year, &month, &day);
    time->year = static_cast<uint16_t>(year);
    time->month = static_cast<uint16_t>(month);
    time->day = static_cast<uint16_t>(day);
    // For 1 Jan 1970, (134774 + 1) % 7 is 4, a Thursday.
    time->dayOfWeek = static_cast<uint16_t>((days + 1) % 7);  // 1 Jan 1601 was a Monday
    time->hour = static_cast<uint16_t>(secondOfDay / 3600);
    time->minute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    time->second = static_cast<uint16_t>(secondOfDay % 60);
    time->milliseconds = static_cast<uint16_t>(fileTime % FILE_TIME_UNITS_PER_SECOND / 10000);
    return true;
}

uint64_t GetSystemTimeAsFileTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t units = static_cast<int64_t>(now.tv_sec) * static_cast<int64_t>(FILE_TIME_UNITS_PER_SECOND) +
                          now.tv_nsec / 100;
    return FILE_TIME_UNIX_EPOCH + static_cast<uint64_t>(units);
}

void GetSystemTime(SYSTEM_TIME* time) {
    if (time) FileTimeToSystemTime(GetSystemTimeAsFileTime(), time);
}

void GetLocalTime(SYSTEM_TIME* time) {
    if (!time) return;
    int32_t bias = 0;
    int64_t offsetMs = 0;
    if (GetProgramTimeZone(&bias, &offsetMs)) {
        // The program's own zone and clock.
        const int64_t local = static_cast<int64_t>(GetSystemTimeAsFileTime()) +
                              (offsetMs - int64_t(bias) * 60000) * 10000;
        // A result outside the file time range falls through to the system's zone.
        if (local >= 0 && FileTimeToSystemTime(static_cast<uint64_t>(local), time)) return;
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local;
    if (!localtime_r(&now.tv_sec, &local)) {
        GetSystemTime(time);
        return;
    }
    time->year = static_cast<uint16_t>(local.tm_year + 1900);
    time->month = static_cast<uint16_t>(local.tm_mon + 1);
    time->dayOfWeek = static_cast<uint16_t>(local.tm_wday);
    time->day = static_cast<uint16_t>(local.tm_mday);
    time->hour = static_cast<uint16_t>(local.tm_hour);
    time->minute = static_cast<uint16_t>(local.tm_min);
    // A leap second shows as 59, as the record allows no 60.
    time->second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    time->milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
}

}  // namespace platform
