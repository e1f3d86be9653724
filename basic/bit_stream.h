// BIT_STREAM: values of 1 to 32 bits packed least significant bit first.
//
// A reader walks a caller-owned buffer as 32-bit little-endian words; bits
// past the end read as 0. A writer fills its own zero-initialised buffer,
// which grows in 4096-byte steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class WSTRING;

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
    // True when at least `count` whole bytes are left.
    bool HasBytes(size_t count) const { return GetAvailableBits() / 8 >= count; }
    // The next 32 bits.
    uint32_t ReadWord() { return ReadBits(32); }
    // The next 16-bit character (lower byte first).
    uint32_t ReadChar16();
    // A wide text up to and with its 0 character, in a new buffer that
    // starts with room for 32 characters and doubles when full; `length`
    // excludes the terminator. The text ends at the end of the buffer when
    // no 0 character comes first; `terminated` (when given) tells whether
    // the 0 character lay inside the buffer.
    std::unique_ptr<char16_t[]> ReadWideTextZ(size_t& length, bool* terminated = nullptr);
    // ReadWideTextZ into `text` (empty for an empty text).
    void ReadWString(WSTRING& text, bool* terminated = nullptr);
    // The address of the next byte to read (reads on byte boundaries).
    const uint8_t* GetReadPointer() const { return start_ + GetReadPosition() / 8; }
    // The next `count` bytes into `out`; bytes past the end read as 0.
    void ReadBytes(void* out, size_t count);
    // Bits read so far from the start of the buffer.
    size_t GetReadPosition() const;
    // Moves the reader to a bit position taken from GetReadPosition.
    void SeekRead(size_t bitPosition);
    // True for a stream made over a buffer to read.
    bool IsReader() const { return reader_; }

    // --- Writing ---
    // Writes the low n bits (1 to 32) of value, bit 0 first.
    void WriteBits(uint32_t value, uint32_t n);
    // Copies count bytes to the byte holding the bit position (a partly
    // written byte there is overwritten) and advances by 8 x count bits.
    void WriteBytes(const void* bytes, size_t count);
    // The text's bytes, then a 0 byte (a null text writes the 0 byte only).
    void WriteCString(const char* text);
    // Overwrites 32 bits already written at `bitPosition` (a count fixed
    // up after its items); a position not yet written is left alone.
    void OverwriteWord(size_t bitPosition, uint32_t value);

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
    const uint8_t* start_ = nullptr;
    const uint8_t* current_ = nullptr;
    const uint8_t* end_ = nullptr;
    bool reader_ = false;

    // Writing state.
    uint8_t* data_ = nullptr;
    size_t capacity_ = 0;
    size_t bitPosition_ = 0;
};
