// The headless mode auto: the update skin's decision picks the step, and the
// driver answers the skin's state as the UI does.
#include <cstdio>
#include <cstring>
#include <memory>

#include "app/engine/mergebox_results.h"
#include "app/shell/headless_driver.h"
#include "app/shell/mergebox_screen.h"
#include "app/skin/generic_mergebox_skin.h"
#include "basic/debug_logger.h"
#include "basic/imodel.h"
#include "databind/call_model.h"
#include "databind/change_hook.h"
#include "databind/empty_call_args.h"
#include "databind/value_models.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/imergebox_engine.h"
#include "kvcore/interface/imergebox_skin.h"
#include "kvcore/interface/service_ref.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace {

// Null when the skin has no child of that name or the child is not an integer model.
INT_VALUE_MODEL* SkinModel(GENERIC_MERGEBOX_SKIN* skin, const char* name) {
    return dynamic_cast<INT_VALUE_MODEL*>(skin->GetSection().FindChild(name, int32_t(std::strlen(name))));
}

INT_VALUE_MODEL* EngineResultModel() {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    if (lookup == nullptr) return nullptr;
    static const char PATH[] = "mergebox.result";
    return dynamic_cast<INT_VALUE_MODEL*>(
        lookup->TryGetModel(MODEL_KIND_INT, PATH, int32_t(sizeof PATH - 1), false, 0));
}

}  // namespace

void HEADLESS_DRIVER::StartAuto() {
    skinService_ = static_cast<IMERGEBOX_SKIN*>(AcquireServiceRef(IMERGEBOX_SKIN::NAME()));
    skin_ = dynamic_cast<GENERIC_MERGEBOX_SKIN*>(skinService_);
    // The cast also fails for a skin of another type, so auto needs the generic one. A service
    // that was acquired is still released by the destructor through skinService_.
    if (skin_ == nullptr) {
        std::fprintf(errors_, "mergebox: the update skin is not available\n");
        stage_ = STAGE_DONE;
        if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
        return;
    }
    stage_ = STAGE_INITIALISING;
    uiDrives_ = MERGEBOX_SCREEN::HasUiFile();
    // The skin may have failed the initialisation already at Running.
    engineResult_ = EngineResultModel();
    // The hooks report only later changes, so a failure already recorded must be read here.
    if (engineResult_ != nullptr) firstFailure_ = engineResult_->Get();
    WatchAutoModels();
    // The skin may have decided before the hooks were set; without this direct call nothing might
    // trigger the first step.
    AdvanceAuto();
}

void HEADLESS_DRIVER::WatchAutoModels() {
    const struct {
        INT_VALUE_MODEL* model;
        CHANGE_HOOK_FUNCTION function;
    } watched[] = {
        {SkinModel(skin_, "current_mode"), &HEADLESS_DRIVER::OnSkinChanged},
        {SkinModel(skin_, "init_status"), &HEADLESS_DRIVER::OnSkinChanged},
        {SkinModel(skin_, "progress"), &HEADLESS_DRIVER::OnSkinProgress},
        {engineResult_, &HEADLESS_DRIVER::OnEngineResult},
    };
    for (const auto& watch : watched) {
        // A missing model is logged and skipped, and the others are still watched.
        if (watch.model == nullptr) {
            LOG(mergebox, 1, "HEADLESS_DRIVER: a model of the skin or the engine is missing");
            continue;
        }
        CHANGE_HOOK* hook = watch.model->AddChangeHook(std::make_unique<FUNCTION_HOOK>(watch.function, this));
        // The hook holds a plain pointer to this driver, so it must be removed before the driver
        // goes; the pair kept here makes that possible.
        watches_.push_back({watch.model, hook});
    }
}

// Emptying the list makes a repeated call harmless: the end of the run and the destructor both
// come here.
void HEADLESS_DRIVER::UnwatchAutoModels() {
    for (const WATCH& watch : watches_) watch.model->RemoveChangeHook(watch.hook);
    watches_.clear();
}

void HEADLESS_DRIVER::OnSkinChanged(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<HEADLESS_DRIVER*>(context)->PostAdvance();
}

void HEADLESS_DRIVER::OnSkinProgress(void* context, const void* value, IMODEL*, CHANGE_HOOK*) {
    auto* driver = static_cast<HEADLESS_DRIVER*>(context);
    if (driver->stage_ == STAGE_DONE) return;
    const int32_t percent = *static_cast<const int32_t*>(value);
    // The skin fills the bar at any end, also of a failed pass or a run
    // the medium's removal ended before a pass: only a run that has not
    // failed prints it.
    if (percent == 100 && (driver->engineResult_ == nullptr || driver->engineResult_->Get() != MERGEBOX_OK)) {
        driver->PostAdvance();
        return;
    }
    std::fprintf(driver->out_, "progress: %d%%\n", int(percent));
    std::fflush(driver->out_);
    driver->PostAdvance();
}

void HEADLESS_DRIVER::OnEngineResult(void* context, const void* value, IMODEL*, CHANGE_HOOK*) {
    auto* driver = static_cast<HEADLESS_DRIVER*>(context);
    const int32_t result = *static_cast<const int32_t*>(value);
    // The skin reports a medium found gone after the pass, or the
    // initialisation (before it has ended for the skin), failed on it.
    const int32_t init = driver->skin_ ? driver->skin_->GetInitStatus() : GENERIC_MERGEBOX_SKIN::INIT_ENDED;
    const bool initEnding = init != GENERIC_MERGEBOX_SKIN::INIT_ENDED && init != GENERIC_MERGEBOX_SKIN::INIT_PACKAGE_FAULT;
    const bool removalExplains =
        result == MERGEBOX_MEDIA_NOT_FOUND && (driver->firstFailure_ == MERGEBOX_JOBS_FAILED ||
                                               (driver->firstFailure_ != MERGEBOX_OK && initEnding));
    // The first failure is kept, and a later MERGEBOX_OK does not clear it. Only a missing medium
    // may replace it: MERGEBOX_JOBS_FAILED followed by MERGEBOX_MEDIA_NOT_FOUND ends as the
    // latter, while any other later code is dropped.
    if (driver->firstFailure_ == MERGEBOX_OK || removalExplains) driver->firstFailure_ = result;
}

// The changes come inside the engine's and the skin's own handlers: the
// driver acts after them, once per burst.
void HEADLESS_DRIVER::PostAdvance() {
    if (advancePosted_ || stage_ == STAGE_DONE) return;
    advancePosted_ = true;
    // The posted call carries no driver pointer. AdvanceInstalledDriver looks up the installed
    // driver when it runs, so a call that outlives the driver finds none.
    WORKER_THREAD::CallOnThread(mainThread_, WORKER_THREAD::CALL_ALWAYS_POST, &HEADLESS_DRIVER::AdvanceInstalledDriver);
}

// Each call reads the skin's present state and takes the step that is due: once a mode is decided
// it sends the init command, and once the initialisation has ended well it sends the start
// command. Calls with nothing due change nothing, so extra posts do no harm.
void HEADLESS_DRIVER::AdvanceAuto() {
    // Cleared before any command is sent, so that changes caused by those commands can post the
    // next advance.
    advancePosted_ = false;
    if (stage_ == STAGE_DONE || skin_ == nullptr) return;
    const int32_t mode = skin_->GetCurrentMode();
    const int32_t init = skin_->GetInitStatus();
    if (init == GENERIC_MERGEBOX_SKIN::INIT_WAITING_FOR_MEDIUM && !waitingShown_) {
        waitingShown_ = true;
        std::fprintf(out_, "waiting for the update medium\n");
        std::fflush(out_);
    }
    // With a UI file the UI sends the commands; the driver only keeps its stage in step and must
    // not start anything itself.
    if (uiDrives_) {
        FollowUi(mode, init);
        return;
    }
    // Nothing to do, a finished run, or a removal before any pass.
    if (mode == GENERIC_MERGEBOX_SKIN::MODE_NOTHING ||
        (mode != GENERIC_MERGEBOX_SKIN::MODE_UNDECIDED && skin_->GetProgress() == 100)) {
        // firstFailure_ is MERGEBOX_OK when nothing failed, so a run with nothing to do ends as a
        // success.
        Finish(firstFailure_);
        return;
    }
    if (autoMode_ == GENERIC_MERGEBOX_SKIN::MODE_UNDECIDED) {
        if (mode == GENERIC_MERGEBOX_SKIN::MODE_UPDATE || mode == GENERIC_MERGEBOX_SKIN::MODE_STORE_STATUS) {
            // Remembering the mode keeps the init command from being sent twice; later calls go
            // past this block.
            autoMode_ = mode;
            const char* command = mode == GENERIC_MERGEBOX_SKIN::MODE_UPDATE ? "init_update" : "init_store_status";
            if (!Invoke(command)) {
                std::fprintf(errors_, "mergebox: the engine's command \"mergebox.%s\" is missing\n", command);
                Finish(MERGEBOX_JOBS_FAILED);
            }
        } else if (init == GENERIC_MERGEBOX_SKIN::INIT_ENDED) {
            // The initialisation ended before a mode was decided (no medium,
            // no waiting).
            Finish(firstFailure_);
        }
        // The start command waits for a later advance, which the change of the skin's init status
        // posts.
        return;
    }
    // Once the pass runs, its end is seen only by the check for a full bar or MODE_NOTHING above.
    if (stage_ != STAGE_INITIALISING) return;
    if (init == GENERIC_MERGEBOX_SKIN::INIT_PACKAGE_FAULT) {
        Finish(firstFailure_);
    } else if (init == GENERIC_MERGEBOX_SKIN::INIT_ENDED) {
        if (engineResult_ == nullptr || engineResult_->Get() != MERGEBOX_OK) {
            // The fallback keeps a run whose initialisation went wrong without a recorded failure
            // from ending with 0.
            Finish(firstFailure_ != MERGEBOX_OK ? firstFailure_ : MERGEBOX_JOBS_FAILED);
            return;
        }
        // The answer is ignored: a skin without this command still gets its pass.
        InvokeSkin("shutdown_navi");
        // Set before the command, so a handler that runs inside the call already sees a running
        // pass, and a stage set by such a handler is not overwritten.
        stage_ = STAGE_RUNNING;
        const char* start = autoMode_ == GENERIC_MERGEBOX_SKIN::MODE_UPDATE ? "start_update" : "start_store_status";
        if (!Invoke(start)) Finish(MERGEBOX_JOBS_FAILED);
    }
}

void HEADLESS_DRIVER::FollowUi(int32_t mode, int32_t init) {
    // Other modes leave autoMode_ alone, so the failure text still fits the step that was last
    // decided.
    if (mode == GENERIC_MERGEBOX_SKIN::MODE_UPDATE || mode == GENERIC_MERGEBOX_SKIN::MODE_STORE_STATUS) {
        autoMode_ = mode;
    }
    // A pass runs, or is about to, once the initialisation has ended well
    // and until the skin fills the bar.
    const bool passRuns = autoMode_ != GENERIC_MERGEBOX_SKIN::MODE_UNDECIDED &&
                          init == GENERIC_MERGEBOX_SKIN::INIT_ENDED && skin_->GetProgress() < 100 &&
                          engineResult_ != nullptr && engineResult_->Get() == MERGEBOX_OK;
    // Abort relies on this stage: during a running pass it waits for the UI to show the end,
    // otherwise it finishes at once. The stage therefore falls back when the bar is full or an
    // error is set.
    stage_ = passRuns ? STAGE_RUNNING : STAGE_INITIALISING;
}

// Tells Abort and OnShutdownInitiated whether the UI is merely showing a finished run. In
// MODE_UPDATE with the initialisation ended, progress 40 and result MERGEBOX_OK give false;
// progress 100 or an engine error gives true.
bool HEADLESS_DRIVER::RunEnded() {
    const int32_t mode = skin_->GetCurrentMode();
    const int32_t init = skin_->GetInitStatus();
    if (mode == GENERIC_MERGEBOX_SKIN::MODE_NOTHING || init == GENERIC_MERGEBOX_SKIN::INIT_PACKAGE_FAULT) return true;
    if (mode != GENERIC_MERGEBOX_SKIN::MODE_UNDECIDED && skin_->GetProgress() == 100) return true;
    if (init != GENERIC_MERGEBOX_SKIN::INIT_ENDED) return false;
    // The initialisation has ended here, so an undecided mode or an engine error means that no
    // pass will follow.
    return mode == GENERIC_MERGEBOX_SKIN::MODE_UNDECIDED || engineResult_ == nullptr ||
           engineResult_->Get() != MERGEBOX_OK;
}

int32_t HEADLESS_DRIVER::AutoResult() const {
    if (firstFailure_ != MERGEBOX_OK) return firstFailure_;
    // An aborted run without a recorded failure must not count as a success.
    return aborted_ ? MERGEBOX_JOBS_FAILED : MERGEBOX_OK;
}

// Searches the skin's own section, unlike Invoke, which looks up the engine's commands by their
// "mergebox." path. False means that the command was not found; it says nothing about how the call
// went.
bool HEADLESS_DRIVER::InvokeSkin(const char* name) {
    IMODEL* model = skin_ ? skin_->GetSection().FindChild(name, int32_t(std::strlen(name))) : nullptr;
    auto* call = dynamic_cast<CALL_MODEL*>(model);
    if (call == nullptr) return false;
    EMPTY_CALL_ARGS args;
    call->Invoke(args);
    return true;
}

void HEADLESS_DRIVER::ExitAuto() {
    // The hooks go first, so model changes made by on_exit no longer reach the driver.
    UnwatchAutoModels();
    InvokeSkin("on_exit");
    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) director->RequestClose(0, 0);
}

const char* HEADLESS_DRIVER::FailureText() const {
    if (mode_ == MODE_AUTO) {
        // A run that ended before a mode was decided gets the update's text.
        return FailedStepText(autoMode_ == GENERIC_MERGEBOX_SKIN::MODE_STORE_STATUS ? MODE_STORE_STATUS : MODE_UPDATE);
    }
    return FailedStepText(mode_);
}
