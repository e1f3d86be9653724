// The row codes of the run-length data block (see kvbitmap.h).
#pragma once

#include <cstdint>

namespace run_length {

constexpr uint8_t CODE_TRANSPARENT = 0;        // one transparent pixel
constexpr uint8_t CODE_LAST_SINGLE = 252;      // 1..252: one pixel of palette[base + code]
constexpr uint8_t CODE_BASE = 253;             // lo hi: base = lo + 256 hi
constexpr uint8_t CODE_RUN = 254;              // index n: n pixels of palette[base + index]
constexpr uint8_t CODE_TRANSPARENT_RUN = 255;  // n: n transparent pixels

}  // namespace run_length
