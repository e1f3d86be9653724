#include "kvcore/implementation/main_thread.h"

#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/thread_loop.h"
#include "platform/thread_slots.h"

MAIN_THREAD::MAIN_THREAD(THREAD_SERVER* server, uint32_t tlsIndex) : WORKER_THREAD(server, tlsIndex, NAME_TEXT, 1) {
    platform::TlsSetValue(tlsIndex_, &tlsRecord_);
}

MAIN_THREAD::~MAIN_THREAD() = default;

void MAIN_THREAD::Run(THREAD* caller) {
    TakeOsThread(caller, false);
    SetStopReply(stopEvent_);
    SetRunningFlag(true);
    Body(false);
}

void MAIN_THREAD::CreateLoop() {
    const bool created = GetLoop() != nullptr;
    WORKER_THREAD::CreateLoop();
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    if (created || !director) return;
    const PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, this, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    director->RegisterPhaseCallback(&unused, NewCallback(this, &WORKER_THREAD::ApplyThreadConfig), &spec);
}

void MAIN_THREAD::StopMainLoop() {
    if (GetLoop()) GetLoop()->SetRunning(false);
}

void MAIN_THREAD::ServeUntilQuit() {
    THREAD_LOOP* loop = GetLoop();
    if (!loop) return;
    loop->SetRunning(true);
    loop->BasicLoop();
}
