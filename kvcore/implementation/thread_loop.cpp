#include "kvcore/implementation/thread_loop.h"

#include "basic/wait_reactor.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_set.h"

THREAD_LOOP::THREAD_LOOP() : timers_(new TIMER_SET), reactor_(new WAIT_REACTOR) {}

THREAD_LOOP::~THREAD_LOOP() {
    delete timers_;
    WAIT_REACTOR::Destroy(reactor_);
}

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
    PROGRAM_DIRECTOR* director = GetProgramDirector();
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
        if (!IsRunning()) return;
        const uint64_t now = KernelTickCount64();
        TimerQueueRunDue(timers_, &timers_->GetNormalList(), now);
        TimerQueueRunDue(timers_, &timers_->GetFrameAlignedList(), now);
        if (!timers_->GetNormalList().head && !timers_->GetFrameAlignedList().head && timers_->WrapCheck(now)) {
            TimerQueueRunDue(timers_, &timers_->GetNormalList(), now);
            TimerQueueRunDue(timers_, &timers_->GetFrameAlignedList(), now);
        }
    }
}
