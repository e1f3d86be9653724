// ZONE_INFO: the answer of every time-zone query, and the record the
// current-zone service keeps (TIME_ZONE_RECORD is the same record).
//
// Biases follow UTC = local time + bias, in milliseconds; the total bias is
// the standard bias plus, while daylight time is active, the daylight bias.
#pragma once

#include <cstdint>

#include "basic/date_time.h"

// Zone ids with a meaning of their own.
enum : int32_t {
    ZONE_ID_MANUAL_IF_UNKNOWN = -2,  // the manual bias applies when no source knows the zone
    ZONE_ID_NONE = -4,               // no zone known
    ZONE_ID_MANUAL = -6,             // the manual bias is the zone
    ZONE_ID_MANUAL_DEFAULT = -7,     // the configured default manual zone: no manual rule
};

struct ZONE_INFO {
    int32_t zoneId = ZONE_ID_NONE;
    int64_t standardBias = 0;  // ms
    int64_t daylightBias = 0;  // ms
    uint8_t daylightActive = 0;
    DATETIMETYPE nextChange = NoChange();

    // The invalid moment: date 0, time -1.
    static DATETIMETYPE NoChange() {
        DATETIMETYPE none;
        none.time.value = -1;
        return none;
    }
    static bool IsChange(const DATETIMETYPE& t) { return t.date.GetPacked() != 0 && t.time.value != -1; }

    int64_t TotalBias() const { return standardBias + (daylightActive ? daylightBias : 0); }
    // Zone id, both biases and the daylight flag; the next change is not
    // compared.
    bool SameZone(const ZONE_INFO& other) const {
        return zoneId == other.zoneId && standardBias == other.standardBias && daylightBias == other.daylightBias &&
               (daylightActive != 0) == (other.daylightActive != 0);
    }
};

using TIME_ZONE_RECORD = ZONE_INFO;
