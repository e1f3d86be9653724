/*
 * Keeps one axis of a box in proportion to its parent. StoreAnchorFraction turns a written
 * fraction into the two ratios, and ApplyAxisAnchor later turns ratios and flags into a position
 * and size.
 */
#include "ui/elements/anchor_math.h"

namespace {

constexpr uint32_t START = 0x1;
constexpr uint32_t SIZE = 0x2;
constexpr uint32_t FAR = 0x4;
constexpr uint32_t FRACTION_A = 0x8;
constexpr uint32_t FRACTION_B = 0x10;
constexpr int32_t WHOLE = 0x10000;

int32_t ScaleFraction(int32_t parentSize, int32_t ratio) {
    // The 64-bit product avoids overflow and 0x8000 rounds halves up: 101 at ratio 32768 gives 51.
    return int32_t((int64_t(parentSize) * ratio + 0x8000) >> 16);
}

}  // namespace

void StoreAnchorFraction(int32_t ratios[2], uint32_t mode, double fraction, uint32_t fractions) {
    const int32_t value = int32_t(fraction * 65536.0);
    if ((mode & FAR) != 0) {
        if ((fractions & START) != 0) {
            // The far value is a distance from the far side. With start 0.25 and far 0.25 the size
            // is 65536 - 16384 - 16384 = 32768, one half.
            ratios[1] = WHOLE - value - ratios[0];
        } else if ((fractions & SIZE) != 0) {
            ratios[0] = WHOLE - value - ratios[1];
        } else {
            ratios[0] = WHOLE - value;
        }
        return;
    }
    const bool position = (mode & START) != 0;
    if ((fractions & FAR) != 0) {
        // Recovers the far edge before either ratio is overwritten. Far edge 49152 and a new
        // position of 16384 leave a size of 32768.
        const int32_t sum = ratios[0] + ((fractions & (START | SIZE)) != 0 ? ratios[1] : 0);
        ratios[position ? 1 : 0] = sum - value;
    }
    ratios[position ? 0 : 1] = value;
}

void ApplyAxisAnchor(const int32_t ratios[2], uint32_t flags, int32_t* position, int32_t* size, int32_t origin,
                     int32_t parentSize, int32_t delta) {
    const int32_t p = *position;
    const int32_t s = *size;
    const int32_t anchored = origin + ScaleFraction(parentSize, ratios[0]);
    const int32_t scaled = ScaleFraction(parentSize, ratios[1]);
    if ((flags & FRACTION_A) != 0 && (flags & FRACTION_B) != 0) {
        *position = anchored;
        *size = scaled;
        return;
    }
    const int32_t p1 = (flags & START) != 0 && (flags & FRACTION_A) != 0 ? anchored : p;
    const int32_t s1 = (flags & SIZE) != 0 && (flags & FRACTION_B) != 0 ? scaled : s;
    if ((flags & FAR) == 0) {
        *position = p1;
        *size = s1;
        return;
    }
    // Both edges are held. Here marker B stands for the far edge, so ratio 0 gives that edge. With
    // only the start fractional, the old far edge p + s moves by delta and the size fills the gap.
    if ((flags & START) != 0) {
        *position = p1;
        if ((flags & FRACTION_B) != 0) {
            *size = anchored - p1;
        } else if ((flags & FRACTION_A) != 0) {
            *size = delta + p + s - p1;
        } else {
            *size = s1 + delta;
        }
        return;
    }
    // The far edge is held without the start. If it is not a fraction it moves by delta: p 100, s
    // 50, delta 40 and new size 60 give position 130, so the edge goes from 150 to 190.
    if ((flags & FRACTION_A) == 0) {
        *position = (flags & FRACTION_B) == 0 ? p1 + delta : p1 + delta + s - s1;
    } else {
        *position = (flags & SIZE) != 0 ? anchored - s1 : anchored;
    }
    *size = s1;
}
