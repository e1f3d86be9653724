// The arithmetic of fractional anchors: two 16.16 fractions of the parent's
// size per axis (ratio 0 the position or the far edge, ratio 1 the size),
// stored from a fractional geometry value and applied when the parent's
// size changes. Axis flags as in COMMON: 1 start, 2 size, 4 far edge,
// 8 and 0x10 the fraction markers.
#pragma once

#include <cstdint>

// Stores a fraction (1.0 = the whole parent) written with the mode's
// constraint (4 far edge, else 1 position, else size); `fractions` is the
// set of the axis's constraints that were fractions before.
void StoreAnchorFraction(int32_t ratios[2], uint32_t mode, double fraction, uint32_t fractions);
// Recomputes one axis for a parent box (origin, size) that changed size by
// delta.
void ApplyAxisAnchor(const int32_t ratios[2], uint32_t flags, int32_t* position, int32_t* size, int32_t origin,
                     int32_t parentSize, int32_t delta);
