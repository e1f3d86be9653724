// RGB565 pixels and their 8-bit channels. Channels widen by shifting only
// (no replication of the high bits) and narrow by truncation.
#pragma once

#include <cstdint>

namespace rgb565 {

// The colour-key colour: magenta, never shown where the key applies.
constexpr uint16_t TRANSPARENT_COLOR = 0xF81F;
// Alpha runs from 0 (invisible) to 32 (opaque).
constexpr uint8_t OPAQUE_ALPHA = 32;

inline uint8_t Red8(uint16_t c) { return static_cast<uint8_t>((c >> 8) & 0xF8); }
inline uint8_t Green8(uint16_t c) { return static_cast<uint8_t>((c >> 3) & 0xFC); }
inline uint8_t Blue8(uint16_t c) { return static_cast<uint8_t>((c << 3) & 0xF8); }

inline uint16_t Pack(uint32_t red8, uint32_t green8, uint32_t blue8) {
    return static_cast<uint16_t>(((red8 >> 3) << 11) | ((green8 >> 2) << 5) | (blue8 >> 3));
}

}  // namespace rgb565
