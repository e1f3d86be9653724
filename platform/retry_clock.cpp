/*
 * Hands out the installed retry clock, or the system clock while none is installed.
 */
#include "platform/retry_clock.h"

#include <atomic>

#include "platform/clock.h"

namespace platform {

namespace {

class SYSTEM_RETRY_CLOCK : public RETRY_CLOCK {
public:
    uint64_t Now() override { return GetTickCount64(); }
    // Unqualified, Sleep would name this method and call itself without end.
    void Sleep(uint32_t ms) override { platform::Sleep(ms); }
};

SYSTEM_RETRY_CLOCK g_systemClock;
std::atomic<RETRY_CLOCK*> g_clock{nullptr};

}  // namespace

RETRY_CLOCK& GetRetryClock() {
    RETRY_CLOCK* clock = g_clock.load();
    return clock != nullptr ? *clock : g_systemClock;
}

// Returns the previous clock, null if none, for restoring later.
RETRY_CLOCK* SetRetryClock(RETRY_CLOCK* clock) { return g_clock.exchange(clock); }

}  // namespace platform
