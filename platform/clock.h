// Monotonic millisecond clock.
#pragma once

#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, never going backwards.
uint64_t GetTickCount64();

// The low 32 bits of GetTickCount64(). Compare two such values only through
// TickDiff/TickReached, which stay right across the wrap every 49.7 days.
uint32_t GetTickCount();

// Signed distance from `from` to `to` in 32-bit ticks, wrap-safe.
inline int32_t TickDiff(uint32_t from, uint32_t to) {
    return static_cast<int32_t>(to - from);
}

// True when `now` has reached or passed `deadline` (wrap-safe).
inline bool TickReached(uint32_t now, uint32_t deadline) {
    return TickDiff(deadline, now) >= 0;
}

// Suspends the calling thread for at least `ms` milliseconds.
void Sleep(uint32_t ms);

}  // namespace platform
