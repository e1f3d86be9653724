// IMERGEBOX_ENGINE: the update engine. It updates the device's content from
// an update medium, or stores the device's status on the medium. Outcomes
// are never returned: every step stores a result code in the status
// section "mergebox" (result, progress, error_type, error_desc) of the
// system model registry and fires an event. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class DEVICE_INFO_PROVIDER;

class IMERGEBOX_ENGINE : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Overrides the update medium's root path (empty: none). The next
    // update initialisation decides afresh whether the package applies.
    virtual void SetRootPath(const WSTRING& path) = 0;
    virtual const WSTRING& GetRootPath() = 0;
    // "result" = code; a code that has a text puts it into "error_type",
    // any other code leaves the text there as it was.
    virtual void SetError(int32_t code) = 0;
    // Installs the process-wide provider of the operating system's texts;
    // the engine owns it from now on.
    virtual void SetDeviceInfoProvider(DEVICE_INFO_PROVIDER* provider) = 0;
    // Reads the description and checks that the device status fits on the
    // update medium; ends with one MERGEBOX_INIT_DONE_EVENT.
    virtual void InitStoreDeviceStatus() = 0;
    // Reads the description, checks the package and the device's free
    // space; ends with one MERGEBOX_INIT_DONE_EVENT.
    virtual void InitUpdate() = 0;
    // Writes the device status onto the medium; ends with
    // MERGEBOX_STORESTATUS_DONE_EVENT.
    virtual void StartStoreDeviceStatus() = 0;
    // Runs the update (the removal pass, then the copy pass); a virtual run
    // (non-zero) only fires the file events. Ends with
    // MERGEBOX_UPDATE_DONE_EVENT.
    virtual void StartUpdate(int32_t virtualRun) = 0;
    // Stops every job list and reports a running step as failed; every
    // later initialisation fails.
    virtual void Abort() = 0;
};
