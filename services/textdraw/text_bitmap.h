// The bitmaps of finished texts: the run-length compression of a text
// bitmap of two colours, and the glow drawn around a text.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/core/display_settings.h"

class KVBITMAP;
class LAYER_SPRITE;

// Format of a compressed text bitmap: compressed, with an alpha table.
constexpr uint32_t TEXT_BITMAP_FORMAT = 0x1000001;
// Palette: 33 entries of colour 1 (alpha 0..32), then 33 of colour 2.
constexpr uint16_t TEXT_BITMAP_PALETTE = 66;

// Replaces the planes of the sprite's bitmap by the compressed form:
// pixels of colour 1 code their alpha (0..32), all others alpha + 33.
// Nothing happens when the display draws compressed bitmaps itself, when
// the bitmap has fewer than 400 pixels, no planes, or is compressed already.
void CompressTextBitmap(LAYER_SPRITE& sprite, uint16_t colour1, uint16_t colour2);

// The glow around a text sprite whose bitmap is W x H: a new sprite (flag
// word 2, drawn through the alpha plane) over a bitmap of (W + 2r) x
// (H + 2r) in the colour, its alpha spread from the text's by the type (0,
// 1 halo with falling weight, 2, 3 shadow down and right, 4 round outline).
// Null without an alpha plane or with a radius below 1.
std::unique_ptr<LAYER_SPRITE> BuildTextGlow(const LAYER_SPRITE& text, int32_t radius, int32_t type,
                                            uint16_t colour);
