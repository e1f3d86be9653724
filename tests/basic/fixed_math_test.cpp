/*
 * Checks integer-only sine, arc tangent, root and reciprocal functions against known values and
 * against the floating-point library. Two angle scales are in use: coarse ones with 4096 units per
 * turn and fine ones with 131072. Roots and reciprocals treat 65536 as 1.0 and take the number of
 * significant bits wanted. Fixed tables of cases cover axes, zero, signs and limits, while sweeps
 * bound the error over wide ranges.
 */
#include "basic/fixed_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

const double kPi = 3.141592653589793;

TEST(FixedPoly, HornerWithArithmeticShifts) {
    // c4 = 2^24 makes the polynomial the identity.
    const int32_t identity[6] = {0, 0, 0, 0, 1 << 24, 0};
    // Every multiplication by x is followed by a shift of 16, and the final sum by a shift of 8.
    // Here 2^24 * 1000 >> 16 is 256000, and >> 8 gives 1000. The product exceeds 32 bits, so it
    // needs a wider type.
    EXPECT_EQ(EvalFixedPoly5(identity, 1000), 1000);
    EXPECT_EQ(EvalFixedPoly5(identity, -1000), -1000);
    // Shifts round toward minus infinity, not toward zero.
    const int32_t tiny[6] = {0, 0, 0, 0, 1, 0};
    EXPECT_EQ(EvalFixedPoly5(tiny, -1), -1);
    EXPECT_EQ(EvalFixedPoly5(tiny, 1), 0);
    const int32_t constant[6] = {0, 0, 0, 0, 0, 256 * 7};
    EXPECT_EQ(EvalFixedPoly5(constant, 12345), 7);
    // x^2 / 65536: c3 = 2^24 gives ((c3 x) >> 16) x >> 16 >> 8.
    const int32_t square[6] = {0, 0, 0, 1 << 24, 0, 0};
    EXPECT_EQ(EvalFixedPoly5(square, 65536), 65536);
    // 2^24 * -32768 >> 16 is -2^23; times -32768 >> 16 is 2^22; >> 8 leaves 16384.
    EXPECT_EQ(EvalFixedPoly5(square, -32768), 16384);
}

TEST(FixedSine, CoarseAngles) {
    // The coarse sine peaks at 65535 * 2^14, just under 2^30, unlike the fine sine, which is
    // scaled to 65536.
    const int32_t top = 65535 << 14;
    EXPECT_EQ(FixedSin(0), 0);
    EXPECT_EQ(FixedSin(1024), top);
    EXPECT_EQ(FixedSin(2048), 0);
    EXPECT_EQ(FixedSin(3072), -top);
    EXPECT_EQ(FixedSin(4096 + 512), FixedSin(512));
    EXPECT_EQ(FixedSin(-1024), -top);      // only the low 12 bits count
    EXPECT_EQ(FixedSin(512 + 1024), FixedSin(512));   // cosine of 45 degrees
}

TEST(FixedSine, FineAnglesFollowTheSineWithinOneUnit) {
    struct Case { int32_t angle, want; };
    // The angles are an eighth, a quarter and three eighths of a half turn: 8192 is 22.5 degrees,
    // and sin(22.5°) * 65536 is about 25079.
    const Case cases[] = {{8192, 25079}, {16384, 46340}, {24576, 60547}};
    for (const Case& c : cases) {
        int32_t v;
        FixedSinFine(v, c.angle);
        EXPECT_LE(std::abs(v - c.want), 1) << c.angle;
    }
    // Goes through each angle of one full turn. The bound of 1.5 allows one unit of error plus the
    // fraction that an integer result cannot hold.
    for (int32_t a = 0; a < 131072; ++a) {
        int32_t s, c;
        FixedSinFine(s, a);
        FixedCosFine(c, a);
        const double rad = a * kPi / 65536;
        ASSERT_LE(std::fabs(s - std::sin(rad) * 65536), 1.5) << a;
        ASSERT_LE(std::fabs(c - std::cos(rad) * 65536), 1.5) << a;
    }
    int32_t wrapped, plain;
    // Three whole turns are added, which must not change the result.
    FixedSinFine(wrapped, 131072 * 3 + 100);
    FixedSinFine(plain, 100);
    EXPECT_EQ(wrapped, plain);
}

TEST(FixedArcTangent, AxesAndQuadrants) {
    // FixedAtan2 takes x before y, but FixedAtan2Fine takes y before x; swapping them mirrors the
    // angle without any compile error. The coarse result runs from 0 to 4095, the fine one is
    // signed.
    EXPECT_EQ(FixedAtan2(1, 0), 0);
    EXPECT_EQ(FixedAtan2(0, 1), 1024);
    EXPECT_EQ(FixedAtan2(-1, 0), 2048);
    EXPECT_EQ(FixedAtan2(0, -1), 3072);
    EXPECT_EQ(FixedAtan2(0, 0), 0);
    EXPECT_EQ(FixedAtan2(5, 5), 512);
    EXPECT_EQ(FixedAtan2(-7, -7), 2560);

    struct Case { int32_t y, x, want; };
    const Case cases[] = {
        {0, -1, 65536}, {-5, 0, -32768}, {0, 0, 0}, {3, 0, 32768}, {0, 9, 0},
        {1, 1, 16384}, {-1, -1, -49152}, {INT32_MIN, 0, -32768}, {0, INT32_MIN, 65536},
        {INT32_MAX, INT32_MAX, 16384},
    };
    for (const Case& c : cases) {
        // A preset that no case expects, so a call that leaves the output unwritten fails even
        // where 0 is wanted.
        int32_t out = 12345;
        FixedAtan2Fine(out, c.y, c.x);
        EXPECT_EQ(out, c.want) << c.y << " " << c.x;
    }
}

TEST(FixedArcTangent, FollowsTheArcTangentAroundTheCircle) {
    // The largest radius stays just below the int32_t limit of 2147483647, so the casts below
    // cannot overflow.
    const double radii[] = {100.0, 30000.0, 1e6, 2e9};
    for (int i = 0; i < 20000; ++i) {
        const double theta = i * 2 * kPi / 20000 - kPi;
        for (double r : radii) {
            const int32_t x = static_cast<int32_t>(std::lround(r * std::cos(theta)));
            const int32_t y = static_cast<int32_t>(std::lround(r * std::sin(theta)));
            int32_t fine;
            FixedAtan2Fine(fine, y, x);
            ASSERT_GE(fine, -65535);
            ASSERT_LE(fine, 65536);
            // The reference uses the rounded x and y, not theta, so rounding the point at small
            // radii does not count as an error.
            double error = std::fabs(fine - std::atan2(y, x) * 65536 / kPi);
            // Near the half turn one side may give 65536 and the other -65535. The difference of
            // 131071 is really 1 unit.
            if (error > 65536) {
                error = 131072 - error;   // both ends of the range are half a turn
            }
            ASSERT_LE(error, 6.0) << x << " " << y;
            const int32_t coarse = FixedAtan2(x, y);
            ASSERT_GE(coarse, 0);
            ASSERT_LE(coarse, 4095);
        }
    }
}

TEST(FixedRoots, ExactSquaresRoundToTheirRoot) {
    EXPECT_EQ(FixedSqrt64Rounded(0), 0u);
    for (uint64_t n = 1; n <= 65535; ++n) {
        const uint64_t root = FixedSqrt64Rounded(n * n);
        // The root carries 8 fraction bits, so adding 128 before the shift rounds it to the
        // nearest integer. The next check is stricter: one unit there is 1/256.
        ASSERT_LE(std::llabs(static_cast<long long>((root + 128) >> 8) - static_cast<long long>(n)), 1) << n;
        ASSERT_LE(std::llabs(static_cast<long long>(root) - static_cast<long long>(n * 256)), 1) << n;
    }
}

TEST(FixedRoots, KnownValuesAndZero) {
    int32_t i;
    // The result is 2^24 / sqrt(v): 65536 gives 2^24 / 256 = 65536, and 4 * 65536 gives 32768. A
    // negative input yields the negated result for its magnitude, and zero yields zero.
    FixedInvSqrt(i, 65536, 24);
    EXPECT_EQ(i, 65536);
    FixedInvSqrt(i, 4 * 65536, 24);
    EXPECT_EQ(i, 32768);
    FixedInvSqrt(i, -4 * 65536, 24);
    EXPECT_EQ(i, -32768);
    FixedInvSqrt(i, 1, 24);
    EXPECT_EQ(i, 1 << 24);
    FixedInvSqrt(i, 0, 24);
    EXPECT_EQ(i, 0);

    uint32_t u;
    FixedSqrt(u, 65536, 24);
    EXPECT_EQ(u, 65536u);
    FixedSqrt(u, 9 * 65536, 24);
    EXPECT_EQ(u, 3u * 65536);
    FixedSqrt(u, 0xFFFFFFFFu, 24);
    EXPECT_EQ(u, 16777216u);   // sqrt(2^32 - 1) x 256, rounded
    FixedSqrt(u, 0, 24);
    EXPECT_EQ(u, 0u);

    uint64_t w;
    FixedSqrt64(w, 1ULL << 62, 24);
    // The expected root is 2^31 * 256 = 2^39; the tolerance is that value's share at 24 correct
    // bits, 2^15.
    EXPECT_NEAR(static_cast<double>(w), std::ldexp(1.0, 39), std::ldexp(1.0, 39 - 24));
    FixedSqrt64(w, 1000000000ULL * 1000000000ULL, 24);   // 10^18
    EXPECT_NEAR(static_cast<double>(w), 256000000000.0, 256000000000.0 / (1 << 24));
    FixedSqrt64(w, 0, 24);
    EXPECT_EQ(w, 0u);

    // With four bits wanted no Newton step runs: the seeds for the
    // mantissas 9/8 and 32/8 come back.
    FixedInvSqrt(i, 65536, 4);
    // 65536 / sqrt(9/8) is about 61787.9, cut to 61787, although the exact answer for this input
    // is 65536. The second seed is 65536 / sqrt(4) = 32768.
    EXPECT_EQ(i, 61787);
    FixedInvSqrt(i, 4 * 65536 - 1, 4);
    EXPECT_EQ(i, 32768);
}

TEST(FixedRoots, ReciprocalKnownValuesAndLimits) {
    struct Case { int32_t v, want; };
    // The result is 2^32 / v. For 2 and 1 that exceeds int32_t, so it is held at 0x7fffffff, with
    // the sign kept for -1; zero gives zero.
    const Case cases[] = {
        {65536, 65536}, {2 * 65536, 32768}, {-4 * 65536, -16384}, {32768, 131072},
        {3, 1431655765}, {2, 0x7fffffff}, {1, 0x7fffffff}, {-1, -0x7fffffff},
        {0, 0}, {INT32_MIN, -2},
    };
    for (const Case& c : cases) {
        int32_t out;
        FixedReciprocal(out, c.v, 32);
        EXPECT_LE(std::abs(out - c.want), 1) << c.v;
    }
}

// `precision` promises that many significant bits, beyond the rounding of
// the last unit.
TEST(FixedRoots, PrecisionSetsTheCorrectBits) {
    auto relative = [](double got, double want) {
        // Half a unit is forgiven before the relative error is taken. For v = 3 the exact root is
        // 443.4, so a result of 443 counts as no error.
        const double e = std::fabs(got - want) - 0.5;
        return e > 0 ? e / want : 0.0;
    };
    for (int precision : {4, 8, 16, 24}) {
        const double limit = std::ldexp(1.0, -precision);
        // The step keeps the sweep short, and the limit of 4000000000 leaves room for the last
        // addition, so v cannot wrap and loop forever.
        for (uint32_t v = 1; v < 4000000000u; v += 99991) {
            uint32_t root;
            FixedSqrt(root, v, precision);
            ASSERT_LE(relative(root, std::sqrt(static_cast<double>(v)) * 256), limit) << v;
            if (v <= INT32_MAX) {
                int32_t inv, rec;
                FixedInvSqrt(inv, static_cast<int32_t>(v), precision);
                ASSERT_LE(relative(inv, 16777216.0 / std::sqrt(static_cast<double>(v))), limit) << v;
                // The reciprocals of 1 and 2 are clamped and would miss the bound.
                if (v >= 3) {
                    FixedReciprocal(rec, static_cast<int32_t>(v), precision);
                    ASSERT_LE(relative(rec, 4294967296.0 / v), limit) << v;
                }
            }
        }
        // Growing v threefold covers all magnitudes in few steps. Below 2^62, v * 3 + 7 still fits
        // in 64 bits.
        for (uint64_t v = 1; v < (~0ULL >> 2); v = v * 3 + 7) {
            uint64_t root;
            FixedSqrt64(root, v, precision);
            ASSERT_LE(relative(static_cast<double>(root), std::sqrt(static_cast<double>(v)) * 256), limit) << v;
        }
    }
}

TEST(FixedRoots, TablesCanBeFilledAgain) {
    uint64_t before = FixedSqrt64Rounded(1000000);
    InitFixedMathTables();
    // The second call fills tables that are already full, so a fill that built on old contents
    // would change the root checked below.
    InitFixedMathTables();
    EXPECT_EQ(FixedSqrt64Rounded(1000000), before);
    EXPECT_EQ(before, 1000u * 256);
}

}  // namespace
