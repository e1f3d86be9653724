/*
 * Keeps an ordered list of transfer jobs with their byte counts, and starts, pauses, stops and
 * awaits the thread that works through it. The Add methods fill in a job and hand it to Enqueue,
 * which checks and weighs it and then appends or deletes it. lock_ guards the list and is taken
 * again by nested calls, such as RemoveJob calling RemoveAt, so it must be recursive. Other
 * threads follow the worker through running_, the gate that holds it at a pause, and the end
 * event.
 */
#include "filesys/transfer_queue.h"

#include <algorithm>

#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "filesys/transfer_results.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/clock.h"
#include "platform/event.h"
#include "platform/wait.h"

// Runs TRANSFER::Run on the thread "transfer".
class TRANSFER::WORKER : public THREAD_DELEGATE {
public:
    explicit WORKER(TRANSFER* queue) : queue_(queue) {}
    void Run() override { queue_->Run(); }

private:
    TRANSFER* queue_;
};

// Both events are manual-reset and start unsignalled. The gate therefore stays open or closed
// until it is changed, and IsGateOpen can test it without using up the signal.
TRANSFER::TRANSFER()
    : thread_(new THREAD("transfer", new WORKER(this))),
      gate_(platform::CreateEvent(true, false)),
      endEvent_(platform::CreateEvent(true, false)) {}

// The worker must be gone before anything it uses is: the stop is requested, its end awaited and
// the jobs deleted, and only then the thread object and the two events go.
TRANSFER::~TRANSFER() {
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        stopRequested_ = true;
    }
    WaitForEnd();
    Clear();
    delete thread_;
    if (gate_) platform::CloseHandle(gate_);
    if (endEvent_) platform::CloseHandle(endEvent_);
}

// --- Running ---

void TRANSFER::JoinWorker() {
    thread_->Join(platform::INFINITE);
    thread_->Stop();
}

bool TRANSFER::Start() {
    if (thread_->IsRunning()) {
        Stop(true);
        // A stop asked for earlier does not wait: wait here.
        WaitForEnd();
    }
    // Ends the previous run's thread completely before its object is started again.
    JoinWorker();
    // All of this state is set before the thread starts, so the new worker does not see the old
    // stop request, and a caller that asks right after Start already finds a run in progress.
    stopRequested_ = false;
    finished_ = false;
    running_ = true;
    OpenGate();
    currentIndex_ = -1;
    bytesDone_ = 0;
    failed_ = false;
    lastResult_ = 0;
    // Reset before the start: a worker with little to do could signal its end at once, and a later
    // reset would lose that.
    if (endEvent_) platform::ResetEvent(endEvent_);
    // "thread.transfer" of the configuration, read once per queue; the
    // priority carries over to every run's thread.
    if (!configApplied_) configApplied_ = WORKER_THREAD::ApplyConfigOfPlainThread(thread_);
    if (!thread_->Start(WORKER_STACK, false)) {
        // Leaves the state of a run that has ended in failure. running_ is cleared before the end
        // event is set, so that a waiter woken by the event finds the run over.
        running_ = false;
        OpenGate();
        failed_ = true;
        lastResult_ = TRANSFER_STOPPED;
        if (endEvent_) platform::SetEvent(endEvent_);
        return false;
    }
    return true;
}

void TRANSFER::Stop(bool wait) {
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        // A second call returns at once even with wait set, so a caller that needs the end must
        // also call WaitForEnd, as Start and Clear do.
        if (stopRequested_.load()) return;
        stopRequested_ = true;
    }
    if (wait) WaitForEnd();
}

// The thread lives on for a moment after running_ is cleared, and counts as running until it is
// gone.
bool TRANSFER::IsRunning() const { return running_.load() || thread_->IsRunning(); }

// Must not be called while holding lock_, since the worker takes that lock to finish its job.
void TRANSFER::WaitForEnd() {
    if (!running_.load()) return;
    continuous_ = true;
    while (running_.load()) {
        // A worker held at a pause would never end by itself, so the gate is opened for it, each
        // time it is found closed.
        if (!IsGateOpen()) Continue(0);
        // The worker's end (its thread's, when the end event could not be
        // made) cuts the wait short; the time-out looks at the gate again.
        platform::WaitForSingleObject(endEvent_ ? endEvent_ : thread_->GetHandle(), 100);
    }
    // The thread itself ends right after its run.
    thread_->Join(platform::INFINITE);
}

void TRANSFER::Continue(int32_t value) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const int32_t index = currentIndex_.load();
    // Away from a pause the value is ignored and only the failure mark is cleared. At a pause a
    // value other than 0 becomes the job's result and marks the run failed, while 0 changes
    // nothing. The gate opens in all cases.
    if (index < 0 || index >= int32_t(jobs_.size()) || jobs_[size_t(index)]->type != JOB_PAUSE) {
        failed_ = false;
    } else if (value != 0) {
        jobs_[size_t(index)]->result = value;
        lastResult_ = value;
        failed_ = true;
    }
    OpenGate();
}

bool TRANSFER::IsGateOpen() const { return platform::WaitForSingleObject(gate_, 0) == platform::WAIT_OBJECT_0; }

void TRANSFER::OpenGate() { platform::SetEvent(gate_); }

void TRANSFER::CloseGate() { platform::ResetEvent(gate_); }

void TRANSFER::WaitGate() { platform::WaitForSingleObject(gate_, platform::INFINITE); }

// --- The list ---

int32_t TRANSFER::GetCount() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return int32_t(jobs_.size());
}

int32_t TRANSFER::GetRemainingCount() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // With 5 jobs and the current index 1, 3 remain; before the first job the index is -1 and all
    // 5 do.
    const int32_t remaining = int32_t(jobs_.size()) - currentIndex_.load() - 1;
    return remaining > 0 ? remaining : 0;
}

// The job still belongs to the queue, so the pointer is good only until the job is removed or the
// list cleared.
JOBINFO* TRANSFER::GetJob(int32_t index) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (index < 0 || index >= int32_t(jobs_.size())) return nullptr;
    return jobs_[size_t(index)];
}

void TRANSFER::RemoveAt(int32_t index) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (index < 0 || index >= int32_t(jobs_.size())) return;
    JOBINFO* job = jobs_[size_t(index)];
    int64_t total = job->bytesToTransfer;
    int64_t done = job->bytesTransferred;
    if (job->type == JOB_COPY || job->type == JOB_COPY_TO_SINK) {
        total += job->startOffset;
        done += job->startOffset;
    }
    bytesTotal_ -= total;
    bytesDone_ -= done;
    delete job;
    jobs_.erase(jobs_.begin() + index);
    // Keeps the index on the same job: with job 3 current, removing job 1 moves it to 2. When the
    // current job itself goes, the index falls on the one before, so that the following job is
    // still next.
    if (currentIndex_.load() >= index) currentIndex_ -= 1;
}

void TRANSFER::RemoveJob(int32_t index) {
    size_t countBefore;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (index < 0 || index >= int32_t(jobs_.size())) return;
        // The worker touches only its current job outside the lock; every
        // other job can go at once.
        if (!running_.load() || index != currentIndex_.load()) {
            RemoveAt(index);
            return;
        }
        // The worker may be using this job without the lock, so it is only marked here and not
        // deleted.
        jobs_[size_t(index)]->cancelRequested = 1;
        cancelsPending_ += 1;
        countBefore = jobs_.size();
    }
    // The worker drops the cancelled job at its next scan. A worker that
    // waits at a closed gate does so only when the gate opens again.
    while (running_.load() && IsGateOpen()) {
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            if (jobs_.size() != countBefore) return;
        }
        platform::Sleep(10);
    }
}

bool TRANSFER::RemoveLastJob() {
    // On an empty list the index is -1, which RemoveJob ignores; the answer is true all the same.
    RemoveJob(GetCount() - 1);
    return true;
}

void TRANSFER::Clear() {
    // The jobs may be deleted only when the worker has ended, because it uses its current job
    // outside the lock.
    if (running_.load() || thread_->IsRunning()) {
        Stop(true);
        WaitForEnd();
        JoinWorker();
    }
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    for (JOBINFO* job : jobs_) delete job;
    jobs_.clear();
    jobs_.shrink_to_fit();
    currentIndex_ = -1;
    bytesDone_ = 0;
    bytesTotal_ = 0;
    failed_ = false;
}

void TRANSFER::GetProgress(int64_t& done, int64_t& total) const {
    // The two counts are read one after the other without the lock, so during a run they may
    // belong to slightly different moments.
    done = bytesDone_.load();
    total = bytesTotal_.load();
}

// Copies the list and both counts under one lock, so they fit together, and the reader needs
// neither the lock nor the job pointers afterwards. The caller owns the snapshot.
TRANSFER_SNAPSHOT* TRANSFER::CreateSnapshot() {
    TRANSFER_SNAPSHOT* snapshot = new TRANSFER_SNAPSHOT();
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    snapshot->count = int32_t(jobs_.size());
    snapshot->jobs.reserve(jobs_.size());
    for (const JOBINFO* job : jobs_) snapshot->jobs.emplace_back(*job);
    snapshot->bytesDone = bytesDone_.load();
    snapshot->bytesTotal = bytesTotal_.load();
    return snapshot;
}

// The caller owns the summary; an index outside the list gives null.
JOB_SUMMARY* TRANSFER::GetJobSummary(int32_t index) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (index < 0 || index >= int32_t(jobs_.size())) return nullptr;
    return new JOB_SUMMARY(*jobs_[size_t(index)]);
}

JOB_SUMMARY* TRANSFER::GetCurrentJobSummary() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    int32_t index = currentIndex_.load();
    // An index past the end shows the last job. Before the first job, or with an empty list, the
    // index is -1 and the answer is null.
    if (index >= int32_t(jobs_.size())) index = int32_t(jobs_.size()) - 1;
    return GetJobSummary(index);
}

// Takes the order over and deletes it after sorting. Its Before is called under lock_ and must be
// a strict ordering, answering false for equal jobs, as the standard sorts require.
void TRANSFER::SortJobs(JOB_ORDER* order, bool stable) {
    if (!order) return;
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        auto before = [order](const JOBINFO* a, const JOBINFO* b) { return order->Before(a, b); };
        if (stable) {
            std::stable_sort(jobs_.begin(), jobs_.end(), before);
        } else {
            std::sort(jobs_.begin(), jobs_.end(), before);
        }
    }
    delete order;
}

// --- Adding jobs ---

namespace {

// The size of the source, or 0 when it cannot be looked up.
int64_t SourceSize(const JOBINFO& job) {
    // No lookup is made in such a directory; the negative answer makes WeighCopy fall back on the
    // expected size.
    if (job.sourceDirectory->UsesAlternateIo()) return -1;
    const CSTRING path = WidePathToUtf8(job.sourcePath);
    FILE_INFO* info = job.sourceRoot ? job.sourceRoot->GetFileInfo(path, -1) : job.sourceDirectory->GetFileInfo(path);
    if (!info) return -1;
    const int64_t size = info->size;
    delete info;
    return size;
}

// The weight of a copy in the counts, from its source or its expected size.
void WeighCopy(JOBINFO& job) {
    job.bytesToTransfer = 0;
    const int64_t size = SourceSize(job);
    // A source of 1000 bytes with offset 200 weighs 800. If the size is unknown and 500 bytes are
    // expected, the weight is 300. A weight of 0 from a known size also gives way to an expected
    // size, if there is one.
    if (size >= 0) job.bytesToTransfer = size - job.startOffset;
    if (job.bytesToTransfer == 0 && job.expectedSize != 0) job.bytesToTransfer = job.expectedSize - job.startOffset;
}

// Checks a job by its type and sets its weight; false rejects it.
bool Admit(JOBINFO& job) {
    switch (job.type) {
        case JOB_COPY:
            if (!job.HasValidSource()) return false;
            WeighCopy(job);
            return job.HasValidTarget();
        case JOB_PAUSE:
            job.bytesToTransfer = job.expectedSize;
            // A pause with a negative id is rejected.
            return job.id >= 0;
        case JOB_RENAME:
            // A rename stays within one directory, so the target's directory also serves as the
            // source's and must be set before the source is checked.
            job.sourceDirectory = job.targetDirectory;
            if (!job.HasValidSource() || !job.HasValidTarget()) return false;
            job.bytesToTransfer = job.expectedSize;
            return true;
        case JOB_REMOVE:
        case JOB_CREATE_DIRECTORY:
            if (!job.HasValidTarget()) return false;
            // Jobs that move no file data weigh their expected size, which the Add methods set to
            // 1, so that they too count in the progress.
            job.bytesToTransfer = job.expectedSize;
            return true;
        case JOB_COPY_TO_SINK:
            // A copy to a sink starts at the beginning and without a checkpoint, whatever the job
            // was given.
            job.startOffset = 0;
            job.checkpoint = COPY_CHECKPOINT_REF();
            if (!job.HasValidSource()) return false;
            WeighCopy(job);
            return job.sink.Get() != nullptr;
        case JOB_CUSTOM:
            // The weight of a custom job stays as its creator set it.
            return true;
        case JOB_NOTIFICATION:
            job.bytesToTransfer = job.expectedSize;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Takes the job over in every case: a rejected one is deleted here, so the caller must not touch
// it after a false answer.
bool TRANSFER::Enqueue(JOBINFO* job) {
    if (!job) return false;
    // Clears what an earlier run may have left, so the job starts with no progress, result or
    // cancel mark.
    job->bytesTransferred = 0;
    job->finished = 0;
    job->result = 0;
    job->cancelRequested = 0;
    job->digest.Clear();
    // Checked before the lock is taken, because weighing a copy can look up its source file and
    // would hold up the worker meanwhile.
    if (!Admit(*job)) {
        delete job;
        return false;
    }
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    jobs_.push_back(job);
    bytesTotal_ += job->bytesToTransfer;
    if (job->type == JOB_COPY || job->type == JOB_COPY_TO_SINK) bytesDone_ += job->startOffset;
    return true;
}

bool TRANSFER::AddPause(const WSTRING& label, int32_t id, int32_t userValue) {
    JOBINFO* job = new JOBINFO();
    job->type = JOB_PAUSE;
    job->label = label;
    job->id = id;
    job->userValue = userValue;
    // Becomes the weight of the pause in Admit.
    job->expectedSize = 1;
    return Enqueue(job);
}

bool TRANSFER::AddCopy(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath,
                       FILE_STREAM* sourceStream, ROOTDIR* targetDirectory, const WSTRING& targetPath,
                       bool createParentDirectories, int64_t startOffset, int64_t expectedSize,
                       const COPY_CHECKPOINT_REF& checkpoint, bool ignoreErrors, int32_t userValue,
                       JOB_LISTENER* startedListener, JOB_LISTENER* finishedListener, bool acceptEmptyCopy) {
    JOBINFO* job = new JOBINFO();
    job->type = JOB_COPY;
    job->label = label;
    job->sourceDirectory = sourceDirectory;
    job->sourcePath = sourcePath;
    // RunCopy deletes this stream when the copy ends, so the caller must not use it once the job
    // is queued.
    job->sourceStream = sourceStream;
    job->targetDirectory = targetDirectory;
    job->targetPath = targetPath;
    job->createParentDirectories = createParentDirectories;
    // A negative offset asks to resume. The real start is not known yet; RunCopy works it out from
    // the target's size when the job's turn comes.
    if (startOffset < 0) {
        job->startOffset = 0;
        job->resumeFromTarget = 1;
    } else {
        job->startOffset = startOffset;
    }
    job->expectedSize = expectedSize;
    job->checkpoint = checkpoint;
    job->ignoreErrors = ignoreErrors;
    job->userValue = userValue;
    job->startedListener = startedListener;
    job->finishedListener = finishedListener;
    job->acceptEmptyCopy = acceptEmptyCopy;
    return Enqueue(job);
}

bool TRANSFER::AddCopyToSink(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath,
                             STREAM_SINK* sink, int64_t expectedSize, JOB_LISTENER* startedListener,
                             JOB_LISTENER* finishedListener, int32_t userValue) {
    JOBINFO* job = NewCopyToSink(label, sourceDirectory, sourcePath, expectedSize, startedListener, finishedListener,
                                 userValue);
    // The sink stays the caller's and must live until the job is done with it.
    job->sink.Borrow(sink);
    return Enqueue(job);
}

bool TRANSFER::AddCopyToSink(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath,
                             std::unique_ptr<STREAM_SINK> sink, int64_t expectedSize, JOB_LISTENER* startedListener,
                             JOB_LISTENER* finishedListener, int32_t userValue) {
    JOBINFO* job = NewCopyToSink(label, sourceDirectory, sourcePath, expectedSize, startedListener, finishedListener,
                                 userValue);
    // The job takes the sink over, and the caller's pointer is given up even if Enqueue then
    // rejects the job.
    job->sink.Own(std::move(sink));
    return Enqueue(job);
}

// Fills in what both forms of AddCopyToSink share. The sink is left for them to set, since Admit
// rejects a job without one.
JOBINFO* TRANSFER::NewCopyToSink(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath,
                                 int64_t expectedSize, JOB_LISTENER* startedListener,
                                 JOB_LISTENER* finishedListener, int32_t userValue) {
    JOBINFO* job = new JOBINFO();
    job->type = JOB_COPY_TO_SINK;
    job->label = label;
    job->sourceDirectory = sourceDirectory;
    job->sourcePath = sourcePath;
    job->expectedSize = expectedSize;
    job->startedListener = startedListener;
    job->finishedListener = finishedListener;
    job->userValue = userValue;
    return job;
}

bool TRANSFER::AddCreateDirectory(const WSTRING& label, ROOTDIR* directory, const WSTRING& path, bool ignoreErrors,
                                  int32_t userValue) {
    JOBINFO* job = new JOBINFO();
    job->type = JOB_CREATE_DIRECTORY;
    job->label = label;
    job->targetDirectory = directory;
    job->targetPath = path;
    job->ignoreErrors = ignoreErrors;
    job->userValue = userValue;
    job->expectedSize = 1;
    return Enqueue(job);
}

bool TRANSFER::AddRemove(const WSTRING& label, ROOTDIR* directory, const WSTRING& path, bool ignoreErrors,
                         int32_t userValue) {
    JOBINFO* job = new JOBINFO();
    job->type = JOB_REMOVE;
    job->label = label;
    job->targetDirectory = directory;
    job->targetPath = path;
    job->ignoreErrors = ignoreErrors;
    job->userValue = userValue;
    job->expectedSize = 1;
    return Enqueue(job);
}

bool TRANSFER::AddRename(const WSTRING& label, ROOTDIR* directory, const WSTRING& oldName, const WSTRING& newName,
                         int32_t userValue, bool replaceTarget) {
    JOBINFO* job = new JOBINFO();
    job->type = JOB_RENAME;
    job->label = label;
    // Only the target's directory is set; Admit copies it to the source side.
    job->targetDirectory = directory;
    job->sourcePath = oldName;
    job->targetPath = newName;
    job->userValue = userValue;
    job->expectedSize = 1;
    job->replaceTarget = replaceTarget ? 1 : 0;
    return Enqueue(job);
}

bool TRANSFER::AddNotification(const WSTRING& label, const WSTRING& sourcePath, const WSTRING& targetPath,
                               ROOTDIR* directory, int32_t userValue, JOB_LISTENER* reachedListener) {
    JOBINFO* job = new JOBINFO();
    // Admit accepts this type without checking the directory or the paths, so they may be left
    // empty.
    job->type = JOB_NOTIFICATION;
    job->label = label;
    job->sourcePath = sourcePath;
    job->targetPath = targetPath;
    job->targetDirectory = directory;
    job->userValue = userValue;
    job->reachedListener = reachedListener;
    job->expectedSize = 1;
    return Enqueue(job);
}

void TRANSFER::MakeTargetWritable(ROOTDIR* directory, const WSTRING& path) {
    if (!directory) return;
    FILE_INFO* info = directory->GetFileInfo(WidePathToUtf8(path));
    // A target that does not exist yet has no info and needs nothing. The outcome is not looked at
    // here, because opening the target afterwards shows whether it can be written.
    if (info && !info->writable) directory->MakeWritable(path);
    delete info;
}
