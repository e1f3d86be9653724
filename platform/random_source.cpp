/*
 * Serves random numbers from one mt19937 engine that the whole process shares behind a mutex. Draw
 * expects the lock to be held and seeds the engine from the system on the first draw, unless
 * SeedRandom has already done so. Its mask keeps the low 31 bits.
 */
#include "platform/random_source.h"

#include <mutex>
#include <random>

namespace platform {
namespace {

struct RANDOM_STATE {
    std::mutex lock;
    std::mt19937 engine;
    bool seeded = false;
};

RANDOM_STATE& State() {
    static RANDOM_STATE state;
    return state;
}

uint32_t Draw(RANDOM_STATE& state) {
    if (!state.seeded) {
        std::random_device device;
        state.engine.seed(device());
        state.seeded = true;
    }
    return static_cast<uint32_t>(state.engine()) & 0x7FFFFFFFu;
}

}  // namespace

uint32_t NextRandom() {
    RANDOM_STATE& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return Draw(state);
}

uint32_t NextRandomBelow(uint32_t range) {
    if (range == 0) return 0;
    RANDOM_STATE& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Values at or above the last whole multiple of range are drawn again.
    const uint32_t span = 0x80000000u;
    // For range 3, span % 3 is 2, so limit is 0x7FFFFFFE and the top two values are redrawn.
    const uint32_t limit = span - span % range;
    uint32_t value = Draw(state);
    while (value >= limit) value = Draw(state);
    return value % range;
}

void SeedRandom(uint32_t seed) {
    RANDOM_STATE& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.engine.seed(seed);
    state.seeded = true;
}

}  // namespace platform
