// OSFILE: the stream over a file of the device's own file system. Storage
// can vanish for a moment or answer slowly, so reads, writes and seeks
// retry, reopen the file at the stream's own position and wait with growing
// pauses. A read that still fails goes to the file problem reporter, a seek
// that still fails fires FILE_SEEK_ERROR_EVENT, and a reopen that keeps the
// main thread waiting fires MAIN_THREAD_BLOCKED_IN_FILE_READ_EVENT.
// Pauses and their clock are platform::GetRetryClock()'s.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/file_stream.h"
#include "filesys/os_files.h"

// What a file stream keeps of the device directory it was opened from.
struct OSFILE_ORIGIN {
    CSTRING basePath;      // UTF-8 with '/'; joined with the relative path
    WSTRING directoryPath; // the directory's own path, for GetName
    bool canWrite = false; // the directory writes
    bool alternate = false;
};

class OSFILE : public FILE_STREAM {
public:
    static constexpr int ATTEMPTS = 5;
    static constexpr uint32_t RETRY_STEP_MS = 200;     // pause = count^2 x step
    static constexpr uint64_t BLOCKED_REPORT_MS = 3000;

    // Opens path below the directory. A directory that cannot write opens
    // for reading only (the write bit dropped, disposition 3). On failure
    // null and *lastError 12, else *lastError 0.
    static OSFILE* Open(const OSFILE_ORIGIN& origin, const CSTRING& path, uint32_t bits,
                        int32_t disposition, int32_t* lastError);

    // Flushes when the flush setting is on, then closes the file.
    ~OSFILE() override;

    int32_t GetError() const override { return error_; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    // The same file opened again, at position 0; returned even when that
    // open failed (its first read then retries).
    FILE_STREAM* Clone() override;
    [[nodiscard]] bool Truncate() override;
    int64_t GetSize() override;
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return true; }
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return static_cast<int64_t>(position_); }
    bool IsRangeReady(int64_t, uint32_t) override { return true; }
    uint32_t GetObjectSize() override { return sizeof(OSFILE); }
    bool IsReadOnly() override { return !origin_.canWrite; }
    WSTRING GetName() override;
    MEMORY_BUFFER* ReadAll(bool terminate) override;
    // The relative path, the size and the file's information.
    void Fingerprint(HASH128& hash) override;

    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override;

    uint32_t GetOpenBits() const { return bits_; }
    // From now on Flush leaves the bytes to a later sync of the whole
    // volume (OS_ROOTDIR::SyncVolume), which its owner must make before
    // it counts on them.
    void DeferSync() { syncDeferred_ = true; }

    // Section "device", key "flush_files_after_write": a write is followed
    // by a flush once more than this many bytes were written since the last
    // flush; 0 never flushes. Set at configuration time.
    static void SetFlushFilesAfterWrite(uint32_t bytes);
    static uint32_t GetFlushFilesAfterWrite();

private:
    OSFILE(const OSFILE_ORIGIN& origin, const WSTRING& path, uint32_t bits, OS_FILE_HANDLE handle);

    CSTRING FullPath() const;
    CSTRING PathUtf8() const;
    OS_FILE_HANDLE OpenAgain() const;
    // One reopen at the stored position, for a read: no wait, no log.
    [[nodiscard]] bool ReopenForRead();
    // Up to five reopens with pauses; true when open at the position.
    [[nodiscard]] bool ReopenFile();

    OSFILE_ORIGIN origin_;
    WSTRING path_;  // relative to the directory, as given to the open
    uint32_t bits_;
    uint64_t position_ = 0;
    uint64_t flushedPosition_ = 0;
    OS_FILE_HANDLE handle_;
    int32_t error_ = 0;
    bool syncDeferred_ = false;
};
