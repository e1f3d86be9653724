// The clock and the sleep of retry loops that wait for slow or vanishing
// storage. Tests install their own so that retries run without real waits.
#pragma once

#include <cstdint>

#include "platform/slots.h"

namespace platform {

class RETRY_CLOCK {
public:
    virtual ~RETRY_CLOCK() = default;
    // Milliseconds of a monotonic clock.
    virtual uint64_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

}  // namespace platform
