/*
 * Advances one shared 32-bit state by compare-and-swap, so concurrent callers each take their own
 * step.
 */
#include "basic/pseudo_random.h"

#include <atomic>

namespace {

std::atomic<uint32_t> g_state{1};

uint32_t Step(uint32_t state) { return state * 214013u + 2531011u; }

}  // namespace

int32_t NextPseudoRandom() {
    uint32_t current = g_state.load(std::memory_order_relaxed);
    uint32_t next = Step(current);
    while (!g_state.compare_exchange_weak(current, next, std::memory_order_relaxed)) next = Step(current);
    // Keeps bits 16 to 30: seed 1 steps to 2745024, which gives 41.
    return static_cast<int32_t>((next >> 16) & PSEUDO_RANDOM_MAX);
}

void SeedPseudoRandom(uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }
