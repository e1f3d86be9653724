// The overlay's built-in 8 x 8 font, independent of the font system.
// DEBUG_FONT holds three blocks of 8 glyph rows x 32 characters; byte
// (block x 256 + row x 32 + column) is one glyph row, bit 0 the leftmost
// pixel. Block 0: '@', 'a'..'z' at 1..26, '[' at 27, ']' at 29; block 1:
// ' '..'?' at their code minus 0x20; block 2: 'A'..'Z' at 1..26. Any other
// character draws as a space.
#pragma once

#include <cstdint>

struct DEBUG_FONT {
    uint8_t bytes[768];
};

const DEBUG_FONT& GetDebugFont();

// Draws one glyph with its top-left pixel at destination (rows rowLength
// pixels apart): set bits in the foreground colour, clear bits in the
// background colour when opaque (else left alone). The glyph is 8 pixels
// wide, or room wide when room is below 8 (nothing when 0 or less).
// Returns that width.
int32_t DrawDebugChar(char character, uint16_t* destination, int32_t rowLength, int32_t room, uint16_t foreground,
                      uint16_t background, bool opaque);

// Draws the characters one after another, stopping after the last one or
// when a glyph fills the room left.
void DrawDebugText(const char* text, uint16_t* destination, int32_t rowLength, int32_t room, uint16_t foreground,
                   uint16_t background, bool opaque);
