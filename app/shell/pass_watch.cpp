/*
 * Turns a failed engine pass into the program's exit status. Start connects three events; both
 * done handlers feed PassEnded, which keeps one failure for Stop to copy out. The close handler
 * only aborts, relying on the done event that follows to record the failure, so Stop must come
 * after it.
 */
#include "app/shell/pass_watch.h"

#include "app/engine/mergebox_engine.h"
#include "app/engine/mergebox_results.h"
#include "app/shell/headless_driver.h"
#include "basic/debug_logger.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/service_ref.h"

PASS_WATCH::PASS_WATCH(FILE* errors) : errors_(errors) {}

// The callbacks hold a raw pointer to this object, so they must go even when Stop was never
// called.
PASS_WATCH::~PASS_WATCH() { connections_.Clear(0); }

void PASS_WATCH::Start() {
    IEVENT_SERVER* events = GetGlobalEventServer();
    CALLBACK_HOLDER holder;
    MERGEBOX_UPDATE_DONE_EVENT::Connect(events, &holder, NewCallback(this, &PASS_WATCH::OnUpdateDone), &connections_,
                                        100);
    MERGEBOX_STORESTATUS_DONE_EVENT::Connect(events, &holder, NewCallback(this, &PASS_WATCH::OnStoreStatusDone),
                                             &connections_, 100);
    SHUTDOWN_INITIATED::Connect(events, &holder, NewCallback(this, &PASS_WATCH::OnShutdownInitiated), &connections_,
                                100);
}

void PASS_WATCH::OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload) {
    PassEnded(payload->result, HEADLESS_DRIVER::FailedStepText(HEADLESS_DRIVER::MODE_UPDATE));
}

void PASS_WATCH::OnStoreStatusDone(const int32_t* result) {
    PassEnded(*result, HEADLESS_DRIVER::FailedStepText(HEADLESS_DRIVER::MODE_STORE_STATUS));
}

// The engine's abort reports the pass as failed at once, through its done
// event.
void PASS_WATCH::OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD*) {
    SERVICE_REF<IMERGEBOX_ENGINE> service;
    // State and abort are reached through the concrete class; with no engine, or one of another
    // type, nothing is aborted.
    auto* engine = service.AcquireExisting() ? dynamic_cast<MERGEBOX_ENGINE*>(service.Get()) : nullptr;
    if (engine != nullptr &&
        (engine->GetState() == ENGINE_UPDATING || engine->GetState() == ENGINE_STORING_STATUS)) {
        LOG(mergebox, 1, "The program closes while a pass runs: the pass is aborted");
        engine->Abort();
    }
}

void PASS_WATCH::Stop() {
    connections_.Clear(0);
    // Without a failure the exit code is left untouched, so a value set elsewhere survives.
    if (failure_ != MERGEBOX_OK) WIN_APP_MAIN::Get().exitCode = failure_;
}

void PASS_WATCH::PassEnded(int32_t result, const char* failureText) {
    // The first failure wins: results OK, 5, 7 leave 5 and print one line.
    if (result == MERGEBOX_OK || failure_ != MERGEBOX_OK) return;
    failure_ = result;
    std::fprintf(errors_, "mergebox: %s\n", failureText);
    std::fflush(errors_);
}
