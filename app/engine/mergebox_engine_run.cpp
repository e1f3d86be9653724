// MERGEBOX_ENGINE: running the update and storing the device status on the
// transfer queues, the progress timer, the watch on a list's end and Abort.
#include "app/engine/file_event_job_sink.h"
#include "app/engine/file_set.h"
#include "app/engine/job_list_listener.h"
#include "app/engine/mergebox_engine.h"
#include "app/engine/mergebox_events.h"
#include "app/engine/mergebox_interrupt_handler.h"
#include "app/engine/mergebox_results.h"
#include "app/engine/mergebox_status_reporter.h"
#include "app/engine/store_status_jobs.h"
#include "app/engine/sync_data.h"
#include "app/engine/transfer_job_sink.h"
#include "basic/debug_logger.h"
#include "basic/wait_reactor.h"
#include "config/config_getters.h"
#include "filesys/transfer_results.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"

namespace {

constexpr uint32_t PROGRESS_PERIOD_MS = 1000;

// The progress timer of one running list, bound to its sink.
class PROGRESS_TIMER : public TIMER_CALLBACK {
public:
    PROGRESS_TIMER(MERGEBOX_ENGINE* engine, TRANSFER_JOB_SINK* sink) : engine_(engine), sink_(sink) {}
    void Invoke(const TIMER_PAYLOAD*) override { engine_->OnProgressTimer(sink_); }
    // Matching on the sink rather than the engine tells the timers of the engine's sinks apart.
    bool IsBoundTo(const void* object) const override { return object == sink_; }

private:
    MERGEBOX_ENGINE* engine_;
    TRANSFER_JOB_SINK* sink_;
};

// Ends the step of one running list as soon as its worker has left its
// run, without waiting for the next tick.
class LIST_END_WATCH : public WAIT_HANDLER {
public:
    LIST_END_WATCH(MERGEBOX_ENGINE* engine, TRANSFER_JOB_SINK* sink) : engine_(engine), sink_(sink) {}
    // The report removes this watch (it is deleted here): nothing after it.
    void OnSignalled() override { engine_->OnListEnded(sink_); }

private:
    MERGEBOX_ENGINE* engine_;
    TRANSFER_JOB_SINK* sink_;
};

void FireUpdateDone(int32_t result, bool isStaticUpdate) {
    const MERGEBOX_UPDATE_DONE_PAYLOAD payload{result, isStaticUpdate};
    MERGEBOX_UPDATE_DONE_EVENT::Fire(MERGEBOX_UPDATE_DONE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
}

void FireStoreStatusDone(int32_t result) {
    MERGEBOX_STORESTATUS_DONE_EVENT::Fire(MERGEBOX_STORESTATUS_DONE_EVENT::GetSignal(GetGlobalEventServer()),
                                          &result);
}

}  // namespace

// Integer percentage, rounded down: 50 of 200 gives 25. An empty total gives 0 instead of a
// division by zero, and a quotient outside 0 to 100 is replaced by 50, so 300 of 200 (150) is
// shown as 50.
int32_t MERGEBOX_ENGINE::ProgressPercent(uint64_t done, uint64_t total) {
    if (total == 0) return 0;
    const int32_t percent = static_cast<int32_t>(static_cast<uint32_t>(done * 100 / total));
    return percent < 0 || percent > 100 ? 50 : percent;
}

// The count goes up with each reset so that FinishList can compare it before and after calling a
// listener and notice that the sink was reset underneath it. A direct sink->Reset() would go
// unnoticed there.
void MERGEBOX_ENGINE::ResetSink(TRANSFER_JOB_SINK* sink) {
    ++ResetCount(sink);
    sink->Reset();
}

// Starts the worker on a queued list and hooks its end up to the main thread. The listener goes to
// the sink before anything can fail, so on false the caller must not delete it but reset the sink,
// as both Fail...Start methods do.
bool MERGEBOX_ENGINE::RunJobList(TRANSFER_JOB_SINK* sink, JOB_LIST_LISTENER* listener, uint32_t periodMs) {
    sink->SetListener(listener);
    // For the copy pass this is the second EndList on the same list, since StartCopyPass already
    // ended it before sorting.
    if (!sink->EndList()) {
        LOG(mergebox, 1, "MERGEBOX_ENGINE::RunJobList: the list's last jobs cannot be queued");
        return false;
    }
    if (!sink->GetQueue()->Start()) {
        LOG(mergebox, 1, "MERGEBOX_ENGINE::RunJobList: the transfer worker cannot be started");
        return false;
    }
    THREAD_SERVER* server = GetThreadServer();
    WORKER_THREAD* mainThread = server ? server->GetMainThread() : nullptr;
    TIMER_SPEC spec{periodMs, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    if (mainThread) sink->GetTimer() = mainThread->AddTimer(new PROGRESS_TIMER(this, sink), &spec, 0, nullptr);
    // Also catches a missing thread server or main thread, which leaves the timer unset. The
    // worker is already started here, so the caller's reset after false matters.
    if (sink->GetTimer().IsEmpty()) {
        LOG(mergebox, 1, "MERGEBOX_ENGINE::RunJobList: no progress timer on the main thread");
        return false;
    }
    // Without the watch the next tick still sees the end.
    const platform::HANDLE ended = sink->GetQueue()->GetEndEvent();
    // mainThread cannot be null here: without it there would be no timer and the method would have
    // returned above.
    if (ended) sink->GetEndWatch() = mainThread->AddWaitHandler(new LIST_END_WATCH(this, sink), ended, 0, nullptr);
    return true;
}

// One tick: while the worker runs it only passes the percentage on; the first tick that finds the
// queue stopped finishes the list.
void MERGEBOX_ENGINE::OnProgressTimer(TRANSFER_JOB_SINK* sink) {
    TRANSFER* queue = sink->GetQueue();
    if (queue->IsRunning()) {
        int64_t done = 0;
        int64_t total = 0;
        queue->GetProgress(done, total);
        const int32_t percent = ProgressPercent(uint64_t(done), uint64_t(total));
        if (JOB_LIST_LISTENER* listener = sink->GetListener()) listener->OnProgress(percent);
        return;
    }
    FinishList(sink);
}

void MERGEBOX_ENGINE::OnListEnded(TRANSFER_JOB_SINK* sink) {
    // Signalled once the worker left its run; its thread may not have
    // exited yet, which the tick would take for a running queue.
    if (!sink->GetQueue()->IsFinished()) {
        // Not this run's end: the ticks alone watch it.
        sink->GetEndWatch().Reset(2);
        sink->GetEndWatch() = CALLBACK_HOLDER();
        return;
    }
    FinishList(sink);
}

// Reached from a tick or from the end watch, whichever sees the end first. It settles success,
// cleans up after a failure, then calls the listener, whose handlers may abort or start another
// list before they return.
void MERGEBOX_ENGINE::FinishList(TRANSFER_JOB_SINK* sink) {
    TRANSFER* queue = sink->GetQueue();
    // A worker that stopped before the end of its list did not succeed.
    const bool success =
        queue->GetLastError() == 0 && !queue->HasFailed() && queue->GetCurrentIndex() >= queue->GetCount();
    if (!success) {
        // Stays 0 when the list stopped early without an error code; in that case nothing is
        // logged either.
        failedJobResult_ = queue->GetLastError();
        if (failedJobResult_ != 0) {
            const char* text = TransferResultText(failedJobResult_);
            LOG(mergebox, 1, "A job list stopped at a failed job: result %d%s%s", int(failedJobResult_),
                text ? ", " : "", text ? text : "");
        }
        // Has to precede the listener calls, because a handler may reset the sink.
        sink->RemoveFailedTempTargets();
    }
    // Taken before any listener call. If the count is 4 here and a progress handler calls Abort,
    // it becomes 5 and the rest is skipped; Abort has then reported the result itself, and a
    // second done event would follow without this test.
    const uint32_t resets = ResetCount(sink);
    JOB_LIST_LISTENER* listener = sink->GetListener();
    // The bar is full before the result comes.
    if (listener) listener->OnProgress(100);
    // A reset during the report dropped the listener and the timer already.
    if (ResetCount(sink) != resets) return;
    listener = sink->GetListener();
    if (listener) listener->OnFinish(success);
    // A reset during the report dropped the listener and the timer already.
    if (ResetCount(sink) == resets) {
        sink->DropListener();
        sink->RemoveTimer();
    }
}

// The value is stored before the event fires, so handlers that read it see the new percentage.
// Abort also calls this to fill the bar.
void MERGEBOX_ENGINE::OnTransferProgress(int32_t percent) {
    LOG(mergebox, 3, "TransferProgress %d", percent);
    progress_.Set(percent);
    MERGEBOX_PROGRESS_EVENT::Fire(MERGEBOX_PROGRESS_EVENT::GetSignal(GetGlobalEventServer()), &percent);
}

// Ends an update for the copy pass, a virtual run and Abort alike. Result and state are set before
// the event because it fires synchronously and a handler may query the engine or start the next
// run.
void MERGEBOX_ENGINE::OnUpdateFinished(bool success) {
    LOG(mergebox, 3, "Update finished %d", success ? 1 : 0);
    const int32_t result = success ? MERGEBOX_OK : MERGEBOX_JOBS_FAILED;
    result_.Set(result);
    state_ = ENGINE_FINISHED;
    FireUpdateDone(result, isStaticUpdate_);
}

void MERGEBOX_ENGINE::OnStoreStatusFinished(bool success) {
    const int32_t result = success ? MERGEBOX_OK : MERGEBOX_JOBS_FAILED;
    result_.Set(result);
    state_ = ENGINE_FINISHED;
    FireStoreStatusDone(result);
}

// A successful removal is only half of the update: no done event is fired and state_ stays
// ENGINE_UPDATING, so an Abort during the copy pass is still reported as a failed update.
void MERGEBOX_ENGINE::OnRemoveFinished(bool success) {
    LOG(mergebox, 3, "Remove finished: %d", success ? 1 : 0);
    if (!success) {
        result_.Set(MERGEBOX_JOBS_FAILED);
        state_ = ENGINE_FINISHED;
        FireUpdateDone(MERGEBOX_JOBS_FAILED, isStaticUpdate_);
        return;
    }
    StartCopyPass();
}

// Second pass of an update, called from inside the removal list's finish report. It queues the
// same file set as the first pass, this time into mainSink_, and leaves removeSink_ alone because
// FinishList is still working on it.
void MERGEBOX_ENGINE::StartCopyPass() {
    ResetSink(mainSink_);
    // The list is ended before the optional sort so that its last jobs are already in the queue
    // when the order is changed.
    if (!QueueUpdateJobs(syncData_->updateMediaFileSet, *mainSink_) || !mainSink_->EndList()) {
        LOG(mergebox, 1, "StartUpdate: the copy jobs cannot be queued");
        FailUpdateStart(mainSink_);
        return;
    }
    if (GetConfigBool("device", "sort_jobs_delete_first", false)) SortJobsDeleteFirst(mainSink_);
    JOB_LIST_LISTENER* listener = new JOB_LIST_LISTENER(NewCallback(this, &MERGEBOX_ENGINE::OnTransferProgress),
                                                        NewCallback(this, &MERGEBOX_ENGINE::OnUpdateFinished));
    if (!RunJobList(mainSink_, listener, PROGRESS_PERIOD_MS)) FailUpdateStart(mainSink_);
}

// The reset comes first: it drops the listener and timer of a list that may have been partly
// started, so that no later tick reports the same update again.
void MERGEBOX_ENGINE::FailUpdateStart(TRANSFER_JOB_SINK* sink) {
    ResetSink(sink);
    result_.Set(MERGEBOX_JOBS_FAILED);
    state_ = ENGINE_FINISHED;
    FireUpdateDone(MERGEBOX_JOBS_FAILED, isStaticUpdate_);
}

void MERGEBOX_ENGINE::FailStoreStatusStart() {
    ResetSink(mainSink_);
    result_.Set(MERGEBOX_JOBS_FAILED);
    state_ = ENGINE_FINISHED;
    FireStoreStatusDone(MERGEBOX_JOBS_FAILED);
}

// Runs an update in two passes: removals on removeSink_, then, through OnRemoveFinished, copies on
// mainSink_. Each refusal or failure to start fires the done event before this method returns, so
// listeners must be registered beforehand.
void MERGEBOX_ENGINE::StartUpdate(int32_t virtualRun) {
    ClearErrorType();
    failedJobResult_ = 0;
    // Only a package that its own initialisation accepted may change files.
    if (!syncData_ || !syncData_->prepared || lastInitKind_ != ENGINE_INIT_UPDATE || lastInitResult_ != 0) {
        LOG(mergebox, 3, "StartUpdate failed");
        result_.Set(MERGEBOX_JOBS_FAILED);
        FireUpdateDone(MERGEBOX_JOBS_FAILED, isStaticUpdate_);
        return;
    }
    LOG(mergebox, 3, "StartUpdate(%d) started", int(virtualRun));
    ReportStatus(10);
    if (virtualRun != 0) {
        // A virtual run starts no worker or timer: the jobs go to virtualSink_ and the done event
        // fires before the return, with success meaning only that queueing worked.
        OnUpdateFinished(QueueUpdateJobs(syncData_->updateMediaFileSet, *virtualSink_));
        return;
    }
    ResetSink(removeSink_);
    if (!QueueUpdateJobs(syncData_->updateMediaFileSet, *removeSink_)) {
        LOG(mergebox, 1, "StartUpdate: the removal jobs cannot be queued");
        FailUpdateStart(removeSink_);
        return;
    }
    // Set before the list runs, so that Abort finds an update to report; if the start fails,
    // FailUpdateStart moves it on to ENGINE_FINISHED.
    state_ = ENGINE_UPDATING;
    JOB_LIST_LISTENER* listener =
        new JOB_LIST_LISTENER(nullptr, NewCallback(this, &MERGEBOX_ENGINE::OnRemoveFinished));
    if (!RunJobList(removeSink_, listener, PROGRESS_PERIOD_MS)) FailUpdateStart(removeSink_);
}

// Needs a single list on mainSink_, unlike the update. Failures are announced through the
// store-status event, never the update event.
void MERGEBOX_ENGINE::StartStoreDeviceStatus() {
    ClearErrorType();
    failedJobResult_ = 0;
    if (!syncData_) {
        LOG(mergebox, 3, "StartStoreDeviceStatus() failed. (1)");
        result_.Set(MERGEBOX_JOBS_FAILED);
        FireStoreStatusDone(MERGEBOX_JOBS_FAILED);
        return;
    }
    // Only after its own initialisation accepted the medium.
    if (!syncData_->prepared || lastInitKind_ != ENGINE_INIT_STORE_STATUS || lastInitResult_ != 0) {
        LOG(mergebox, 3, "StartStoreDeviceStatus() failed. (2)");
        result_.Set(MERGEBOX_JOBS_FAILED);
        FireStoreStatusDone(MERGEBOX_JOBS_FAILED);
        return;
    }
    LOG(mergebox, 3, "StartStoreDeviceStatus() started.");
    ResetSink(mainSink_);
    if (!QueueStoreStatusJobs(*syncData_, *mainSink_)) {
        LOG(mergebox, 1, "StartStoreDeviceStatus(): the jobs cannot be queued");
        FailStoreStatusStart();
        return;
    }
    state_ = ENGINE_STORING_STATUS;
    JOB_LIST_LISTENER* listener = new JOB_LIST_LISTENER(NewCallback(this, &MERGEBOX_ENGINE::OnTransferProgress),
                                                        NewCallback(this, &MERGEBOX_ENGINE::OnStoreStatusFinished));
    if (!RunJobList(mainSink_, listener, PROGRESS_PERIOD_MS)) FailStoreStatusStart();
}

// Raises the interrupt flag, empties both sinks and reports a failure if a run was under way.
void MERGEBOX_ENGINE::Abort() {
    THREAD_SERVER* server = GetThreadServer();
    const CSTRING thread = server ? server->CurrentThreadName() : CSTRING::ConstructLiteral("?");
    LOG(mergebox, 3, "%s: accessed in %s", "MERGEBOX_ENGINE::Abort", thread.GetText());
    MERGEBOX_INTERRUPT_HANDLER::Get().SetInterrupted();
    // The job in hand finishes; the rest are dropped without a report.
    ResetSink(removeSink_);
    ResetSink(mainSink_);
    switch (state_) {
        case ENGINE_STORING_STATUS:
            OnTransferProgress(100);
            result_.Set(MERGEBOX_JOBS_FAILED);
            state_ = ENGINE_FINISHED;
            FireStoreStatusDone(MERGEBOX_JOBS_FAILED);
            break;
        case ENGINE_UPDATING:
            OnTransferProgress(100);
            OnUpdateFinished(false);
            break;
        // With no list under way only the flag and the resets take effect; a run that has already
        // finished gets no second done event.
        default:
            break;
    }
}
