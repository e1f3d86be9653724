// MERGEBOX_ENGINE: the update engine service ("IMERGEBOX_ENGINE::NAME()",
// implementation "MERGEBOX_ENGINE", preference class 2). It owns the two
// transfer queues (the main one for the copy pass and the device status,
// the removal one for the removal pass), the job sinks over them and the
// sink of virtual runs, and publishes its status section "mergebox" in the
// system model registry. Main thread only; the queues' workers never call
// the engine.
#pragma once

#include <cstdint>
#include <memory>

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "filesys/transfer_queue.h"
#include "kvcore/interface/imergebox_engine.h"

class CALL_MODEL;
class FILE_EVENT_JOB_SINK;
class JOB_LIST_LISTENER;
class REMOVE_JOB_SINK;
class SYNC_DATA;
class TRANSFER_JOB_SINK;

enum ENGINE_STATE : int32_t {
    ENGINE_IDLE = 0,            // constructed, or the last initialisation failed
    ENGINE_READY = 1,           // the last initialisation succeeded
    ENGINE_STORING_STATUS = 2,  // the device-status jobs run
    ENGINE_UPDATING = 3,        // the removal pass or the copy pass runs
    ENGINE_FINISHED = 4,        // a job list or a virtual run ended, or was aborted
};

// The common update check's decision.
enum COMMON_UPDATE_STATE : int32_t {
    COMMON_UPDATE_STATE_INVALID = 0,
    COMMON_UPDATE_STATE_NONE = 1,
    COMMON_UPDATE_STATE_VALID = 2,
};

// Which initialisation ran last; a start needs its own kind with result 0.
enum ENGINE_INIT_KIND : int32_t {
    ENGINE_INIT_NONE = 0,
    ENGINE_INIT_UPDATE = 1,
    ENGINE_INIT_STORE_STATUS = 2,
};

class MERGEBOX_ENGINE : public IMERGEBOX_ENGINE {
public:
    // Builds the queues, the sinks and the section, and enters the section
    // as "mergebox" in the system model registry.
    MERGEBOX_ENGINE();
    // Takes the section out of the registry; the queues stop their workers
    // (the job in hand finishes) and delete every job.
    ~MERGEBOX_ENGINE() override;

    void SetRootPath(const WSTRING& path) override;
    const WSTRING& GetRootPath() override { return rootPath_; }
    void SetError(int32_t code) override;
    void SetDeviceInfoProvider(DEVICE_INFO_PROVIDER* provider) override;
    void InitStoreDeviceStatus() override;
    void InitUpdate() override;
    void StartStoreDeviceStatus() override;
    void StartUpdate(int32_t virtualRun) override;
    void Abort() override;

    // Decides whether the medium carries an update that applies (see
    // COMMON_UPDATE_STATE); hands out the static-package and the companion
    // checks' results when asked. Decides afresh on every call.
    int32_t CommonUpdateCheck(int32_t* staticResult, int32_t* companionResult);
    // "result" = code, the state from it, then MERGEBOX_INIT_DONE_EVENT.
    void PostInitDone(int32_t code);
    // Hands the sink the listener, starts its queue and registers the
    // repeating progress timer on the main thread. False when the worker
    // or the timer cannot be had (the list then never ends by itself).
    bool RunJobList(TRANSFER_JOB_SINK* sink, JOB_LIST_LISTENER* listener, uint32_t periodMs);
    // One tick of a running list: progress while the worker runs, else the
    // finish report (FinishList).
    void OnProgressTimer(TRANSFER_JOB_SINK* sink);
    // The queue's end event of a running list: the finish report at once
    // when the worker has finished its run.
    void OnListEnded(TRANSFER_JOB_SINK* sink);
    void OnTransferProgress(int32_t percent);
    void OnRemoveFinished(bool success);
    void OnUpdateFinished(bool success);
    void OnStoreStatusFinished(bool success);

    // The percent of done out of total bytes: 0 for no total, 50 outside
    // 0..100.
    static int32_t ProgressPercent(uint64_t done, uint64_t total);

    ENGINE_STATE GetState() const { return state_; }
    bool IsStaticUpdate() const { return isStaticUpdate_; }
    // The common update check's kept decision; -1 when it must be made.
    int32_t GetCachedUpdateDecision() const { return cachedDecision_; }

    MODEL_NODE& GetSection() { return section_; }
    TRANSFER& GetMainQueue() { return mainQueue_; }
    TRANSFER& GetRemoveQueue() { return removeQueue_; }
    TRANSFER_JOB_SINK* GetMainSink() const { return mainSink_; }
    REMOVE_JOB_SINK* GetRemoveSink() const { return removeSink_; }
    FILE_EVENT_JOB_SINK* GetVirtualSink() const { return virtualSink_; }
    SYNC_DATA* GetSyncData() const { return syncData_; }
    ENGINE_INIT_KIND GetLastInitKind() const { return lastInitKind_; }
    // The result code of the job that stopped the last job list of a step
    // (e.g. 212 for a full volume); 0 when none failed.
    int32_t GetFailedJobResult() const { return failedJobResult_; }

private:
    // Takes the device-info provider out, shuts down and frees the old
    // record, makes a new one with the root path override, puts the
    // provider back.
    void ReplaceSyncData();
    // The start of every step: "error_type" cleared.
    void ClearErrorType();
    // "error_type" = the code's text when it has one.
    void SetErrorText(int32_t code);
    // The end of an initialisation that failed with code.
    void EndInit(int32_t code);
    // TRANSFER_JOB_SINK::Reset, counted so that a tick can tell whether its
    // run was reset while it reported the end.
    void ResetSink(TRANSFER_JOB_SINK* sink);
    uint32_t& ResetCount(TRANSFER_JOB_SINK* sink) { return sink == mainSink_ ? mainResets_ : removeResets_; }
    // Refuses the store-status root path when storing below it could reach
    // outside the medium; logs why.
    bool IsUsableStatusRoot(const WSTRING& rootPath) const;
    // Logs a warning for each active bypass switch.
    void LogBypassSwitches();
    // The end of a list's run: progress 100, the finish callback, then the
    // listener, the timer and the end watch are dropped.
    void FinishList(TRANSFER_JOB_SINK* sink);
    // The copy pass after a successful removal pass.
    void StartCopyPass();
    // A step whose jobs could not be queued or started: the sink reset,
    // "result" 1 and the step's done event.
    void FailUpdateStart(TRANSFER_JOB_SINK* sink);
    void FailStoreStatusStart();

    TRANSFER mainQueue_;
    TRANSFER removeQueue_;
    TRANSFER_JOB_SINK* mainSink_;
    REMOVE_JOB_SINK* removeSink_;
    FILE_EVENT_JOB_SINK* virtualSink_;
    // What the last initialisation read; none before the first.
    SYNC_DATA* syncData_;
    WSTRING rootPath_;

    MODEL_NODE section_;
    CSTRING_VALUE_MODEL errorType_;
    CSTRING_VALUE_MODEL errorDesc_;  // published, never written: stays empty
    INT_VALUE_MODEL progress_;
    INT_VALUE_MODEL result_;
    std::unique_ptr<CALL_MODEL> initStoreStatusCall_;
    std::unique_ptr<CALL_MODEL> initUpdateCall_;
    std::unique_ptr<CALL_MODEL> startStoreStatusCall_;
    std::unique_ptr<CALL_MODEL> startUpdateCall_;

    ENGINE_STATE state_;
    bool isStaticUpdate_;
    // The common update check's cache: the decision (-1: none), the static
    // package check's result and the companion update check's result.
    int32_t cachedDecision_;
    int32_t staticCheckResult_;
    int32_t companionCheckResult_;
    ENGINE_INIT_KIND lastInitKind_;
    int32_t lastInitResult_;
    uint32_t mainResets_;
    uint32_t removeResets_;
    // The result of the job that stopped the last job list (0: none).
    int32_t failedJobResult_ = 0;
};
