/*
 * Drives a PROPERTY_TWEEN through Init, Advance and StopAt, and checks the values it yields. Init
 * takes both ends as fixed-point numbers, with a step count and a mode, and Advance returns
 * nonzero until a call finds the tween already stopped. Some tests compare the integer values step
 * by step, others read the tween's fields directly.
 */
#include <gtest/gtest.h>

#include "tests/ui/screen/animation_test_support.h"
#include "ui/elements/animation/property_tween.h"

#include <vector>

namespace property_tween_test {

// One whole unit in the tween's fixed-point values, so 10 is stored as 655360.
constexpr int32_t FIXED = 65536;

// The integer values a tween passes through, one step at a time.
std::vector<int32_t> Walk(int32_t from, int32_t to, int32_t steps, int32_t mode) {
    // The step that reaches the end still answers nonzero, so the end value is collected before
    // the loop stops.
    PROPERTY_TWEEN tween;
    tween.Init(from * FIXED, to * FIXED, steps, mode);
    std::vector<int32_t> values;
    while (tween.Advance(1, nullptr) != 0) values.push_back(tween.CurrentInteger());
    return values;
}

TEST(PropertyTweenTest, CurvesPassThroughTheirValues) {
    struct CASE {
        const char* name;
        int32_t from, to, steps, mode;
        std::vector<int32_t> expected;
    };
    // Fractions are dropped: 10 * 1/3 gives 3 and 10 * 2/3 gives 6. Sine in-out at a quarter of
    // the time is 100 * (1 - cos 45°) / 2 = 14.6, so 14.
    const CASE cases[] = {
        {"linear lands on the end", 0, 10, 3, 2 * 7, {3, 6, 10}},
        {"linear downwards", 10, 0, 3, 2 * 7, {6, 3, 0}},
        {"sine in-out halves at half time", 0, 10, 2, 2 * 2, {5, 10}},
        {"sine in-out over four", 0, 100, 4, 2 * 2, {14, 50, 85, 100}},
        {"sine ease-out", 0, 100, 2, 2 * 1, {70, 100}},
        {"duration 1", 3, 9, 1, 2 * 2, {9}},
        {"duration 0 counts as 1", 3, 9, 0, 2 * 7, {9}},
        {"negative duration counts as 1", 3, 9, -5, 2 * 1, {9}},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(Walk(c.from, c.to, c.steps, c.mode), c.expected) << c.name;
    }
}

TEST(PropertyTweenTest, OvershootRisesPastTheEndAndComesBack) {
    // Single and double precision as the curve is defined: one unit of
    // slack either way.
    const std::vector<int32_t> values = Walk(0, 1000, 4, 2 * 3);
    // Asserted first because the lines below index the vector.
    ASSERT_EQ(values.size(), 4u);
    const int32_t expected[] = {472, 968, 1128};
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(values[i], expected[i], 1) << i;
    EXPECT_EQ(values[3], 1000);
}

TEST(PropertyTweenTest, ModeZeroTakesTheConfiguredDefault) {
    PROPERTY_TWEEN tween;
    tween.Init(0, FIXED, 2, 0);
    EXPECT_EQ(tween.mode, PROPERTY_TWEEN::DEFAULT_MODE);
    tween.Init(0, FIXED, 2, 6);
    EXPECT_EQ(tween.mode, 6);
}

TEST(PropertyTweenTest, AStoppedTweenAnswersZeroAndKeepsItsValue) {
    PROPERTY_TWEEN tween;
    EXPECT_EQ(tween.Advance(1, nullptr), 0);
    tween.Init(0, 10 * FIXED, 3, 2 * 7);
    tween.StopAt(4 * FIXED);
    EXPECT_EQ(tween.Advance(1, nullptr), 0);
    EXPECT_EQ(tween.current, 4 * FIXED);
}

TEST(PropertyTweenTest, AdvancingPastTheEndStopsOnIt) {
    PROPERTY_TWEEN tween;
    tween.Init(0, 10 * FIXED, 3, 2 * 2);
    EXPECT_EQ(tween.Advance(100, nullptr), 1);
    EXPECT_EQ(tween.current, 10 * FIXED);
    EXPECT_EQ(tween.remaining, 0);
    // Elapsed ends one above the 3 steps, not at 100.
    EXPECT_EQ(tween.elapsed, 4);
}

TEST(PropertyTweenTest, OnlyPlainBlendsHoldBackIdleWork) {
    struct CASE {
        int32_t mode;
        std::vector<int32_t> holdBacks;
    };
    // An even mode holds back 10 once; the same curve with the low bit set holds back nothing.
    const CASE cases[] = {{2 * 2, {10}}, {2 * 2 + 1, {}}, {2 * 7, {10}}, {2 * 7 + 1, {}}};
    for (const CASE& c : cases) {
        animation_test::RECORDING_SCHEDULER scheduler;
        PROPERTY_TWEEN tween;
        tween.Init(0, FIXED, 1, c.mode);
        tween.Advance(1, &scheduler);
        tween.Advance(1, &scheduler);   // stopped: holds back nothing
        EXPECT_EQ(scheduler.holdBacks, c.holdBacks) << c.mode;
    }
}

}  // namespace property_tween_test
