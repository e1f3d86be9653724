// PIXEL_FILTER: a colour change applied channel by channel. The record
// starts with its function, which changes the three 8-bit channels in
// place and may read the rest of the record (derived kinds add fields).
#pragma once

#include <cstdint>

struct PIXEL_FILTER {
    typedef void (*FUNCTION)(uint8_t& red, uint8_t& green, uint8_t& blue, const PIXEL_FILTER& self);

    FUNCTION function;

    // Widens the colour to 8-bit channels, runs the function and packs the
    // channels back by truncation.
    uint16_t Apply(uint16_t colour) const;
};

// Set one channel to 0.
extern const PIXEL_FILTER ZERO_RED_FILTER;
extern const PIXEL_FILTER ZERO_GREEN_FILTER;
extern const PIXEL_FILTER ZERO_BLUE_FILTER;
// Each channel := 255 - channel.
extern const PIXEL_FILTER INVERT_FILTER;

// All channels := the luminance (76 r + 150 g + 29 b) / 255.
struct GRAY_FILTER : PIXEL_FILTER {
    GRAY_FILTER();
};

// Mode 2 paints the colour; other modes scale the colour by the pixel's
// luminance and lift pixels darker than the colour by a quarter of it.
struct TINT_FILTER : PIXEL_FILTER {
    TINT_FILTER(uint8_t red, uint8_t green, uint8_t blue, uint8_t mode);

    uint8_t mode;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
