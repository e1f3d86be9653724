// The process-wide uniform pseudo-random source, for picks that only need
// to look random (a sprite's start frame, simulated device answers). Not
// for keys or anything secret. Seeded from the system at first use; tests
// seed it to get the same sequence every run. Any thread may draw from it.
#pragma once

#include <cstdint>

namespace platform {

// A uniformly distributed value in 0 .. 0x7FFFFFFF.
uint32_t NextRandom();
// The value of NextRandom reduced to 0 .. range - 1 without bias; 0 for a
// range of 0.
uint32_t NextRandomBelow(uint32_t range);
// Restarts the sequence from seed: equal seeds give equal sequences.
void SeedRandom(uint32_t seed);

}  // namespace platform
