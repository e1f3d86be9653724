// Integer trigonometry and roots.
//
// Angles are fractions of a turn: a coarse angle is 1/4096 of a turn (only
// its low 12 bits count), a fine angle 1/131072 of a turn (only its low 17
// bits count; 65536 is half a turn). Sines come from piecewise polynomials,
// the arc tangent from a ratio and a cubic, roots and reciprocals from
// table-seeded Newton steps. No floating point or division runs per call,
// so every caller gets the same integers on every machine.
//
// Fixed-point values of the roots and the reciprocal are 16.16 numbers
// (65536 is 1.0). `precision` is the number of significant bits wanted; it
// sets how many Newton steps run (4 or fewer: none, the table seed is the
// answer). The arithmetic carries about 28 bits; asking for more gains
// nothing.
#pragma once

#include <cstdint>

// Horner's rule on six coefficients c0..c5 with the raw x as variable:
// a = (c0 x) >> 16, then a = ((a + ck) x) >> 16 for k = 1..4, and the
// result is (a + c5) >> 8 (64-bit products, arithmetic shifts).
int32_t EvalFixedPoly5(const int32_t coefficients[6], int32_t x);

// sin(angle) x 2^30 for a coarse angle (the largest value is 65535 << 14).
// The coarse cosine is FixedSin(angle + 1024).
int32_t FixedSin(int32_t angle);
// sin(angle) x 65536 for a fine angle.
void FixedSinFine(int32_t& out, int32_t angle);
void FixedCosFine(int32_t& out, int32_t angle);

// Angle of the vector (x, y) from the positive x axis toward the positive
// y axis in fine units, -65535..65536; 0 for the zero vector.
void FixedAtan2Fine(int32_t& out, int32_t y, int32_t x);
// The same angle in coarse units, 0..4095. Note the argument order.
int32_t FixedAtan2(int32_t x, int32_t y);

// 1 / sqrt(v); a negative v gives the negated result, 0 gives 0.
void FixedInvSqrt(int32_t& out, int32_t v, int precision);
// sqrt(v) of an unsigned 32-bit value (equal to the integer root of the raw
// value with 8 fraction bits).
void FixedSqrt(uint32_t& out, uint32_t v, int precision);
// sqrt(v) of an unsigned 64-bit value as a 64-bit 16.16 number.
void FixedSqrt64(uint64_t& out, uint64_t v, int precision);
// FixedSqrt64(v, 16): the integer root of v with 8 fraction bits.
uint64_t FixedSqrt64Rounded(uint64_t v);

// 1 / v; 0 gives 0, and a result beyond the 32-bit range (|v| <= 2, that is
// below 2^-15) saturates to +-0x7fffffff.
void FixedReciprocal(int32_t& out, int32_t v, int precision);

// Fills the seed tables of the roots and the reciprocal. A start-up hook of
// the kernel calls it at PreInit; the operations above also fill the tables
// on first use, so an early call never reads empty tables. Safe to call
// more than once.
void InitFixedMathTables();
