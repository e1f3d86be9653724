#include "filesys/transfer_clock.h"

#include <atomic>

#include "platform/clock.h"

namespace {

class PLATFORM_TRANSFER_CLOCK : public TRANSFER_CLOCK {
public:
    uint64_t Now() override { return platform::GetTickCount64(); }
    void Sleep(uint32_t ms) override { platform::Sleep(ms); }
};

PLATFORM_TRANSFER_CLOCK g_platformClock;
std::atomic<TRANSFER_CLOCK*> g_installed{nullptr};

}  // namespace

TRANSFER_CLOCK& GetTransferClock() {
    TRANSFER_CLOCK* clock = g_installed.load();
    return clock ? *clock : g_platformClock;
}

TRANSFER_CLOCK* SetTransferClock(TRANSFER_CLOCK* clock) { return g_installed.exchange(clock); }
