// The clock and the sleep of retry loops that wait for slow or vanishing
// storage. Tests install their own so that retries run without real waits.
#pragma once

#include <cstdint>

namespace platform {

class RETRY_CLOCK {
public:
    virtual ~RETRY_CLOCK() = default;
    // Milliseconds of a monotonic clock.
    virtual uint64_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// The installed clock, else the platform's own (clock.h).
RETRY_CLOCK& GetRetryClock();
// Installs a clock (null restores the platform's); answers the previous
// one (null for the platform's). It must outlive its installation.
RETRY_CLOCK* SetRetryClock(RETRY_CLOCK* clock);

}  // namespace platform
