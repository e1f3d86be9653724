// PRIORITY_JUGGLER: switches the main thread's priority in turns, each for
// its interval ("scheduler"."mt_priority_juggler_low_interval" 250 ms at
// below normal, "_normal_interval" 750 ms at normal, "_high_interval" 0 ms
// at above normal, "_suspended_interval" 0 ms at idle priority), so that
// the other threads get their share of the processor. Intervals of 0 or
// less skip their state. The turns begin "_start_delay" (5000 ms) after
// Running is entered and end at APPLICATION_CLOSE, which restores normal
// priority. Its timer runs on its own thread "mt_priority_juggler".
//
// Installed at Startup when "mt_priority_juggler_enabled" is set. The
// thread is never suspended: the suspended state runs it at idle priority.
#pragma once

#include <cstdint>

#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"

class WORKER_THREAD;
struct SHUTDOWN_INITIATED_PAYLOAD;
struct TIMER_PAYLOAD;

class PRIORITY_JUGGLER {
public:
    enum STATE { STATE_LOW = 0, STATE_NORMAL = 1, STATE_HIGH = 2, STATE_SUSPENDED = 3, STATE_COUNT = 4 };
    static const int PRIORITIES[STATE_COUNT];
    static constexpr const char* THREAD_NAME = "mt_priority_juggler";

    // Registers Start for Running and subscribes to APPLICATION_CLOSE.
    explicit PRIORITY_JUGGLER(WORKER_THREAD* mainThread);
    ~PRIORITY_JUGGLER();
    PRIORITY_JUGGLER(const PRIORITY_JUGGLER&) = delete;
    PRIORITY_JUGGLER& operator=(const PRIORITY_JUGGLER&) = delete;

    // Running: reads the intervals and arms the first turn, or reports
    // invalid intervals and deletes itself.
    void Start();
    // The timer: the next state with an interval above 0 is applied to the
    // main thread and the timer armed for its interval.
    void OnTimer(const TIMER_PAYLOAD* payload);
    // APPLICATION_CLOSE: stops, restores normal priority, deletes itself.
    void OnApplicationClose(const int32_t* closeCode);
    // SHUTDOWN_INITIATED: a close before Running skips Start, so the
    // Running registration is withdrawn here; otherwise the close waits.
    void OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD* payload);

    STATE GetState() const { return static_cast<STATE>(state_); }
    int32_t GetInterval(STATE state) const { return intervals_[state]; }
    WORKER_THREAD* GetThread() const { return thread_; }

private:
    // Arms the one-shot timer on the juggler's thread.
    void Arm(uint32_t periodMs);

    WORKER_THREAD* mainThread_;
    WORKER_THREAD* thread_ = nullptr;
    CONNECTION_LIST connections_;
    CALLBACK_HOLDER start_;
    CALLBACK_HOLDER timer_;
    int32_t intervals_[STATE_COUNT] = {0, 0, 0, 0};
    // Before normal, so that the first turn is normal.
    int32_t state_ = STATE_LOW;
};

// The start-up hook (Startup): creates the juggler when it is enabled.
void InstallPriorityJuggler(void* repository);
// The start-up hook (Startup): warns that "sleep_per_second" is obsolete.
void WarnObsoleteSleepEnforcer(void* repository);
// The juggler installed by the hook, null when there is none.
PRIORITY_JUGGLER* GetPriorityJuggler();
