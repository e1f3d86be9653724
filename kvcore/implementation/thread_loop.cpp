/*
 * Drives the timers of one thread: BasicLoop waits in the reactor for as long as the timer set
 * allows, then runs what is due, until the running flag is cleared. Run first registers two
 * shutdown callbacks for the calling thread, which quiet the timer set and give up their own
 * registrations.
 */
#include "kvcore/implementation/thread_loop.h"

#include "basic/wait_reactor.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_set.h"

THREAD_LOOP::THREAD_LOOP() : THREAD_LOOP(nullptr) {}

// ownReactor_ is declared before reactor_ and so is already built when reactor_ reads it. With a
// given reactor it stays null, and unique_ptr then never calls Destroy.
THREAD_LOOP::THREAD_LOOP(WAIT_REACTOR* reactor)
    : ownReactor_(reactor ? nullptr : new WAIT_REACTOR, &WAIT_REACTOR::Destroy),
      timers_(new TIMER_SET),
      reactor_(reactor ? reactor : ownReactor_.get()) {}

THREAD_LOOP::~THREAD_LOOP() = default;

void THREAD_LOOP::OnCloseSignal() {
    closeSignal_.Reset(0);
    timers_->DisableAll();
}

void THREAD_LOOP::OnSingleThreaded() {
    timers_->ClearSubscriptions();
    singleThreaded_.Reset(0);
}

void THREAD_LOOP::Run() {
    RegisterClosePhases();
    BasicLoop();
}

void THREAD_LOOP::RegisterClosePhases() {
    // A worker may start while the director goes: held for the
    // registration, and nothing to register once it is gone.
    PROGRAM_DIRECTOR_USE use;
    PROGRAM_DIRECTOR* director = use.Get();
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* thread = server ? server->CurrentThread() : nullptr;
    if (!director || !thread) return;
    const PHASE_CALLBACK_SPEC singleThreaded{PHASE_SINGLE_THREADED, thread, 0, 100};
    director->RegisterPhaseCallback(&singleThreaded_, NewCallback(this, &THREAD_LOOP::OnSingleThreaded),
                                    &singleThreaded);
    const PHASE_CALLBACK_SPEC closeSignal{PHASE_CLOSE_SIGNAL, thread, 0, 100};
    director->RegisterPhaseCallback(&closeSignal_, NewCallback(this, &THREAD_LOOP::OnCloseSignal), &closeSignal);
}

void THREAD_LOOP::BasicLoop() {
    while (IsRunning()) {
        reactor_->Dispatch(timers_->GetWait(KernelTickCount64()));
        // The flag may be cleared during the wait; timers that came due meanwhile are then not
        // run.
        if (!IsRunning()) return;
        // The clock is read again, because the wait has used up time since the first reading.
        RunDueTimers(KernelTickCount64(), true);
    }
}

void THREAD_LOOP::RunDueTimers(uint64_t now, bool frameAligned) {
    TimerQueueRunDue(timers_.get(), &timers_->GetNormalList(), now);
    if (frameAligned) TimerQueueRunDue(timers_.get(), &timers_->GetFrameAlignedList(), now);
    // The wrap check is made only when neither list has a head, so even a frame-aligned timer that
    // this call does not run holds it off. When it reports true, the lists get a second pass with
    // the same time.
    if (!timers_->GetNormalList().head && !timers_->GetFrameAlignedList().head && timers_->WrapCheck(now)) {
        TimerQueueRunDue(timers_.get(), &timers_->GetNormalList(), now);
        if (frameAligned) TimerQueueRunDue(timers_.get(), &timers_->GetFrameAlignedList(), now);
    }
}
