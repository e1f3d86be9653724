#include "app/shell/headless_driver.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "app/engine/mergebox_engine.h"
#include "app/engine/mergebox_interrupt_handler.h"
#include "app/engine/mergebox_results.h"
#include "app/shell/command_options.h"
#include "app/skin/generic_mergebox_skin.h"
#include "kvcore/interface/imergebox_skin.h"
#include "basic/debug_logger.h"
#include "basic/fatal_exit.h"
#include "basic/imodel.h"
#include "basic/wide_path.h"
#include "databind/call_model.h"
#include "databind/empty_call_args.h"
#include "databind/value_models.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/transfer_results.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ifilesys.h"
#include "kvcore/interface/imergebox_engine.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/service_ref.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "platform/termination_signals.h"

namespace {

// How long the main thread may take to act on a termination signal before
// the process ends without it (it is then blocked, e.g. in file I/O).
constexpr auto ABORT_TAKE_UP = std::chrono::milliseconds(500);

// What the termination signal reaches, guarded by g_lock.
std::mutex g_lock;
HEADLESS_DRIVER* g_driver = nullptr;
WORKER_THREAD* g_mainThread = nullptr;
bool g_signalPending = false;

// Termination signals received so far.
std::atomic<int> g_signals{0};
// The main thread's answer to the first signal.
std::mutex g_takeUpLock;
std::condition_variable g_takeUpDone;
bool g_takenUp = false;

// The step's result line, printed once by whichever comes first: the
// driver's end or an end at once.
std::atomic<bool> g_resultPrinted{false};
std::atomic<int32_t> g_printedResult{MERGEBOX_JOBS_FAILED};
std::atomic<int32_t> g_stepMode{HEADLESS_DRIVER::MODE_NONE};

// Held by the end at once until the process is gone.
std::mutex g_endingLock;

void PrintResult(int32_t result, const char* failureText, FILE* out, FILE* errors) {
    std::fprintf(out, "result: %d\n", int(result));
    std::fflush(out);
    if (result != MERGEBOX_OK) {
        std::fprintf(errors, "mergebox: %s\n", failureText ? failureText : "the step failed");
        std::fflush(errors);
    }
}

// On the signal thread, for a second signal or a main thread that did not
// answer the first: prints the step's result line unless the step has
// ended, gives the instance lock back and ends the process with the step's
// result (1 for a step that had not ended).
void EndAtOnce() {
    g_endingLock.lock();  // never unlocked: the process ends here
    int32_t code = MERGEBOX_JOBS_FAILED;
    if (g_resultPrinted.exchange(true)) {
        code = g_printedResult.load();
    } else if (g_stepMode.load() != HEADLESS_DRIVER::MODE_NONE) {
        PrintResult(code, HEADLESS_DRIVER::FailedStepText(HEADLESS_DRIVER::MODE(g_stepMode.load())), stdout, stderr);
    }
    LOG(mergebox, 1, "Terminated: ending at once with %d", int(code));
    WIN_APP_MAIN::Get().ReleaseInstanceMutex();
    QuickExit(code);
}

// On the main thread: aborts the installed driver, else closes; then tells
// the signal thread that the main thread has acted.
void AbortInstalledDriver() {
    HEADLESS_DRIVER* driver;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        driver = g_driver;
    }
    if (driver) {
        driver->Abort();
    } else if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        director->RequestClose(0, 0);
    }
    std::lock_guard<std::mutex> guard(g_takeUpLock);
    g_takenUp = true;
    g_takeUpDone.notify_all();
}

// Whether the update skin finds the medium gone (the generic skin only).
bool SkinFindsMediumGone() {
    SERVICE_REF<IMERGEBOX_SKIN> service;
    auto* skin = service.Acquire() ? dynamic_cast<GENERIC_MERGEBOX_SKIN*>(service.Get()) : nullptr;
    return skin != nullptr && skin->IsMediumGone();
}

void RequestProgramClose() {
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
}

}  // namespace

HEADLESS_DRIVER::HEADLESS_DRIVER(MODE mode, FILE* out, FILE* errors) : mode_(mode), out_(out), errors_(errors) {
    if (THREAD_SERVER* server = GetThreadServer()) mainThread_ = server->GetMainThread();
}

HEADLESS_DRIVER::~HEADLESS_DRIVER() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_driver == this) {
            g_driver = nullptr;
            g_mainThread = nullptr;
        }
    }
    UnwatchAutoModels();
    connections_.Clear(0);
    if (skinService_) ReleaseServiceRef(IMERGEBOX_SKIN::NAME(), skinService_);
    if (engine_) ReleaseServiceRef(IMERGEBOX_ENGINE::NAME(), engine_);
}

void HEADLESS_DRIVER::Install(HEADLESS_DRIVER* driver) {
    bool pending;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_driver = driver;
        g_mainThread = driver ? driver->mainThread_ : nullptr;
        pending = driver && g_signalPending;
    }
    if (pending) WORKER_THREAD::CallOnThread(driver->mainThread_, WORKER_THREAD::CALL_ALWAYS_POST, &AbortInstalledDriver);
}

void HEADLESS_DRIVER::OnTerminationSignal(int) {
    if (g_signals.fetch_add(1) > 0) EndAtOnce();
    // The long preparation steps give up at once.
    MERGEBOX_INTERRUPT_HANDLER::Get().SetInterrupted();
    {
        std::lock_guard<std::mutex> guard(g_lock);
        if (g_mainThread == nullptr) {
            g_signalPending = true;
        } else {
            WORKER_THREAD::CallOnThread(g_mainThread, WORKER_THREAD::CALL_ALWAYS_POST, &AbortInstalledDriver);
        }
    }
    std::unique_lock<std::mutex> wait(g_takeUpLock);
    if (!g_takeUpDone.wait_for(wait, ABORT_TAKE_UP, [] { return g_takenUp; })) {
        wait.unlock();
        EndAtOnce();
    }
}

bool HEADLESS_DRIVER::WatchTerminationSignals(MODE mode) {
    g_stepMode.store(mode);
    return platform::StartTerminationSignalWatch(&HEADLESS_DRIVER::OnTerminationSignal);
}

void HEADLESS_DRIVER::Start() {
    if (stage_ != STAGE_IDLE) return;
    engine_ = static_cast<IMERGEBOX_ENGINE*>(AcquireServiceRef(IMERGEBOX_ENGINE::NAME()));
    if (engine_ == nullptr) {
        std::fprintf(errors_, "mergebox: the update engine is not available\n");
        stage_ = STAGE_DONE;
        RequestProgramClose();
        return;
    }
    IEVENT_SERVER* events = GetGlobalEventServer();
    CALLBACK_HOLDER holder;
    SHUTDOWN_INITIATED::Connect(events, &holder, NewCallback(this, &HEADLESS_DRIVER::OnShutdownInitiated),
                                &connections_, 100);
    if (mode_ == MODE_AUTO) {
        StartAuto();
        return;
    }
    MERGEBOX_INIT_DONE_EVENT::Connect(events, &holder, NewCallback(this, &HEADLESS_DRIVER::OnInitDone), &connections_, 100);
    MERGEBOX_PROGRESS_EVENT::Connect(events, &holder, NewCallback(this, &HEADLESS_DRIVER::OnProgress), &connections_, 100);
    MERGEBOX_UPDATE_DONE_EVENT::Connect(events, &holder, NewCallback(this, &HEADLESS_DRIVER::OnUpdateDone),
                                        &connections_, 100);
    MERGEBOX_STORESTATUS_DONE_EVENT::Connect(events, &holder, NewCallback(this, &HEADLESS_DRIVER::OnStoreStatusDone),
                                             &connections_, 100);
    REMOVABLE_DEVICE_EVENT::Connect(events, &holder, NewCallback(this, &HEADLESS_DRIVER::OnRemovableDevice),
                                    &connections_, 100);
    stage_ = STAGE_INITIALISING;
    // The skin decided at Running, before this step: a medium it waits for,
    // found missing or had to give an update folder ends the step at once,
    // as the engine reports it.
    if (MediumIsMissing()) {
        engine_->SetError(MERGEBOX_MEDIA_NOT_FOUND);
        Finish(MERGEBOX_MEDIA_NOT_FOUND);
        return;
    }
    if (!Invoke(mode_ == MODE_UPDATE ? "init_update" : "init_store_status")) {
        std::fprintf(errors_, "mergebox: the engine's command \"%s\" is missing\n",
                     mode_ == MODE_UPDATE ? "mergebox.init_update" : "mergebox.init_store_status");
        stage_ = STAGE_DONE;
        RequestProgramClose();
        return;
    }
    // An initialisation that ended within its call starts the step now,
    // outside the engine's call, before the screen's next frame; the call
    // posted at its end then finds it started.
    StartStep();
}

bool HEADLESS_DRIVER::MediumIsMissing() {
    GENERIC_MERGEBOX_SKIN* skin = nullptr;
    SERVICE_REF<IMERGEBOX_SKIN> service;
    if (service.Acquire()) skin = dynamic_cast<GENERIC_MERGEBOX_SKIN*>(service.Get());
    if (!skin) return false;
    // Without a configured root the engine's own initialisation reports.
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire() || config->GetStringW(u"update_media", u"root_path").IsEmpty()) return false;
    if (skin->MadeUpdateRoot()) {
        // The named steps end with 11 for a medium without update folder,
        // as they always have; auto stores the status into the new one.
        LOG(mergebox, 1, "Update media is not available: the medium had no update folder");
        return true;
    }
    const int32_t status = skin->GetInitStatus();
    return status == GENERIC_MERGEBOX_SKIN::INIT_WAITING_FOR_MEDIUM ||
           (status == GENERIC_MERGEBOX_SKIN::INIT_ENDED && skin->GetCurrentMode() == GENERIC_MERGEBOX_SKIN::MODE_UNDECIDED);
}

bool HEADLESS_DRIVER::Invoke(const char* name) {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    if (lookup == nullptr) return false;
    char path[64];
    std::snprintf(path, sizeof path, "mergebox.%s", name);
    IMODEL* model = lookup->TryGetModel(MODEL_KIND_CALL, path, int32_t(std::strlen(path)), false, 0);
    CALL_MODEL* call = dynamic_cast<CALL_MODEL*>(model);
    if (call == nullptr) return false;
    EMPTY_CALL_ARGS args;
    call->Invoke(args);
    return true;
}

void HEADLESS_DRIVER::OnInitDone(const int32_t* code) {
    if (stage_ != STAGE_INITIALISING) return;
    if (*code != MERGEBOX_OK) {
        Finish(PassResult(*code));
        return;
    }
    stage_ = STAGE_STARTING;
    WORKER_THREAD::CallOnThread(mainThread_, WORKER_THREAD::CALL_ALWAYS_POST, this, &HEADLESS_DRIVER::StartStep);
}

void HEADLESS_DRIVER::StartStep() {
    if (stage_ != STAGE_STARTING) return;
    stage_ = STAGE_RUNNING;
    if (!Invoke(mode_ == MODE_UPDATE ? "start_update" : "start_store_status")) Finish(MERGEBOX_JOBS_FAILED);
}

void HEADLESS_DRIVER::OnProgress(const int32_t* percent) {
    if (stage_ != STAGE_RUNNING) return;
    // The engine fills the bar before a failed or aborted pass reports:
    // 100 is printed at the end, and only when the pass succeeded.
    if (*percent == 100) {
        fullBarPending_ = true;
        return;
    }
    std::fprintf(out_, "progress: %d%%\n", int(*percent));
    std::fflush(out_);
}

void HEADLESS_DRIVER::OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload) {
    if (mode_ == MODE_UPDATE && stage_ == STAGE_RUNNING) Finish(PassResult(payload->result));
}

void HEADLESS_DRIVER::OnStoreStatusDone(const int32_t* result) {
    if (mode_ == MODE_STORE_STATUS && stage_ == STAGE_RUNNING) Finish(PassResult(*result));
}

// An initialisation or a pass that failed while its medium went ended
// through the removal, also when its reads failed before the removal was
// seen.
int32_t HEADLESS_DRIVER::PassResult(int32_t result) {
    if (result != MERGEBOX_OK && (mediumRemoved_ || SkinFindsMediumGone())) return MERGEBOX_MEDIA_NOT_FOUND;
    return result;
}

// The skin logs the removal, sets the engine's error 11 and aborts the
// pass; the engine's done event then reports 1, and the step ends with 11.
void HEADLESS_DRIVER::OnRemovableDevice(const REMOVABLE_DEVICE_PAYLOAD* payload) {
    if (payload->removed && stage_ == STAGE_RUNNING) mediumRemoved_ = true;
}

// Aborted here, before the closing phases begin, the copy stops, its
// partial file goes and the step's result is printed.
void HEADLESS_DRIVER::OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD*) {
    if (stage_ == STAGE_IDLE || stage_ == STAGE_DONE) return;
    if (uiDrives_ && RunEnded()) {
        closedByUi_ = true;
        Finish(AutoResult());
        return;
    }
    LOG(mergebox, 3, "HEADLESS_DRIVER: the program closes before the step ended; the step is aborted");
    closedEarly_ = true;
    Abort();
}

void HEADLESS_DRIVER::Abort() {
    LOG(mergebox, 3, "HEADLESS_DRIVER::Abort in stage %d", int(stage_));
    if (stage_ == STAGE_DONE) return;
    // The UI shows the run's end and waits for its "OK": nothing is left to
    // abort, and the run ends with its own status, as at that "OK".
    if (uiDrives_ && RunEnded()) {
        endedBeforeAbort_ = true;
        Finish(AutoResult());
        return;
    }
    if (engine_) engine_->Abort();
    // A pass the UI runs ends through the engine's done event, which the UI
    // shows before it closes the program.
    if (uiDrives_ && stage_ == STAGE_RUNNING && !closedEarly_) {
        aborted_ = true;
        return;
    }
    // A running pass ends through its done event; any other stage has none
    // to wait for.
    if (stage_ != STAGE_DONE) Finish(MERGEBOX_JOBS_FAILED);
}

int32_t HEADLESS_DRIVER::FailedJobResult() const {
    const auto* engine = dynamic_cast<const MERGEBOX_ENGINE*>(engine_);
    return engine ? engine->GetFailedJobResult() : 0;
}

const char* HEADLESS_DRIVER::FailedStepText(MODE mode) {
    return mode == MODE_STORE_STATUS ? "Storing the device status did not complete." : "The update did not complete.";
}

void HEADLESS_DRIVER::AdvanceInstalledDriver() {
    HEADLESS_DRIVER* driver;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        driver = g_driver;
    }
    if (driver) driver->AdvanceAuto();
}

void HEADLESS_DRIVER::Finish(int32_t result) {
    if (stage_ == STAGE_DONE) return;
    stage_ = STAGE_DONE;
    // A step that a signal interrupted did not complete, whatever its
    // failing part reported; a run that had ended keeps its status.
    const bool cutShort = !endedBeforeAbort_ && result != MERGEBOX_OK;
    if (cutShort && g_signals.load() > 0) {
        result = MERGEBOX_JOBS_FAILED;
    } else if (cutShort && closedEarly_) {
        result = EXIT_CLOSED_EARLY;
    }
    result_ = result;
    WIN_APP_MAIN::Get().exitCode = result;
    if (result == MERGEBOX_OK && fullBarPending_ && !g_resultPrinted.load()) {
        std::fprintf(out_, "progress: 100%%\n");
        std::fflush(out_);
    }
    const char* text = nullptr;
    CSTRING errorType;
    std::string failure;
    if (result == MERGEBOX_JOBS_FAILED || result == EXIT_CLOSED_EARLY) {
        text = FailureText();
        // A job that failed on its own names its cause (e.g. a full volume).
        const int32_t job = result == MERGEBOX_JOBS_FAILED ? FailedJobResult() : 0;
        if (job != 0) {
            const char* jobText = TransferResultText(job);
            failure = std::string(text) + " (job result " + std::to_string(job) + (jobText ? ": " : "") +
                      (jobText ? jobText : "") + ")";
            text = failure.c_str();
        }
    } else if (result != MERGEBOX_OK) {
        // The code's own text: "error_type" may still hold that of an
        // earlier error (a removal reported after the check failed).
        text = GetMergeboxResultText(result);
        if (text == nullptr) {
            if (SYSMODEL_LOOKUP* lookup = GetSysModelLookup()) {
                IMODEL* model = lookup->TryGetModel(MODEL_KIND_CSTRING, "mergebox.error_type", 19, false, 0);
                if (auto* value = dynamic_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(model)) {
                    errorType = value->Get();
                }
                text = errorType.GetText();
            }
        }
    }
    g_printedResult.store(result);
    if (!g_resultPrinted.exchange(true)) PrintResult(result, text, out_, errors_);
    if (closedByUi_) {
        UnwatchAutoModels();
    } else if (mode_ == MODE_AUTO) {
        ExitAuto();
    } else {
        RequestProgramClose();
    }
}
