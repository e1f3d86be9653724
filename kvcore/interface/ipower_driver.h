// IPOWER_DRIVER: the power driver the power manager starts, stops and asks
// for power states. The device platform registers one; the null power
// driver (class 3) stands in otherwise.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IPOWER_DRIVER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    virtual bool IsReady() = 0;
    [[nodiscard]] virtual bool Start() = 0;
    virtual bool Stop() = 0;
    // Two values of a request the power manager passes on.
    virtual void PassRequest(uint32_t first, uint32_t second) = 0;
    // Two values of a power event the power manager forwards.
    virtual void PassPowerEvent(uint32_t first, uint32_t second) = 0;
    virtual void Run() = 0;
    // 3 suspend, 2 power off.
    virtual bool RequestPowerState(int32_t state) = 0;
    virtual bool GetValue(int32_t* value) = 0;
    virtual bool IsPending() = 0;
};
