// ITZINFO: the world's time zones and their daylight-saving rules, as read
// from the time-zone file "tzinfo.bin" at ContentReady. Until then, and
// after a failed load, every query finds nothing. Main thread only.
#pragma once

#include <cstdint>

#include "basic/date_time.h"
#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class ITZINFO : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The zone of a country. The key is the first code without its first
    // character, or the second code without its first character when the
    // first code from its fourth character on is "*". A country of several
    // zones is decided by the hints (minutes; null when not given): the
    // first zone whose standard bias is minus the bias hint (first with the
    // daylight and has-daylight hints, then without them), else the first
    // zone; without a bias hint its "@" direct link, else its first zone.
    // False for an unknown country.
    virtual bool GetAutoTimeZoneByCountry(const char* code, const char* alternativeCode, const DATETIMETYPE& utc,
                                          int32_t* zone, const int32_t* biasHint, const uint8_t* daylightHint,
                                          const uint8_t* hasDaylightHint) = 0;
    // The zone's name; the second text is emptied. False for an index
    // outside the zone table or a name index outside the name table.
    virtual bool GetZoneName(int32_t zone, CSTRING* name, CSTRING* second) = 0;
    // The zone's state at the UTC moment, biases in minutes (UTC = local +
    // bias). The next change (UTC; date 0 and time -1 when none) only when
    // nextChange is not null. False for an index outside the zone table.
    virtual bool GetZoneInfo(int32_t zone, const DATETIMETYPE& utc, bool* daylight, int32_t* standardBias,
                             int32_t* daylightBias, bool* hasDaylightRules, DATETIMETYPE* nextChange) = 0;
};
