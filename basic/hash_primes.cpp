/*
 * Picks a table size by scanning an ascending list for the first prime that is large enough: 53
 * gives 53, 54 gives 97.
 */
#include "basic/hash_primes.h"

namespace {
const uint32_t kPrimes[28] = {
    53u,        97u,        193u,       389u,       769u,        1543u,       3079u,
    6151u,      12289u,     24593u,     49157u,     98317u,      196613u,     393241u,
    786433u,    1572869u,   3145739u,   6291469u,   12582917u,   25165843u,   50331653u,
    100663319u, 201326611u, 402653189u, 805306457u, 1610612741u, 3221225473u, 4294967291u,
};
}  // namespace

uint32_t NextHashPrime(uint32_t n) {
    for (uint32_t prime : kPrimes) {
        if (prime >= n) return prime;
    }
    // Reached only for n above 4294967291, so the result is then smaller than n.
    return kPrimes[27];
}
