// A muting device that a start-up hook made and added to the external
// playback manager, held with the manager's reference. The process keeps
// one per kind of device; it goes before the services are released.
//
//     INSTALLED_MUTING_DEVICE<MY_DEVICE> g_mine;
//     g_mine.Install();  // in the hook, when configured
//     g_mine.Remove();   // in the pre-release clean-up
#pragma once

#include <memory>

#include "kvcore/interface/iexternal_playback_manager.h"
#include "kvcore/interface/service_ref.h"

template <typename DEVICE>
class INSTALLED_MUTING_DEVICE {
public:
    // Makes the device and adds it to the manager; false (nothing made)
    // without a manager or when one is installed already.
    bool Install() {
        if (device_ != nullptr) return false;
        manager_ = static_cast<IEXTERNAL_PLAYBACK_MANAGER*>(AcquireServiceRef(IEXTERNAL_PLAYBACK_MANAGER::NAME()));
        if (manager_ == nullptr) return false;
        device_ = new DEVICE();
        manager_->AddMutingDevice(device_);
        return true;
    }
    // Destroys the device (it leaves the manager), then gives the manager
    // back; false when there was none.
    bool Remove() {
        if (device_ == nullptr) return false;
        std::unique_ptr<DEVICE> device(device_);
        device_ = nullptr;
        device.reset();
        ReleaseServiceRef(IEXTERNAL_PLAYBACK_MANAGER::NAME(), manager_);
        manager_ = nullptr;
        return true;
    }
    DEVICE* Get() const { return device_; }

private:
    // Plain pointers: a process-wide holder does nothing at exit, when the
    // repository is gone; Remove gives both back.
    IEXTERNAL_PLAYBACK_MANAGER* manager_ = nullptr;
    DEVICE* device_ = nullptr;
};
