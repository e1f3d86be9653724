/*
 * Converts a local time to UTC by the program's own zone when there is one, otherwise by the
 * system's zone through mktime. The fields are checked before either path, because mktime would
 * carry an impossible day into the next month.
 */
#include "platform/local_time.h"

#include "platform/time_zone_setting.h"

#include <time.h>

namespace platform {

bool LocalTimeToSystemTime(const SYSTEM_TIME& local, SYSTEM_TIME* utc) {
    uint64_t check = 0;
    if (!utc || !SystemTimeToFileTime(local, &check)) return false;
    int32_t bias = 0;
    int64_t offsetMs = 0;
    // The bias is minutes to add: -60 turns 12:00 into 11:00. An offsetMs of 5000 takes 5 seconds
    // off; a millisecond is 10000 units.
    if (GetProgramTimeZone(&bias, &offsetMs)) {
        // The program's own zone and clock.
        const int64_t units = static_cast<int64_t>(check) + (int64_t(bias) * 60000 - offsetMs) * 10000;
        return units >= 0 && FileTimeToSystemTime(static_cast<uint64_t>(units), utc);
    }
    tm fields{};
    fields.tm_year = local.year - 1900;
    fields.tm_mon = local.month - 1;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    fields.tm_isdst = -1;  // the zone's rules decide
    const time_t seconds = mktime(&fields);
    if (seconds == static_cast<time_t>(-1) && fields.tm_year != 69) return false;
    const int64_t units = static_cast<int64_t>(seconds) * static_cast<int64_t>(FILE_TIME_UNITS_PER_SECOND) +
                          static_cast<int64_t>(local.milliseconds) * 10000;
    // An earlier time would wrap around in the unsigned sum below.
    if (units < -static_cast<int64_t>(FILE_TIME_UNIX_EPOCH)) return false;
    return FileTimeToSystemTime(FILE_TIME_UNIX_EPOCH + static_cast<uint64_t>(units), utc);
}

}  // namespace platform
