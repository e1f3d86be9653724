// HEADLESS_DRIVER: drives one step of the update engine from the command
// line, the way the update skin does from the UI. At Running it invokes the
// engine's commands from the section "mergebox" of the system model
// registry and listens to the engine's events:
//
//   update:        "init_update", then "start_update" after an init result 0;
//   store status:  "init_store_status", then "start_store_status".
//
// A configured update root ([update_media] "root_path") that does not exist
// ends the step as the skin does, through SetError(11). Every progress
// event prints "progress: N%"; the end prints "result: N" and, on failure,
// the error text on the error stream, stores the result as the process's
// exit code and asks the program director to close.
//
// Main thread only, except OnTerminationSignal, which posts an abort to the
// main thread.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/engine/mergebox_events.h"
#include "kvcore/implementation/connection_list.h"

class IMERGEBOX_ENGINE;
class WORKER_THREAD;

class HEADLESS_DRIVER {
public:
    enum MODE : int32_t { MODE_UPDATE = 1, MODE_STORE_STATUS = 2 };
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
    // result 1); a step not running ends with result 1 at once.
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
    // The termination handler: posts Abort to the main thread.
    static void OnTerminationSignal(int signalNumber);

private:
    void OnInitDone(const int32_t* code);
    void OnProgress(const int32_t* percent);
    void OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload);
    void OnStoreStatusDone(const int32_t* result);
    // Posted after a successful initialisation, so the start does not run
    // inside the engine's own event.
    void StartStep();
    // Invokes the call model "mergebox.<name>"; false when it is missing.
    bool Invoke(const char* name);
    bool UpdateRootIsMissing();
    void Finish(int32_t result);

    MODE mode_;
    FILE* out_;
    FILE* errors_;
    IMERGEBOX_ENGINE* engine_ = nullptr;
    WORKER_THREAD* mainThread_ = nullptr;
    CONNECTION_LIST connections_;
    STAGE stage_ = STAGE_IDLE;
    int32_t result_ = -1;
};
