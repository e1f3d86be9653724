/*
 * Reads the installed clock source through an atomic pointer, so it can be swapped at run time;
 * setting null brings back the platform clock.
 */
#include "kvcore/implementation/kernel_clock.h"

#include <atomic>

#include "platform/clock.h"

namespace {

std::atomic<KERNEL_CLOCK_SOURCE> g_source{nullptr};

}  // namespace

uint64_t KernelTickCount64() {
    const KERNEL_CLOCK_SOURCE source = g_source.load(std::memory_order_acquire);
    return source ? source() : platform::GetTickCount64();
}

void SetKernelClockSource(KERNEL_CLOCK_SOURCE source) {
    g_source.store(source, std::memory_order_release);
}
