// PERFORMANCE_MANAGER: the repository's IPERFORMANCE_MANAGER
// ("PERFORMANCE_MANAGER"). It counts the requests for mode 0 (main loop
// suspended) and mode 1 (low-performance pacing); the active mode is the
// lowest one requested, else 2. A change logs "LeaveMode %d" and
// "EnterMode %d" on "scheduler", switches MAIN_LOOP_SUSPEND_FLAG or the
// main thread's low-performance pacing, purges the object cache when the
// loop is suspended, and fires PERFORMANCE_MODE_CHANGED {new, old}.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iperformance_manager.h"

class MAIN_THREAD;
struct APPLICATION_WINDOW_EVENT;

class PERFORMANCE_MANAGER : public IPERFORMANCE_MANAGER, private CALLBACK_OWNER {
public:
    // Subscribes to APPLICATION_FOCUSED_EVENT (priority 100).
    PERFORMANCE_MANAGER();
    ~PERFORMANCE_MANAGER() override;

    void RequestSuspend(CALLBACK_HOLDER* holder, int32_t kind) override;
    void RequestLowPerformance(CALLBACK_HOLDER* holder, int32_t kind) override;

    // The release interface: the holder's cookie names the mode.
    void ReleaseRequest(CALLBACK_HOLDER* holder);

    int32_t GetMode() const { return mode_; }
    int32_t GetRequestCount(int32_t mode) const { return counts_[mode]; }

private:
    struct PENDING {
        int32_t mode;
        int32_t kind;
    };

    void ReleaseHolder(CALLBACK_HOLDER* holder, int code) override;
    void Request(CALLBACK_HOLDER* holder, int32_t mode, int32_t kind);
    void Withdraw(int32_t mode);
    void UpdateMode();
    static void OnApplicationFocused(PERFORMANCE_MANAGER* manager, const APPLICATION_WINDOW_EVENT* event);

    MAIN_THREAD* mainThread_;
    CONNECTION_LIST connections_;
    int32_t counts_[2] = {0, 0};
    int32_t mode_ = MODE_NORMAL;
    std::vector<PENDING> pending_;
};
