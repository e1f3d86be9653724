// Test tools for the file system: a retry clock that never waits, a fault
// hook that fails chosen file operations and counts all of them, a device
// root in a temporary folder, and a stream over bytes that can be told to
// fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "filesys/file_stream.h"
#include "platform/file_fault_hook.h"
#include "platform/retry_clock.h"
#include "tests/support/device_root.h"
#include "tests/support/test_support.h"

namespace filesys_test {

// Installed while it exists: Sleep only records the pause and moves the
// clock on by it.
class FAKE_RETRY_CLOCK : public platform::RETRY_CLOCK {
public:
    FAKE_RETRY_CLOCK();
    ~FAKE_RETRY_CLOCK() override;

    // Every reading moves the clock on by step (work that takes time).
    uint64_t Now() override { return now += step; }
    void Sleep(uint32_t ms) override;

    uint64_t now = 1000000;
    uint64_t step = 0;
    std::vector<uint32_t> sleeps;
};

// Installed while it exists. An operation fails while it has failures
// planned (a count, or -1 for ever); every call is counted.
class FAULT_HOOK : public platform::FILE_FAULT_HOOK {
public:
    FAULT_HOOK();
    ~FAULT_HOOK() override;

    bool Fail(platform::FILE_OPERATION operation) override;
    platform::FILE_FAULT_KIND Kind(platform::FILE_OPERATION) override { return kind; }

    void FailNext(platform::FILE_OPERATION operation, int count) { planned_[operation] = count; }
    void FailAlways(platform::FILE_OPERATION operation) { planned_[operation] = -1; }
    void Heal(platform::FILE_OPERATION operation) { planned_[operation] = 0; }
    int Calls(platform::FILE_OPERATION operation) const;
    void ResetCounts() { calls_.clear(); }

    // How the planned failures fail.
    platform::FILE_FAULT_KIND kind = platform::FILE_FAULT_IO_ERROR;

private:
    std::map<int, int> planned_;
    std::map<int, int> calls_;
};

using testing_support::DEVICE_ROOT;

// A seekable stream over bytes. Reads fail once failReadAt bytes have been
// read (-1: never); GetSize fails when failSize is set. Counts its reads.
class BYTES_STREAM : public FILE_STREAM {
public:
    explicit BYTES_STREAM(const std::string& bytes) : bytes_(bytes) {}

    int32_t GetError() const override { return 0; }
    int32_t Read(void* buffer, uint32_t length) override;
    bool Truncate() override { return true; }
    int64_t GetSize() override { return failSize ? -1 : static_cast<int64_t>(bytes_.size()); }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return true; }
    bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return readOnly; }
    void Fingerprint(HASH128&) override {}
    int32_t Write(const void*, uint32_t) override { return -1; }
    bool Flush() override { return false; }

    int64_t failReadAt = -1;
    bool failSize = false;
    bool readOnly = true;
    // At most this many bytes per read (0: no limit).
    uint32_t chunk = 0;
    int reads = 0;

private:
    std::string bytes_;
    int64_t position_ = 0;
};

std::string Bytes(const void* data, size_t size);
std::u16string Text(const WSTRING& text);

}  // namespace filesys_test
