#include "basic/fixed_math.h"

#include <cmath>

namespace {

// sin(x) x 65536 for x in fine units 0..32768, one polynomial per sixteenth
// of a turn.
const int32_t kSineTable[4][6] = {
    {41885581, 161106, -86710202, 228, 52707178, 0},
    {35508881, 4444228, -87904912, 171669, 52694642, 370},
    {23726275, 19400325, -95588358, 2167073, 52432959, 14216},
    {8331536, 48388774, -117541705, 10524078, 50834207, 137146},
};

// atan(r) in fine units for a 16.16 ratio r in 0..65536, one cubic per half.
const int32_t kAtanTable[2][4] = {
    {-1182698, -227026, 5361272, 0},
    {295441, -2283082, 6344124, -162179},
};

struct SEED_TABLES {
    // 65536 / sqrt((i + 9) / 8): inverse roots of the mantissas 9/8 .. 32/8.
    uint32_t invSqrt[24];
    // 65536 / ((k + 17) / 16): reciprocals of the mantissas 17/16 .. 32/16.
    uint32_t reciprocal[16];
};

SEED_TABLES BuildSeedTables() {
    SEED_TABLES t;
    for (int i = 0; i < 24; ++i) {
        t.invSqrt[i] = static_cast<uint32_t>(65536.0f / std::sqrt(static_cast<float>(i + 9) / 8.0f));
    }
    for (int k = 0; k < 16; ++k) {
        t.reciprocal[k] = static_cast<uint32_t>(65536.0f / (static_cast<float>(k + 17) / 16.0f));
    }
    return t;
}

// Built once, by the start-up hook or by whichever call comes first.
const SEED_TABLES& SeedTables() {
    static const SEED_TABLES tables = BuildSeedTables();
    return tables;
}

// Arithmetic shift right, defined for negative values too.
int64_t Asr(int64_t v, int n) {
    return v >= 0 ? v >> n : ~(~v >> n);
}

// Product that keeps the low 64 bits instead of overflowing.
int64_t Mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

uint32_t Magnitude(int32_t v) {
    return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
}

int LeadingZeros32(uint32_t v) {
    return __builtin_clz(v);   // v != 0
}

int LeadingZeros64(uint64_t v) {
    return __builtin_clzll(v);   // v != 0
}

// Shift right with rounding to nearest; shift may be 0.
uint64_t RoundShift(uint64_t v, int shift) {
    return shift == 0 ? v : (v + (uint64_t{1} << (shift - 1))) >> shift;
}

// Newton steps so that a start with 4 correct bits reaches `precision`.
// Each step at least doubles the correct bits less one (the inverse root's
// step squares the error and multiplies it by 1.5), so this count keeps the
// promise of `precision` significant bits.
int NewtonSteps(int precision) {
    int steps = 0;
    for (int bits = 4; bits < precision && bits < 32; bits = 2 * bits - 1) {
        ++steps;
    }
    return steps;
}

// 1 / sqrt(M) as 2.30 for a mantissa M in [1, 4) given as 2.30, that is a
// raw value in [2^30, 2^32). The seed and every step stay at or below the
// true value, so no intermediate overflows.
uint64_t InvSqrtMantissa(uint32_t m, int precision) {
    uint64_t y = static_cast<uint64_t>(SeedTables().invSqrt[(m >> 27) - 8]) << 14;
    for (int i = NewtonSteps(precision); i > 0; --i) {
        const uint64_t y2 = (y * y) >> 30;
        const uint64_t halfMy2 = (static_cast<uint64_t>(m) * y2) >> 31;
        // 1.5 in 2.30, one unit low so that the estimate never overshoots.
        const uint64_t factor = 0x5fffffffu - halfMy2;
        y = (y * factor) >> 30;
    }
    return y;
}

}  // namespace

void InitFixedMathTables() {
    SeedTables();
}

int32_t EvalFixedPoly5(const int32_t c[6], int32_t x) {
    int64_t a = Asr(Mul(c[0], x), 16);
    for (int k = 1; k <= 4; ++k) {
        a = Asr(Mul(a + c[k], x), 16);
    }
    return static_cast<int32_t>(Asr(a + c[5], 8));
}

void FixedSinFine(int32_t& out, int32_t angle) {
    int32_t a = angle & 131071;
    bool negate = false;
    if (a >= 65536) {
        a -= 65536;
        negate = true;
    }
    if (a > 32768) {
        a = 65536 - a;
    }
    int segment = a >> 13;
    if (segment == 4) {
        segment = 3;
    }
    const int32_t v = EvalFixedPoly5(kSineTable[segment], a);
    out = negate ? -v : v;
}

void FixedCosFine(int32_t& out, int32_t angle) {
    FixedSinFine(out, static_cast<int32_t>(static_cast<uint32_t>(angle) + 32768u));
}

int32_t FixedSin(int32_t angle) {
    int32_t v;
    FixedSinFine(v, (angle & 4095) * 32);
    return v * 16384;   // v << 14, also for negative v
}

void FixedReciprocal(int32_t& out, int32_t v, int precision) {
    const uint32_t mag = Magnitude(v);
    if (mag == 0) {
        out = 0;
        return;
    }
    // Mantissa M in [1, 2) as 1.31; v (as 16.16) = M x 2^(15 - s).
    const int s = LeadingZeros32(mag);
    const uint32_t m = mag << s;
    uint64_t y = static_cast<uint64_t>(SeedTables().reciprocal[(m >> 27) - 16]) << 14;
    for (int i = NewtonSteps(precision); i > 0; --i) {
        const uint64_t my = (static_cast<uint64_t>(m) * y) >> 31;
        y = (y * ((uint64_t{1} << 31) - my)) >> 30;   // y (2 - M y)
    }
    // 1/v as 16.16 = y (2.30) x 2^(s + 1 - 30).
    const uint64_t r = s <= 29 ? RoundShift(y, 29 - s) : y << (s - 29);
    const int32_t limited = r > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(r);
    out = v < 0 ? -limited : limited;
}

void FixedInvSqrt(int32_t& out, int32_t v, int precision) {
    const uint32_t mag = Magnitude(v);
    if (mag == 0) {
        out = 0;
        return;
    }
    // Even shift: v (as 16.16) = M x 2^(14 - s) with M in [1, 4).
    const int s = LeadingZeros32(mag) & ~1;
    const uint64_t y = InvSqrtMantissa(mag << s, precision);
    // 1/sqrt(v) as 16.16 = y (2.30) x 2^(s/2 + 9 - 30); at most 2^24.
    const int32_t r = static_cast<int32_t>(RoundShift(y, 21 - s / 2));
    out = v < 0 ? -r : r;
}

void FixedSqrt(uint32_t& out, uint32_t v, int precision) {
    if (v == 0) {
        out = 0;
        return;
    }
    const int s = LeadingZeros32(v) & ~1;
    const uint32_t m = v << s;
    // sqrt(M) = M x 1/sqrt(M), as 2.30.
    const uint64_t root = (static_cast<uint64_t>(m) * InvSqrtMantissa(m, precision)) >> 30;
    // v = M x 2^(30 - s), so sqrt(v) x 256 = sqrt(M) x 2^(23 - s/2).
    out = static_cast<uint32_t>(RoundShift(root, 7 + s / 2));
}

void FixedSqrt64(uint64_t& out, uint64_t v, int precision) {
    if (v == 0) {
        out = 0;
        return;
    }
    const int s = LeadingZeros64(v) & ~1;
    const uint32_t m = static_cast<uint32_t>((v << s) >> 32);   // M in [1, 4) as 2.30
    const uint64_t root = (static_cast<uint64_t>(m) * InvSqrtMantissa(m, precision)) >> 30;
    // v = M x 2^(62 - s), so sqrt(v) x 256 = sqrt(M) x 2^(39 - s/2).
    const int half = s / 2;
    out = half <= 9 ? root << (9 - half) : RoundShift(root, half - 9);
}

uint64_t FixedSqrt64Rounded(uint64_t v) {
    uint64_t out;
    FixedSqrt64(out, v, 16);
    return out;
}

void FixedAtan2Fine(int32_t& out, int32_t y, int32_t x) {
    const uint32_t ax = Magnitude(x);
    const uint32_t ay = Magnitude(y);
    if (ax == 0 && ay == 0) {
        out = 0;
        return;
    }
    uint32_t big = ax > ay ? ax : ay;
    uint32_t small = ax > ay ? ay : ax;

    // Ratio small / big as 16.16, from the reciprocal of big normalised to
    // 16 significant bits.
    const int bits = 32 - LeadingZeros32(big);
    if (bits > 16) {
        big >>= bits - 16;
        small >>= bits - 16;
    } else {
        big <<= 16 - bits;
        small <<= 16 - bits;
    }
    int64_t r = 65536;
    if (small < big) {
        int32_t reciprocal;
        FixedReciprocal(reciprocal, static_cast<int32_t>(big), 16);
        r = static_cast<int64_t>((static_cast<uint64_t>(small) * static_cast<uint32_t>(reciprocal)) >> 16);
        if (r > 65536) {
            r = 65536;
        }
    }

    int segment = static_cast<int>(r >> 15);
    if (segment == 2) {
        segment = 1;
    }
    const int32_t* d = kAtanTable[segment];
    int64_t e = Asr(Mul(d[0], r), 16) + d[1];
    e = Asr(Mul(e, r), 16) + d[2];
    e = Asr(Mul(e, r), 16) + d[3];
    e = Asr(e, 8);

    if (ay > ax) {
        e = 32768 - e;
    }
    if (y >= 0) {
        out = static_cast<int32_t>(x >= 0 ? e : 65536 - e);
    } else {
        out = static_cast<int32_t>(x >= 0 ? -e : e - 65536);
    }
}

int32_t FixedAtan2(int32_t x, int32_t y) {
    int32_t fine;
    FixedAtan2Fine(fine, y, x);
    if (fine < 0) {
        fine += 131072;
    }
    return fine >> 5;
}
