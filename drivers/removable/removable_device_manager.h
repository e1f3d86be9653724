// REMOVABLE_DEVICE_MANAGER: holds the removable devices by kind, the
// callbacks waiting for a kind's device, and turns device notices into the
// devices' callbacks and REMOVABLE_DEVICE_EVENT. Its settings ("interface":
// the filtered names and the three removal and arrival switches) are read
// at Startup. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drivers/removable/removable_device.h"
#include "kvcore/interface/iremovable_device_manager.h"

class REMOVABLE_DEVICE_MANAGER : public IREMOVABLE_DEVICE_MANAGER {
public:
    REMOVABLE_DEVICE_MANAGER();
    ~REMOVABLE_DEVICE_MANAGER() override;

    int32_t AllocateKind(int32_t first, int32_t last) override;
    bool IsKindUsed(int32_t kind) override;
    void AddDevice(REMOVABLE_DEVICE* device) override;
    REMOVABLE_DEVICE* GetDevice(int32_t kind) override;
    REMOVABLE_DEVICE* FindDeviceByName(const WSTRING& name) override;
    bool RegisterRemovalCallback(DEVICE_CALLBACK* callback, int32_t kind) override;
    bool RegisterRemovalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING& name) override;
    bool RegisterArrivalCallback(DEVICE_CALLBACK* callback, int32_t kind) override;
    bool RegisterArrivalCallbackByName(DEVICE_CALLBACK* callback, const WSTRING& name) override;
    bool OnDeviceRemoved(platform::LPARAM record) override;
    bool OnDeviceArrived(platform::LPARAM record) override;

    // Reads the settings (the Startup step).
    void ReadSettings();

private:
    bool IsFiltered(const std::u16string& name) const;

    std::map<int32_t, std::unique_ptr<REMOVABLE_DEVICE>> devices_;
    // Devices replaced under their kind stay alive, without callbacks,
    // for whoever still holds their pointer.
    std::vector<std::unique_ptr<REMOVABLE_DEVICE>> replaced_;
    std::map<int32_t, std::unique_ptr<DEVICE_CALLBACK>> pendingArrivals_;
    std::map<int32_t, std::unique_ptr<DEVICE_CALLBACK>> pendingRemovals_;
    std::vector<std::u16string> filter_;
    bool ignoreRemovals_ = false;
    bool ignoreArrivals_ = false;
    bool exitOnRemoval_ = false;
};
