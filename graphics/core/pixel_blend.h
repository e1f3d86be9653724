// The blends of RGB565 pixels, one per rule.
//
// Most work in the spread form: a pixel p spread to 32 bits as
// (p x 0x10001) & 0x07E0F81F puts green in bits 21-26 and leaves red in
// 11-15 and blue in 0-4 with empty bits between, so one multiplication
// weighs all three channels. Weights run from 0 to 32. The text and canvas
// blends work on 8-bit channels instead, for their finer weights.
#pragma once

#include <cstdint>

#include "graphics/core/rgb565.h"

namespace pixel_blend {

constexpr uint32_t SPREAD_MASK = 0x07E0F81Fu;
// Each channel without its lowest bit, the room the saturating add and
// subtract carry and borrow through.
constexpr uint16_t COMBINE_MASK = 0xF7DE;

inline uint32_t Spread(uint16_t p) { return (static_cast<uint32_t>(p) * 0x10001u) & SPREAD_MASK; }
inline uint16_t Fold(uint32_t r) { return static_cast<uint16_t>(r | (r >> 16)); }

// Per channel t + floor((s - t) x w / 32), which is also
// floor((t x (32 - w) + s x w) / 32).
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

// Source weight a over a target of alpha d (both 1..31), each 8-bit channel
// weighed by what each side covers. Drawing into a translucent sprite: the
// target counts only as much as it covers, which Blend cannot say.
inline uint16_t OverTranslucent(uint16_t t, uint16_t s, uint32_t a, uint32_t d) {
    const uint32_t targetWeight = (32 - a) * d;
    const uint32_t sourceWeight = a * 32;
    const uint32_t total = targetWeight + sourceWeight;
    const auto channel = [&](uint32_t tc, uint32_t sc) { return (tc * targetWeight + sc * sourceWeight) / total; };
    return rgb565::Pack(channel(rgb565::Red8(t), rgb565::Red8(s)), channel(rgb565::Green8(t), rgb565::Green8(s)),
                        channel(rgb565::Blue8(t), rgb565::Blue8(s)));
}

// The 8-bit channels of a pixel, widened by shifting.
struct RGB8 {
    int32_t r;
    int32_t g;
    int32_t b;
};

inline RGB8 Widen(uint16_t p) { return RGB8{rgb565::Red8(p), rgb565::Green8(p), rgb565::Blue8(p)}; }

// Per 8-bit channel (x x v + y x (256 - v)) / 256, v from 0 to 256, packed
// back by truncation. Text drawing's rule: glyph coverage has 257 levels,
// which the 33 weights of Blend would band.
inline uint16_t Mix256(const RGB8& x, uint16_t y, int32_t v) {
    const RGB8 w = Widen(y);
    const uint32_t take = static_cast<uint32_t>(v);
    const uint32_t keep = 256u - take;
    auto mix = [take, keep](int32_t p, int32_t q) {
        return static_cast<int32_t>((static_cast<uint32_t>(p) * take + static_cast<uint32_t>(q) * keep) >> 8);
    };
    return rgb565::Pack(static_cast<uint32_t>(mix(x.r, w.r)), static_cast<uint32_t>(mix(x.g, w.g)),
                        static_cast<uint32_t>(mix(x.b, w.b)));
}
inline uint16_t Mix256(uint16_t x, uint16_t y, int32_t v) { return Mix256(Widen(x), y, v); }

// Moves each 8-bit channel of p toward the colour's by k / 65536, packed
// back by truncation. The vector canvas's rule: its weight is coverage x
// alpha (0..65025), finer than any 565 step.
inline uint16_t Toward65536(uint16_t p, const RGB8& colour, int32_t k) {
    const RGB8 v = Widen(p);
    auto toward = [k](int32_t target, int32_t value) { return (k * (target - value) + (value << 16)) >> 16; };
    return rgb565::Pack(static_cast<uint32_t>(toward(colour.r, v.r)), static_cast<uint32_t>(toward(colour.g, v.g)),
                        static_cast<uint32_t>(toward(colour.b, v.b)));
}

}  // namespace pixel_blend
