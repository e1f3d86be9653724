// IBACKLIGHT_DRIVER: the display backlight the power manager sets, dims and
// fades. The device platform registers one; the null backlight driver
// (class 3) stands in otherwise. Main thread only.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IBACKLIGHT_DRIVER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual bool HasPowerSave() = 0;
    virtual bool IsSupported() = 0;
    // Percentage 0..100; a fade over fadeMs milliseconds.
    virtual void SetBacklight(int32_t percentage, uint32_t fadeMs) = 0;
    virtual void SetDim(bool dim) = 0;
    virtual void SetSensor(int32_t setting) = 0;
    virtual void Refresh() = 0;
    virtual int32_t GetBacklightPercent() = 0;
    virtual bool IsDimmed() = 0;
    virtual int32_t GetSensorState() = 0;
    // 1 on user activity; 0 with the idle time before the power manager dims.
    virtual void OnActivity(int32_t flag, uint32_t ms) = 0;
    virtual void RefreshPowerSave() = 0;
    // The power manager hands the backlight back; restore: the previous level.
    virtual void HandBack(bool restore) = 0;
    // The power manager takes the backlight over.
    virtual void StartSession(int32_t value) = 0;
    virtual bool IsSlowInterface() = 0;
    virtual void PowerOff(uint32_t time, uint32_t timeoutMs) = 0;
    virtual void Reserved18() = 0;
    virtual void Reserved19() = 0;
};
