// How a sprite's pixels meet the target: the pixel mode chosen by the
// sprite's flags (copy, opacity, alpha plane, alpha x opacity, half blend,
// darkened copy), the colour key, and the saturating add or subtract.
#pragma once

#include <cstdint>

#include "graphics/core/pixel_blend.h"

struct RENDER_CONTEXT;

struct SPRITE_PIXEL_MODE {
    // Flag bits that select the mode.
    static constexpr uint32_t MODE_BITS = 0xFFCE07;
    static constexpr uint32_t RESIZED = 0x200;
    static constexpr uint32_t KEY_BIT = 0x10;
    static constexpr uint32_t ADD_BIT = 0x1000;
    static constexpr uint32_t SUBTRACT_BIT = 0x2000;
    static constexpr uint32_t CHOOSE_BIT = 0x4000;
    static constexpr uint16_t KEY_COLOUR = 0xF81F;

    enum COMBINE { NONE, ADD, SUBTRACT };

    // 0 copy, 1 opacity, 2 alpha plane, 3 alpha x opacity, 4 half blend,
    // 6 darkened copy.
    uint32_t mode = 0;
    bool key = false;
    COMBINE combine = NONE;
    uint32_t opacity = 32;

    // The mode of flags (the resize bit aside) at opacity 0..32; false when
    // it draws nothing. Opacity 32 makes modes 1 and 3 modes 0 and 2.
    bool Resolve(uint32_t flags, uint32_t spriteOpacity);
    // True for modes that read the source's alpha.
    bool UsesAlpha() const { return mode == 2 || mode == 3; }

    // Copy or alpha plane, without key and combine: the modes the row
    // loops of the blitters take without asking Put for every pixel.
    bool IsCopyOrAlpha() const { return !key && combine == NONE && (mode == 0 || mode == 2); }
    // Put in mode 2 without key and combine: every alpha from 32 up (bit 5
    // set or not) is opaque.
    static void PutThroughAlpha(uint16_t* target, uint16_t source, uint32_t alpha) {
        if (alpha >= 32) {
            *target = source;
        } else if (alpha != 0) {
            *target = pixel_blend::Blend(*target, source, alpha);
        }
    }

    // One source pixel of alpha a (0..32; bit 5 set counts as opaque; 32
    // where there is no alpha) onto the target pixel.
    void Put(uint16_t* target, uint16_t source, uint32_t alpha) const {
        if (key && source == KEY_COLOUR) return;
        if (alpha & 0x20) alpha = 32;
        uint32_t weight = 32;
        if (mode == 1 || mode == 6) weight = opacity;
        if (mode == 2) weight = alpha;
        if (mode == 3) weight = (alpha * opacity) >> 5;
        if (combine == NONE) {
            switch (mode) {
                case 0: *target = source; return;
                case 1:
                    if (source != *target) *target = pixel_blend::Blend(*target, source, weight);
                    return;
                case 4: *target = pixel_blend::HalfBlend(*target, source); return;
                case 6: *target = pixel_blend::Scale(source, weight); return;
                default:
                    if (weight == 0) return;
                    *target = weight >= 32 ? source : pixel_blend::Blend(*target, source, weight);
                    return;
            }
        }
        uint16_t contribution = source;
        if (mode == 4) {
            contribution = pixel_blend::HalfSum(*target, source);
        } else if (mode != 0) {
            if (weight == 0) return;
            if (weight < 32) contribution = pixel_blend::Scale(source, weight);
        }
        if (contribution == 0) return;
        *target = combine == ADD ? pixel_blend::AddSaturated(*target, contribution)
                                 : pixel_blend::SubtractSaturated(*target, contribution);
    }
};

// The add or subtract bit for a sprite with the brightness choice: add over
// a dark area (average 8-bit channel below 128), subtract over a bright one.
uint32_t ChooseAddOrSubtract(const RENDER_CONTEXT& context, int32_t left, int32_t top, int32_t right,
                             int32_t bottom);
