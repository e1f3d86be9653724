// TIME_MANAGER: the repository's ITIME_MANAGER ("TIME_MANAGER").
//
// One lock guards the reference point, the current provider, the reliable
// flag and both provider arrays, so providers may report from any thread.
// Providers are called outside the lock. The events are fired on the main
// thread: a report from another thread posts them there with their values.
// Retries and the re-base timer run on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/itime_manager.h"
#include "platform/critical_section.h"
#include "platform/system_time.h"

struct TIMER_PAYLOAD;
class WORKER_THREAD;

class TIME_MANAGER : public ITIME_MANAGER {
public:
    // A jump beyond this many milliseconds fires UTC_JUMP_EVENT.
    static constexpr int64_t JUMP_THRESHOLD_MS = 500;
    static constexpr uint32_t RETRY_PERIOD_MS = 5000;
    // The reference is renewed before the elapsed time gets this large.
    static constexpr uint32_t REBASE_MS = 0x1FFFFFFF;

    // Where the system's UTC is read; tests install their own. Null
    // restores the platform clock.
    typedef void (*SYSTEM_CLOCK_SOURCE)(platform::SYSTEM_TIME* time);
    static void SetSystemClockSource(SYSTEM_CLOCK_SOURCE source);

    // Starts the re-base timer on the main thread (when there is one).
    TIME_MANAGER();
    // Cancels both timers.
    ~TIME_MANAGER() override;

    void GetUtc(DATETIMETYPE* out) override;
    uint32_t GetTicks() override;
    bool HasReliableUtc() override;
    void AddTimeProvider(TIME_PROVIDER* provider) override;
    void RemoveTimeProvider(TIME_PROVIDER* provider) override;
    void SetUtc(TIME_PROVIDER* provider, const DATETIMETYPE& utc) override;
    int RequestUtc(TIME_PROVIDER* provider, int32_t argument) override;
    void SortTimeProviders() override;

    // The providers in their order, and those waiting for a retry.
    std::vector<TIME_PROVIDER*> GetProviders();
    std::vector<TIME_PROVIDER*> GetPendingProviders();
    bool IsRetryTimerRunning();

private:
    // Lock held.
    void SortLocked();
    // On the main thread: queues a retry and starts the retry timer.
    void AppendPending(TIME_PROVIDER* provider);
    void OnRetryTimer(const TIMER_PAYLOAD* payload);
    void OnRefreshTimer(const TIMER_PAYLOAD* payload);
    static WORKER_THREAD* MainThread();
    static void FireEvents(const DATETIMETYPE& utc, int64_t jump);

    platform::CRITICAL_SECTION lock_;
    std::vector<TIME_PROVIDER*> providers_;  // by descending priority
    std::vector<TIME_PROVIDER*> pending_;
    TIME_PROVIDER* current_ = nullptr;
    DATETIMETYPE reference_;
    uint64_t referenceTick_ = 0;  // kernel clock
    bool reliable_ = false;
    CALLBACK_HOLDER refreshTimer_;
    CALLBACK_HOLDER retryTimer_;
};
