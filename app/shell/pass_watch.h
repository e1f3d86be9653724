// PASS_WATCH: a run without a step (only --screenshot) starts no pass of
// its own, but a skin's UI may start one. A pass that fails makes the run's
// exit status its failure; a pass still running when the program begins to
// close is aborted (its partial files go) and fails the run the same way.
// The failure text goes to the error stream. Main thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "app/engine/mergebox_events.h"
#include "kvcore/implementation/connection_list.h"

struct SHUTDOWN_INITIATED_PAYLOAD;

class PASS_WATCH {
public:
    explicit PASS_WATCH(FILE* errors);
    ~PASS_WATCH();
    PASS_WATCH(const PASS_WATCH&) = delete;
    PASS_WATCH& operator=(const PASS_WATCH&) = delete;

    // Connects to the engine's done events and the close.
    void Start();
    // Once the program closes (CloseStart, after the close's abort):
    // disconnects and makes a pass's failure the exit status.
    void Stop();
    // The first failure of a pass (0: none).
    int32_t GetFailure() const { return failure_; }

private:
    void OnUpdateDone(const MERGEBOX_UPDATE_DONE_PAYLOAD* payload);
    void OnStoreStatusDone(const int32_t* result);
    void OnShutdownInitiated(const SHUTDOWN_INITIATED_PAYLOAD* payload);
    void PassEnded(int32_t result, const char* failureText);

    FILE* errors_;
    CONNECTION_LIST connections_;
    int32_t failure_ = 0;
};
