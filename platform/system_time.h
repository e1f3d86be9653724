// Wall-clock time: the current time in UTC and in local time as a calendar
// record, the current file time (100-ns units since 1 Jan 1601 UTC), and
// conversions between the two. For intervals and time-outs use clock.h.
#pragma once

#include <cstdint>

namespace platform {

struct SYSTEM_TIME {
    uint16_t year;          // 1601..30827
    uint16_t month;         // 1..12
    uint16_t dayOfWeek;     // 0 Sunday .. 6 Saturday
    uint16_t day;           // 1..31
    uint16_t hour;          // 0..23
    uint16_t minute;        // 0..59
    uint16_t second;        // 0..59
    uint16_t milliseconds;  // 0..999
};

// File time of 1 Jan 1970 00:00 UTC.
constexpr uint64_t FILE_TIME_UNIX_EPOCH = 116444736000000000ull;
constexpr uint64_t FILE_TIME_UNITS_PER_SECOND = 10000000ull;

void GetSystemTime(SYSTEM_TIME* time);  // UTC
void GetLocalTime(SYSTEM_TIME* time);   // the system's time zone
uint64_t GetSystemTimeAsFileTime();     // UTC

// False (and `*fileTime` untouched) when a field is out of range or the day
// does not exist in its month; dayOfWeek is ignored.
bool SystemTimeToFileTime(const SYSTEM_TIME& time, uint64_t* fileTime);
// False for file times from 2^63 on (past the year 30827); fills every field
// including dayOfWeek. Units below a millisecond are dropped.
bool FileTimeToSystemTime(uint64_t fileTime, SYSTEM_TIME* time);

}  // namespace platform
