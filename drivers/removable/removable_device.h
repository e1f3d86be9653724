// REMOVABLE_DEVICE: a device the removable-device manager holds under its
// kind (storage cards 0 to 3, GPS receivers 5 and 6), with its name, folder,
// identity and the callbacks run when it arrives or is removed. GPS_DEVICE
// fires the GPS events after each.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "drivers/removable/slots.h"
#include "kvcore/interface/iremovable_device_manager.h"

// The kinds of the two device classes; the request codes (one past each
// range) ask the manager for the lowest free kind of the range.
constexpr int32_t FIRST_CARD_KIND = 0, LAST_CARD_KIND = 3, CARD_KIND_REQUEST = 4;
constexpr int32_t FIRST_GPS_KIND = 5, LAST_GPS_KIND = 6, GPS_KIND_REQUEST = 7;

void DevicePause(uint32_t ms);

class REMOVABLE_DEVICE {
public:
    // `kind` is used as it is unless it is `last` + 1, which takes the
    // manager's lowest free kind of [first, last].
    REMOVABLE_DEVICE(int32_t kind, int32_t first, int32_t last);
    virtual ~REMOVABLE_DEVICE();
    REMOVABLE_DEVICE(const REMOVABLE_DEVICE&) = delete;
    REMOVABLE_DEVICE& operator=(const REMOVABLE_DEVICE&) = delete;

    int32_t GetKind() const { return kind_; }
    const WSTRING& GetName() const { return name_; }
    virtual WSTRING GetPath() { return path_; }
    virtual CSTRING GetId() { return id_; }
    virtual int32_t GetIndex() { return 0; }
    virtual bool IsValid() { return true; }
    // The hooks around the callbacks, in array order, with the device name.
    virtual void OnRemoveComplete();
    virtual void OnArrival();
    // Take ownership.
    void AddRemovalCallback(DEVICE_CALLBACK* callback);
    void AddArrivalCallback(DEVICE_CALLBACK* callback);

protected:
    virtual void BeforeRemoval() {}
    virtual void AfterRemoval() {}
    virtual void BeforeArrival() {}
    virtual void AfterArrival() {}

    int32_t kind_ = 0;
    WSTRING name_;
    WSTRING path_;
    CSTRING id_;

private:
    std::vector<std::unique_ptr<DEVICE_CALLBACK>> removalCallbacks_;
    std::vector<std::unique_ptr<DEVICE_CALLBACK>> arrivalCallbacks_;
};

class GPS_DEVICE : public REMOVABLE_DEVICE {
public:
    // A receiver on the port `name`, under the lowest free GPS kind.
    explicit GPS_DEVICE(const WSTRING& name);

protected:
    void AfterRemoval() override;
    void AfterArrival() override;
};
