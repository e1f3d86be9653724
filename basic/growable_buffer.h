// GROWABLE_BUFFER: the appending byte writer that pairs with BYTE_READER,
// and BufferDropFront.
#pragma once

#include <cstdint>

class GROWABLE_BUFFER {
public:
    // An owned block of capacity bytes (AllocMemory); a growable buffer gets
    // a larger block when an append does not fit, a fixed one refuses it and
    // sets the overflow flag. When the block cannot be allocated the
    // capacity is 0.
    GROWABLE_BUFFER(uint32_t capacity, bool growable, bool bigEndian);
    ~GROWABLE_BUFFER();
    GROWABLE_BUFFER(const GROWABLE_BUFFER&) = delete;
    GROWABLE_BUFFER& operator=(const GROWABLE_BUFFER&) = delete;

    // Appends n bytes. When length + n exceeds the capacity a growable buffer
    // moves to a block of n + 2 x capacity bytes; a fixed one sets the
    // overflow flag and fails without writing. Resets the read cursor.
    bool Append(const void* bytes, uint32_t n);
    // 16- and 32-bit values, most significant byte first when big-endian.
    bool AppendUInt16(uint16_t value);
    bool AppendUInt32(uint32_t value);

    uint8_t* GetData() const { return data_; }
    uint32_t GetLength() const { return length_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetReadCursor() const { return readCursor_; }
    bool IsBigEndian() const { return bigEndian_; }
    bool IsGrowable() const { return growable_; }
    bool HasOverflowed() const { return overflow_; }

private:
    friend void BufferDropFront(GROWABLE_BUFFER& buffer, uint32_t n);

    uint8_t* data_;
    uint32_t readCursor_ = 0;
    uint32_t length_ = 0;
    uint32_t capacity_;
    bool bigEndian_;
    bool growable_;
    bool overflow_ = false;
};

// Removes the first n bytes, moving the rest to the front. Nothing happens
// when n is 0 or greater than the length.
void BufferDropFront(GROWABLE_BUFFER& buffer, uint32_t n);
