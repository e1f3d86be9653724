// The easing curves: the lookup by text and the values of the curves.
#include "ui/description/easing_curves.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LOOKUP_CASE {
    const char* text;
    EASING_CURVE expected;
};

// A text selects a curve by family and ease, compared with regard to case, so "Cubic.easeOut" and
// "cubic.easeout" both fall back to QuadInOut. The linear family accepts any single second part,
// but a third part makes even "linear.easeIn.x" fall back. The family called normal is the
// quadratic one.
TEST(EasingCurveLookupTest, TextsSelectTheirCurveOrTheDefault) {
    const LOOKUP_CASE cases[] = {
        {"linear", &easing::Linear},
        {"linear.easeIn", &easing::Linear},
        {"linear.anything", &easing::Linear},
        {"bounce", &easing::QuadInOut},
        {"bounce.fast", &easing::QuadInOut},
        {"wobble.easeIn", &easing::QuadInOut},
        {"a.b.c", &easing::QuadInOut},
        {"", &easing::QuadInOut},
        {"linear.easeIn.x", &easing::QuadInOut},
        {"cubic.easeOut", &easing::CubicOut},
        {"normal.easeIn", &easing::QuadIn},
        {"bounce.easeOut", &easing::BounceOut},
        {"elastic.easeInOut", &easing::ElasticInOut},
        {"circ.easeIn", &easing::CircIn},
        {"Cubic.easeOut", &easing::QuadInOut},
        {"cubic.easeout", &easing::QuadInOut},
        {"cubicx.easeOut", &easing::QuadInOut},
    };
    for (const LOOKUP_CASE& c : cases) {
        EXPECT_EQ(LookupEasingCurve(c.text), c.expected) << '"' << c.text << '"';
    }
    EXPECT_EQ(LookupEasingCurve(nullptr), &easing::QuadInOut);
}

struct VALUE_CASE {
    const char* curve;
    float t;
    float expected;
    float tolerance;
};

// The curves take the time, the start value, the change and the duration, here 0, 100 and 1000 for
// the last three. At half time cubic.easeOut gives 100 * (1 - 0.5^3) = 87.5, quart.easeIn 100 *
// 0.5^4 = 6.25 and quint.easeOut 100 * (1 - 0.5^5) = 96.875.
TEST(EasingCurveValueTest, CurvesOverAHundredInOneSecond) {
    const VALUE_CASE cases[] = {
        {"linear", 250, 25, 0.0001f},
        {"normal.easeIn", 500, 25, 0.0001f},
        {"normal.easeOut", 500, 75, 0.0001f},
        {"back.easeIn", 500, -8.77f, 0.01f},
        {"circ.easeInOut", 500, 50, 0.0001f},
        {"sine.easeInOut", 500, 50, 0.0001f},
        {"cubic.easeOut", 500, 87.5f, 0.0001f},
        {"quart.easeIn", 500, 6.25f, 0.0001f},
        {"quint.easeOut", 500, 96.875f, 0.0001f},
        {"bounce.easeOut", 1000, 100, 0.001f},
        {"bounce.easeIn", 0, 0, 0.001f},
        {"circ.easeInOut", 1000, 100, 0.0001f},
        {"exp.easeInOut", 500, 50, 0.0001f},
        {"sine.easeIn", 1000, 100, 0.0001f},
        {"sine.easeOut", 0, 0, 0.0001f},
    };
    for (const VALUE_CASE& c : cases) {
        EXPECT_NEAR(LookupEasingCurve(c.curve)(c.t, 0, 100, 1000), c.expected, c.tolerance)
            << c.curve << " at " << c.t;
    }
}

// Compared without tolerance, since a bare power of two does not reach its ends: 100 * 2^-10 would
// leave about 0.098 at the start of ExpIn. The ends must come out as exactly the start value and
// the full change.
TEST(EasingCurveValueTest, ElasticAndExponentialEndsAreExact) {
    for (const char* name : {"elastic.easeIn", "elastic.easeOut", "elastic.easeInOut"}) {
        EASING_CURVE curve = LookupEasingCurve(name);
        EXPECT_EQ(curve(0, 0, 100, 1000), 0.0f) << name;
        EXPECT_EQ(curve(1000, 0, 100, 1000), 100.0f) << name;
    }
    EXPECT_EQ(easing::ExpIn(0, 0, 100, 1000), 0.0f);
    EXPECT_EQ(easing::ExpOut(1000, 0, 100, 1000), 100.0f);
}

TEST(EasingCurveValueTest, BackOvershootsAndInOutCurvesMeetAtTheMiddle) {
    EXPECT_LT(easing::BackIn(500, 0, 100, 1000), 0.0f);
    EXPECT_GT(easing::BackOut(700, 0, 100, 1000), 100.0f);
    // CircInOut is left out of this list and checked below with a wider tolerance.
    const EASING_CURVE inOut[] = {easing::QuadInOut, easing::CubicInOut,  easing::QuartInOut,
                                  easing::QuintInOut, easing::BackInOut,  easing::BounceInOut,
                                  easing::ElasticInOut, easing::ExpInOut, easing::SineInOut};
    for (size_t i = 0; i < sizeof(inOut) / sizeof(inOut[0]); ++i) {
        // With start 10 and change 100 the middle is 10 + 50 = 60. Sampling just before and just
        // after half time runs both halves of each curve, so a jump between them would show.
        EXPECT_NEAR(inOut[i](499.999f, 10, 100, 1000), 60.0f, 0.05f) << "curve " << i;
        EXPECT_NEAR(inOut[i](500.001f, 10, 100, 1000), 60.0f, 0.05f) << "curve " << i;
    }
    // The circular curve is vertical at the middle: both halves meet there.
    EXPECT_EQ(easing::CircInOut(500, 10, 100, 1000), 60.0f);
    // Only 0.01 before the middle the curve is already 50 * sqrt(1 - 0.99998^2), about 0.32, below
    // 60. The tolerance of 0.05 used above would fail here.
    EXPECT_NEAR(easing::CircInOut(499.99f, 10, 100, 1000), 60.0f, 0.5f);
    EXPECT_NEAR(easing::CircInOut(500.01f, 10, 100, 1000), 60.0f, 0.5f);
}

}  // namespace
