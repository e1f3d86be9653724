// RGB565 pixels and their 8-bit channels, for every layer that packs or
// unpacks one. Channels widen by shifting only (no replication of the high
// bits) and narrow by truncation.
#pragma once

#include <cstdint>

namespace platform::rgb565 {

constexpr uint8_t Red8(uint16_t c) { return static_cast<uint8_t>((c >> 8) & 0xF8); }
constexpr uint8_t Green8(uint16_t c) { return static_cast<uint8_t>((c >> 3) & 0xFC); }
constexpr uint8_t Blue8(uint16_t c) { return static_cast<uint8_t>((c << 3) & 0xF8); }

// Channels of 0..255.
constexpr uint16_t Pack(uint32_t red8, uint32_t green8, uint32_t blue8) {
    return static_cast<uint16_t>(((red8 >> 3) << 11) | ((green8 >> 2) << 5) | (blue8 >> 3));
}

}  // namespace platform::rgb565
