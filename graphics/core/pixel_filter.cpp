/*
 * Recolours one 16-bit pixel through a function stored in the filter record. Apply widens the
 * pixel, hands the channels to the function by reference and packs what it left there. The record
 * passes itself along, which is how Tint reaches its colour and mode; the other functions ignore
 * it.
 */
#include "graphics/core/pixel_filter.h"

#include <algorithm>

#include "graphics/core/rgb565.h"

namespace {

// The weights add up to 255, so white gives exactly 255 and the result fits a byte.
uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b) { return (76 * r + 150 * g + 29 * b) / 255; }

void ZeroRed(uint8_t& r, uint8_t&, uint8_t&, const PIXEL_FILTER&) { r = 0; }
void ZeroGreen(uint8_t&, uint8_t& g, uint8_t&, const PIXEL_FILTER&) { g = 0; }
void ZeroBlue(uint8_t&, uint8_t&, uint8_t& b, const PIXEL_FILTER&) { b = 0; }

void Invert(uint8_t& r, uint8_t& g, uint8_t& b, const PIXEL_FILTER&) {
    r = static_cast<uint8_t>(255 - r);
    g = static_cast<uint8_t>(255 - g);
    b = static_cast<uint8_t>(255 - b);
}

void Gray(uint8_t& r, uint8_t& g, uint8_t& b, const PIXEL_FILTER&) {
    const uint8_t l = static_cast<uint8_t>(Luminance(r, g, b));
    r = g = b = l;
}

void Tint(uint8_t& r, uint8_t& g, uint8_t& b, const PIXEL_FILTER& self) {
    // The cast holds because only TINT_FILTER's constructor installs this function.
    const TINT_FILTER& tint = static_cast<const TINT_FILTER&>(self);
    if (tint.mode == 2) {
        r = tint.red, g = tint.green, b = tint.blue;
        return;
    }
    const uint32_t l = Luminance(r, g, b);
    // The shift divides by 256, so red 200 at luminance 255 becomes 199.
    uint32_t channels[3] = {tint.red * l >> 8, tint.green * l >> 8, tint.blue * l >> 8};
    if (l < Luminance(tint.red, tint.green, tint.blue)) {
        const uint8_t colour[3] = {tint.red, tint.green, tint.blue};
        // Black under a tint of 200 becomes 50. The cap is needed because scaled value plus
        // quarter can pass 255.
        for (int i = 0; i < 3; ++i) channels[i] = std::min<uint32_t>(255, channels[i] + colour[i] / 4);
    }
    r = static_cast<uint8_t>(channels[0]);
    g = static_cast<uint8_t>(channels[1]);
    b = static_cast<uint8_t>(channels[2]);
}

}  // namespace

const PIXEL_FILTER ZERO_RED_FILTER{&ZeroRed};
const PIXEL_FILTER ZERO_GREEN_FILTER{&ZeroGreen};
const PIXEL_FILTER ZERO_BLUE_FILTER{&ZeroBlue};
const PIXEL_FILTER INVERT_FILTER{&Invert};

uint16_t PIXEL_FILTER::Apply(uint16_t colour) const {
    uint8_t r = rgb565::Red8(colour);
    uint8_t g = rgb565::Green8(colour);
    uint8_t b = rgb565::Blue8(colour);
    function(r, g, b, *this);
    return rgb565::Pack(r, g, b);
}

GRAY_FILTER::GRAY_FILTER() : PIXEL_FILTER{&Gray} {}

TINT_FILTER::TINT_FILTER(uint8_t red_, uint8_t green_, uint8_t blue_, uint8_t mode_)
    : PIXEL_FILTER{&Tint}, mode(mode_), red(red_), green(green_), blue(blue_) {}
