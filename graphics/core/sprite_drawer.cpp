/*
 * Holds the process-wide drawer pointer, null until one is set and not owned here, and the
 * interface's default bodies, which draw nothing; Draw forwards to the virtual DrawSprite, so
 * overriding DrawSprite serves both.
 */
#include "graphics/core/sprite_drawer.h"

namespace {

ISPRITE_DRAWER* g_spriteDrawer = nullptr;

}  // namespace

void ISPRITE_DRAWER::BeginLayer(RENDER_CONTEXT*, const SPRITE_CLIP*) {}
void ISPRITE_DRAWER::DrawSprite(RENDER_CONTEXT*, LAYER_SPRITE*, const SPRITE_CLIP*) {}
void ISPRITE_DRAWER::Draw(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP* clip) {
    DrawSprite(context, sprite, clip);
}
void ISPRITE_DRAWER::EndLayer(RENDER_CONTEXT*) {}
void ISPRITE_DRAWER::ForgetSprite(LAYER_SPRITE*) {}
void ISPRITE_DRAWER::ForgetBitmap(const KVBITMAP*) {}

ISPRITE_DRAWER* GetSpriteDrawer() { return g_spriteDrawer; }

void SetSpriteDrawer(ISPRITE_DRAWER* drawer) { g_spriteDrawer = drawer; }
