// The removable media of the device: the configured storage-card folders
// (storage_card_folders.h) seen as the volumes "DSK1:", "DSK2:", … in
// configured order; what the storage driver of such a volume answers; and
// the watcher that tells a window when a medium comes and goes.
//
// A medium is present while its folder exists and, for a folder given as a
// mount point, while something is mounted there. Only a present medium's
// volume opens.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/window_types.h"

namespace platform {

// WM_DEVICECHANGE's wParam for a medium that came and one that went.
constexpr WPARAM DEVICE_ARRIVAL = 0x8000;
constexpr WPARAM DEVICE_REMOVE_COMPLETE = 0x8004;
// The device type of a notice that names its device.
constexpr uint32_t DEVICE_TYPE_PORT = 3;

// The notice WM_DEVICECHANGE's lParam points at: its size, the device type
// and a reserved word; a port notice has the device's name as UTF-16 text
// right after, at offset 12.
struct DEVICE_NOTICE_HEADER {
    uint32_t size;
    uint32_t deviceType;
    uint32_t reserved;
};
struct DEVICE_PORT_NOTICE {
    DEVICE_NOTICE_HEADER header;
    char16_t name[16];
};
static_assert(offsetof(DEVICE_PORT_NOTICE, name) == 12, "the name follows the header");

// The number of configured media: volumes 1 to this.
int32_t GetMediumCount();
// "DSK<number>:".
std::u16string VolumeName(int32_t number);
bool IsMediumPresent(int32_t number);
// The port notice naming volume `number`, valid for the whole process (a
// posted notice may be read after its sender is gone); null for a number
// that is no volume.
const DEVICE_PORT_NOTICE* GetVolumeNotice(int32_t number);

// I/O controls of a volume's storage driver.
constexpr uint32_t IOCTL_DISK_DEVICE_INFO = 0x71800;
constexpr uint32_t IOCTL_DISK_GET_STORAGEID = 0x71C24;
// The device information record: size (80), a 64-byte profile name, then
// class, type and flags at these offsets.
constexpr uint32_t DEVICE_INFO_SIZE = 80;
constexpr uint32_t DEVICE_INFO_CLASS_OFFSET = 68;
constexpr uint32_t DEVICE_INFO_TYPE_OFFSET = 72;
constexpr uint32_t DEVICE_INFO_FLAGS_OFFSET = 76;

// What the storage driver of a volume answers. By default a removable
// block device (class 1, type 0x80000000, flags 0) whose identification
// record holds the manufacturer "MB" and a serial derived from the
// medium's folder.
struct MEDIUM_DRIVER_RECORD {
    bool answersDeviceInfo = true;
    uint32_t deviceClass = 1;
    uint32_t deviceType = 0x80000000;
    uint32_t deviceFlags = 0;
    bool answersStorageId = true;
    // The identification record as the driver hands it out, whatever it
    // holds; empty for the derived one.
    std::vector<uint8_t> storageId;
};
// Replaces the answers of volume `number`'s driver; Reset brings back the
// defaults of every volume.
void SetMediumDriverRecord(int32_t number, const MEDIUM_DRIVER_RECORD& record);
void ResetMediumDriverRecords();
// The identification record of a medium's driver by default.
std::vector<uint8_t> DefaultStorageId(int32_t number);

// Opens the volume of a present medium named "DSK<n>:" or
// "\<card folder>\Vol:"; *volume gets its number.
bool OpenVolume(const std::u16string& name, int32_t* volume);
// An I/O control of an open volume, with the storage driver's conventions:
// IOCTL_DISK_DEVICE_INFO fills the device information record passed as
// input; IOCTL_DISK_GET_STORAGEID copies the identification record into
// the output when both the output size and the record's size field allow
// it, else writes the size it needs into the size field and fails.
bool VolumeIoControl(int32_t volume, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* returned);

// Watches the configured media and posts WM_DEVICECHANGE to `window`:
// DEVICE_ARRIVAL when a medium's folder appears, DEVICE_REMOVE_COMPLETE when
// it goes, each with the volume's port notice. Media present at the start
// are not reported. The folders are looked at every POLL_MS.
class MEDIA_WATCHER {
public:
    static constexpr uint32_t POLL_MS = 200;

    explicit MEDIA_WATCHER(HWND window);
    // Stops the watch.
    ~MEDIA_WATCHER();
    MEDIA_WATCHER(const MEDIA_WATCHER&) = delete;
    MEDIA_WATCHER& operator=(const MEDIA_WATCHER&) = delete;

    // False when the watching thread cannot start.
    bool Start();
    void Stop();

private:
    struct STATE;
    std::unique_ptr<STATE> state_;
};

}  // namespace platform
