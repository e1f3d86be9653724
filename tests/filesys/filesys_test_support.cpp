/*
 * Puts test doubles behind the platform's retry clock and file fault hook, and serves bytes from
 * memory as a FILE_STREAM. The constructors register the object and the destructors register null,
 * not what was there before, so two clocks or two hooks must not overlap in life.
 */
#include "tests/filesys/filesys_test_support.h"

#include <cstring>


namespace filesys_test {

FAKE_RETRY_CLOCK::FAKE_RETRY_CLOCK() { platform::SetRetryClock(this); }

FAKE_RETRY_CLOCK::~FAKE_RETRY_CLOCK() { platform::SetRetryClock(nullptr); }

void FAKE_RETRY_CLOCK::Sleep(uint32_t ms) {
    sleeps.push_back(ms);
    now += ms;
}

FAULT_HOOK::FAULT_HOOK() { platform::SetFileFaultHook(this); }

FAULT_HOOK::~FAULT_HOOK() { platform::SetFileFaultHook(nullptr); }

bool FAULT_HOOK::Fail(platform::FILE_OPERATION operation) {
    ++calls_[operation];
    int& planned = planned_[operation];
    if (planned == 0) return false;
    // Only a positive plan counts down: 2 fails two calls and then passes, -1 fails until it is
    // healed.
    if (planned > 0) --planned;
    return true;
}

int FAULT_HOOK::Calls(platform::FILE_OPERATION operation) const {
    auto found = calls_.find(operation);
    return found == calls_.end() ? 0 : found->second;
}

int32_t BYTES_STREAM::Read(void* buffer, uint32_t length) {
    ++reads;
    int64_t n = static_cast<int64_t>(bytes_.size()) - position_;
    if (n > length) n = length;
    if (chunk != 0 && n > chunk) n = chunk;
    if (n < 0) n = 0;
    // With failReadAt 10 and position 8, a read of 4 available bytes fails whole and leaves the
    // position at 8; a read of 2 passes.
    if (failReadAt >= 0 && position_ + n > failReadAt) return -1;
    std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return static_cast<int32_t>(n);
}

bool BYTES_STREAM::Seek(int64_t offset, int origin) {
    int64_t target = origin == 0 ? offset : origin == 1 ? position_ + offset : static_cast<int64_t>(bytes_.size()) + offset;
    if (target < 0 || target > static_cast<int64_t>(bytes_.size())) return false;
    position_ = target;
    return true;
}

std::string Bytes(const void* data, size_t size) { return std::string(static_cast<const char*>(data), size); }

std::u16string Text(const WSTRING& text) { return std::u16string(text.GetText(), static_cast<size_t>(text.GetLength())); }

}  // namespace filesys_test
