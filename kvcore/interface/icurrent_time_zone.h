// ICURRENT_TIME_ZONE: the time zone that applies to the device now. It
// follows the position and UTC events and the time-zone manager's manual
// settings, asks the manager only when the position or the time moved far
// enough, keeps the last bias across runs and converts UTC to local time.
// Main thread only.
#pragma once

#include <cstdint>

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

// Defined by the time-zone services (services/timezone/zone_info.h).
struct ZONE_INFO;

class ICURRENT_TIME_ZONE : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual const ZONE_INFO& GetCurrentZoneInfo() = 0;
    // The time manager's UTC minus the current total bias.
    virtual DATETIMETYPE GetLocalNow() = 0;
    virtual DATETIMETYPE UtcToLocal(const DATETIMETYPE& utc) = 0;
    // The total bias in whole minutes, truncated toward zero.
    virtual int32_t GetBiasMinutes() = 0;
    virtual void RestorePosition(const GCOOR& position, bool valid) = 0;
    virtual bool IsValid() = 0;
};
