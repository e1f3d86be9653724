// ZIP_ENTRY_REF: one entry of a mounted zip archive, found by the offset of
// its central directory record, and its decompression state while open.
//
// Read checks that the record lies inside the central directory and takes
// its fields through minizip (64-bit sizes). OpenEntry lets minizip read and
// check the entry's local header against the central record and prepare the
// data for reading; it holds one minizip handle of the directory until the
// reference is destroyed.
#pragma once

#include <cstdint>

#include "basic/date_time.h"

class ZIP_ROOTDIR;

class ZIP_ENTRY_REF {
public:
    // Compression methods served.
    static constexpr uint16_t METHOD_STORED = 0;
    static constexpr uint16_t METHOD_DEFLATED = 8;

    ZIP_ENTRY_REF(ZIP_ROOTDIR* directory, uint32_t entryOffset);
    // Ends the entry's decompression and gives the handle back.
    ~ZIP_ENTRY_REF();
    ZIP_ENTRY_REF(const ZIP_ENTRY_REF&) = delete;
    ZIP_ENTRY_REF& operator=(const ZIP_ENTRY_REF&) = delete;

    // Reads the central record; false (not valid) when it cannot be read
    // whole or does not lie inside the central directory.
    [[nodiscard]] bool Read();
    bool IsValid() const { return valid_; }
    // Opens the entry for reading; false for an invalid record, a method
    // other than stored or deflated, a local header that disagrees with the
    // central record, or no handle.
    [[nodiscard]] bool OpenEntry();
    // Ends the decompression (the handle is kept for a new OpenEntry).
    void CloseEntry();
    bool IsOpen() const { return open_; }
    // Bytes delivered by the library, 0 at the end, negative on errors.
    [[nodiscard]] int32_t ReadEntry(void* buffer, uint32_t length);
    // Of an open entry: the offset of its first data byte from the start of
    // the archive.
    uint64_t GetDataStart() const { return dataStart_; }

    ZIP_ROOTDIR* GetDirectory() const { return directory_; }
    uint32_t GetEntryOffset() const { return entryOffset_; }
    uint16_t GetMethod() const { return method_; }
    uint16_t GetFlags() const { return flags_; }
    uint32_t GetCrc32() const { return crc32_; }
    uint32_t GetDosDate() const { return dosDate_; }
    uint64_t GetCompressedSize() const { return compressedSize_; }
    uint64_t GetUncompressedSize() const { return uncompressedSize_; }
    uint64_t GetLocalHeaderOffset() const { return localHeaderOffset_; }
    // The DOS date and time (local time) as UTC; false when the fields do
    // not form a valid date.
    bool GetModifiedUtc(DATETIMETYPE* time) const;

private:
    ZIP_ROOTDIR* directory_;
    void* handle_ = nullptr;
    uint32_t entryOffset_;
    bool valid_ = false;
    bool open_ = false;
    uint16_t flags_ = 0;
    uint16_t method_ = 0;
    uint32_t dosDate_ = 0;
    uint32_t crc32_ = 0;
    uint64_t compressedSize_ = 0;
    uint64_t uncompressedSize_ = 0;
    uint64_t localHeaderOffset_ = 0;
    uint64_t dataStart_ = 0;
};
