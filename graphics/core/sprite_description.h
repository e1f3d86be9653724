// The text of a sprite description (".spr"): an ini text without sections
// whose keys give a sprite its defaults and its bitmap.
//
//     DefAlpha=100        opacity, low 6 bits (default 32)
//     DefFlags=ALPHA_PIXEL  sprite flags (default 0)
//     DefPhase=2          start frame (default 0)
//     DefRotate=2048      angle = value >> 10 (default 0)
//     DefZoom=1024        zoom, 1024 = 1.0
//     Stripes=20          frame height (default 0: one frame)
//     DefXResizeAxis=0, DefYResizeAxis=0
//     bmpflags=0          load flags of the bitmap
//     bmp="~/arrow.bmp"   the bitmap ("~/": a skin path); default: the
//                         description's name with the extension "bmp"
//     Animation="walk", 2, "a", "", "c"   one frame sequence per line
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "graphics/core/sprite_image.h"

struct SPRITE_DESCRIPTION {
    // The defaults and frame sequences; no bitmap yet.
    SPRITE_IMAGE_PTR record;
    // As written; a "~/" start is for the caller to look up.
    WSTRING bitmapName;
    // The bitmap's load flags for a description loaded with flags.
    uint32_t bitmapFlags = 0;
};

// Parses the zero-terminated text of the description name, asked for with
// load flags (hue in bits 0-7, doubled 0x2000000, option 0x4000000).
SPRITE_DESCRIPTION ParseSpriteDescription(const char* text, const WSTRING& name, uint32_t flags);
