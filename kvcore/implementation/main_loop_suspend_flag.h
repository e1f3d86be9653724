// MAIN_LOOP_SUSPEND_FLAG: while it is non-zero the main loop waits without
// time-out and serves only what ends its wait (messages, handles): no
// timer, idle task or frame runs. Performance mode 0 sets it; the shell's
// error report sets it while it reports and restores it afterwards.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<int32_t> MAIN_LOOP_SUSPEND_FLAG;
