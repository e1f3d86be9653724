// RGB565 arithmetic in the spread form: a pixel p spread to 32 bits as
// (p x 0x10001) & 0x07E0F81F puts green in bits 21-26 and leaves red in
// 11-15 and blue in 0-4 with empty bits between, so one multiplication
// weighs all three channels. Weights run from 0 to 32.
#pragma once

#include <cstdint>

namespace pixel_blend {

constexpr uint32_t SPREAD_MASK = 0x07E0F81Fu;
// Each channel without its lowest bit, the room the saturating add and
// subtract carry and borrow through.
constexpr uint16_t COMBINE_MASK = 0xF7DE;

inline uint32_t Spread(uint16_t p) { return (static_cast<uint32_t>(p) * 0x10001u) & SPREAD_MASK; }
inline uint16_t Fold(uint32_t r) { return static_cast<uint16_t>(r | (r >> 16)); }

// Per channel t + floor((s - t) x w / 32).
inline uint16_t Blend(uint16_t target, uint16_t source, uint32_t weight) {
    const uint32_t t = Spread(target);
    const uint32_t s = Spread(source);
    return Fold((t + (((s - t) * weight) >> 5)) & SPREAD_MASK);
}

// Every channel x w / 32.
inline uint16_t Scale(uint16_t p, uint32_t weight) { return Fold(((Spread(p) * weight) >> 5) & SPREAD_MASK); }

// Half of the target plus half of the source.
inline uint16_t HalfBlend(uint16_t target, uint16_t source) {
    return static_cast<uint16_t>(((target >> 1) & 0x7BEF) + ((source & 0xF7DF) >> 1));
}

// The contribution of the half blend when it is added or subtracted.
inline uint16_t HalfSum(uint16_t target, uint16_t source) {
    return static_cast<uint16_t>(((source >> 1) & 0x7BEF) + ((target >> 1) & 0x7BEF));
}

// Adds c to t per channel; a channel that overflows is full (its lowest
// bit stays 0).
inline uint16_t AddSaturated(uint16_t target, uint16_t c) {
    uint32_t r = static_cast<uint32_t>(c & COMBINE_MASK) + (target & COMBINE_MASK);
    if (r & 0x10000) r |= 0xF000;
    if (r & 0x800) r |= 0x07C0;
    if (r & 0x20) r |= 0x001E;
    return static_cast<uint16_t>(r & COMBINE_MASK);
}

// Subtracts c from t per channel; a channel that underflows is 0.
inline uint16_t SubtractSaturated(uint16_t target, uint16_t c) {
    uint32_t r = (static_cast<uint32_t>(target) | 0x10820) - (c & COMBINE_MASK);
    if (!(r & 0x10000)) r &= ~0xF000u;
    if (!(r & 0x800)) r &= ~0x07C0u;
    if (!(r & 0x20)) r &= ~0x001Eu;
    return static_cast<uint16_t>(r & COMBINE_MASK);
}

// The screen transitions' blend of X toward Y by alpha (0 gives X), with
// its own rounding.
inline uint16_t TransitionBlend(uint16_t x, uint16_t y, uint32_t alpha) {
    const uint32_t sx = Spread(x);
    const uint32_t r = sx + (((Spread(y) - sx) * alpha) >> 5) + 0x00180400u;
    return static_cast<uint16_t>(r ^ ((r ^ (r >> 16)) & 0x07E0));
}

}  // namespace pixel_blend
