// ITIME_ZONE_MANAGER: which zone, bias and daylight bias apply at a position
// and a UTC moment. The answer comes from the zone sources, asked in
// ascending priority, and from the user's manual settings in
// "regional"."time_zone_manager": the manual zone "manual_bias_zone" (-6:
// the manual bias always applies; -2: when no source knows the zone; any
// other id: when the answering source gives that zone) and the manual bias.
// A change of either fires TIME_ZONE_MANAGER_SETTING_CHANGED_EVENT. Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

// Defined by the time-zone services (services/timezone/zone_info.h).
struct ZONE_INFO;

// A component that knows the zone of a position.
class TIME_ZONE_SOURCE {
public:
    virtual ~TIME_ZONE_SOURCE() = default;
    // Fills out and answers true when the source knows the zone.
    virtual bool GetTimeZone(const GCOOR& position, const DATETIMETYPE& utc, ZONE_INFO* out) = 0;
    virtual int32_t GetPriority() = 0;
};

class ITIME_ZONE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual bool GetTimeZone(const GCOOR& position, const DATETIMETYPE& utc, ZONE_INFO* out) = 0;
    // Takes the source out of the holder; it is asked after the sources of
    // a lower or equal priority added before it.
    virtual void AddTimeZoneSource(std::unique_ptr<TIME_ZONE_SOURCE>& source) = 0;
    virtual int32_t GetManualBiasZone() = 0;
    virtual void SetManualBiasZone(int32_t zone) = 0;
    // Milliseconds.
    virtual int64_t GetManualBias() = 0;
    // Sets "manual_bias" to the whole minutes, then keeps the exact value.
    virtual void SetManualBias(int64_t milliseconds) = 0;
};
