// ISPRITE_DRAWER: the drawing interface layers and sprites draw through,
// and the process-wide pointer to the one drawer. The drawer is made once
// for the process by the sprite drawing code; surfaces neither create nor
// destroy it, so it stays valid while any surface lives. Operations in the
// order of the drawer's table; those without a body here have no effect.
#pragma once

#include <cstdint>

#include "graphics/core/slots.h"

class KVBITMAP;
class LAYER_SPRITE;
struct RENDER_CONTEXT;

// What a sprite layer hands the drawer for each sprite: the origin that is
// subtracted from a sprite's layer coordinates to give screen coordinates,
// and the screen rectangle the sprite may touch.
struct SPRITE_CLIP {
    int32_t originX;
    int32_t originY;
    int32_t top;
    int32_t left;
    int32_t right;
    int32_t bottom;
};

class ISPRITE_DRAWER {
public:
    virtual ~ISPRITE_DRAWER() = default;
    virtual void Reserved1() {}
    // A sprite layer begins drawing its sprites.
    virtual void BeginLayer(RENDER_CONTEXT* context, const SPRITE_CLIP* clip);
    // Draws one sprite; without a clip record the context's current layer
    // gives the clip and the origin.
    virtual void DrawSprite(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP* clip);
    // DrawSprite with the same arguments.
    virtual void Draw(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP* clip);
    virtual void EndLayer(RENDER_CONTEXT* context);
    virtual void Reserved6() {}
    // A sprite goes away: drop anything kept for it.
    virtual void ForgetSprite(LAYER_SPRITE* sprite);
    virtual void Reserved8() {}
    // A bitmap's pixels go away (destruction, TakeOver): drop anything kept
    // for it.
    virtual void ForgetBitmap(const KVBITMAP* bitmap);
};
