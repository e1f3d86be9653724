// MAIN_THREAD_LOOP: the main thread's loop. Each round waits until the
// earlier of the next timer and the next frame (a handle or a window
// message ends the wait sooner), then runs idle tasks in the time left,
// the due timers, and, when the frame pacer says so, a frame: the tick
// listeners, then the frame listeners. Frame-aligned timers run only
// within 20 ms of a frame. Every 1000 frames the object cache purges what
// is unused.
//
// While MAIN_LOOP_SUSPEND_FLAG is set the loop only serves what ends its
// wait. At CloseStart the main loop ends; the loop then serves posted calls
// and timers until the quit.
//
// The reactor is the main thread reactor's wait set when that service
// exists, else a plain WAIT_REACTOR of the loop's own.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/implementation/thread_loop.h"
#include "kvcore/interface/service_ref.h"

class FRAME_LISTENERS;
class FRAME_PACER;
class IDLE_SCHEDULER;
class ISCHEDULE_CONTROLLER;

class MAIN_THREAD_LOOP : public THREAD_LOOP {
public:
    static constexpr uint32_t FRAMES_PER_PURGE = 1000;
    // Frame-aligned timers run, and frames are drawn, only this close to
    // the next frame.
    static constexpr int64_t FRAME_ALIGN_MS = 20;
    static constexpr uint32_t MIN_IDLE_BUDGET_MS = 50;
    // How long the loop serves what is left after the main loop ended
    // before it lets the CanDestroy phase come.
    static constexpr uint64_t DRAIN_MS = 1000;
    static constexpr int32_t FRAME_RING_SIZE = 8;

    // On `reactor` (not owned), or on a plain reactor of its own when null.
    explicit MAIN_THREAD_LOOP(WAIT_REACTOR* reactor);
    // Destroys the idle scheduler, the frame pacer and the frame listeners,
    // then (as every loop) the timer set and an own reactor.
    ~MAIN_THREAD_LOOP() override;

    // Also drops the frame pacer's event subscriptions.
    void OnSingleThreaded() override;
    // The main thread's life after start-up: the main loop until
    // CloseStart, a drain of what is left, then the basic loop until the
    // quit (when a program director walks the close phases).
    void Run() override;

    // One round of the main loop; false when the running flag was cleared
    // during the wait.
    bool RunRound();

    // The schedule controller the loop, its pacer and its idle scheduler
    // consult; null (none): idle is always allowed, never smooth.
    void SetScheduleController(ISCHEDULE_CONTROLLER* controller);

    FRAME_PACER* GetFramePacer() const { return pacer_.get(); }
    FRAME_LISTENERS* GetFrameListeners() const { return frameListeners_.get(); }
    IDLE_SCHEDULER* GetIdleScheduler() const { return idle_.get(); }
    uint32_t GetFrameCounter() const { return frameCounter_; }
    // The mean duration of the last 8 frames, ms.
    uint32_t GetAverageFrameMs() const { return frameSum_ / FRAME_RING_SIZE; }

private:
    // The one-idle-tick-per-frame rule.
    bool OneTickAllows() const;
    bool IdlePending(uint64_t now) const;
    void RunFrame();
    void AcquireScheduleController();
    void ReleaseScheduleController();

    std::unique_ptr<FRAME_PACER> pacer_;
    std::unique_ptr<FRAME_LISTENERS> frameListeners_;
    std::unique_ptr<IDLE_SCHEDULER> idle_;
    // The lock on CanDestroy while the loop runs.
    std::unique_ptr<CALLBACK_HOLDER> canDestroyLock_;
    // The controller consulted: the one given, or the loop's own reference.
    ISCHEDULE_CONTROLLER* controller_ = nullptr;
    SERVICE_REF<ISCHEDULE_CONTROLLER> ownController_;
    uint32_t frameRing_[FRAME_RING_SIZE] = {};
    uint32_t frameSum_ = 0;
    uint32_t frameIndex_ = 0;
    uint32_t frameCounter_ = 0;
};
