// IRESTART_MODE_HANDLER: decides at the close announcement whether the
// framework starts again in this process, stores the restart mode for the
// next program start and whether program exit reboots the device. Its
// state outlives the handler and the in-process restarts.
#pragma once

#include <cstdint>

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IRESTART_MODE_HANDLER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // True while no framework run has ended in this process.
    virtual bool IsFirstRun() = 0;
    // The number of framework runs that have ended in this process.
    virtual int32_t GetEndedRunCount() = 0;
    virtual void SetRebootOnExit(bool reboot) = 0;
    virtual bool GetRebootOnExit() = 0;
    // The restart mode handed to the next in-process run; 0 for none.
    virtual int32_t GetPendingRestartMode() = 0;
    virtual void ClearPendingRestartMode() = 0;
    virtual void SetPendingRestartMode(int32_t mode) = 0;
};
