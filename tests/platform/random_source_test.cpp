/*
 * Checks that the random source repeats its sequence for a given seed and keeps its draws in
 * range. The generator is shared state, so each test seeds it first and its results do not depend
 * on what ran before.
 */
#include "platform/random_source.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

std::vector<uint32_t> Draws(uint32_t seed, int count) {
    platform::SeedRandom(seed);
    std::vector<uint32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(platform::NextRandom());
    return values;
}

TEST(RandomSourceTest, ASeedGivesTheSameSequenceAgain) {
    const std::vector<uint32_t> first = Draws(42, 20);
    EXPECT_EQ(Draws(42, 20), first);
    EXPECT_NE(Draws(43, 20), first);
    for (uint32_t value : first) EXPECT_LE(value, 0x7FFFFFFFu);
    // At least 16 different values in 20 draws rule out a constant or a very short cycle.
    EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), 15u);
}

TEST(RandomSourceTest, DrawsBelowARangeCoverItAndStayInIt) {
    platform::SeedRandom(7);
    std::set<uint32_t> seen;
    // With 400 draws over four values, a miss is next to impossible for an even source, and the
    // fixed seed makes the outcome repeat.
    for (int i = 0; i < 400; ++i) {
        const uint32_t value = platform::NextRandomBelow(4);
        ASSERT_LT(value, 4u);
        seen.insert(value);
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(platform::NextRandomBelow(1), 0u);
    // An empty range has no valid draw and gives 0.
    EXPECT_EQ(platform::NextRandomBelow(0), 0u);
    EXPECT_LT(platform::NextRandomBelow(0x7FFFFFFFu), 0x7FFFFFFFu);
}

}  // namespace
