// Bucket counts of the chained hash tables: the usual list of 28 primes,
// each about twice the one before.
#pragma once

#include <cstdint>

// The first listed prime not below n (the last prime, 4294967291, for
// anything larger).
uint32_t NextHashPrime(uint32_t n);
