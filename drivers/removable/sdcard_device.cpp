/*
 * Locates, identifies and announces a storage card. Init turns a number into a volume name and
 * records whether that volume is present; the identity is read from the driver through IO
 * controls. A folder is tied to a number by comparing the identity read through the folder with
 * those of the numbered volumes. GetPath and GetId keep their first non-empty result and search
 * again while they have none, and both depend on what Init has set. Arrival and removal put a
 * configured delay and a power switch in front of the base class's callback sequence.
 */
#include "drivers/removable/sdcard_device.h"

#include <cstring>
#include <vector>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "drivers/removable/sdcard_identity.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/service_ref.h"
#include "platform/folders.h"
#include "platform/platform_info.h"
#include "platform/removable_media.h"

namespace {

constexpr uint32_t REMOVABLE_TYPE_BITS = 0xC0000000u;  // removable drive, removable media


// Only `a` is folded, and only its ASCII letters, so `b` must be given in upper case.
bool EqualsNoCase(const std::u16string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t c = a[i];
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != static_cast<unsigned char>(b[i])) return false;
    }
    return true;
}

// Copying avoids an unaligned read from the byte buffer; the word is in the machine's byte order.
uint32_t Word(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

}  // namespace

SDCARD_DEVICE::SDCARD_DEVICE() : REMOVABLE_DEVICE(CARD_KIND_REQUEST, FIRST_CARD_KIND, LAST_CARD_KIND) {}

bool SDCARD_DEVICE::Init(int32_t number) {
    name_ = WSTRING::ConstructCopy(platform::VolumeName(number).c_str());
    number_ = number;
    removalDelay_ = ReadConfigInt(u"interface", u"delay_sdcard_remove", 0);
    insertionDelay_ = ReadConfigInt(u"interface", u"delay_sdcard_insert", 0);
    LOG(main, 3, "Initializing card %S", name_.GetText());
    int32_t volume = 0;
    // With the debug setting on, the volume is not opened at all and the card counts as present.
    present_ = ReadConfigBool(u"debug", u"skip_getsdcardid_dskcheck", false) ||
               platform::OpenVolume(name_.GetText(), &volume);
    LOG(main, 3, present_ ? "Card %S is present" : "Card %S could not be initialized", name_.GetText());
    return present_;
}

// An empty result stands for every failure: a volume that does not open, a device that is not
// removable, a refused request.
std::string SDCARD_DEVICE::ReadIdentity(const std::u16string& name) {
    int32_t volume = 0;
    if (!platform::OpenVolume(name, &volume)) return std::string();
    if (ReadConfigBool(u"device", u"sd_ioctl_devinfo_check_on", true)) {
        uint8_t info[platform::DEVICE_INFO_SIZE] = {};
        // The first word carries the structure size into the call, and the answer is read from the
        // same buffer. The rest starts as zero, so a class left unfilled fails the test below.
        PutWord(info, platform::DEVICE_INFO_SIZE);
        if (!platform::VolumeIoControl(volume, platform::IOCTL_DISK_DEVICE_INFO, info, sizeof info, nullptr, 0,
                                       nullptr) ||
            Word(info + platform::DEVICE_INFO_CLASS_OFFSET) != 1 ||
            (Word(info + platform::DEVICE_INFO_TYPE_OFFSET) & REMOVABLE_TYPE_BITS) == 0) {
            return std::string();
        }
    }
    uint8_t record[STORAGE_ID_BUFFER] = {};
    PutWord(record, STORAGE_ID_HEADER);
    uint32_t returned = 0;
    // The first try offers only the header size; if it fails, the first word of the record is
    // taken as the size needed.
    if (!platform::VolumeIoControl(volume, platform::IOCTL_DISK_GET_STORAGEID, nullptr, 0, record, STORAGE_ID_HEADER,
                                   &returned)) {
        // Again with the size the driver asked for, within the buffer.
        uint32_t size = Word(record);
        if (size > STORAGE_ID_BUFFER) size = STORAGE_ID_BUFFER;
        if (!platform::VolumeIoControl(volume, platform::IOCTL_DISK_GET_STORAGEID, record, size, record, size,
                                       &returned)) {
            return std::string();
        }
    }
    if (Word(record + 4) != 0) {
        // Set flags are accepted only on the one device model known to set
        // them.
        std::u16string oem;
        platform::GetOemInfoText(&oem);
        if (!EqualsNoCase(oem, "QX417")) return std::string();
    }
    return ComposeCardIdentity(record, Word(record));
}

// Asks the provider first and compares identities only when it gives no answer. On false `*number`
// is left unchanged.
bool SDCARD_DEVICE::FindNumberOfPath(const WSTRING& path, int32_t* number) {
    LOG(main, 3, "Getting DSK for card at %S", path.GetText());
    {
        SERVICE_REF<IZEPHAL> zephal;
        intptr_t found = 0;
        if (zephal.Acquire() && zephal->IsAvailable() &&
            (zephal->GetSupportFlags() & IZEPHAL::SUPPORTS_SD_NUM_BY_PATH) && zephal->GetSDNumByPath(path, &found)) {
            *number = static_cast<int32_t>(found);
            return true;
        }
    }
    const std::string identity = ReadIdentity(std::u16string(path.GetText()) + u"\\Vol:");
    // Without this check an unreadable folder would match the first numbered volume that cannot be
    // read, since both identities are empty.
    if (identity.empty()) return false;
    for (int32_t i = 1; i <= 15; ++i) {
        if (ReadIdentity(platform::VolumeName(i)) == identity) {
            *number = i;
            return true;
        }
    }
    return false;
}

WSTRING SDCARD_DEVICE::GetPath() {
    if (!path_.IsEmpty()) return path_;
    {
        SERVICE_REF<IZEPHAL> zephal;
        WSTRING path;
        if (zephal.Acquire() && zephal->IsAvailable() && (zephal->GetSupportFlags() & IZEPHAL::SUPPORTS_SDCARD_PATH) &&
            zephal->GetSdCardPath(&path)) {
            path_ = path;
            return path_;
        }
    }
    std::vector<platform::FIND_DATA> entries;
    if (!platform::FindFiles("\\", "*.*", &entries)) return path_;
    for (const platform::FIND_DATA& entry : entries) {
        // On Windows CE, mounted storage shows up as root folders with both the directory and the
        // temporary attribute.
        if (!entry.directory || !entry.temporary) continue;
        // Names from the file system are UTF-8.
        const std::u16string folder =
            u"\\" + ToStd(Utf8ToWString(entry.name.data(), static_cast<int32_t>(entry.name.size())));
        int32_t volume = 0;
        // One open rules out folders without a volume before FindNumberOfPath, which may open up
        // to 16.
        if (!platform::OpenVolume(folder + u"\\Vol:", &volume)) continue;
        const WSTRING candidate = WSTRING::ConstructCopy(folder.c_str());
        int32_t number = 0;
        // Several cards can be mounted, so the folder counts only if its number is the one given
        // to Init.
        if (FindNumberOfPath(candidate, &number) && number == number_) {
            path_ = candidate;
            break;
        }
    }
    return path_;
}

CSTRING SDCARD_DEVICE::GetId() {
    // A failed read is not remembered, so the next call tries again; a card that Init found absent
    // is not read.
    if (id_.IsEmpty() && present_) {
        const std::string identity = ReadIdentity(name_.GetText());
        if (!identity.empty()) id_ = CSTRING::ConstructCopy(identity.c_str());
    }
    return id_;
}

void SDCARD_DEVICE::OnArrival() {
    // The delay comes before the switch is tested, so a skipped arrival still waits.
    if (insertionDelay_ != 0) DevicePause(static_cast<uint32_t>(insertionDelay_));
    if (ReadConfigBool(u"power", u"sdcard_remove_onsuspend_ignore", false)) {
        LOG(main, 3, "SDCARD_DEVICE::OnArrival skipped by sdcard_remove_onsuspend_ignore flag");
        return;
    }
    REMOVABLE_DEVICE::OnArrival();
}

void SDCARD_DEVICE::OnRemoveComplete() {
    if (removalDelay_ != 0) DevicePause(static_cast<uint32_t>(removalDelay_));
    if (ReadConfigBool(u"power", u"sdcard_remove_onsuspend_ignore", false)) {
        LOG(main, 3, "SDCARD_DEVICE::OnRemoveComplete skipped by sdcard_remove_onsuspend_ignore flag");
        // Leaving here suppresses the callbacks and both card events.
        return;
    }
    LOG(main, 3, "SDCARD_DEVICE::OnRemoveComplete handling for %S", name_.GetText());
    // The callbacks finish before the events fire, so event listeners find the card's own clean-up
    // done.
    REMOVABLE_DEVICE::OnRemoveComplete();
    IEVENT_SERVER* events = GetGlobalEventServer();
    const uint8_t zero = 0;
    SDCARD_CHANGED_EVENT::Fire(SDCARD_CHANGED_EVENT::GetSignal(events), &zero);
    SDCARD_REMOVED_EVENT::Fire(SDCARD_REMOVED_EVENT::GetSignal(events), &zero);
}
