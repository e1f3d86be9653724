// ZIP_WINDOW_STREAM: a stored (uncompressed) zip entry read as a window of
// its archive: [start, start + length) of a clone of the archive stream,
// which the window owns. Freely seekable and read-only. A read that reaches
// the end after every byte was read in order checks the entry's CRC-32; a
// mismatch answers -1 with error 6.
#pragma once

#include <cstdint>

#include "filesys/file_stream.h"
#include "filesys/zip_crc_check.h"

class ZIP_WINDOW_STREAM : public FILE_STREAM {
public:
    // Takes inner over and seeks it to start.
    ZIP_WINDOW_STREAM(FILE_STREAM* inner, uint64_t start, uint64_t length, const WSTRING& name, uint32_t bits,
                      uint32_t crc32);
    ~ZIP_WINDOW_STREAM() override;

    int32_t GetError() const override { return error_; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    FILE_STREAM* Clone() override;
    bool Truncate() override { return true; }
    int64_t GetSize() override { return static_cast<int64_t>(length_); }
    uint32_t GetStreamFlags() override;
    bool IsSeekable() override { return true; }
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override;
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    uint32_t GetObjectSize() override { return sizeof(ZIP_WINDOW_STREAM); }
    bool IsReadOnly() override { return true; }
    WSTRING GetName() override;
    void Fingerprint(HASH128& hash) override;
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override { return false; }

private:
    FILE_STREAM* inner_;
    uint64_t length_;
    uint64_t start_;
    uint64_t position_;  // absolute, in the inner stream
    int32_t error_ = 0;
    uint32_t bits_;
    WSTRING name_;
    uint32_t crc32_;
    ZIP_CRC_CHECK check_;
};
