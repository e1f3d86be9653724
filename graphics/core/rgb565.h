// RGB565 pixels for the graphics layers: the packing and unpacking of
// platform/rgb565_pixel.h and the colour key and alpha range of sprites.
#pragma once

#include <cstdint>

#include "platform/rgb565_pixel.h"

namespace rgb565 {

// The colour-key colour: magenta, never shown where the key applies.
constexpr uint16_t TRANSPARENT_COLOR = 0xF81F;
// Alpha runs from 0 (invisible) to 32 (opaque).
constexpr uint8_t OPAQUE_ALPHA = 32;

using platform::rgb565::Blue8;
using platform::rgb565::Green8;
using platform::rgb565::Pack;
using platform::rgb565::Red8;

}  // namespace rgb565
