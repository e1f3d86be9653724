// BYTE_READER: a cursor over raw bytes whose 16- and 32-bit values are
// big-endian or little-endian as the reader was made.
#pragma once

#include <cstdint>

class BYTE_READER {
public:
    // The reader does not copy the bytes; they must outlive it.
    BYTE_READER(const void* data, uint32_t size, bool bigEndian);

    // Every read sets the status to 0 and advances the cursor by the value's
    // width, complete or not; a value that reaches beyond the end reads as 0
    // and the read fails.
    bool ReadInt32(int32_t& out);
    bool ReadUInt32(uint32_t& out);
    bool ReadInt16(int16_t& out);
    bool ReadUInt16(uint16_t& out);

    // Bytes from the start to the cursor; may exceed the size after a failed read.
    uint64_t GetOffset() const { return cursor_; }
    uint32_t GetSize() const { return size_; }
    uint32_t GetStatus() const { return status_; }
    bool IsBigEndian() const { return bigEndian_; }

private:
    // The width bytes at the cursor in the reader's byte order, or false.
    bool Take(uint32_t width, uint32_t& value);

    const uint8_t* start_;
    uint64_t cursor_ = 0;  // an offset, so that it can pass the end safely
    uint32_t status_ = 0;
    uint32_t size_;
    bool bigEndian_;
};
