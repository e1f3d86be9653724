// HEADLESS_DRIVER: drives one step of the update engine from the command
// line, the way the update skin does from the UI. At Running it invokes the
// engine's commands from the section "mergebox" of the system model
// registry and listens to the engine's events:
//
//   update:        "init_update", then "start_update" after an init result 0;
//   store status:  "init_store_status", then "start_store_status".
//
//   auto:          the skin's decision picks the step, as in the UI (below).
//
// The update skin decides at Running, before the step starts: a medium it
// waits for (init_status 6) or found missing, or one it had to give an
// update folder, ends the step at once with 11.
// A medium removed while the step runs is the skin's to abort; the step
// then ends with 11, and so does an initialisation or a pass that failed on
// a medium found gone at its end (before its removal was seen). Every
// progress event prints "progress: N%", but 100 only at the end of a step
// that succeeded (the engine fills the bar before a failure too); the end
// prints "result: N" and, on failure, the error text on the error stream
// (the code's own text; for 1 the step's, with the result of the job that
// stopped it when one failed), stores the result as the process's
// exit code and asks the program director to close. A close of the program
// while the step runs (the window closed, SHUTDOWN_INITIATED) aborts it as
// Abort does; the step then ends with EXIT_CLOSED_EARLY (20), printed as
// its result with the step's failure text.
//
// In the mode auto the skin's UI file drives the run: its script calls the
// engine and the skin, shows the end and closes the program. The driver
// follows: each change of the skin's progress prints "progress: N%" (100
// only while the engine's result is 0: the skin fills the bar at a failed
// pass and at a removal before any pass too), a wait
// for the medium prints "waiting for the update medium" once, and the close
// that the UI asks for once the run has ended (progress 100, current_mode 3,
// init_status 2, or init_status 1 with another "result" or no mode) prints
// the result: the first non-zero "result" the engine took, else 0. A close
// before that aborts as in the other modes. An abort while a pass runs
// leaves the end to the UI (the pass ends with the engine's failure, the UI
// shows it and closes); an abort at any other time ends the run at once with
// the skin's "on_exit" and the close.
//
// Without the UI file (the program does not start auto without it, see
// MERGEBOX_APPLICATION) the driver calls the skin itself, as the UI does:
// current_mode 2 invokes "mergebox.init_update", 1 "init_store_status";
// init_status 1 with the engine's "result" 0 invokes the skin's
// "shutdown_navi" and then the step's start; the ends above end the run with
// the skin's "on_exit" and the close.
//
// Main thread only, except OnTerminationSignal, which runs on the signal
// thread (see WatchTerminationSignals).
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/engine/mergebox_events.h"
#include "kvcore/implementation/connection_list.h"

class CHANGE_HOOK;
class GENERIC_MERGEBOX_SKIN;
class IMERGEBOX_ENGINE;
class IMERGEBOX_SKIN;
class IMODEL;
class INT_VALUE_MODEL;
struct REMOVABLE_DEVICE_PAYLOAD;
struct SHUTDOWN_INITIATED_PAYLOAD;
class WORKER_THREAD;

class HEADLESS_DRIVER {
public:
    enum MODE : int32_t { MODE_NONE = 0, MODE_UPDATE = 1, MODE_STORE_STATUS = 2, MODE_AUTO = 3 };
    // The step's phases as the driver sees them.
    enum STAGE : int32_t { STAGE_IDLE, STAGE_INITIALISING, STAGE_STARTING, STAGE_RUNNING, STAGE_DONE };

    // `out` takes the progress and result lines, `errors` the error text.
    HEADLESS_DRIVER(MODE mode, FILE* out, FILE* errors);
    // Disconnects and gives the engine back; no abort is posted to it any
    // more.
    ~HEADLESS_DRIVER();
    HEADLESS_DRIVER(const HEADLESS_DRIVER&) = delete;
    HEADLESS_DRIVER& operator=(const HEADLESS_DRIVER&) = delete;

    // Looks the engine up, connects to its events and starts the step.
    void Start();
    // Stops the step: the engine aborts a running pass (which then reports
    // result 1); a step not running ends with result 1 at once. A run whose
    // end the UI shows ends with its own status.
    void Abort();

    STAGE GetStage() const { return stage_; }
    int32_t GetResult() const { return result_; }

    // The text printed for a failed result: the engine's "error_type" for
    // codes that have a text, a text naming the step for 1.
    static const char* FailedStepText(MODE mode);

    // The driver that a SIGINT or SIGTERM aborts (null: none). A signal
    // that arrives while none is installed and none has finished asks the
    // program to close.
    static void Install(HEADLESS_DRIVER* driver);
    // Starts the watch for SIGINT and SIGTERM (termination_signals.h; call
    // it before any other thread starts) for a process that runs the step
    // `mode` (MODE_NONE: no step). False when the watch cannot start.
    //
    // A first signal raises the engine's interrupt flag (the preparation
    // steps give up) and posts Abort to the main thread: the step ends with
    // result 1. When the main thread has not acted on it within half a
    // second (it is blocked, e.g. in file I/O), or at a second signal, the
    // process ends at once from the signal thread: the result line of a
    // step that had not ended is "result: 1" with the failure text, the
    // instance lock is given back, and the exit status is the step's
    // result. Process-wide: one driver per process.
    static bool WatchTerminationSignals(MODE mode);
    // The termination handler, on the signal thread.
    static void OnTerminationSignal(int signalNumber);

private:
    void OnInitDone(const int32_t* code);
    void OnProgress(const int32_t* percent);
    void OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload);
    void OnStoreStatusDone(const int32_t* result);
    void OnRemovableDevice(const REMOVABLE_DEVICE_PAYLOAD* payload);
    void OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD* payload);
    // Posted after a successful initialisation, so the start does not run
    // inside the engine's own event.
    void StartStep();
    // Invokes the call model "mergebox.<name>"; false when it is missing.
    bool Invoke(const char* name);
    // Whether the skin waits for the medium, found none or had to make the
    // update folder.
    bool MediumIsMissing();
    void Finish(int32_t result);
    // The named step's result for a pass that ended with `result`.
    int32_t PassResult(int32_t result);

    // The mode auto (headless_auto_run.cpp).
    void StartAuto();
    // Acts on the skin's current state; posted after each change of it.
    void AdvanceAuto();
    void PostAdvance();
    // Invokes the skin's command "<name>" of its section.
    bool InvokeSkin(const char* name);
    // Ends the run as the UI leaves: the skin's "on_exit", then the close.
    void ExitAuto();
    // The UI drives the run: the stage follows the skin's state.
    void FollowUi(int32_t mode, int32_t init);
    // Whether the skin's state says the run has ended.
    bool RunEnded();
    // The run's result: the first failure, 1 for an aborted pass, else 0.
    int32_t AutoResult() const;
    void WatchAutoModels();
    void UnwatchAutoModels();
    static void OnSkinChanged(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    static void OnSkinProgress(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    static void OnEngineResult(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    static void AdvanceInstalledDriver();
    // The text printed for a failed run: that of the step it ran.
    const char* FailureText() const;
    // The result of the job that stopped the step's last job list (0: none).
    int32_t FailedJobResult() const;

    MODE mode_;
    FILE* out_;
    FILE* errors_;
    IMERGEBOX_ENGINE* engine_ = nullptr;
    WORKER_THREAD* mainThread_ = nullptr;
    CONNECTION_LIST connections_;
    STAGE stage_ = STAGE_IDLE;
    int32_t result_ = -1;
    bool mediumRemoved_ = false;
    // The engine's progress reached 100: printed at the step's end when it
    // succeeded.
    bool fullBarPending_ = false;
    // The mode auto: the skin, the models watched and the hooks added to
    // them (borrowed; removed in the destructor).
    IMERGEBOX_SKIN* skinService_ = nullptr;
    GENERIC_MERGEBOX_SKIN* skin_ = nullptr;
    INT_VALUE_MODEL* engineResult_ = nullptr;  // "mergebox.result", watched while the driver runs
    struct WATCH {
        INT_VALUE_MODEL* model;
        CHANGE_HOOK* hook;
    };
    std::vector<WATCH> watches_;
    int32_t firstFailure_ = 0;
    bool waitingShown_ = false;
    bool advancePosted_ = false;
    // The skin's mode whose step the driver runs (0: none yet).
    int32_t autoMode_ = 0;
    // The program began to close before the step ended.
    bool closedEarly_ = false;
    // The mode auto: the UI file's script drives the run.
    bool uiDrives_ = false;
    // A pass the UI ran was aborted.
    bool aborted_ = false;
    // The UI closes the program after the run's end.
    bool closedByUi_ = false;
    // Abort came after the run's end: its status stands.
    bool endedBeforeAbort_ = false;
};
