/*
 * Turns a sprite's flags and opacity into the settings that Put works with, and picks add or
 * subtract from the brightness of the target; the choice bit must be replaced by that answer
 * first, or Resolve refuses the flags.
 */
#include "graphics/core/sprite_pixel_mode.h"

#include "graphics/core/render_context.h"
#include "graphics/core/rgb565.h"

bool SPRITE_PIXEL_MODE::Resolve(uint32_t flags, uint32_t spriteOpacity) {
    opacity = spriteOpacity;
    uint32_t value = flags & MODE_BITS & ~RESIZED;
    if (opacity >= 32) value &= ~1u;
    key = (flags & KEY_BIT) != 0;
    combine = (flags & ADD_BIT) ? ADD : (flags & SUBTRACT_BIT) ? SUBTRACT : NONE;
    switch (value) {
        case 0:
        case 2:
        case 3:
        case 4:
            break;
        case 1:
        case 6:
            // Mode 3 at opacity 0 passes here; Put then skips each pixel on its zero weight.
            if (opacity == 0) return false;
            break;
        default:
            return false;
    }
    mode = value;
    return true;
}

uint32_t ChooseAddOrSubtract(const RENDER_CONTEXT& context, int32_t left, int32_t top, int32_t right,
                             int32_t bottom) {
    uint64_t sum = 0;
    uint64_t pixels = 0;
    for (int32_t y = top; y < bottom; ++y) {
        for (int32_t x = left; x < right; ++x) {
            const uint16_t p = *reinterpret_cast<const uint16_t*>(
                context.view.pixels + static_cast<intptr_t>(x) * context.view.xPitch +
                static_cast<intptr_t>(y) * context.view.yPitch);
            sum += uint32_t{rgb565::Red8(p)} + rgb565::Green8(p) + rgb565::Blue8(p);
            ++pixels;
        }
    }
    // Three channels per pixel; an empty rectangle counts as 0 and so gives add.
    const uint64_t average = pixels ? sum / (pixels * 3) : 0;
    return average < 128 ? SPRITE_PIXEL_MODE::ADD_BIT : SPRITE_PIXEL_MODE::SUBTRACT_BIT;
}
