// SPRITE_DRAWER: the process-wide sprite drawer. It chooses a blitter by
// the sprite's transform bits and the layer's scale; the blitters are in
// sprite_blitters.h. One object for the whole run, installed by the first
// surface (or by anyone who needs it) and never replaced by later ones.
#pragma once

#include "graphics/core/sprite_drawer.h"

class SPRITE_DRAWER : public ISPRITE_DRAWER {
public:
    // Clears the process-wide pointer when it points here.
    ~SPRITE_DRAWER() override;

    // The target is the context's draw rectangle; the clip record (or,
    // without one, the current layer's rectangle) is cut to it. Hidden
    // sprites and translucent ones of opacity 0 draw nothing; so does a
    // combination of transform bits without a blitter.
    void DrawSprite(RENDER_CONTEXT* context, LAYER_SPRITE* sprite, const SPRITE_CLIP* clip) override;

    // Installs the process's drawer when no drawer is installed; the
    // installed drawer.
    static ISPRITE_DRAWER* EnsureInstalled();
};
