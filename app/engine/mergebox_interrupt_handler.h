// MERGEBOX_INTERRUPT_HANDLER: the process-wide "update interrupted" flag.
// Abort raises it and nothing lowers it while the process runs; the long
// preparation steps test it and give up. Any thread may raise or read it:
// both go through the lock.
#pragma once

#include "platform/critical_section.h"

class MERGEBOX_INTERRUPT_HANDLER {
public:
    // The handler, created on first use and destroyed when the process ends.
    static MERGEBOX_INTERRUPT_HANDLER& Get();

    // Raises the flag, logging it on the channel "mergebox".
    void SetInterrupted();
    bool IsInterrupted();

private:
    MERGEBOX_INTERRUPT_HANDLER() = default;

    platform::CRITICAL_SECTION lock_;
    bool interrupted_ = false;
};
