// IGPSTMC_LOGGER: an optional logger of the main window's messages, looked
// up as "RDS_GPS_LOGGER" when "debug"/"gps_tmc_log" is on. No
// implementation is registered in this program.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IGPSTMC_LOGGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A named window event ("WM_SETFOCUS", "SUSPEND", ...) with its wParam.
    virtual void LogWindowEvent(const char* name, uintptr_t wParam) = 0;
    // A mouse, key or character message.
    virtual void LogInput(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};
