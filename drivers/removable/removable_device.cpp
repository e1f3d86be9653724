/*
 * Runs a device's arrival or removal as a fixed sequence: first hook, callbacks in the order they
 * were added, second hook. GPS receivers fire their global event from the second hook, so its
 * listeners run after the callbacks. The constructor settles the kind, asking the manager when it
 * is given a request code.
 */
#include "drivers/removable/removable_device.h"

#include "kvcore/interface/ievent_server.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/service_ref.h"
#include "platform/clock.h"

namespace {

void PlatformPause(uint32_t ms) { platform::Sleep(ms); }

DEVICE_PAUSE g_pause = &PlatformPause;

}  // namespace

DEVICE_PAUSE SetDevicePause(DEVICE_PAUSE pause) {
    const DEVICE_PAUSE previous = g_pause;
    // Null restores the platform sleep, so DevicePause can call the pointer unchecked.
    g_pause = pause ? pause : &PlatformPause;
    return previous;
}

void DevicePause(uint32_t ms) { g_pause(ms); }

REMOVABLE_DEVICE::REMOVABLE_DEVICE(int32_t kind, int32_t first, int32_t last) : kind_(kind) {
    if (kind == last + 1) {
        SERVICE_REF<IREMOVABLE_DEVICE_MANAGER> manager;
        // This only asks: the kind stays free until AddDevice, so two devices built before either
        // is added get the same one.
        kind_ = manager.Acquire() ? manager->AllocateKind(first, last) : first;
    }
}

REMOVABLE_DEVICE::~REMOVABLE_DEVICE() = default;

void REMOVABLE_DEVICE::OnRemoveComplete() {
    BeforeRemoval();
    for (const auto& callback : removalCallbacks_) callback->Call(name_.GetText());
    AfterRemoval();
}

void REMOVABLE_DEVICE::OnArrival() {
    BeforeArrival();
    for (const auto& callback : arrivalCallbacks_) callback->Call(name_.GetText());
    AfterArrival();
}

void REMOVABLE_DEVICE::AddRemovalCallback(DEVICE_CALLBACK* callback) { removalCallbacks_.emplace_back(callback); }

void REMOVABLE_DEVICE::AddArrivalCallback(DEVICE_CALLBACK* callback) { arrivalCallbacks_.emplace_back(callback); }

GPS_DEVICE::GPS_DEVICE(const WSTRING& name) : REMOVABLE_DEVICE(GPS_KIND_REQUEST, FIRST_GPS_KIND, LAST_GPS_KIND) {
    name_ = name;
}

void GPS_DEVICE::AfterRemoval() {
    GPS_DEVICE_REMOVED_EVENT::Fire(GPS_DEVICE_REMOVED_EVENT::GetSignal(GetGlobalEventServer()), this);
}

void GPS_DEVICE::AfterArrival() {
    GPS_DEVICE_INSERTED_EVENT::Fire(GPS_DEVICE_INSERTED_EVENT::GetSignal(GetGlobalEventServer()), this);
}
