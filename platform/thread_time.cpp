/*
 * Reports the calling thread's user-mode processor time, asking an installed source first and the
 * operating system otherwise.
 */
#include "platform/thread_time.h"

#include <sys/resource.h>

#include <atomic>

namespace platform {

namespace {

std::atomic<THREAD_USER_TIME_SOURCE> g_source{nullptr};

}  // namespace

bool GetThreadUserTime(uint64_t* userTime) {
    if (THREAD_USER_TIME_SOURCE source = g_source.load()) return source(userTime);
    struct rusage usage;
    // Past this check, seconds and microseconds become 100-ns units: 2 s and 5 us give 20000050.
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return false;
    *userTime = static_cast<uint64_t>(usage.ru_utime.tv_sec) * 10000000u +
                static_cast<uint64_t>(usage.ru_utime.tv_usec) * 10u;
    return true;
}

void SetThreadUserTimeSource(THREAD_USER_TIME_SOURCE source) { g_source.store(source); }

}  // namespace platform
