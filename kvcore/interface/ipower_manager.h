// IPOWER_MANAGER: the battery, the supply, the backlight and the power-save
// states of the device, published in the model node "power". The one
// implementation, "POWER_MANAGER", is made at start-up. Main thread only.
//
// IPOWERMGMT_PROVIDER: an optional handler of shutdown requests, asked
// before the power driver; the standard one declines every request.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IPOWER_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Stores the state (0 driver timeout, 1 dim on idle, 2 the operating
    // system's settings) in "power"."powermgm_state".
    virtual void SetPowerMgmState(int32_t state) = 0;
    // The index 0..6 of the backlight setting in use.
    virtual int32_t GetCurrentSetting() = 0;
    virtual bool IsNightMode() = 0;
    virtual bool IsOnBattery() = 0;
    virtual int32_t GetBatteryPercent() = 0;
    virtual void OnUserActivity() = 0;
    // Cancels a shutdown countdown and reads the battery again.
    virtual void OnAcConnected() = 0;
    virtual IPOWER_MANAGER* GetSelf() = 0;
    virtual void OnSystemSuspend(uint32_t first, uint32_t second) = 0;
    virtual void OnSystemResume(uint32_t first, uint32_t second) = 0;
    // Suspends (true) or powers off (false) through the provider or the
    // power driver.
    virtual void Shutdown(bool suspend) = 0;
    virtual bool IsBacklightDimmed(bool askDriver) = 0;
    // Bit 0 night, bit 1 in a tunnel.
    virtual int32_t GetBacklightStatus() = 0;
    // Sets and clears status bits; answers the new status.
    virtual int32_t ChangeBacklightStatus(int32_t setBits, int32_t clearBits) = 0;
};

class IPOWERMGMT_PROVIDER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // True when the provider handled the request.
    virtual bool Shutdown(bool suspend) = 0;
};
