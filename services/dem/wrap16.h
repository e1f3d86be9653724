// 16-bit wrapping of the elevation codecs' sums.
#pragma once

#include <cstdint>

// The low 16 bits of `value` as a signed sample (32767 + 1 gives -32768).
inline int16_t Wrap16(int64_t value) {
    const uint16_t low = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000u ? int32_t(low) - 0x10000 : int32_t(low));
}

// The low 32 bits of `value` as a signed number.
inline int32_t Wrap32(int64_t value) {
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    return low >= 0x80000000u ? static_cast<int32_t>(int64_t(low) - (int64_t(1) << 32)) : static_cast<int32_t>(low);
}
