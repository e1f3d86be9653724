/*
 * Keeps an owned byte block that can grow on demand, and writes 16- and 32-bit values into it in a
 * byte order fixed at construction. The integer writers lay out their bytes in a small array and
 * hand it to Append, which alone decides whether they fit, need a larger block or are refused. A
 * failed append leaves block, length and read cursor as they were.
 */
#include "basic/growable_buffer.h"

#include "basic/memory.h"

#include <cstring>

GROWABLE_BUFFER::GROWABLE_BUFFER(uint32_t capacity, bool growable, bool bigEndian)
    : data_(static_cast<uint8_t*>(AllocMemory(capacity))),
      capacity_(data_ != nullptr ? capacity : 0),
      bigEndian_(bigEndian),
      growable_(growable) {}

GROWABLE_BUFFER::~GROWABLE_BUFFER() { FreeMemory(data_); }

bool GROWABLE_BUFFER::Append(const void* bytes, uint32_t n) {
    // Sums in 64 bits: a huge n must not wrap around and pass the test.
    if (uint64_t(length_) + n > capacity_) {
        if (!growable_) {
            overflow_ = true;
            return false;
        }
        // With capacity 16 and n = 20 the new block has 20 + 32 = 52 bytes; n is part of the sum,
        // so the append fits even from capacity 0.
        const uint64_t grown = uint64_t(n) + 2 * uint64_t(capacity_);
        if (grown > UINT32_MAX) return false;
        uint8_t* block = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(grown)));
        if (block == nullptr) return false;
        if (length_ != 0) std::memcpy(block, data_, length_);
        // Freed only after the copy, so a failed allocation above loses no data.
        FreeMemory(data_);
        data_ = block;
        capacity_ = static_cast<uint32_t>(grown);
    }
    if (n != 0) std::memcpy(data_ + length_, bytes, n);
    readCursor_ = 0;
    length_ += n;
    return true;
}

bool GROWABLE_BUFFER::AppendUInt16(uint16_t value) {
    const uint8_t hi = static_cast<uint8_t>(value >> 8), lo = static_cast<uint8_t>(value);
    const uint8_t bytes[2] = {bigEndian_ ? hi : lo, bigEndian_ ? lo : hi};
    return Append(bytes, 2);
}

bool GROWABLE_BUFFER::AppendUInt32(uint32_t value) {
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        const uint8_t byte = static_cast<uint8_t>(value >> (8 * i));
        // For 0x11223344, i = 0 yields 0x44, which goes to index 3 when big-endian and to index 0
        // otherwise.
        bytes[bigEndian_ ? 3 - i : i] = byte;
    }
    return Append(bytes, 4);
}

void BufferDropFront(GROWABLE_BUFFER& buffer, uint32_t n) {
    if (n == 0 || n > buffer.length_) return;
    // Source and target overlap when less than half is dropped, hence memmove.
    std::memmove(buffer.data_, buffer.data_ + n, buffer.length_ - n);
    buffer.length_ -= n;
}
