// A 16-bit drawing target with guard pixels around it, and a sprite over a
// bitmap the test owns, for the sprite drawing tests.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/core/kvbitmap.h"
#include "graphics/core/layer_sprite.h"
#include "graphics/core/render_context.h"
#include "graphics/core/sprite_drawer.h"

namespace graphics_test {

class SPRITE_TARGET {
public:
    static constexpr int32_t GUARD = 3;
    static constexpr uint16_t GUARD_VALUE = 0xA5A5;

    SPRITE_TARGET(int32_t width, int32_t height, uint16_t fill = 0)
        : width_(width), height_(height),
          pixels_(static_cast<size_t>(width + 2 * GUARD) * static_cast<size_t>(height + 2 * GUARD), GUARD_VALUE) {
        Fill(fill);
    }

    void Fill(uint16_t value) {
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) At(x, y) = value;
        }
    }
    uint16_t& At(int32_t x, int32_t y) { return pixels_[Index(x, y)]; }
    RENDER_CONTEXT Context() {
        RENDER_CONTEXT context;
        context.view = FRAME_VIEW{16, 2, (width_ + 2 * GUARD) * 2,
                                  reinterpret_cast<uint8_t*>(&pixels_[Index(0, 0)])};
        context.draw = platform::RECT{0, 0, width_, height_};
        context.clip = context.draw;
        return context;
    }
    bool GuardsIntact() const {
        for (int32_t y = -GUARD; y < height_ + GUARD; ++y) {
            for (int32_t x = -GUARD; x < width_ + GUARD; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < width_ && y < height_;
                if (!inside && pixels_[Index(x, y)] != GUARD_VALUE) return false;
            }
        }
        return true;
    }
    // Pixels that differ from value.
    int32_t CountNot(uint16_t value) {
        int32_t count = 0;
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) count += At(x, y) != value ? 1 : 0;
        }
        return count;
    }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }

private:
    size_t Index(int32_t x, int32_t y) const {
        return static_cast<size_t>(y + GUARD) * static_cast<size_t>(width_ + 2 * GUARD) + static_cast<size_t>(x + GUARD);
    }

    int32_t width_;
    int32_t height_;
    std::vector<uint16_t> pixels_;
};

// The clip record of the whole target.
inline SPRITE_CLIP WholeClip(const RENDER_CONTEXT& context) {
    return SPRITE_CLIP{0, 0, context.draw.top, context.draw.left, context.draw.right, context.draw.bottom};
}

// A bitmap whose pixel (x, y) is colour(x, y).
template <typename COLOUR>
void Paint(KVBITMAP* bitmap, int16_t width, int16_t height, COLOUR colour) {
    bitmap->CreatePlanes(width, height, false);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) bitmap->GetColorPlane()[y * width + x] = colour(x, y);
    }
}

// The sprite takes a private image of the bitmap with exactly these flags.
inline void Show(LAYER_SPRITE* sprite, KVBITMAP* bitmap, uint32_t flags) {
    sprite->SetBitmap(bitmap, false, false);
    sprite->ClearFlags(0xFFFFFFFFu);
    sprite->SetFlags(flags);
}

}  // namespace graphics_test
