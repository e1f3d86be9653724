/*
 * Installs the process's sprite drawer on demand and sends each sprite to a blitter. DrawSprite
 * settles the clip and origin, cuts the clip to the context's draw rectangle, drops sprites that
 * would show nothing, and then chooses by transform bits and layer scale. The blitters rely on
 * receiving a clip that is not empty and lies inside the target.
 */
#include "graphics/core/sprite_drawing.h"

#include <algorithm>

#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_blitters.h"

SPRITE_DRAWER::~SPRITE_DRAWER() {
    // Another drawer that was installed instead stays in place.
    if (GetSpriteDrawer() == this) SetSpriteDrawer(nullptr);
}

ISPRITE_DRAWER* SPRITE_DRAWER::EnsureInstalled() {
    static SPRITE_DRAWER drawer;
    if (GetSpriteDrawer() == nullptr) SetSpriteDrawer(&drawer);
    return GetSpriteDrawer();
}

void SPRITE_DRAWER::DrawSprite(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP* clip) {
    if (context == nullptr || sprite == nullptr || context->view.pixels == nullptr) return;
    const platform::RECT target = context->draw;
    const KVLAYER* layer = context->currentLayer;
    // The record's order is top, left, right, bottom, unlike the usual left-first order.
    SPRITE_CLIP area{0, 0, target.top, target.left, target.right, target.bottom};
    if (clip) {
        area = *clip;
    } else if (layer) {
        const platform::RECT rect = layer->GetRect();
        // The origin is subtracted from sprite positions. With rect.left 100 and offset 20 it is
        // -80, so a sprite at x 50 lands at 50 + 80 = 130.
        area = SPRITE_CLIP{layer->GetOffsetX() - rect.left, layer->GetOffsetY() - rect.top, rect.top, rect.left,
                           rect.right, rect.bottom};
    }
    if (area.left != target.left || area.top != target.top || area.right != target.right ||
        area.bottom != target.bottom) {
        area.left = std::max(area.left, target.left);
        area.top = std::max(area.top, target.top);
        area.right = std::min(area.right, target.right);
        area.bottom = std::min(area.bottom, target.bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) return;
    const uint32_t flags = sprite->GetFlags();
    if (flags & LAYER_SPRITE::FLAG_HIDDEN) return;
    if ((flags & LAYER_SPRITE::FLAG_TRANSLUCENT) && sprite->GetAlpha() == 0) return;
    const int32_t scale = layer ? layer->GetScale() : 1024;
    // Each case matches a single bit, so two transform bits together reach the default and draw
    // nothing.
    switch (flags & LAYER_SPRITE::TRANSFORM_BITS) {
        case 0:
            if (scale == 1024) {
                DrawPlain(context, sprite, area);
            } else {
                DrawSmoothZoomed(context, sprite, area, scale, false);
            }
            return;
        case LAYER_SPRITE::FLAG_SMOOTH_ZOOM: DrawSmoothZoomed(context, sprite, area, scale, false); return;
        case LAYER_SPRITE::FLAG_ZOOM: DrawZoomed(context, sprite, area, scale, false); return;
        case LAYER_SPRITE::FLAG_ROTATE: DrawRotated(context, sprite, area, scale, false); return;
        case LAYER_SPRITE::FLAG_TRANSFORM: DrawTransformed(context, sprite, area, scale, false); return;
        default: return;
    }
}
