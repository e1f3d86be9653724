/*
 * Decodes fixed-width integers through Take, which moves the cursor even when it fails, so once a
 * read passes the end all later ones fail too.
 */
#include "basic/byte_reader.h"

BYTE_READER::BYTE_READER(const void* data, uint32_t size, bool bigEndian)
    : start_(static_cast<const uint8_t*>(data)), size_(data != nullptr ? size : 0), bigEndian_(bigEndian) {}

bool BYTE_READER::Take(uint32_t width, uint32_t& value) {
    status_ = 0;
    const uint64_t at = cursor_;
    cursor_ += width;
    value = 0;
    if (cursor_ > size_) return false;
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t byte = start_[at + i];
        // Bytes 0x12 0x34 give 0x1234 in big-endian order and 0x3412 in little-endian order.
        value |= bigEndian_ ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return true;
}

bool BYTE_READER::ReadInt32(int32_t& out) {
    uint32_t value;
    const bool ok = Take(4, value);
    out = static_cast<int32_t>(value);
    return ok;
}

bool BYTE_READER::ReadUInt32(uint32_t& out) { return Take(4, out); }

bool BYTE_READER::ReadInt16(int16_t& out) {
    uint32_t value;
    const bool ok = Take(2, value);
    out = static_cast<int16_t>(value);
    return ok;
}

bool BYTE_READER::ReadUInt16(uint16_t& out) {
    uint32_t value;
    const bool ok = Take(2, value);
    out = static_cast<uint16_t>(value);
    return ok;
}
