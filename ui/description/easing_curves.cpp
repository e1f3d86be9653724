// The easing curves. Single precision throughout, except that the
// exponential, elastic, sine and circular families compute their powers,
// sines, cosines and roots (and the sums around them) in double precision
// and round once at the end.
#include "ui/description/easing_curves.h"

#include <cmath>
#include <cstring>

namespace easing {
namespace {

constexpr double PI = 3.14159265358979323846;

float Pow2(float x) { return x * x; }
float Pow3(float x) { return x * x * x; }
float Pow4(float x) { return Pow2(x) * Pow2(x); }
float Pow5(float x) { return Pow4(x) * x; }

}  // namespace

// The curves share this signature: as t goes from 0 to d, the result goes from b to b + c, apart
// from rounding. c is the change, not the end value: b = 10, c = 20, d = 4 and t = 1 give 15. d
// must not be 0, and t is not clamped.
float Linear(float t, float b, float c, float d) { return t / d * c + b; }

float QuadIn(float t, float b, float c, float d) { return c * Pow2(t / d) + b; }
float QuadOut(float t, float b, float c, float d) {
    float u = t / d;
    // Halfway, u = 0.5 gives 0.75 of c.
    return b - (u - 2.0f) * u * c;
}
float QuadInOut(float t, float b, float c, float d) {
    // h runs from 0 to 2. The first half is the "in" shape at half size; the second shifts h by 2,
    // so v runs from -1 to 0. Both give b + c / 2 at h = 1, so the curve has no jump.
    float h = t / (d * 0.5f);
    if (h < 1.0f) return Pow2(h) * (c * 0.5f) + b;
    float v = h - 2.0f;
    return b - (Pow2(v) - 2.0f) * c * 0.5f;
}

float CubicIn(float t, float b, float c, float d) { return c * Pow3(t / d) + b; }
float CubicOut(float t, float b, float c, float d) {
    float v = t / d - 1.0f;
    // v runs from -1 to 0 and its cube keeps the sign, so adding 1 makes the factor climb from 0
    // to 1; halfway it is 1 - 0.125 = 0.875.
    return (Pow3(v) + 1.0f) * c + b;
}
float CubicInOut(float t, float b, float c, float d) {
    float h = t / (d * 0.5f);
    float f = h < 1.0f ? Pow3(h) : Pow3(h - 2.0f) + 2.0f;
    return f * c * 0.5f + b;
}

float QuartIn(float t, float b, float c, float d) { return c * Pow4(t / d) + b; }
float QuartOut(float t, float b, float c, float d) {
    float v = t / d - 1.0f;
    // An even power loses the sign of v, so the term is subtracted here where the cubic adds it.
    // Halfway the factor is 1 - 0.0625 = 0.9375.
    return b - (Pow4(v) - 1.0f) * c;
}
float QuartInOut(float t, float b, float c, float d) {
    float h = t / (d * 0.5f);
    if (h < 1.0f) return Pow4(h) * c * 0.5f + b;
    float v = h - 2.0f;
    return b - (Pow4(v) - 2.0f) * c * 0.5f;
}

float QuintIn(float t, float b, float c, float d) { return c * Pow5(t / d) + b; }
float QuintOut(float t, float b, float c, float d) {
    float v = t / d - 1.0f;
    return (Pow5(v) + 1.0f) * c + b;
}
float QuintInOut(float t, float b, float c, float d) {
    float h = t / (d * 0.5f);
    float f = h < 1.0f ? Pow5(h) : Pow5(h - 2.0f) + 2.0f;
    return f * c * 0.5f + b;
}

float BackIn(float t, float b, float c, float d) {
    float u = t / d;
    // The factor is negative until u reaches about 0.63, so the value first moves away from the
    // target: u = 0.5 gives about -0.088 of c. The two constants differ by 1, which makes the
    // factor 1 at u = 1.
    return (2.70158f * u - 1.70158f) * Pow2(u) * c + b;
}
float BackOut(float t, float b, float c, float d) {
    float v = t / d - 1.0f;
    // Mirrors BackIn and so passes the target before settling: halfway the factor is about 1.088.
    return ((2.70158f * v + 1.70158f) * Pow2(v) + 1.0f) * c + b;
}
float BackInOut(float t, float b, float c, float d) {
    float h = t / (d * 0.5f);
    float f;
    if (h < 1.0f) {
        // These constants also differ by 1, so both halves meet at c / 2 when h = 1.
        f = (3.5949095f * h - 2.5949095f) * Pow2(h);
    } else {
        float v = h - 2.0f;
        f = (3.5949095f * v + 2.5949095f) * Pow2(v) + 2.0f;
    }
    return f * c * 0.5f + b;
}

float BounceOut(float t, float b, float c, float d) {
    float u = t / d;
    float f;
    // Four parabolas of equal steepness meet at 4/11, 8/11 and 10/11 of the duration, where the
    // factor touches 1. The offsets set how far each later arc dips: the second falls to 0.75, and
    // u = 0.5 gives about 0.7656.
    if (u < 0.36363637f) {
        f = 7.5625f * Pow2(u);
    } else if (u < 0.72727275f) {
        f = 7.5625f * Pow2(u - 0.54545456f) + 0.75f;
    } else if (double(u) < 0.9090909090909091) {
        f = 7.5625f * Pow2(u - 0.8181818f) + 0.9375f;
    } else {
        f = 7.5625f * Pow2(u - 0.95454544f) + 0.984375f;
    }
    return f * c + b;
}
// Runs BounceOut backwards in time and flips it in value. The inner call gets 0 as its start so
// that b is added only once.
float BounceIn(float t, float b, float c, float d) { return c - BounceOut(d - t, 0.0f, c, d) + b; }
float BounceInOut(float t, float b, float c, float d) {
    // Each half runs a full bounce at double speed, and the sum is halved at the end. At t = 0.75
    // d the second branch gives (0.7656 + 1) / 2, about 0.883 of c.
    float e = t < d * 0.5f ? c - BounceOut(d - 2.0f * t, 0.0f, c, d) : BounceOut(2.0f * t - d, 0.0f, c, d) + c;
    return e * 0.5f + b;
}

// The elastic swing: c x 2^exponent, rounded to single precision, times
// sin((v d - s) 2 pi / p).
static double ElasticSwing(float c, double exponent, float v, float d, float p) {
    // A quarter-period shift makes the sine -1 at v = 0, so ElasticIn ends at b + c and the two
    // halves of ElasticInOut meet at b + c / 2.
    float s = p * 0.25f;
    float scaled = float(double(c) * std::pow(2.0, exponent));
    return double(scaled) * std::sin((double(v) * d - s) * 2.0 * PI / p);
}
float ElasticIn(float t, float b, float c, float d) {
    // The formula does not give exactly b at the start, so the ends are returned directly. The
    // comparisons are exact: only t equal to d takes the shortcut.
    if (t == 0.0f) return b;
    if (t == d) return b + c;
    float v = t / d - 1.0f;
    return float(double(b) - ElasticSwing(c, 10.0 * v, v, d, d * 0.3f));
}
float ElasticOut(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    if (t == d) return b + c;
    float u = t / d;
    float p = d * 0.3f;
    float s = p * 0.25f;
    // The wave starts at -1 and fades towards 0, so wave + 1 begins at 0 and swings around 1.
    double wave = std::pow(2.0, -10.0 * u) * std::sin((double(u) * d - s) * 2.0 * PI / p);
    return float(double(c) * (wave + 1.0) + b);
}
float ElasticInOut(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    if (t == d) return b + c;
    float h = t / (d * 0.5f);
    float v = h - 1.0f;
    float p = d * 0.45f;
    if (h < 1.0f) return float(double(b) - ElasticSwing(c, 10.0 * v, v, d, p) * 0.5);
    return float(ElasticSwing(c, -10.0 * v, v, d, p) * 0.5 + b + c);
}

float ExpIn(float t, float b, float c, float d) {
    // At t = 0 the power is 2^-10, which would start the curve c / 1024 away from b. The other end
    // needs no check, as its exponent is 0.
    if (t == 0.0f) return b;
    return float(double(c) * std::pow(2.0, 10.0 * (double(t / d) - 1.0)) + b);
}
float ExpOut(float t, float b, float c, float d) {
    // Here the end is the side that falls short, at 1023/1024 of c.
    if (t == d) return b + c;
    return float(double(c) * (1.0 - std::pow(2.0, -10.0 * double(t / d))) + b);
}
float ExpInOut(float t, float b, float c, float d) {
    if (t == 0.0f) return b;
    if (t == d) return b + c;
    float h = t / (d * 0.5f);
    double half = double(c * 0.5f);
    if (h < 1.0f) return float(half * std::pow(2.0, 10.0 * (double(h) - 1.0)) + b);
    return float(half * (2.0 - std::pow(2.0, -10.0 * (double(h) - 1.0))) + b);
}

float SineIn(float t, float b, float c, float d) {
    return float(double(b) - double(c) * std::cos(double(t / d) * (PI / 2.0)) + c);
}
float SineOut(float t, float b, float c, float d) {
    return float(double(c) * std::sin(double(t / d) * (PI / 2.0)) + b);
}
float SineInOut(float t, float b, float c, float d) {
    // The cosine falls from 1 to -1, so the bracket goes from 0 to -2 and the result from b to b +
    // c, with b + c / 2 at the middle.
    return float(double(b) - (std::cos(PI * double(t) / double(d)) - 1.0) * double(c * 0.5f));
}

float CircIn(float t, float b, float c, float d) {
    double u = double(t / d);
    // The root needs u between -1 and 1; a t beyond d gives NaN. For u = 0.6 the root is 0.8 and
    // the factor 0.2.
    return float(double(b) - (std::sqrt(1.0 - u * u) - 1.0) * double(c));
}
float CircOut(float t, float b, float c, float d) {
    double v = double(t / d - 1.0f);
    return float(double(c) * std::sqrt(1.0 - v * v) + b);
}
float CircInOut(float t, float b, float c, float d) {
    float h = t / (d * 0.5f);
    double half = double(c * 0.5f);
    if (h < 1.0f) return float(double(b) - (std::sqrt(1.0 - double(h) * h) - 1.0) * half);
    double v = double(h - 2.0f);
    return float((std::sqrt(1.0 - v * v) + 1.0) * half + b);
}

}  // namespace easing

namespace {

struct CURVE_FAMILY {
    const char* name;
    EASING_CURVE in;
    EASING_CURVE out;
    EASING_CURVE inOut;
};

using namespace easing;

// The initialisers are positional, so each row must list its curves in the order in, out, inOut.
const CURVE_FAMILY FAMILIES[] = {
    {"normal", QuadIn, QuadOut, QuadInOut},       {"cubic", CubicIn, CubicOut, CubicInOut},
    {"quart", QuartIn, QuartOut, QuartInOut},     {"quint", QuintIn, QuintOut, QuintInOut},
    {"back", BackIn, BackOut, BackInOut},         {"bounce", BounceIn, BounceOut, BounceInOut},
    {"elastic", ElasticIn, ElasticOut, ElasticInOut}, {"exp", ExpIn, ExpOut, ExpInOut},
    {"sine", SineIn, SineOut, SineInOut},         {"circ", CircIn, CircOut, CircInOut},
};

// The family's variant of that name, or the default curve.
EASING_CURVE SelectVariant(const CURVE_FAMILY& family, const char* variant) {
    if (std::strcmp(variant, "easeIn") == 0) return family.in;
    if (std::strcmp(variant, "easeOut") == 0) return family.out;
    if (std::strcmp(variant, "easeInOut") == 0) return family.inOut;
    return DEFAULT_EASING_CURVE;
}

}  // namespace

// Expects "family.variant", matched with case: "cubic.easeOut" gives CubicOut. Null, empty or
// unknown text, a second dot, or a family other than "linear" without a variant gives the default
// curve.
EASING_CURVE LookupEasingCurve(const char* text) {
    if (text == nullptr || *text == '\0') return DEFAULT_EASING_CURVE;
    const char* dot = std::strchr(text, '.');
    if (dot != nullptr && std::strchr(dot + 1, '.') != nullptr) return DEFAULT_EASING_CURVE;
    size_t familyLength = dot != nullptr ? size_t(dot - text) : std::strlen(text);
    auto familyIs = [&](const char* name) {
        // The length test is needed because strncmp alone would accept "cub" as "cubic".
        return std::strlen(name) == familyLength && std::strncmp(text, name, familyLength) == 0;
    };
    // Tested before a dot is required, so "linear" works alone, and any variant after it is
    // ignored.
    if (familyIs("linear")) return &easing::Linear;
    if (dot == nullptr) return DEFAULT_EASING_CURVE;
    for (const CURVE_FAMILY& family : FAMILIES) {
        if (familyIs(family.name)) return SelectVariant(family, dot + 1);
    }
    return DEFAULT_EASING_CURVE;
}
