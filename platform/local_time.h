// Local calendar time of the system's time zone converted to UTC, with the
// zone's daylight-saving rules in force at that moment.
#pragma once

#include "platform/system_time.h"

namespace platform {

// False (and `*utc` untouched) when a field is out of range or the day does
// not exist in its month.
bool LocalTimeToSystemTime(const SYSTEM_TIME& local, SYSTEM_TIME* utc);

}  // namespace platform
