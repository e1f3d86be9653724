/*
 * Resolves what happens to an axis when one constraint is written, cleared or mirrored. Write
 * decodes the two markers into a set of fractional constraints, works on copies of the state, then
 * encodes the set again and stores everything at the end, so a refused write leaves the axis
 * untouched. While FAR is given without START or SIZE, pos holds the far edge itself.
 */
#include "ui/elements/common/common_axis.h"

#include "ui/elements/anchor_math.h"

uint32_t COMMON_AXIS::DecodeFractions(uint32_t flags) {
    const uint32_t given = flags & CONSTRAINTS;
    const bool a = (flags & FRACTION_A) != 0;
    const bool b = (flags & FRACTION_B) != 0;
    if (a && b) return given;
    // A lone marker A means START if that is given, otherwise FAR; a lone B means SIZE or else
    // FAR. START|FAR with only B therefore has a fractional far edge.
    if (a) return (given & START) != 0 ? START : (given & FAR);
    if (b) return (given & SIZE) != 0 ? SIZE : (given & FAR);
    return 0;
}

uint32_t COMMON_AXIS::EncodeFractions(uint32_t fractions, uint32_t flags) {
    uint32_t markers = 0;
    if ((fractions & START) != 0) markers |= FRACTION_A;
    if ((fractions & SIZE) != 0) markers |= FRACTION_B;
    // START already owns marker A, so FAR takes B beside it. Beside SIZE, which owns B, or alone,
    // FAR takes A.
    if ((fractions & FAR) != 0) markers |= (flags & START) != 0 ? FRACTION_B : FRACTION_A;
    return markers;
}

bool COMMON_AXIS::Write(uint32_t mode, VALUE kind, int32_t pixels, double fraction, uint32_t* added) {
    const uint32_t m = mode & MASK;
    const uint32_t constraint = m & CONSTRAINTS;
    uint32_t current = flags;
    uint32_t fractions = DecodeFractions(current);
    uint32_t given = current & ~(FRACTION_A | FRACTION_B);
    int32_t newPos = pos;
    int32_t newSize = size;
    uint32_t result;
    if (kind != VALUE::NIL) {
        const int32_t v = pixels;
        if (((current | m) & CONSTRAINTS) == CONSTRAINTS) {
            // Writing FAR onto START|SIZE drops SIZE; writing START or SIZE as the third
            // constraint drops FAR.
            const uint32_t dropped = (m & FAR) != 0 ? SIZE : FAR;
            given &= ~dropped;
            fractions &= ~dropped;
            current &= ~dropped;
        }
        if ((m & SIZE) != 0) {
            newSize = v;
            // The far edge must stay in place. With FAR alone at pos 100, a size of 30 gives pos
            // 70; a later size of 40 gives 70 + 30 - 40 = 60.
            if ((given & FAR) != 0 && (given & START) == 0) newPos = (given & SIZE) != 0 ? pos + size - v : pos - v;
        } else if ((m & FAR) != 0) {
            if ((given & START) != 0) {
                newSize = v - pos;
            } else {
                newPos = (given & SIZE) != 0 ? v - size : v;
            }
        } else {
            newPos = v;
            if ((given & FAR) != 0) newSize = (given & START) != 0 ? size + pos - v : pos - v;
        }
        result = given | m;
    } else if ((m & SIZE) != 0) {
        if ((given & SIZE) == 0) return false;
        // Without a size, pos has to go back to holding the far edge.
        if ((given & FAR) != 0 && (given & START) == 0) newPos = pos + size;
        newSize = -1;
        result = given & ~SIZE;
    } else {
        if ((given & constraint) == 0) return false;
        result = given & ~constraint;
    }
    if (kind == VALUE::FRACTION) {
        StoreAnchorFraction(anchor, m, fraction, fractions);
        fractions |= constraint;
    } else if ((fractions & constraint) != 0) {
        // With two fractions, anchor[0] is the near one and anchor[1] the span up to the far edge.
        // Once only FAR remains fractional, their sum is its fraction: 16384 + 32768 = 49152.
        if ((m & FAR) == 0 && (fractions & FAR) != 0) anchor[0] += anchor[1];
        fractions &= ~constraint;
    }
    fractions &= result;
    if (fractions != 0) result |= EncodeFractions(fractions, result);
    *added = result & ~current;
    flags = result;
    pos = newPos;
    size = newSize;
    return true;
}

bool COMMON_AXIS::MirrorConstraints() {
    if ((flags & FOLLOW) == 0) return false;
    if ((flags & (START | FAR)) != 0) {
        const bool both = (flags & START) != 0 && (flags & FAR) != 0;
        const uint32_t markers = flags & (FRACTION_A | FRACTION_B);
        const bool bothMarkers = markers == (FRACTION_A | FRACTION_B);
        if (both ? markers != 0 : (markers & FRACTION_A) != 0) {
            // A start at 16384 becomes a far edge at 49152. With a span of 32768 as well, the new
            // start is 65536 - 16384 - 32768 = 16384, and the span is unchanged.
            anchor[0] = 65536 - anchor[0] - (bothMarkers ? anchor[1] : 0);
        }
        // With both edges given and one fractional, the marker moves to the other edge. With a
        // single edge, marker A keeps its place because it follows whichever edge is given.
        if (both && !bothMarkers && markers != 0) flags ^= FRACTION_A | FRACTION_B;
        if (!both) flags ^= START | FAR;
    }
    return true;
}

int32_t COMMON_AXIS::AlignedStart(int32_t start, uint32_t align, int32_t box, int32_t content) {
    // Content exactly as long as the box also stays at the start.
    if (box < 2 || content < 1 || content > box - 1) return start;
    if (align == 1) return start + (box - content) / 2;
    if (align == 2) return start + box - content;
    return start;
}
