// What the sprite blitters share: the target pixel of a render context, the
// placement of a sprite's rectangle with its alignment bits inside a clip
// record, and the drawing-time flag adjustments.
#pragma once

#include <algorithm>
#include <cstdint>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_drawer.h"
#include "graphics/core/sprite_pixel_mode.h"

inline uint16_t* TargetPixel(const RENDER_CONTEXT& context, int32_t x, int32_t y) {
    return reinterpret_cast<uint16_t*>(context.view.pixels + static_cast<intptr_t>(x) * context.view.xPitch +
                                       static_cast<intptr_t>(y) * context.view.yPitch);
}

// A sprite's rectangle on the screen and its part inside the clip.
struct BLIT_AREA {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
    bool Empty() const { return left >= right || top >= bottom; }
};

// x and y are the sprite's position on the screen; the alignment bits move
// it by the whole or half width and height.
inline BLIT_AREA PlaceSprite(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags,
                             const SPRITE_CLIP& clip) {
    const uint32_t horizontal = flags & (LAYER_SPRITE::FLAG_ALIGN_RIGHT | LAYER_SPRITE::FLAG_ALIGN_CENTRE_X);
    if (horizontal == LAYER_SPRITE::FLAG_ALIGN_RIGHT) x -= width;
    if (horizontal == LAYER_SPRITE::FLAG_ALIGN_CENTRE_X) x -= width >> 1;
    const uint32_t vertical = flags & (LAYER_SPRITE::FLAG_ALIGN_BOTTOM | LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y);
    if (vertical == LAYER_SPRITE::FLAG_ALIGN_BOTTOM) y -= height;
    if (vertical == LAYER_SPRITE::FLAG_ALIGN_CENTRE_Y) y -= height >> 1;
    return BLIT_AREA{x,
                     y,
                     width,
                     height,
                     std::max(clip.left, x),
                     std::max(clip.top, y),
                     std::min(clip.right, x + width),
                     std::min(clip.bottom, y + height)};
}

// A sprite asking for its bitmap's alpha plane where there is none loses
// the bit for good.
inline void DropMissingAlpha(LAYER_SPRITE* sprite) {
    KVBITMAP* bitmap = sprite->GetBitmap();
    if ((sprite->GetFlags() & LAYER_SPRITE::FLAG_ALPHA_PLANE) && bitmap && bitmap->GetAlphaPlane() == nullptr) {
        sprite->SetFlagsQuietly(sprite->GetFlags() & ~LAYER_SPRITE::FLAG_ALPHA_PLANE);
    }
}

// The flags for this call: with the brightness bit, add or subtract by the
// brightness under the visible part. The sprite's own flags stay.
inline uint32_t WithBrightnessChoice(const RENDER_CONTEXT& context, uint32_t flags, const BLIT_AREA& area) {
    if (!(flags & SPRITE_PIXEL_MODE::CHOOSE_BIT)) return flags;
    const uint32_t chosen = ChooseAddOrSubtract(context, area.left, area.top, area.right, area.bottom);
    return (flags & ~(SPRITE_PIXEL_MODE::CHOOSE_BIT | SPRITE_PIXEL_MODE::ADD_BIT | SPRITE_PIXEL_MODE::SUBTRACT_BIT)) |
           chosen;
}
