// IOS_TIME_SYNCHRONIZER: pushes a time and a time zone into the operating
// system. EMPTY_OS_TIME_SYNCHRONIZER (class 1) only publishes them as debug
// models; WIN32_OS_TIME_SYNCHRONIZER (class 2) sets the zone and the local
// clock.
#pragma once

#include "basic/date_time.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "services/timezone/zone_info.h"

class IOS_TIME_SYNCHRONIZER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The zone's standard bias, daylight bias and daylight flag are used:
    // the effective bias is the standard bias plus, while daylight time is
    // active, the daylight bias.
    virtual bool SyncOsTime(const DATETIMETYPE& time, const TIME_ZONE_RECORD& zone) = 0;
};
