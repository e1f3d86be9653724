// IREMOVABLE_DEVICE_MANAGER: the removable-device manager as the main
// window reaches it: device arrivals reported by WM_DEVICECHANGE.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

class IREMOVABLE_DEVICE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // A device arrived; `record` is the message's device record (lParam).
    // True when the manager took the notice.
    virtual bool OnDeviceArrived(platform::LPARAM record) = 0;
};
