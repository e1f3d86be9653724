/*
 * Draws from one process-wide generator, seeded from the tick count on first use and serialised by
 * a mutex.
 */
#include "drivers/speech/speech_random.h"

#include <mutex>
#include <random>

#include "kvcore/implementation/kernel_clock.h"

uint32_t SpeechRandom() {
    static std::mutex lock;
    static std::minstd_rand generator(static_cast<uint32_t>(KernelTickCount64()) | 1u);
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<uint32_t>(generator());
}
