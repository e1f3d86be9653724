/*
 * Draws from one process-wide generator that takes its start from SeedPseudoRandom, so a test must
 * seed before it draws, and each draw moves the sequence on for the next.
 */
#include "basic/pseudo_random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Draw(int count) {
    std::vector<int32_t> values;
    for (int i = 0; i < count; ++i) values.push_back(NextPseudoRandom());
    return values;
}

TEST(PseudoRandom, SeedOneGivesTheClassicSequence) {
    SeedPseudoRandom(1);
    EXPECT_EQ(Draw(5), (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
}

TEST(PseudoRandom, ASeedRepeatsItsSequenceAndOtherSeedsDiffer) {
    SeedPseudoRandom(7);
    const std::vector<int32_t> first = Draw(20);
    SeedPseudoRandom(7);
    EXPECT_EQ(Draw(20), first);
    SeedPseudoRandom(8);
    EXPECT_NE(Draw(20), first);
}

TEST(PseudoRandom, ValuesSpanFifteenBits) {
    SeedPseudoRandom(12345);
    // Each bound starts at the opposite end of the range; 200000 draws over 32768 values, about
    // six for each, have to pull them apart.
    int32_t lowest = PSEUDO_RANDOM_MAX;
    int32_t highest = 0;
    for (int32_t v : Draw(200000)) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, PSEUDO_RANDOM_MAX);
        if (v < lowest) lowest = v;
        if (v > highest) highest = v;
    }
    EXPECT_LT(lowest, 16);
    EXPECT_GT(highest, PSEUDO_RANDOM_MAX - 16);
}

}  // namespace
