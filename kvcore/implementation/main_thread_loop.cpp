/*
 * Carries the main thread from the end of start-up to the quit. Run takes phase locks and a
 * schedule controller, repeats RunRound until the running flag falls and, if there is a director,
 * drains what is left and hands over to BasicLoop. RunRound derives one wait from the timers, the
 * frame pacer and pending idle work, then serves idle tasks, timers and perhaps a frame, in that
 * order. RunFrame records durations whose mean goes back to the idle scheduler.
 */
#include "kvcore/implementation/main_thread_loop.h"

#include <algorithm>

#include "basic/wait_reactor.h"
#include "kvcore/implementation/cache_access.h"
#include "kvcore/implementation/frame_listeners.h"
#include "kvcore/implementation/frame_pacer.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/interface/icache.h"
#include "kvcore/interface/ischedule_controller.h"
#include "platform/wait.h"

MAIN_THREAD_LOOP::MAIN_THREAD_LOOP(WAIT_REACTOR* reactor)
    : THREAD_LOOP(reactor), pacer_(new FRAME_PACER), frameListeners_(new FRAME_LISTENERS), idle_(new IDLE_SCHEDULER) {}

// The controller goes first, while the pacer and the idle scheduler still exist to have their
// pointers cleared.
MAIN_THREAD_LOOP::~MAIN_THREAD_LOOP() {
    ReleaseScheduleController();
    idle_.reset();
    pacer_.reset();
    frameListeners_.reset();
    canDestroyLock_.reset();
}

void MAIN_THREAD_LOOP::SetScheduleController(ISCHEDULE_CONTROLLER* controller) {
    controller_ = controller;
    pacer_->SetScheduleController(controller);
    idle_->SetScheduleController(controller);
}

void MAIN_THREAD_LOOP::AcquireScheduleController() {
    if (ownController_.Acquire()) SetScheduleController(ownController_.Get());
}

// The pointers are cleared before the reference is given up, so none outlives it. A controller
// given through SetScheduleController is forgotten as well.
void MAIN_THREAD_LOOP::ReleaseScheduleController() {
    SetScheduleController(nullptr);
    ownController_.Release();
}

void MAIN_THREAD_LOOP::OnSingleThreaded() {
    pacer_->ClearSubscriptions();
    THREAD_LOOP::OnSingleThreaded();
}

// With the rule on, idle work is held back until a frame has been marked done, which RunFrame
// does.
bool MAIN_THREAD_LOOP::OneTickAllows() const {
    return !idle_->IsOneTickPerFrame() || idle_->IsFrameDone();
}

bool MAIN_THREAD_LOOP::IdlePending(uint64_t now) const {
    // An idle scheduler that is not configured yet runs nothing: the loop
    // does not spin for it.
    if (controller_ && !controller_->IdleAllowed(now, idle_->HasHighPriorityTask())) return false;
    return OneTickAllows() && !idle_->IsEmpty() && idle_->IsConfigured();
}

bool MAIN_THREAD_LOOP::RunRound() {
    WAIT_REACTOR* reactor = GetReactor();
    uint64_t now = KernelTickCount64();
    const uint32_t timerWait = GetTimers()->GetWait(now);
    if (idle_->IsConfigured() && !idle_->IsMinimumDueValid() && OneTickAllows()) idle_->ComputeMinimumDue();
    int64_t frameWait = pacer_->GetFrameWait(now);
    uint32_t wait = 0;
    // A negative frame wait means no waiting, whatever the timers say. Otherwise the earlier one
    // wins: an infinite timer wait (0xFFFFFFFF) and a frame in 16 ms give 16. Comparing in 64 bits
    // keeps a large frame wait from being truncated first.
    if (frameWait < 0) {
        frameWait = 0;
    } else {
        wait = static_cast<uint32_t>(std::min<uint64_t>(timerWait, static_cast<uint64_t>(frameWait)));
    }
    if (IdlePending(now)) wait = 0;
    // Comes last, so that suspension overrides even the zero wait of pending idle work.
    if (MAIN_LOOP_SUSPEND_FLAG.load() != 0) wait = platform::INFINITE;

    bool waitResult = reactor->Dispatch(wait);
    if (!IsRunning()) return false;
    // Suspended: only what ends a wait is served.
    while (MAIN_LOOP_SUSPEND_FLAG.load() != 0) {
        waitResult = reactor->Dispatch(platform::INFINITE);
        if (!IsRunning()) return false;
    }

    now = KernelTickCount64();
    if (controller_) controller_->ExpireStuckInput(now);
    // `timerWait` dates from before the wait. A timer due in 200 ms gives a budget of 200, one due
    // in 30 gives 50, and an infinite wait, -1 when read as signed, also gives 50.
    if (IdlePending(now)) {
        // An infinite timer wait, or one beyond 2^31 ms, counts as none.
        const uint32_t budget =
            static_cast<int32_t>(timerWait) >= static_cast<int32_t>(MIN_IDLE_BUDGET_MS) ? timerWait : MIN_IDLE_BUDGET_MS;
        idle_->RunIdleTasks(now, budget, GetAverageFrameMs());
        now = KernelTickCount64();
    }
    // A frame wait of 20 or less is kept, for time has only brought the frame nearer. A longer one
    // is asked for again: 35 ms may be 25 after a 10 ms timer wait, so aligned timers and the
    // frame still hold off.
    if (frameWait > FRAME_ALIGN_MS) frameWait = std::max<int64_t>(pacer_->GetFrameWait(now), 0);
    const bool frameNear = frameWait <= FRAME_ALIGN_MS;
    RunDueTimers(now, frameNear);
    if (frameNear && pacer_->Tick(now, waitResult)) RunFrame();
    return true;
}

void MAIN_THREAD_LOOP::RunFrame() {
    const uint64_t start = KernelTickCount64();
    frameListeners_->Run();
    // Moves to the oldest slot, whose value leaves the sum as the new one enters. The mean divides
    // by 8 even before the ring is full, so a first frame of 80 ms gives an average of 10.
    frameIndex_ = (frameIndex_ + 1) % FRAME_RING_SIZE;
    idle_->SetFrameDone();
    const uint32_t duration = static_cast<uint32_t>(std::min<uint64_t>(KernelTickCount64() - start, UINT32_MAX));
    frameSum_ = frameSum_ - frameRing_[frameIndex_] + duration;
    frameRing_[frameIndex_] = duration;
    if (controller_) controller_->FrameDone(duration);
    if (++frameCounter_ == FRAMES_PER_PURGE) {
        frameCounter_ = 0;
        PurgeGlobalCache(ICACHE::PURGE_ALL, 0);
    }
}

void MAIN_THREAD_LOOP::Run() {
    RegisterClosePhases();
    // Made before a director existed: the settings are read at ConfigReady
    // all the same.
    pacer_->RegisterConfigReader();
    idle_->RegisterConfigReader();
    if (!controller_) AcquireScheduleController();
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    // The two locks hold back the phase walk: CloseSignal until the main loop has ended,
    // CanDestroy until the drain below is over.
    CALLBACK_HOLDER closeSignalLock;
    if (director) {
        canDestroyLock_.reset(new CALLBACK_HOLDER);
        director->LockPhase(canDestroyLock_.get(), PHASE_CAN_DESTROY);
        director->LockPhase(&closeSignalLock, PHASE_CLOSE_SIGNAL);
    }

    while (IsRunning()) RunRound();

    closeSignalLock.Reset(0);
    ReleaseScheduleController();
    // Without a director there is no close walk to serve.
    if (!director) return;

    // What the end of the main loop let go (CloseSignal) is served before
    // CanDestroy may come.
    SetRunning(true);
    const uint64_t start = KernelTickCount64();
    // Stops at the first dispatch that returns true or, if work keeps coming, after 1000 ms, so a
    // steady stream cannot hold up CanDestroy for good.
    while (KernelTickCount64() - start < DRAIN_MS) {
        if (GetReactor()->Dispatch(0)) break;
    }
    canDestroyLock_->Reset(0);
    canDestroyLock_.reset();

    // The close phases are posted calls; the quit ends this loop.
    BasicLoop();
}
