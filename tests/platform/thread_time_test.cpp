/*
 * Checks that a thread's user time does not go back over a busy loop, and that an installed source
 * replaces it.
 */
#include "platform/thread_time.h"

#include <gtest/gtest.h>

namespace {

bool FixedTime(uint64_t* userTime) {
    *userTime = 12345;
    return true;
}

TEST(ThreadTimeTest, TheThreadsUserTimeNeverGoesBackAndASourceReplacesIt) {
    uint64_t first = 0;
    ASSERT_TRUE(platform::GetThreadUserTime(&first));
    // Volatile keeps the compiler from removing the loop.
    volatile uint64_t sink = 0;
    for (uint64_t i = 0; i < 20000000; ++i) sink = sink + i;
    uint64_t second = 0;
    ASSERT_TRUE(platform::GetThreadUserTime(&second));
    EXPECT_GE(second, first);

    platform::SetThreadUserTimeSource(&FixedTime);
    uint64_t fixed = 0;
    EXPECT_TRUE(platform::GetThreadUserTime(&fixed));
    EXPECT_EQ(fixed, 12345u);
    // Restores the real clock for later tests.
    platform::SetThreadUserTimeSource(nullptr);
}

}  // namespace
