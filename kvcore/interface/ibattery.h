// IBATTERY: the battery driver the power manager reads. The device
// platform registers one; the null battery (class 3) stands in otherwise.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

// Percent is -1 on external power, where no battery percentage applies;
// the real percent is the charge even then.
struct BATTERY_INFO {
    int32_t percentage;
    int32_t realPercentage;
    int32_t charging;
    int32_t onAcLine;
};

class IBATTERY : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual bool GetStatus(BATTERY_INFO* status) = 0;
    virtual bool IsBatteryPresent() = 0;
    // A setting passed on to the driver.
    virtual void SetOption(int32_t value) = 0;
};
