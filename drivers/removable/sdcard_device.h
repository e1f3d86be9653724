// SDCARD_DEVICE: the removable device of one storage card, volume
// "DSK<n>:". Present when the volume is a configured medium; its folder and
// identity are found on first request; arrival and removal wait the
// configured delays, and a removal fires SDCARD_CHANGED_EVENT and
// SDCARD_REMOVED_EVENT after the callbacks. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "drivers/removable/removable_device.h"

class SDCARD_DEVICE : public REMOVABLE_DEVICE {
public:
    // A card under the lowest free card kind, not yet initialised.
    SDCARD_DEVICE();

    // Names the card "DSK<n>:", reads its delays and tests the volume;
    // the result is the card's presence.
    bool Init(int32_t number);
    // A card made for a folder before its number is known.
    void SetPath(const WSTRING& path) { path_ = path; }

    WSTRING GetPath() override;
    CSTRING GetId() override;
    int32_t GetIndex() override { return number_; }
    bool IsValid() override { return present_; }
    void OnRemoveComplete() override;
    void OnArrival() override;

    // The identity read from a volume ("DSK<n>:" or "\<folder>\Vol:"),
    // empty when there is none.
    static std::string ReadIdentity(const std::u16string& volume);
    // The DSK number of the card mounted at `path`; false when not found.
    static bool FindNumberOfPath(const WSTRING& path, int32_t* number);

private:
    bool present_ = false;
    int32_t number_ = 0;
    int32_t removalDelay_ = 0;
    int32_t insertionDelay_ = 0;
};
