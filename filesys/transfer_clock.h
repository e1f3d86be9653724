// The clock, the sleep and the timed wait of the transfer worker's copy
// watch (progress every 100 ms, checkpoints at most every 3000 ms). Tests
// install their own so that checkpoint timing does not depend on real time.
#pragma once

#include <cstdint>

#include "filesys/slots.h"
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

