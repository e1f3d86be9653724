// MERGEBOX_ENGINE: the update engine service ("IMERGEBOX_ENGINE::NAME()",
// implementation "MERGEBOX_ENGINE", preference class 2). It owns the two
// transfer queues (the main one for the copy pass and the device status,
// the removal one for the removal pass), the job sinks over them and the
// sink of virtual runs, and publishes its status section "mergebox" in the
// system model registry. Main thread only; the queues' workers never call
// the engine.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "filesys/transfer_queue.h"
#include "kvcore/interface/imergebox_engine.h"

class FILE_EVENT_JOB_SINK;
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

private:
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

    ENGINE_STATE state_;
    bool isStaticUpdate_;
    // The common update check's cache: the decision (-1: none), the static
    // package check's result and the companion update check's result.
    int32_t cachedDecision_;
    int32_t staticCheckResult_;
    int32_t companionCheckResult_;
};
