// PERSISTENT_FILE_STREAM: reads and writes a saved-state file of the
// persistence manager in memory. The content is loaded when the stream is
// made (except in write-only mode 2, which starts empty) and the position
// starts at its end; the destruction saves it when something was written.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "filesys/file_stream.h"

class PERSISTENT_FILE_STREAM : public FILE_STREAM {
public:
    PERSISTENT_FILE_STREAM(const CSTRING& rootName, const WSTRING& file, uint32_t mode, int32_t twoCopies,
                           int32_t extra);
    ~PERSISTENT_FILE_STREAM() override;

    int32_t GetError() const override { return error_; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    bool Truncate() override { return true; }
    int64_t GetSize() override { return size_; }
    uint32_t GetStreamFlags() override { return 0; }
    bool IsSeekable() override { return false; }
    // Origins 0, 1 and 2; the target is kept between 0 and the size.
    // Always true.
    bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return position_; }
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    uint32_t GetObjectSize() override { return sizeof(*this); }
    bool IsReadOnly() override { return false; }
    WSTRING GetName() override { return file_; }
    // A zero unit (the empty key), then the low word of the size.
    void Fingerprint(HASH128& hash) override;
    // Grows the buffer to at least n bytes (doubling, from 4096).
    void EnsureCapacity(uint32_t n);
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    // True; the content is saved at the destruction.
    bool Flush() override { return true; }

private:
    CSTRING rootName_;
    WSTRING file_;
    uint8_t* buffer_ = nullptr;
    uint32_t position_ = 0;
    int32_t error_ = 0;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;
    bool changed_ = false;
    int32_t twoCopies_;
    int32_t extra_;
};
