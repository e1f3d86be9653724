/*
 * Treats each configured storage-card folder as a numbered volume and looks at the file system
 * anew whenever it needs to know whether a medium is present. OpenVolume turns a name into a
 * number; VolumeIoControl takes that number and checks presence again, since the medium may have
 * gone in between. Its answers come from a per-volume record, shared between threads under
 * g_recordLock. The watcher's thread compares presence with what it saw last and posts a message
 * for each difference. Volume numbers start at 1, while folder lists and notices are indexed from
 * 0.
 */
#include "platform/removable_media.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>

#include "platform/event.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/messages.h"
#include "platform/mount_point.h"
#include "platform/storage_card_folders.h"
#include "platform/thread.h"
#include "platform/utf8_text.h"
#include "platform/wait.h"

namespace platform {

namespace {

// Volume numbers a notice can name; more configured media are not watched.
constexpr int32_t MAX_VOLUMES = 99;

// Guards g_records. RecordOf calls DefaultStorageId while holding it, so that function must not
// lock it too: the mutex is not recursive.
std::mutex g_recordLock;
// Never destroyed: a thread still running while the process
// exits may use it after the static destructors ran.
std::map<int32_t, MEDIUM_DRIVER_RECORD>& g_records = *new std::map<int32_t, MEDIUM_DRIVER_RECORD>;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A system path compared without regard to the case of A to Z, separators'
// kind or trailing separators; wide or UTF-8.
template <class Text>
Text Comparable(const Text& path) {
    Text out;
    for (auto c : path) {
        if (c == '\\') c = '/';
        // Only ASCII letters change, so the bytes of a multi-byte UTF-8 character, all 0x80 or
        // above, pass through unaltered.
        if (c >= 'A' && c <= 'Z') c = static_cast<decltype(c)>(c - 'A' + 'a');
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// ASCII text (a number) as UTF-16.
std::u16string WidenAscii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// "DSK<n>:" with n from 1 to MAX_VOLUMES, else 0.
int32_t NumberOfDskName(const std::u16string& name) {
    if (name.size() < 5 || name.compare(0, 3, u"DSK") != 0 || name.back() != u':') return 0;
    int32_t number = 0;
    for (size_t i = 3; i + 1 < name.size(); ++i) {
        // Testing number before it grows keeps it at 999 or less, so a long row of digits cannot
        // overflow. "DSK100:" passes the loop and is turned down by the last check; leading zeros
        // are accepted, so "DSK007:" gives 7.
        if (name[i] < u'0' || name[i] > u'9' || number > MAX_VOLUMES) return 0;
        number = number * 10 + (name[i] - u'0');
    }
    return number <= MAX_VOLUMES ? number : 0;
}

// Copying bytes allows a field at any alignment; the word is stored in the machine's byte order.
void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, sizeof value); }

uint32_t GetWord(const uint8_t* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// Returns a copy, so the caller can use it without the lock. The derived identification goes into
// the copy alone; the stored record keeps its empty one.
MEDIUM_DRIVER_RECORD RecordOf(int32_t number) {
    std::lock_guard<std::mutex> guard(g_recordLock);
    const auto found = g_records.find(number);
    MEDIUM_DRIVER_RECORD record = found == g_records.end() ? MEDIUM_DRIVER_RECORD() : found->second;
    if (record.storageId.empty()) record.storageId = DefaultStorageId(number);
    return record;
}

}  // namespace

int32_t GetMediumCount() {
    const size_t count = GetStorageCardFolders().size();
    return static_cast<int32_t>(count < MAX_VOLUMES ? count : MAX_VOLUMES);
}

std::u16string VolumeName(int32_t number) { return u"DSK" + WidenAscii(std::to_string(number)) + u":"; }

bool IsMediumPresent(int32_t number) {
    const std::vector<std::string> folders = GetStorageCardFolders();
    if (number < 1 || number > GetMediumCount()) return false;
    const std::string host = ResolveSystemPath(folders[number - 1]);
    struct stat info;
    if (stat(host.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    // A mount point's folder can exist with nothing mounted on it, so existence is enough only for
    // the other folders. IsStorageCardMountPoint takes the index from 0.
    return !IsStorageCardMountPoint(number - 1) || IsMountPoint(host);
}

const DEVICE_PORT_NOTICE* GetVolumeNotice(int32_t number) {
    static DEVICE_PORT_NOTICE notices[MAX_VOLUMES];
    static std::once_flag made;
    // The notices are filled once, even when several threads ask first at the same time, and are
    // not changed afterwards, so their addresses can be posted to other threads.
    std::call_once(made, [] {
        for (int32_t i = 0; i < MAX_VOLUMES; ++i) {
            DEVICE_PORT_NOTICE& notice = notices[i];
            std::memset(&notice, 0, sizeof notice);
            notice.header.size = sizeof notice;
            notice.header.deviceType = DEVICE_TYPE_PORT;
            const std::u16string name = VolumeName(i + 1);
            // The longest name, "DSK99:", takes 7 of the 16 units with its terminating zero.
            std::memcpy(notice.name, name.c_str(), (name.size() + 1) * sizeof(char16_t));
        }
    });
    return number >= 1 && number <= MAX_VOLUMES ? &notices[number - 1] : nullptr;
}

void SetMediumDriverRecord(int32_t number, const MEDIUM_DRIVER_RECORD& record) {
    std::lock_guard<std::mutex> guard(g_recordLock);
    g_records[number] = record;
}

void ResetMediumDriverRecords() {
    std::lock_guard<std::mutex> guard(g_recordLock);
    g_records.clear();
}

std::vector<uint8_t> DefaultStorageId(int32_t number) {
    // Size, flags, manufacturer offset 16, serial offset 19, "MB", 0, then
    // eight hexadecimal digits of the folder's FNV-1a hash and 0.
    const std::vector<std::string> folders = GetStorageCardFolders();
    const std::string folder = number >= 1 && number <= static_cast<int32_t>(folders.size()) ? folders[number - 1] : "";
    uint32_t hash = 2166136261u;
    // The cast matters where char is signed: a byte of 0x80 or above would otherwise be
    // sign-extended and alter the upper 24 bits of the hash.
    for (char c : folder) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    char serial[9];
    static const char DIGITS[] = "0123456789ABCDEF";
    for (int i = 0; i < 8; ++i) serial[i] = DIGITS[(hash >> (28 - 4 * i)) & 0xF];
    serial[8] = 0;
    // 16 bytes of header, 3 for "MB" and its zero, and 9 for the serial and its zero make 28. The
    // flags at offset 4 stay 0.
    std::vector<uint8_t> record(28, 0);
    PutWord(&record[0], static_cast<uint32_t>(record.size()));
    PutWord(&record[8], 16);
    PutWord(&record[12], 19);
    record[16] = 'M';
    record[17] = 'B';
    std::memcpy(&record[19], serial, sizeof serial);
    return record;
}

bool OpenVolume(const std::u16string& name, int32_t* volume) {
    int32_t number = NumberOfDskName(name);
    // The second form ends in a separator and "Vol:", 5 units in all, with a folder before them:
    // "\Card\Vol:" has 10 units, its separator at index 5, and leaves "\Card" to be compared with
    // the configured folders.
    if (number == 0 && name.size() > 5 && IsSeparator(name[name.size() - 5]) &&
        Comparable(name.substr(name.size() - 4)) == u"vol:") {
        // The configured folders are UTF-8, as the file system names them.
        const std::string folder = Comparable(Utf16ToUtf8(name.substr(0, name.size() - 5)));
        const std::vector<std::string> folders = GetStorageCardFolders();
        for (size_t i = 0; i < folders.size() && number == 0; ++i) {
            if (Comparable(folders[i]) == folder) number = static_cast<int32_t>(i) + 1;
        }
    }
    if (number == 0 || !IsMediumPresent(number)) return false;
    *volume = number;
    return true;
}

bool VolumeIoControl(int32_t volume, uint32_t code, void* in, uint32_t inSize, void* out, uint32_t outSize,
                     uint32_t* returned) {
    if (returned) *returned = 0;
    if (!IsMediumPresent(volume)) return false;
    const MEDIUM_DRIVER_RECORD record = RecordOf(volume);
    if (code == IOCTL_DISK_DEVICE_INFO) {
        // This control writes into its input buffer, and just the class, type and flags; the
        // caller's size and profile name stay as they were.
        if (!record.answersDeviceInfo || in == nullptr || inSize < DEVICE_INFO_SIZE) return false;
        uint8_t* info = static_cast<uint8_t*>(in);
        PutWord(info + DEVICE_INFO_CLASS_OFFSET, record.deviceClass);
        PutWord(info + DEVICE_INFO_TYPE_OFFSET, record.deviceType);
        PutWord(info + DEVICE_INFO_FLAGS_OFFSET, record.deviceFlags);
        return true;
    }
    if (code == IOCTL_DISK_GET_STORAGEID) {
        if (!record.answersStorageId || out == nullptr || outSize < 4) return false;
        uint8_t* id = static_cast<uint8_t*>(out);
        const uint32_t stated = GetWord(id);
        // The smaller of the two sizes counts. With a 28-byte record, a stated size of 16 and an
        // output of 64 bytes, room is 16: 28 goes into the size field and the call fails with
        // *returned still 0.
        const uint32_t room = stated < outSize ? stated : outSize;
        const uint32_t needed = static_cast<uint32_t>(record.storageId.size());
        if (needed > room) {
            PutWord(id, needed);
            return false;
        }
        std::memcpy(id, record.storageId.data(), needed);
        if (returned) *returned = needed;
        return true;
    }
    return false;
}

// Start fills these fields before the thread exists; from then on present belongs to the thread
// until Stop has joined it. A non-null thread means the watch is running.
struct MEDIA_WATCHER::STATE {
    HWND window = nullptr;
    HANDLE stop = nullptr;
    HANDLE thread = nullptr;
    std::vector<bool> present;

    void Poll() {
        const int32_t count = GetMediumCount();
        // A newly configured volume starts as absent, so a medium already in it is reported as an
        // arrival in this same poll.
        present.resize(count, false);
        for (int32_t i = 0; i < count; ++i) {
            const bool now = IsMediumPresent(i + 1);
            if (now == present[i]) continue;
            present[i] = now;
            PostMessage(window, WM_DEVICECHANGE, now ? DEVICE_ARRIVAL : DEVICE_REMOVE_COMPLETE,
                        reinterpret_cast<LPARAM>(GetVolumeNotice(i + 1)));
        }
    }

    // The wait on the stop event is also the timer: a timeout leads to the next poll, while
    // setting the event ends the wait without sitting out the interval.
    static uint32_t Run(void* argument) {
        STATE* state = static_cast<STATE*>(argument);
        while (WaitForSingleObject(state->stop, MEDIA_WATCHER::POLL_MS) == WAIT_TIMEOUT) state->Poll();
        return 0;
    }
};

MEDIA_WATCHER::MEDIA_WATCHER(HWND window) : state_(new STATE) { state_->window = window; }

MEDIA_WATCHER::~MEDIA_WATCHER() { Stop(); }

bool MEDIA_WATCHER::Start() {
    if (state_->thread) return true;
    state_->present.clear();
    // The starting state is taken before the thread runs; without it the first poll would report
    // every present medium as an arrival.
    for (int32_t i = 1; i <= GetMediumCount(); ++i) state_->present.push_back(IsMediumPresent(i));
    state_->stop = CreateEvent(true, false);
    if (state_->stop == nullptr) return false;
    THREAD_OPTIONS options;
    options.name = "media_watcher";
    // The thread gets a plain pointer to STATE, which stays valid because the destructor calls
    // Stop before state_ is released.
    state_->thread = CreateThread(&STATE::Run, state_.get(), options, nullptr);
    if (state_->thread == nullptr) {
        CloseHandle(state_->stop);
        state_->stop = nullptr;
        return false;
    }
    return true;
}

void MEDIA_WATCHER::Stop() {
    if (state_->thread == nullptr) return;
    SetEvent(state_->stop);
    // The thread waits on the stop event and uses STATE, so it must have ended before the handles
    // are closed.
    JoinThread(state_->thread, INFINITE);
    CloseHandle(state_->thread);
    CloseHandle(state_->stop);
    state_->thread = nullptr;
    state_->stop = nullptr;
}

}  // namespace platform
