// IREMOVABLE_DEVICE_MANAGER: the removable devices the system knows (storage
// cards, GPS receivers), each under a small integer kind, the callbacks run
// when a device arrives or goes, and the device notices of WM_DEVICECHANGE.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"
#include "platform/window_types.h"

class REMOVABLE_DEVICE;

// What runs when a device arrives or is removed; `name` is the device's
// name. Owned by whoever holds it (a device or the manager).
class DEVICE_CALLBACK {
public:
    virtual ~DEVICE_CALLBACK() = default;
    virtual void Call(const char16_t* name) = 0;
};

class IREMOVABLE_DEVICE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The lowest kind in [first, last] without a device; `last` when all
    // have one.
    virtual int32_t AllocateKind(int32_t first, int32_t last) = 0;
    virtual bool IsKindUsed(int32_t kind) = 0;
    // Takes the device under its kind (replacing one held there) and
    // attaches the callbacks waiting for that kind.
    virtual void AddDevice(REMOVABLE_DEVICE* device) = 0;
    virtual REMOVABLE_DEVICE* GetDevice(int32_t kind) = 0;
    // The first device, by kind, whose name equals `name` ignoring case.
    virtual REMOVABLE_DEVICE* FindDeviceByName(const WSTRING& name) = 0;
    // Take ownership of the callback. By kind: true when the kind's device
    // got it, false when it waits for that device. By name: false (and the
    // callback destroyed) when no device has the name.
    [[nodiscard]] virtual bool RegisterRemovalCallback(DEVICE_CALLBACK* callback, int32_t kind) = 0;
    [[nodiscard]] virtual bool RegisterRemovalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING& name) = 0;
    [[nodiscard]] virtual bool RegisterArrivalCallback(DEVICE_CALLBACK* callback, int32_t kind) = 0;
    [[nodiscard]] virtual bool RegisterArrivalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING& name) = 0;
    // A device went or came; `record` is the message's notice (lParam).
    // True when the manager handled it.
    virtual bool OnDeviceRemoved(platform::LPARAM record) = 0;
    virtual bool OnDeviceArrived(platform::LPARAM record) = 0;
};
