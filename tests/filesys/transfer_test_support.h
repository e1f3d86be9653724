// Test tools for the transfer queue and the copy pipeline: a device folder,
// a stream and a sink that fail where told, a clock that does not wait, a
// listener that records, and test data.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "filesys/file_stream.h"
#include "filesys/job_info.h"
#include "filesys/os_rootdir.h"
#include "filesys/stream_sink.h"
#include "filesys/transfer_clock.h"
#include "tests/support/device_root.h"
#include "tests/support/test_support.h"

namespace transfer_test {

// A temporary folder as the device root "/" while it exists.
class DEVICE_FOLDER : public testing_support::DEVICE_ROOT {
public:
    // A writable directory over a device folder, made when missing.
    WRITABLE_OS_ROOTDIR* Directory(const std::string& devicePath) const;
};

// A seekable stream over bytes. A read that would pass byte failAt fails
// (-1) with error `error` (which may be 0); reads deliver at most `chunk`
// bytes when it is set. Writes append at the position.
class TEST_STREAM : public FILE_STREAM {
public:
    explicit TEST_STREAM(std::string bytes) : bytes_(std::move(bytes)) {}

    int32_t GetError() const override { return error_; }
    int32_t Read(void* buffer, uint32_t length) override;
    int32_t Write(const void* data, uint32_t length) override;
    bool Flush() override { return true; }
    bool Truncate() override;
    int64_t GetSize() override { return int64_t(bytes_.size()); }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return seekable; }
    bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsReadOnly() override { return false; }
    void Fingerprint(HASH128&) override {}

    const std::string& Bytes() const { return bytes_; }

    int64_t failAt = -1;
    int32_t error = 6;
    uint32_t chunk = 0;
    bool seekable = true;

private:
    std::string bytes_;
    int64_t position_ = 0;
    int32_t error_ = 0;
};

// A sink that collects what it is given. After refuseAfter bytes a write
// fails (-1) with error `error`; after shortAfter bytes a write takes one
// byte less than asked and reports no error.
class TEST_SINK : public STREAM_SINK {
public:
    int32_t GetError() const override { return error_.load(); }
    int32_t Write(const void* data, uint32_t length) override;
    bool Flush() override { return true; }

    std::string Bytes() const;

    int64_t refuseAfter = -1;
    int64_t shortAfter = -1;
    int32_t error = 7;
    // Set by the destructor when given.
    std::atomic<bool>* destroyed = nullptr;
    ~TEST_SINK() override {
        if (destroyed) *destroyed = true;
    }

private:
    mutable std::mutex mutex_;
    std::string bytes_;
    std::atomic<int32_t> error_{0};
};

// Installed while it exists: Now is `now`; Sleep moves it on by the pause
// times `scale` and gives up the processor for a millisecond. Wait waits
// for the event up to `realWaitMs` of real time; when it is not signalled
// by then, the wait counts as timed out and moves `now` on as Sleep does.
class FAKE_CLOCK : public TRANSFER_CLOCK {
public:
    FAKE_CLOCK();
    ~FAKE_CLOCK() override;
    uint64_t Now() override { return now.load(); }
    void Sleep(uint32_t ms) override;
    bool Wait(platform::HANDLE event, uint32_t ms) override;

    std::atomic<uint64_t> now{1000000};
    std::atomic<uint32_t> scale{1};
    std::atomic<uint32_t> realWaitMs{1};
    // Waits that timed out.
    std::atomic<uint32_t> timeouts{0};

private:
    TRANSFER_CLOCK* previous_;
};

// Records the events it is told, in order.
class RECORDING_LISTENER : public JOB_LISTENER {
public:
    struct EVENT {
        int32_t userValue;
        int32_t jobId;
        int32_t event;
    };
    void OnJobEvent(int32_t userValue, JOBINFO* job, int32_t event) override;
    std::vector<EVENT> Events() const;

private:
    mutable std::mutex mutex_;
    std::vector<EVENT> events_;
};

// A directory of files kept in memory, safe to look into from the test
// while a copy runs. Its streams can be made unseekable and slow.
class MEMORY_DIR : public ROOTDIR {
public:
    MEMORY_DIR(bool writable, bool alternate) : writable_(writable), alternate_(alternate) {}

    void Put(const std::string& name, const std::string& bytes);
    bool Has(const std::string& name) const;
    std::string Content(const std::string& name) const;

    // Streams opened from now on.
    std::atomic<bool> seekable{true};
    std::atomic<int> writeDelayMs{0};

    // Holds every write that would start at or past `position` of a file
    // until ReleaseWrites; WaitUntilWriteHeld waits (up to 10 s) until a
    // writer is held there.
    void HoldWritesFrom(size_t position);
    bool WaitUntilWriteHeld();
    void ReleaseWrites();
    // Called by the streams before each write.
    void PassWriteGate(size_t position);

    bool CanWrite(const CSTRING&, uint32_t, int32_t) override { return writable_; }
    FILE_STREAM* Open(const CSTRING& path, uint32_t flags, int32_t disposition) override;
    bool DeleteFile(const CSTRING& path) override;
    bool CreateDirectory(const CSTRING&) override { return writable_; }
    bool DeleteDirectory(const CSTRING&, bool) override { return writable_; }
    bool CopyTree(const CSTRING&, const CSTRING&) override { return false; }
    DIR_LISTING* ListFiles(const CSTRING&, const CSTRING&) override { return nullptr; }
    DIR_LISTING* ListDirs(const CSTRING&, const CSTRING&) override { return nullptr; }
    FILE_INFO* GetFileInfo(const CSTRING& path) override;
    bool SetFileTime(const CSTRING&, const DATETIMETYPE&) override { return false; }
    void Fingerprint(const CSTRING&, HASH128&) override {}
    ROOTDIR* OpenSubDirectory(const WSTRING&) override { return nullptr; }
    bool UsesAlternateIo() override { return alternate_; }
    int64_t TotalBytes() override { return 0; }
    int64_t FreeBytes() override { return 0; }
    bool Rename(const CSTRING&, const CSTRING&) override { return false; }
    bool IsAccessible() override { return true; }
    bool Refresh() override { return true; }
    int32_t GetLastError() override { return lastError_; }
    void SetOwnerRoot(FILESYS_ROOT*) override {}
    FILESYS_ROOT* GetOwnerRoot() override { return nullptr; }
    WSTRING GetPath() override { return WSTRING::ConstructLiteral(u"mem"); }

    // Guards every file's bytes.
    mutable std::mutex mutex;

private:
    bool writable_;
    bool alternate_;
    std::atomic<int32_t> lastError_{0};
    std::map<std::string, std::shared_ptr<std::string>> files_;
    std::mutex gateMutex_;
    std::condition_variable gateChanged_;
    size_t holdFrom_ = SIZE_MAX;
    bool writeHeld_ = false;
};

// n bytes that differ from position to position.
std::string Pattern(size_t n, uint32_t seed = 1);
// The MD5 of bytes as upper-case hex text.
std::string Md5Hex(const std::string& bytes);
inline WSTRING W(const char16_t* text) { return WSTRING::ConstructLiteral(text); }
WSTRING Wide(const std::string& text);

}  // namespace transfer_test
