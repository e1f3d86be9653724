// The null battery and power drivers: registered with the lowest preference
// (class 3), they answer the power manager with fixed values whenever no
// better driver is registered.
#pragma once

#include "kvcore/interface/ibattery.h"
#include "kvcore/interface/ipower_driver.h"

// 35 percent, not charging, not on the AC line.
class NULL_BATTERY : public IBATTERY {
public:
    bool GetStatus(BATTERY_INFO* status) override;
    bool IsBatteryPresent() override { return true; }
    void SetOption(int32_t) override {}
};

class NULL_POWER_DRIVER : public IPOWER_DRIVER {
public:
    bool IsReady() override { return true; }
    // Logs "Starting NULL_POWER_DRIVER..." on "zephal".
    bool Start() override;
    bool Stop() override { return true; }
    void PassRequest(uint32_t, uint32_t) override {}
    void PassPowerEvent(uint32_t, uint32_t) override {}
    void Run() override {}
    bool RequestPowerState(int32_t) override { return true; }
    bool GetValue(int32_t* value) override;
    bool IsPending() override { return false; }
};
