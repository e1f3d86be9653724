/*
 * Gives callers the platform's tick count, sleep and event wait unless another clock has been
 * installed.
 */
#include "filesys/transfer_clock.h"

#include <atomic>

#include "platform/clock.h"
#include "platform/wait.h"

namespace {

class PLATFORM_TRANSFER_CLOCK : public TRANSFER_CLOCK {
public:
    uint64_t Now() override { return platform::GetTickCount64(); }
    void Sleep(uint32_t ms) override { platform::Sleep(ms); }
    bool Wait(platform::HANDLE event, uint32_t ms) override {
        // A time-out and a failed wait both answer false.
        return platform::WaitForSingleObject(event, ms) == platform::WAIT_OBJECT_0;
    }
};

PLATFORM_TRANSFER_CLOCK g_platformClock;
std::atomic<TRANSFER_CLOCK*> g_installed{nullptr};

}  // namespace

TRANSFER_CLOCK& GetTransferClock() {
    TRANSFER_CLOCK* clock = g_installed.load();
    return clock ? *clock : g_platformClock;
}

// Answers the clock installed before, so it can be put back; null returns to the platform clock.
TRANSFER_CLOCK* SetTransferClock(TRANSFER_CLOCK* clock) { return g_installed.exchange(clock); }
