// The blitters that put one LAYER_SPRITE into a render context's frame
// buffer inside a clip record. Each applies the pixel modes of
// SPRITE_PIXEL_MODE and writes nothing outside the clip rectangle, nor
// reads anything outside the sprite's current frame.
//
// The transformed ones take the layer scale (1024 = 1.0) and a flag that
// is false when the drawer calls: then the sprite's position is scaled by
// the layer scale too.
#pragma once

#include <cstdint>

#include "graphics/core/sprite_drawer.h"

class LAYER_SPRITE;
struct RENDER_CONTEXT;

// Untransformed, with resize axes; compressed bitmaps go to DrawCompressed.
void DrawPlain(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip);
// A run-length bitmap drawn from its rows without expanding it.
void DrawCompressed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip);
// Nearest-neighbour zoom (flag bit 5).
void DrawZoomed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                bool unscaledPosition);
// Four-sample zoom (flag bit 8, and untransformed sprites on a scaled layer).
void DrawSmoothZoomed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                      bool unscaledPosition);
// Nearest-neighbour rotation about the sprite's position (flag bit 6).
void DrawRotated(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                 bool unscaledPosition);
// Free transform: one zoom, the angle and a sub-pixel position, filtered
// (flag bit 7).
void DrawTransformed(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP& clip, int32_t scale,
                     bool unscaledPosition);

// The sprite angle (1/64 degree) in 1/4096 of a turn: q = P x 1024 / 180
// rounded toward zero, then q >> 5 (toward minus infinity).
int32_t SpriteAngleToTurns(int16_t angle);
