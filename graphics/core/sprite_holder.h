// SPRITE_HOLDER: owns one LAYER_SPRITE with a private bitmap, as the
// drawing surfaces hand them out (off-screen targets, capture buffers,
// canvas sprites). Its size is the sprite's drawn size.
#pragma once

#include <cstdint>

#include "graphics/core/layer_sprite.h"

class SPRITE_HOLDER {
public:
    // An empty sprite, not loaded, with the defaults of no image.
    SPRITE_HOLDER() = default;
    virtual ~SPRITE_HOLDER() = default;
    SPRITE_HOLDER(const SPRITE_HOLDER&) = delete;
    SPRITE_HOLDER& operator=(const SPRITE_HOLDER&) = delete;

    virtual int32_t GetWidth() const { return sprite_.GetDrawnWidth(); }
    virtual int32_t GetHeight() const { return sprite_.GetDrawnHeight(); }
    virtual LAYER_SPRITE* GetSprite() { return &sprite_; }

private:
    LAYER_SPRITE sprite_;
};
