// The program's one pseudo-random generator: a linear congruential
// generator handing out 15-bit values, 0 to 32767. Everything in the
// program that wants such numbers shares it, so seeding it sets the
// sequence for all of them. Safe to call from any thread.
#pragma once

#include <cstdint>

enum : int32_t { PSEUDO_RANDOM_MAX = 32767 };

// The next value of the sequence, from 0 to PSEUDO_RANDOM_MAX.
int32_t NextPseudoRandom();
// Restarts the sequence from the seed; before any seeding the sequence
// is the one of seed 1.
void SeedPseudoRandom(uint32_t seed);
