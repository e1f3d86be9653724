// GAMMA_TABLES: the display's colour correction from "gamma.dat". The file's
// first 192 bytes are set A (32 red/blue entries, 64 green entries) and set
// B in the same form; later bytes are ignored. Entries are masked to their
// channel's width. Present uses set A where x + y is odd, set B where even.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

struct FRAME_VIEW;

struct GAMMA_TABLES {
    static constexpr uint32_t FILE_BYTES = 192;

    uint8_t rbA[32] = {};
    uint8_t gA[64] = {};
    uint8_t rbB[32] = {};
    uint8_t gB[64] = {};
    bool loaded = false;

    // Reads "gamma.dat" through the file system. A missing file leaves the
    // correction off; a file shorter than 192 bytes is logged and leaves it
    // off too.
    void Load();
    // Fills the tables from the bytes; false (and off) when fewer than 192.
    bool SetFromBytes(const uint8_t* bytes, uint32_t size);
    // The pixel corrected with the set its position selects.
    uint16_t Correct(uint16_t pixel, int32_t x, int32_t y) const;
    // Corrects every pixel of the rectangle of the 16-bit view in place.
    void Apply(const FRAME_VIEW& view, const platform::RECT& rect) const;
};
