// COMMON_AXIS: one axis of an element's box (its start, size, flags and
// the two anchor fractions) and the rules that keep the start, the size
// and the far edge of the axis consistent when one of them is written:
// at most two of the three are given; writing the third drops the one that
// follows from the others. Fractions of the parent are marked in the flags
// by two bits whose meaning depends on which constraints are given.
//
// The element copies an axis out of its box, writes it here and copies it
// back; the box stays in the element, where the kinds read it.
#pragma once

#include <cstdint>

class COMMON_AXIS {
public:
    // Flags (six bits per axis).
    static constexpr uint32_t START = 0x1;
    static constexpr uint32_t SIZE = 0x2;
    static constexpr uint32_t FAR = 0x4;
    static constexpr uint32_t FRACTION_A = 0x8;
    static constexpr uint32_t FRACTION_B = 0x10;
    static constexpr uint32_t FOLLOW = 0x20;
    static constexpr uint32_t MASK = 0x3F;
    static constexpr uint32_t CONSTRAINTS = START | SIZE | FAR;
    static constexpr uint32_t ANCHORED = FAR | FRACTION_A | FRACTION_B;

    int32_t pos = 0;
    int32_t size = -1;
    uint32_t flags = 0;
    int32_t anchor[2] = {0, 0};   // fractions of the parent, 1/65536

    // The set of given constraints that are fractions, decoded from the
    // markers of the flags.
    static uint32_t DecodeFractions(uint32_t flags);
    // The markers that say which of the given constraints are fractions.
    static uint32_t EncodeFractions(uint32_t fractions, uint32_t flags);

    // Writes the constraint of `mode` (START, SIZE or FAR, FOLLOW
    // alongside): `pixels` is the value resolved against the parent; a
    // fraction also stores `fraction` as the anchor; nil clears the
    // constraint. False (nothing changed) when nil clears a constraint the
    // axis does not have; else *added gets the flags the write added.
    enum class VALUE : uint8_t { PIXELS, FRACTION, NIL };
    bool Write(uint32_t mode, VALUE kind, int32_t pixels, double fraction, uint32_t* added);

    // Mirrors the constraints of a following horizontal axis for a
    // right-to-left language: the start and the far edge change places,
    // with their fractions. False when the axis does not follow.
    bool MirrorConstraints();

    // The start of content of length `content` aligned in a box of length
    // `box` (0 start, 1 centre, 2 end): moved only when the content fits
    // the box with room to spare.
    static int32_t AlignedStart(int32_t start, uint32_t align, int32_t box, int32_t content);
};
