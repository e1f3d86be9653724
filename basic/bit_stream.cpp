/*
 * Packs values into a growing byte buffer and unpacks them from a caller's buffer, lowest bit
 * first in both directions. Reading keeps one loaded word and a bit offset into it that stays
 * below 32; LoadNextWord moves both on, and the typed reads are built on ReadBits. Writing keeps
 * one absolute bit position, from which WriteBits and WriteBytes derive the byte to touch, calling
 * Reserve before they store. The two sides share no state.
 */
#include "basic/bit_stream.h"

#include "basic/kvstring.h"
#include "basic/memory.h"

#include <cstring>

namespace {

constexpr size_t GROWTH = 4096;

// The case for 32 is separate because shifting a 32-bit value by 32 is undefined.
uint32_t LowMask(uint32_t n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1u; }

// The little-endian word at p; bytes at or past end count as 0.
uint32_t LoadWord(const uint8_t* p, const uint8_t* end) {
    uint32_t word = 0;
    // Assembling byte by byte works for any alignment and host byte order: the last two bytes 0x34
    // 0x12 give 0x00001234.
    for (uint32_t i = 0; i < 4 && p + i < end; ++i) {
        word |= static_cast<uint32_t>(p[i]) << (8 * i);
    }
    return word;
}

}  // namespace

BIT_STREAM::BIT_STREAM() = default;

BIT_STREAM::BIT_STREAM(const void* data, size_t byteCount)
    : start_(static_cast<const uint8_t*>(data)), current_(start_), end_(current_ + byteCount), reader_(true) {
    word_ = current_ ? LoadWord(current_, end_) : 0;
}

BIT_STREAM::~BIT_STREAM() { FreeMemory(data_); }

void BIT_STREAM::LoadNextWord() {
    const ptrdiff_t left = end_ - current_;
    // Stops at end_ when fewer than 4 bytes are left, so the pointer never passes the buffer and
    // later words load as 0.
    current_ += left < 4 ? left : 4;
    word_ = current_ < end_ ? LoadWord(current_, end_) : 0;
    position_ = 0;
}

uint32_t BIT_STREAM::ReadBits(uint32_t n) {
    const uint32_t remaining = 32 - position_;
    // Strictly less: a read that uses up the word must go on to load the next one, which keeps
    // position_ below 32. With position_ 28 and n 8, remaining is 4: four bits come from this
    // word, four from the next, shifted left by 4, and position_ ends at 4.
    if (n < remaining) {
        const uint32_t value = (word_ >> position_) & LowMask(n);
        position_ += n;
        return value;
    }
    // The rest of this word gives the low bits, the next word the high ones.
    uint32_t value = word_ >> position_;
    LoadNextWord();
    const uint32_t more = n - remaining;
    if (more > 0) {
        value |= (word_ & LowMask(more)) << remaining;
        position_ = more;
    }
    return value;
}

uint32_t BIT_STREAM::ReadByte() {
    if (position_ < 24) {
        const uint32_t value = (word_ >> position_) & 0xFFu;
        position_ += 8;
        return value;
    }
    return ReadBits(8);
}

uint32_t BIT_STREAM::ReadChar16() {
    if (position_ < 16) {
        const uint32_t value = (word_ >> position_) & 0xFFFFu;
        position_ += 16;
        return value;
    }
    return ReadBits(16);
}

std::unique_ptr<char16_t[]> BIT_STREAM::ReadWideTextZ(size_t& length, bool* terminated) {
    size_t room = 32;
    size_t stored = 0;
    std::unique_ptr<char16_t[]> text(new char16_t[room]);
    // Ends on any input, because words past the end load as 0 and so supply a terminator.
    for (;;) {
        if (stored == room) {
            std::unique_ptr<char16_t[]> grown(new char16_t[room * 2]);
            std::memcpy(grown.get(), text.get(), room * sizeof(char16_t));
            text = std::move(grown);
            room *= 2;
        }
        // Has to be asked before the read, which moves the position.
        const bool inside = GetAvailableBits() >= 16;
        const char16_t unit = static_cast<char16_t>(ReadChar16());
        text[stored++] = unit;
        if (unit == 0) {
            if (terminated != nullptr) *terminated = inside;
            break;
        }
    }
    length = stored - 1;
    return text;
}

void BIT_STREAM::ReadWString(WSTRING& text, bool* terminated) {
    size_t length = 0;
    const std::unique_ptr<char16_t[]> units = ReadWideTextZ(length, terminated);
    text.AssignChars(units.get(), static_cast<int32_t>(length));
}

size_t BIT_STREAM::GetAvailableBits() const {
    if (current_ >= end_) {
        return 0;
    }
    const size_t bits = static_cast<size_t>(end_ - current_) * 8;
    // In a partial last word position_ can pass the real bits: with 2 bytes left and position_ 20
    // the result is 0, not a wrapped difference.
    return bits > position_ ? bits - position_ : 0;
}

void BIT_STREAM::ReadBytes(void* out, size_t count) {
    uint8_t* bytes = static_cast<uint8_t*>(out);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(ReadByte());
}

size_t BIT_STREAM::GetReadPosition() const {
    return static_cast<size_t>(current_ - start_) * 8 + position_;
}

void BIT_STREAM::SeekRead(size_t bitPosition) {
    const size_t length = static_cast<size_t>(end_ - start_);
    // Byte offset of the word holding the bit: position 77 gives word 2, byte 8, and bit offset
    // 13.
    const size_t wordStart = bitPosition / 32 * 4;
    if (wordStart >= length) {
        current_ = end_;
        word_ = 0;
        position_ = 0;
        return;
    }
    current_ = start_ + wordStart;
    word_ = LoadWord(current_, end_);
    position_ = static_cast<uint32_t>(bitPosition % 32);
}

void BIT_STREAM::Reserve(size_t bytes) {
    if (bytes <= capacity_) {
        return;
    }
    uint8_t* grown = static_cast<uint8_t*>(ReallocMemory(data_, bytes));
    if (!grown) {
        // Only reached when a non-fatal allocation scope is active.
        return;
    }
    // Only the added part is cleared, so unwritten bits after the last value stay 0 in the final
    // byte.
    std::memset(grown + capacity_, 0, bytes - capacity_);
    data_ = grown;
    capacity_ = bytes;
}

void BIT_STREAM::WriteBits(uint32_t value, uint32_t n) {
    if (n == 0) {
        return;
    }
    // Asks for room slightly early: at bit 32760 with capacity 4096, 8 more bits fit exactly but
    // still trigger growth. The second test looks at the last bit to be written, so if growth
    // fails that write still succeeds; one that does not fit is dropped with the position
    // unchanged.
    if ((bitPosition_ + n) / 8 >= capacity_) {
        Reserve(capacity_ + GROWTH);
        if ((bitPosition_ + n - 1) / 8 >= capacity_) {
            return;
        }
    }
    value &= LowMask(n);
    size_t index = bitPosition_ / 8;
    uint32_t offset = static_cast<uint32_t>(bitPosition_ % 8);
    bitPosition_ += n;
    while (n > 0) {
        const uint32_t take = n < 8 - offset ? n : 8 - offset;
        const uint32_t mask = LowMask(take) << offset;
        // Replaces only the masked bits and keeps their neighbours, which also lets OverwriteWord
        // work at any bit offset. Writing 9 bits at position 4 puts 4 into the top of byte 0 and 5
        // into the bottom of byte 1.
        data_[index] = static_cast<uint8_t>((data_[index] & ~mask) | ((value << offset) & mask));
        value >>= take;
        n -= take;
        offset = 0;
        ++index;
    }
}

void BIT_STREAM::WriteBytes(const void* bytes, size_t count) {
    const size_t index = bitPosition_ / 8;
    if (count + index >= capacity_) {
        // Rounds up to whole steps: index 10 with 5000 bytes needs 5010 and reserves 8192.
        Reserve((count + index + GROWTH - 1) / GROWTH * GROWTH);
        if (count + index > capacity_) {
            return;
        }
    }
    if (count > 0) {
        std::memcpy(data_ + index, bytes, count);
    }
    bitPosition_ += 8 * count;
}

void BIT_STREAM::WriteCString(const char* text) {
    if (text) WriteBytes(text, std::strlen(text));
    WriteBits(0, 8);
}

void BIT_STREAM::OverwriteWord(size_t bitPosition, uint32_t value) {
    if (bitPosition + 32 > bitPosition_) return;
    // Borrows WriteBits by moving the position back for one call; restoring it lets appending
    // continue where it was.
    const size_t saved = bitPosition_;
    bitPosition_ = bitPosition;
    WriteBits(value, 32);
    bitPosition_ = saved;
}
