// ZIP_ENTRY_STREAM: a zip entry read through minizip, inflating a deflated
// one. Reads go forward only; Seek(0, 0) rewinds by opening the entry
// again. Small reads are served from a 64-byte look-ahead, reads of 32
// bytes and more go straight through. Read-only.
//
// The CRC-32 is checked when the entry has been read to its end; a
// mismatch, a decompression error or data ending before the entry's size
// makes the read answer -1 with error 6 without moving the position.
#pragma once

#include <cstdint>

#include "filesys/file_stream.h"
#include "filesys/zip_crc_check.h"

class ZIP_ENTRY_REF;
class ZIP_ROOTDIR;

class ZIP_ENTRY_STREAM : public FILE_STREAM {
public:
    // Takes the entry reference over, its entry already open.
    ZIP_ENTRY_STREAM(uint64_t size, const CSTRING& name, ZIP_ENTRY_REF* entry, ZIP_ROOTDIR* directory, uint32_t bits);
    ~ZIP_ENTRY_STREAM() override;

    int32_t GetError() const override { return error_; }
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    // A new stream over the same entry, at its start; null when the entry
    // cannot be opened again.
    FILE_STREAM* Clone() override;
    bool Truncate() override { return true; }
    int64_t GetSize() override { return static_cast<int64_t>(size_); }
    uint32_t GetStreamFlags() override { return bits_; }
    bool IsSeekable() override { return false; }
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override { return static_cast<int64_t>(position_); }
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    uint32_t GetObjectSize() override { return sizeof(ZIP_ENTRY_STREAM); }
    bool IsReadOnly() override { return true; }
    WSTRING GetName() override;
    void Fingerprint(HASH128& hash) override;
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override { return false; }

private:
    static constexpr uint32_t LOOK_AHEAD = 64;
    static constexpr uint32_t DIRECT_READ = 32;

    int32_t error_ = 0;
    uint64_t size_;
    uint64_t position_ = 0;
    uint8_t lookAhead_[LOOK_AHEAD];
    uint16_t fill_ = 0;
    ZIP_ENTRY_REF* entry_;
    uint32_t bits_;
    ZIP_ROOTDIR* directory_;
    CSTRING name_;
    ZIP_CRC_CHECK check_;
};
