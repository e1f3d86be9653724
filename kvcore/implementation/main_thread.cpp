/*
 * Ties the main thread's object to its loop, its reactor service and the phase walk. CreateLoop
 * has the loop made by NewLoop, which fetches the reactor service first, and tries to register the
 * configuration step; Run tries again if no director existed then, borrows the caller's OS thread
 * and enters the body. The Add calls wrap a callback in a REGISTRATION whose kind later tells
 * Unregister which part of the loop to remove it from.
 */
#include "kvcore/implementation/main_thread.h"

#include "kvcore/implementation/main_thread_loop.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/imain_thread_reactor.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "platform/thread_slots.h"

// The main thread is the reactor service's one user.
DEFINE_INTERFACE_NAME(IMAIN_THREAD_REACTOR)

MAIN_THREAD::MAIN_THREAD(THREAD_SERVER* server, uint32_t tlsIndex) : WORKER_THREAD(server, tlsIndex, NAME_TEXT, 1) {
    // A TLS slot holds one value per thread, so the constructor has to run on the very thread that
    // is to be the main one.
    platform::TlsSetValue(tlsIndex_, &tlsRecord_);
}

MAIN_THREAD::~MAIN_THREAD() {
    // The loop waits in the reactor's wait set: it goes first.
    DestroyLoop();
    if (reactorService_) ReleaseServiceRef(IMAIN_THREAD_REACTOR::NAME(), reactorService_);
    reactorService_ = nullptr;
}

// The reference taken here is kept until the destructor, since the loop works on the service's
// wait reactor. Without the service, the null makes the loop use a reactor of its own.
THREAD_LOOP* MAIN_THREAD::NewLoop() {
    reactorService_ = static_cast<IMAIN_THREAD_REACTOR*>(AcquireServiceRef(IMAIN_THREAD_REACTOR::NAME()));
    return new MAIN_THREAD_LOOP(reactorService_ ? reactorService_->GetWaitReactor() : nullptr);
}

// The unchecked cast holds because NewLoop makes nothing but a MAIN_THREAD_LOOP. Without a loop
// the result is null, which the callers test.
MAIN_THREAD_LOOP* MAIN_THREAD::GetMainLoop() const {
    return static_cast<MAIN_THREAD_LOOP*>(GetLoop());
}

void MAIN_THREAD::Run(THREAD* caller) {
    // Has to come before Body, which keeps this thread until the loop ends; a later registration
    // would miss ConfigReady.
    if (configStepPending_) configStepPending_ = !RegisterConfigStep();
    BorrowOsThread(caller);
    SetStopReply(stopEvent_.get());
    SetRunningFlag(true);
    Body(false);
}

void MAIN_THREAD::CreateLoop() {
    // Read before the base call, so that a repeated CreateLoop neither initialises the reactor
    // service again nor registers the configuration step twice.
    const bool created = GetLoop() != nullptr;
    WORKER_THREAD::CreateLoop();
    if (created) return;
    if (reactorService_) reactorService_->Init();
    configStepPending_ = !RegisterConfigStep();
}

bool MAIN_THREAD::RegisterConfigStep() {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (!director) return false;
    const PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, this, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(this, &WORKER_THREAD::ApplyThreadConfig), &spec);
    return true;
}

void MAIN_THREAD::StopMainLoop() {
    if (GetLoop()) GetLoop()->SetRunning(false);
}

// Empties `second` too, so a caller that reuses a holder is not left with an earlier registration
// in it.
CALLBACK_HOLDER MAIN_THREAD::Refuse(CALLBACK_HOLDER* second) {
    if (second) *second = CALLBACK_HOLDER();
    return CALLBACK_HOLDER();
}

// The callback is taken over on entry, so a refusal deletes it. `second` is filled before the
// addition is handed to the thread, and the lambda copies `spec` because a deferred call may run
// after the caller's object is gone. The tick and frame variants follow the same order.
CALLBACK_HOLDER MAIN_THREAD::AddIdleTask(IDLE_TASK_CALLBACK* callback, const IDLE_TASK_SPEC& spec,
                                         uint32_t callFlags, CALLBACK_HOLDER* second) {
    MAIN_THREAD_LOOP* loop = GetMainLoop();
    if (!callback || !loop) {
        delete callback;
        return Refuse(second);
    }
    REGISTRATION* registration = new REGISTRATION{loop, callback, REGISTRATION::IDLE_TASK};
    const CALLBACK_HOLDER holder(this, registration);
    if (second) *second = holder;
    CallOnThread(this, callFlags, [loop, callback, spec]() { loop->GetIdleScheduler()->Add(callback, spec); });
    return holder;
}

CALLBACK_HOLDER MAIN_THREAD::AddTickListener(TICK_LISTENER* callback, const TICK_LISTENER_SPEC& spec,
                                             uint32_t callFlags, CALLBACK_HOLDER* second) {
    MAIN_THREAD_LOOP* loop = GetMainLoop();
    if (!callback || !loop) {
        delete callback;
        return Refuse(second);
    }
    REGISTRATION* registration = new REGISTRATION{loop, callback, REGISTRATION::TICK_LISTENER};
    const CALLBACK_HOLDER holder(this, registration);
    if (second) *second = holder;
    CallOnThread(this, callFlags, [loop, callback, spec]() { loop->GetFramePacer()->AddListener(callback, spec); });
    return holder;
}

CALLBACK_HOLDER MAIN_THREAD::AddFrameListener(FRAME_LISTENER* callback, uint32_t word, uint32_t callFlags,
                                              CALLBACK_HOLDER* second) {
    MAIN_THREAD_LOOP* loop = GetMainLoop();
    if (!callback || !loop) {
        delete callback;
        return Refuse(second);
    }
    REGISTRATION* registration = new REGISTRATION{loop, callback, REGISTRATION::FRAME_LISTENER};
    const CALLBACK_HOLDER holder(this, registration);
    if (second) *second = holder;
    CallOnThread(this, callFlags, [loop, callback, word]() { loop->GetFrameListeners()->Add(callback, word); });
    return holder;
}

// Each cast relies on the kind set by the matching Add call, so kind and callback type must stay
// paired, and a new kind needs its own case here.
void MAIN_THREAD::Unregister(REGISTRATION* registration) {
    MAIN_THREAD_LOOP* loop = static_cast<MAIN_THREAD_LOOP*>(registration->loop);
    switch (registration->kind) {
        case REGISTRATION::IDLE_TASK:
            loop->GetIdleScheduler()->Remove(static_cast<IDLE_TASK_CALLBACK*>(registration->callback));
            break;
        case REGISTRATION::TICK_LISTENER:
            loop->GetFramePacer()->RemoveListener(static_cast<TICK_LISTENER*>(registration->callback));
            break;
        case REGISTRATION::FRAME_LISTENER:
            loop->GetFrameListeners()->Remove(static_cast<FRAME_LISTENER*>(registration->callback));
            break;
        default:
            WORKER_THREAD::Unregister(registration);
            // Keeps the delete below to the three kinds added by this class.
            return;
    }
    delete registration;
}

void MAIN_THREAD::EnterLowPerformance() {
    MAIN_THREAD_LOOP* loop = GetMainLoop();
    if (loop) CallOnThread(this, 0, [loop]() { loop->GetFramePacer()->EnterLowPerformance(); });
}

void MAIN_THREAD::LeaveLowPerformance() {
    MAIN_THREAD_LOOP* loop = GetMainLoop();
    if (loop) CallOnThread(this, 0, [loop]() { loop->GetFramePacer()->LeaveLowPerformance(); });
}

// The controller forgets its input state at once, while the reactor only notes the moment and
// filters older messages when it pumps them. Either half is skipped when its service is missing.
void MAIN_THREAD::ResetInputWatch() {
    SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
    if (controller.Acquire()) controller->ResetInput();
    if (reactorService_) reactorService_->DiscardPendingInput();
}
