// BIT_STREAM: values of 1 to 32 bits packed least significant bit first.
//
// A reader walks a caller-owned buffer as 32-bit little-endian words; bits
// past the end read as 0. A writer fills its own zero-initialised buffer,
// which grows in 4096-byte steps.
#pragma once

#include <cstddef>
#include <cstdint>

class BIT_STREAM {
public:
    // An empty writer.
    BIT_STREAM();
    // A reader over `byteCount` bytes at `data`, which must outlive it. A
    // last partial word reads as if padded with zero bytes.
    BIT_STREAM(const void* data, size_t byteCount);
    ~BIT_STREAM();
    BIT_STREAM(const BIT_STREAM&) = delete;
    BIT_STREAM& operator=(const BIT_STREAM&) = delete;

    // --- Reading ---
    // The next n bits (1 to 32), the first read becoming bit 0.
    uint32_t ReadBits(uint32_t n);
    // The next 8 bits.
    uint32_t ReadByte();
    // Bits left before the end of the buffer.
    size_t GetAvailableBits() const;

    // --- Writing ---
    // Writes the low n bits (1 to 32) of value, bit 0 first.
    void WriteBits(uint32_t value, uint32_t n);
    // Copies count bytes to the byte holding the bit position (a partly
    // written byte there is overwritten) and advances by 8 x count bits.
    void WriteBytes(const void* bytes, size_t count);

    const uint8_t* GetData() const { return data_; }
    size_t GetCapacity() const { return capacity_; }
    // Bits written so far.
    size_t GetBitPosition() const { return bitPosition_; }
    // Bytes that hold the bits written so far.
    size_t GetByteLength() const { return (bitPosition_ + 7) / 8; }

private:
    void LoadNextWord();
    void Reserve(size_t bytes);

    // Reading state.
    uint32_t position_ = 0;  // bits of the current word already read
    uint32_t word_ = 0;
    const uint8_t* current_ = nullptr;
    const uint8_t* end_ = nullptr;

    // Writing state.
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
    size_t bitPosition_ = 0;
};
