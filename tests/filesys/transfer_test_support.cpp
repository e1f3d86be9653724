/*
 * Implements in-memory streams, sinks and directories, a clock that tests move by hand, and an
 * event recorder, so that copies can be run with chosen failures and timing. A MEMORY_DIR hands
 * out streams that share its byte buffers and lock its mutex, so a test can look at a file while a
 * copy writes it. A separate gate mutex and condition variable let the test stop a writer at a
 * chosen position and let it go again. The clock replaces the global transfer clock while it
 * exists.
 */
#include "tests/filesys/transfer_test_support.h"

#include <cstring>
#include <filesystem>
#include <thread>

#include "basic/text_convert.h"
#include "filesys/file_info.h"
#include "filesys/stream_codes.h"
#include "filesys/md5_context.h"
#include "platform/wait.h"

namespace transfer_test {

// The caller owns the returned directory. Calling it again for the same path is harmless, because
// create_directories accepts a folder that is already there.
WRITABLE_OS_ROOTDIR* DEVICE_FOLDER::Directory(const std::string& devicePath) const {
    // The first folder of a device path is a volume: it has to be there.
    std::filesystem::create_directories(Host(devicePath));
    return new WRITABLE_OS_ROOTDIR(Wide("/" + devicePath), true, false);
}

// The length is cut to the bytes left, then to the request, then to chunk. With 10 bytes, position
// 8 and a request of 4, n is 2, or 1 if chunk is 1. A position past the end makes n negative,
// which becomes 0, the end of the stream.
int32_t TEST_STREAM::Read(void* buffer, uint32_t length) {
    int64_t n = int64_t(bytes_.size()) - position_;
    if (n > int64_t(length)) n = length;
    if (chunk != 0 && n > int64_t(chunk)) n = chunk;
    if (n < 0) n = 0;
    // The read fails as a whole and the position stays, so a repeat at the same place fails again.
    // With failAt 100 and position 96, a read of 4 bytes succeeds and one of 5 fails.
    if (failAt >= 0 && position_ + n > failAt) {
        error_ = error;
        return -1;
    }
    std::memcpy(buffer, bytes_.data() + position_, size_t(n));
    position_ += n;
    return int32_t(n);
}

// A gap left by seeking past the end is filled with zero bytes first. The replace overwrites what
// is there and grows the string for the rest: 5 bytes, position 3 and length 4 give 7 bytes.
int32_t TEST_STREAM::Write(const void* data, uint32_t length) {
    if (bytes_.size() < size_t(position_)) bytes_.resize(size_t(position_));
    bytes_.replace(size_t(position_), length, static_cast<const char*>(data), length);
    position_ += length;
    return int32_t(length);
}

bool TEST_STREAM::Truncate() {
    if (size_t(position_) < bytes_.size()) bytes_.resize(size_t(position_));
    return true;
}

// Origin 0 counts from the start, 1 from the position and any other value from the end. Seeking
// past the end is allowed; a negative target returns false and leaves the position and the error
// unchanged.
bool TEST_STREAM::Seek(int64_t offset, int origin) {
    if (!seekable) {
        error_ = 10;
        return false;
    }
    const int64_t target = origin == 0 ? offset : origin == 1 ? position_ + offset : int64_t(bytes_.size()) + offset;
    if (target < 0) return false;
    position_ = target;
    return true;
}

int32_t TEST_SINK::Write(const void* data, uint32_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t have = int64_t(bytes_.size());
    // A refused write stores nothing, not even the part that would fit: with refuseAfter 100 and
    // 90 bytes held, 10 more are taken but 11 are refused.
    if (refuseAfter >= 0 && have + length > refuseAfter) {
        error_ = error;
        return -1;
    }
    uint32_t take = length;
    // With shortAfter 100, 90 bytes held and 20 offered, 19 are taken. The test for take > 0 keeps
    // an empty write from wrapping the unsigned count.
    if (shortAfter >= 0 && have + length > shortAfter && take > 0) take -= 1;
    bytes_.append(static_cast<const char*>(data), take);
    return int32_t(take);
}

std::string TEST_SINK::Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

// Clocks nest: each puts back the one it replaced, so they have to be destroyed in reverse order
// of creation.
FAKE_CLOCK::FAKE_CLOCK() : previous_(SetTransferClock(this)) {}

FAKE_CLOCK::~FAKE_CLOCK() { SetTransferClock(previous_); }

// A pause of 500 with scale 10 moves now on by 5000, while the real pause of a millisecond lets
// other threads run.
void FAKE_CLOCK::Sleep(uint32_t ms) {
    now += uint64_t(ms) * scale.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool FAKE_CLOCK::Wait(platform::HANDLE event, uint32_t ms) {
    // The real wait ignores ms. A signalled event returns at once without moving now, so simulated
    // time passes only for waits that time out.
    if (platform::WaitForSingleObject(event, realWaitMs.load()) == platform::WAIT_OBJECT_0) return true;
    timeouts += 1;
    now += uint64_t(ms) * scale.load();
    return false;
}

void RECORDING_LISTENER::OnJobEvent(int32_t userValue, JOBINFO* job, int32_t event) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Copies the id instead of keeping the job pointer, so the record stays valid after the job is
    // gone.
    events_.push_back({userValue, job->id, event});
}

std::vector<RECORDING_LISTENER::EVENT> RECORDING_LISTENER::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

namespace {

// A stream over a file of a MEMORY_DIR.
class MEMORY_FILE : public FILE_STREAM {
public:
    // The shared pointer keeps the bytes alive when the file is deleted or replaced in the
    // directory. The directory itself is held by plain pointer and must outlive its streams, since
    // they lock its mutex.
    MEMORY_FILE(MEMORY_DIR* dir, std::shared_ptr<std::string> bytes, bool seekable, int delayMs)
        : dir_(dir), bytes_(std::move(bytes)), seekable_(seekable), delayMs_(delayMs) {}

    int32_t GetError() const override { return error_; }
    int32_t Read(void* buffer, uint32_t length) override {
        std::lock_guard<std::mutex> lock(dir_->mutex);
        int64_t n = int64_t(bytes_->size()) - position_;
        if (n > int64_t(length)) n = length;
        if (n < 0) n = 0;
        std::memcpy(buffer, bytes_->data() + position_, size_t(n));
        position_ += n;
        return int32_t(n);
    }
    int32_t Write(const void* data, uint32_t length) override {
        if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));
        // The delay and the gate come before the directory's mutex is taken. If a held writer
        // owned that mutex, the test would block in Has or Content while looking at the
        // half-written file.
        dir_->PassWriteGate(size_t(position_));
        std::lock_guard<std::mutex> lock(dir_->mutex);
        if (bytes_->size() < size_t(position_)) bytes_->resize(size_t(position_));
        bytes_->replace(size_t(position_), length, static_cast<const char*>(data), length);
        position_ += length;
        return int32_t(length);
    }
    bool Flush() override { return true; }
    bool Truncate() override {
        std::lock_guard<std::mutex> lock(dir_->mutex);
        if (size_t(position_) < bytes_->size()) bytes_->resize(size_t(position_));
        return true;
    }
    int64_t GetSize() override {
        std::lock_guard<std::mutex> lock(dir_->mutex);
        return int64_t(bytes_->size());
    }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return seekable_; }
    bool Seek(int64_t offset, int origin) override {
        if (!seekable_) {
            error_ = SEEK_FAILED;
            return false;
        }
        // GetSize locks the directory's mutex, which is not recursive, so Seek must not be called
        // with it held.
        const int64_t target = origin == 0 ? offset : origin == 1 ? position_ + offset : GetSize() + offset;
        if (target < 0) return false;
        position_ = target;
        return true;
    }
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return false; }
    void Fingerprint(HASH128&) override {}

private:
    MEMORY_DIR* dir_;
    std::shared_ptr<std::string> bytes_;
    bool seekable_;
    int delayMs_;
    int64_t position_ = 0;
    int32_t error_ = 0;
};

}  // namespace

void MEMORY_DIR::Put(const std::string& name, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex);
    // Makes a new buffer instead of changing the old one, so streams already open go on with the
    // earlier bytes.
    files_[name] = std::make_shared<std::string>(bytes);
}

bool MEMORY_DIR::Has(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex);
    return files_.count(name) != 0;
}

std::string MEMORY_DIR::Content(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = files_.find(name);
    // A missing file and an empty one both give an empty string; Has tells them apart.
    return it == files_.end() ? std::string() : *it->second;
}

// Reading never creates a file. For writing, CREATE_ALWAYS_DISPOSITION starts with a new empty
// buffer, OPEN_ALWAYS_DISPOSITION keeps an existing file or creates it, and other dispositions
// need the file to exist.
FILE_STREAM* MEMORY_DIR::Open(const CSTRING& pathIn, uint32_t flags, int32_t disposition) {
    const std::string path = pathIn.GetText();
    std::shared_ptr<std::string> bytes;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = files_.find(path);
        const bool write = (flags & OPEN_WRITE) != 0;
        if (write && !writable_) {
            lastError_ = PERMISSION_DENIED;
            return nullptr;
        }
        if (write && disposition == CREATE_ALWAYS_DISPOSITION) {
            bytes = std::make_shared<std::string>();
            files_[path] = bytes;
        } else if (it != files_.end()) {
            bytes = it->second;
        } else if (write && disposition == OPEN_ALWAYS_DISPOSITION) {
            bytes = std::make_shared<std::string>();
            files_[path] = bytes;
        } else {
            lastError_ = FILE_NOT_FOUND;
            return nullptr;
        }
    }
    lastError_ = 0;
    // Seekability and delay are copied into the stream here, so changing them later does not
    // affect streams already open.
    return new MEMORY_FILE(this, bytes, seekable.load(), writeDelayMs.load());
}

void MEMORY_DIR::HoldWritesFrom(size_t position) {
    std::lock_guard<std::mutex> lock(gateMutex_);
    holdFrom_ = position;
}

bool MEMORY_DIR::WaitUntilWriteHeld() {
    std::unique_lock<std::mutex> lock(gateMutex_);
    // The predicate also covers a writer that reached the gate before this call; the result is
    // false if none is held within the time limit.
    return gateChanged_.wait_for(lock, std::chrono::seconds(10), [this] { return writeHeld_; });
}

void MEMORY_DIR::ReleaseWrites() {
    std::lock_guard<std::mutex> lock(gateMutex_);
    holdFrom_ = SIZE_MAX;
    gateChanged_.notify_all();
}

// Only the start of a write counts: with a hold from 1000, a write at 999 passes even if it runs
// beyond. The wait gives up gateMutex_, which lets ReleaseWrites get in. Both directions share one
// condition variable, so each change notifies all waiters.
void MEMORY_DIR::PassWriteGate(size_t position) {
    std::unique_lock<std::mutex> lock(gateMutex_);
    if (position < holdFrom_) return;
    writeHeld_ = true;
    gateChanged_.notify_all();
    gateChanged_.wait(lock, [this, position] { return position < holdFrom_; });
    writeHeld_ = false;
}

bool MEMORY_DIR::DeleteFile(const CSTRING& path) {
    std::lock_guard<std::mutex> lock(mutex);
    return files_.erase(path.GetText()) != 0;
}

FILE_INFO* MEMORY_DIR::GetFileInfo(const CSTRING& path) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = files_.find(path.GetText());
    if (it == files_.end()) {
        lastError_ = FILE_NOT_FOUND;
        return nullptr;
    }
    FILE_INFO* info = new FILE_INFO();
    info->writable = writable_;
    info->size = int64_t(it->second->size());
    lastError_ = 0;
    return info;
}

// The same n and seed always give the same bytes, and a shorter pattern is the beginning of a
// longer one. The unsigned arithmetic wraps by definition, and the shift avoids the low bits,
// which repeat soon in such a generator.
std::string Pattern(size_t n, uint32_t seed) {
    std::string bytes(n, '\0');
    uint32_t x = seed * 2654435761u + 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        bytes[i] = char(x >> 16);
    }
    return bytes;
}

std::string Md5Hex(const std::string& bytes) {
    MD5_CONTEXT context;
    context.Init();
    context.Update(bytes.data(), uint32_t(bytes.size()));
    context.Final();
    return context.GetDigest().ToHexString().GetText();
}

WSTRING Wide(const std::string& text) {
    std::u16string wide;
    // Each byte becomes one unit without UTF-8 decoding. Going through unsigned char keeps 0xE9 at
    // 0x00E9; a signed char would turn it into 0xFFE9.
    for (unsigned char c : text) wide.push_back(char16_t(c));
    return WSTRING::ConstructFromChars(wide.data(), int32_t(wide.size()));
}

}  // namespace transfer_test
