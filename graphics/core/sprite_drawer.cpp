#include "graphics/core/sprite_drawer.h"

namespace {

ISPRITE_DRAWER* g_spriteDrawer = nullptr;

}  // namespace

ISPRITE_DRAWER* GetSpriteDrawer() { return g_spriteDrawer; }

void SetSpriteDrawer(ISPRITE_DRAWER* drawer) { g_spriteDrawer = drawer; }
