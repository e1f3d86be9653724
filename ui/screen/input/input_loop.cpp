/*
 * Gives the input dispatcher its clock, timers, posted calls and input dropping by forwarding each
 * to the main thread's services. It keeps no state of its own.
 */
#include "ui/screen/input/input_loop.h"

#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/imain_thread_reactor.h"
#include "kvcore/interface/service_ref.h"

namespace {

class MAIN_THREAD_INPUT_LOOP : public INPUT_LOOP {
public:
    CALLBACK_HOLDER AddTimer(TIMER_CALLBACK* callback, TIMER_SPEC* spec) override {
        return MainThreadTimerHost().AddTimer(callback, spec);
    }
    uint32_t Now() override { return MainThreadTimerHost().Now(); }
    void Post(std::function<void()> call) override {
        THREAD_SERVER* server = GetThreadServer();
        WORKER_THREAD* main = server != nullptr ? server->GetMainThread() : nullptr;
        // Without a thread server or a main thread the call is dropped and never runs.
        if (main == nullptr) return;
        // Always posting keeps the promise that the call never runs inside its caller, even when
        // that is the main thread.
        WORKER_THREAD::CallOnThread(main, WORKER_THREAD::CALL_ALWAYS_POST, std::move(call));
    }
    void DropPendingInput() override {
        SERVICE_REF<IMAIN_THREAD_REACTOR> reactor;
        // Uses a reactor only if one exists already; otherwise nothing is dropped.
        if (reactor.AcquireExisting()) reactor->DiscardPendingInput();
    }
};

}  // namespace

INPUT_LOOP& MainThreadInputLoop() {
    static MAIN_THREAD_INPUT_LOOP loop;
    return loop;
}
