// The clock, the sleep and the timed wait of the transfer worker's copy
// watch (progress every 100 ms, checkpoints at most every 3000 ms). Tests
// install their own so that checkpoint timing does not depend on real time.
#pragma once

#include <cstdint>

#include "platform/handle.h"

class TRANSFER_CLOCK {
public:
    virtual ~TRANSFER_CLOCK() = default;
    // Milliseconds of a monotonic clock.
    virtual uint64_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // Waits until the event is signalled or ms have passed; true when the
    // event was signalled (an auto-reset event is taken).
    virtual bool Wait(platform::HANDLE event, uint32_t ms) = 0;
};

// The installed clock, else the platform's.
TRANSFER_CLOCK& GetTransferClock();
// Installs a clock (null restores the platform's) and answers the previous
// one (null for the platform's). It must outlive its installation.
TRANSFER_CLOCK* SetTransferClock(TRANSFER_CLOCK* clock);
