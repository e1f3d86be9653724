#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, TickComparisonsSurviveTheWrap) {
    struct Case { uint32_t now, deadline; bool reached; };
    const Case cases[] = {
        {100, 100, true},
        {99, 100, false},
        {0x00000010u, 0xFFFFFFF0u, true},   // deadline just before the wrap
        {0xFFFFFFF0u, 0x00000010u, false},  // deadline just after the wrap
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::TickReached(c.now, c.deadline), c.reached) << c.now << " " << c.deadline;
    }
    EXPECT_EQ(platform::TickDiff(0xFFFFFFFFu, 1u), 2);
}

TEST(Clock, SleepAdvancesTheClock) {
    const uint64_t start = platform::GetTickCount64();
    platform::Sleep(20);
    EXPECT_GE(platform::GetTickCount64() - start, 20u);
    // The 32-bit tick is the low half of the 64-bit clock.
    const uint64_t wide = platform::GetTickCount64();
    const uint32_t narrow = platform::GetTickCount();
    EXPECT_LE(static_cast<uint32_t>(narrow - static_cast<uint32_t>(wide)), 5u);
}

}  // namespace
