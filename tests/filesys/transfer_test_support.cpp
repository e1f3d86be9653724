#include "tests/filesys/transfer_test_support.h"

#include <cstring>
#include <filesystem>
#include <thread>

#include "basic/text_convert.h"
#include "filesys/md5_context.h"
#include "platform/device_root.h"

namespace transfer_test {

DEVICE_FOLDER::DEVICE_FOLDER() { platform::SetDeviceRoot(temp_.path()); }

DEVICE_FOLDER::~DEVICE_FOLDER() { platform::SetDeviceRoot(std::string()); }

void DEVICE_FOLDER::Write(const std::string& devicePath, const std::string& bytes) const {
    testing_support::WriteFile(Host(devicePath), bytes);
}

std::string DEVICE_FOLDER::Read(const std::string& devicePath) const {
    return testing_support::ReadFile(Host(devicePath));
}

bool DEVICE_FOLDER::Exists(const std::string& devicePath) const {
    return std::filesystem::exists(Host(devicePath));
}

WRITABLE_OS_ROOTDIR* DEVICE_FOLDER::Directory(const std::string& devicePath) const {
    // The first folder of a device path is a volume: it has to be there.
    std::filesystem::create_directories(Host(devicePath));
    return new WRITABLE_OS_ROOTDIR(Wide("/" + devicePath), true, false);
}

int32_t TEST_STREAM::Read(void* buffer, uint32_t length) {
    int64_t n = int64_t(bytes_.size()) - position_;
    if (n > int64_t(length)) n = length;
    if (chunk != 0 && n > int64_t(chunk)) n = chunk;
    if (n < 0) n = 0;
    if (failAt >= 0 && position_ + n > failAt) {
        error_ = error;
        return -1;
    }
    std::memcpy(buffer, bytes_.data() + position_, size_t(n));
    position_ += n;
    return int32_t(n);
}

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
    if (refuseAfter >= 0 && have + length > refuseAfter) {
        error_ = error;
        return -1;
    }
    uint32_t take = length;
    if (shortAfter >= 0 && have + length > shortAfter && take > 0) take -= 1;
    bytes_.append(static_cast<const char*>(data), take);
    return int32_t(take);
}

std::string TEST_SINK::Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

FAKE_CLOCK::FAKE_CLOCK() : previous_(SetTransferClock(this)) {}

FAKE_CLOCK::~FAKE_CLOCK() { SetTransferClock(previous_); }

void FAKE_CLOCK::Sleep(uint32_t ms) {
    now += ms;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void RECORDING_LISTENER::OnJobEvent(int32_t userValue, JOBINFO* job, int32_t event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back({userValue, job->id, event});
}

std::vector<RECORDING_LISTENER::EVENT> RECORDING_LISTENER::Events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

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
    for (unsigned char c : text) wide.push_back(char16_t(c));
    return WSTRING::ConstructFromChars(wide.data(), int32_t(wide.size()));
}

}  // namespace transfer_test
