// The program's own time zone and local clock, the stand-ins of setting the
// system's zone and local time. The machine's clock and zone are never
// touched: once a zone is set, the program's local-time answers
// (GetLocalTime, LocalTimeToSystemTime) use its bias instead of the
// system's zone, and a set local time becomes an offset they add.
#pragma once

#include <cstdint>

#include "platform/system_time.h"

namespace platform {

struct TIME_ZONE_INFORMATION {
    int32_t bias = 0;  // minutes: UTC = local time + bias
    char16_t standardName[32] = {};
    SYSTEM_TIME standardDate = {};
    int32_t standardBias = 0;
    char16_t daylightName[32] = {};
    SYSTEM_TIME daylightDate = {};
    int32_t daylightBias = 0;
};

// False, nothing changed, for a bias beyond a day.
bool SetTimeZoneInformation(const TIME_ZONE_INFORMATION& zone);
// Makes the program's local time read `local` now. False for a time that
// does not exist.
bool SetLocalTime(const SYSTEM_TIME& local);
// Back to the system's zone and clock.
void ResetProgramTimeZone();
// The bias in force (minutes) and the local offset (ms); false while the
// system's zone applies.
bool GetProgramTimeZone(int32_t* biasMinutes, int64_t* localOffsetMs);

}  // namespace platform
