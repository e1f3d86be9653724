// TRANSFER: a queue of file jobs (JOBINFO) run in order by a worker thread
// of its own, "transfer". It copies, renames, removes and creates files and
// folders through the file system's directories, counts the bytes done and
// to do for progress, keeps each job's result, and can stop at pause
// markers, after every job (step mode) or after a failure until its owner
// opens the gate again.
//
// The owner (one thread) fills, starts, polls and clears the queue while
// the worker runs. The lock guards the job list and the jobs' fields that
// summaries read; the counts, flags and options are atomics that progress
// polls read without it. Threads stop by flag and are joined, never killed.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "basic/thread.h"
#include "filesys/job_info.h"
#include "filesys/job_summary.h"
#include "platform/critical_section.h"
#include "platform/handle.h"

class BLOCK_PIPE;
class MD5_COUNTING_SINK;

// Orders jobs for TRANSFER::SortJobs.
class JOB_ORDER {
public:
    virtual ~JOB_ORDER() = default;
    // Whether a comes before b.
    virtual bool Before(const JOBINFO* a, const JOBINFO* b) = 0;
};

class TRANSFER {
public:
    static constexpr int32_t DEFAULT_BLOCK_SIZE = 65536;
    // The stack the worker asks for (the platform raises it to its floor).
    static constexpr size_t WORKER_STACK = 16384;

    TRANSFER();
    // Stops the worker, waits for it, then destroys every job.
    virtual ~TRANSFER();
    TRANSFER(const TRANSFER&) = delete;
    TRANSFER& operator=(const TRANSFER&) = delete;

    // --- Running ---
    // Starts the worker over the list from its first job (a live worker is
    // stopped first): the stop request is cleared, the gate opened, bytes
    // done set to 0. False when the thread cannot be created: the queue
    // then is not running, its gate is open and it failed with result 2.
    // The first start with a configuration applies its "thread.transfer"
    // section (the priority) as the framework's threads apply theirs.
    bool Start();
    // Asks the worker to end after its current job; with wait, waits for it.
    void Stop(bool wait);
    // Runs the queue to its end: continuous from now on, and a closed gate
    // is opened (Continue(0)) until the worker has ended.
    void WaitForEnd();
    // Opens the gate. On a pause marker a value other than 0 becomes the
    // marker's result and a failure; elsewhere the failed flag is cleared.
    void Continue(int32_t value);
    bool IsRunning() const;
    // The worker has ended its last run.
    bool IsFinished() const { return finished_.load(); }
    // A manual-reset event, closed by Start and signalled when the worker
    // has left its run (IsRunning may stay true a moment longer while its
    // thread exits); null when it could not be made.
    platform::HANDLE GetEndEvent() const { return endEvent_; }
    bool HasFailed() const { return failed_.load(); }
    // The result of the job taken up or finished last.
    int32_t GetLastResult() const { return lastResult_.load(); }
    int32_t GetLastError() const { return GetLastResult(); }
    bool IsGateOpen() const;

    // --- Options ---
    // Off: step mode, the gate closes after every job and before the first.
    void SetContinuous(bool on) { continuous_ = on; }
    void SetPauseOnError(bool on) { pauseOnError_ = on; }
    void SetStopOnError(bool on) { stopOnError_ = on; }
    // Copies keep a checkpoint file and the MD5 of their target.
    void SetResumable(bool on) { resumable_ = on; }
    // Block size of copies from directories with alternate I/O that cannot
    // write.
    void SetBlockSize(int32_t size) { blockSize_ = size; }

    // --- The list ---
    int32_t GetCount();
    int32_t GetJobCount() { return GetCount(); }
    // Jobs after the current one (all of them before the start).
    int32_t GetRemainingCount();
    int32_t GetCurrentIndex() const { return currentIndex_.load(); }
    int32_t GetActiveIndex() const { return GetCurrentIndex(); }
    // The job at index, null outside the list. The queue owns it.
    JOBINFO* GetJob(int32_t index);
    // Removes the job and its bytes from the counts. A job the worker is not
    // running goes at once; the running job is cancelled and the call waits
    // (only while the gate is open) until the worker has dropped it.
    void RemoveJob(int32_t index);
    bool RemoveLastJob();
    // Stops the worker and waits for it, then destroys every job; both
    // counts and the current index are reset.
    void Clear();
    void GetProgress(int64_t& done, int64_t& total) const;
    // Copies for the caller, who deletes them; null outside the list.
    TRANSFER_SNAPSHOT* CreateSnapshot();
    JOB_SUMMARY* GetJobSummary(int32_t index);
    // Of the current job (the last one when past the end); null before the
    // first.
    JOB_SUMMARY* GetCurrentJobSummary();
    // Sorts the list (stably when asked) and destroys the order object.
    void SortJobs(JOB_ORDER* order, bool stable);
    void Sort(JOB_ORDER* order, bool stable) { SortJobs(order, stable); }

    // --- Adding jobs ---
    // Validates, counts and appends the job; a rejected job is destroyed
    // and the answer is false. The queue owns the job in either case.
    [[nodiscard]] bool Enqueue(JOBINFO* job);
    [[nodiscard]] bool AddPause(const WSTRING& label, int32_t id, int32_t userValue);
    // A negative start offset takes the start from the existing target (its
    // size less 1024 bytes).
    [[nodiscard]] bool AddCopy(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath, FILE_STREAM* sourceStream,
                 ROOTDIR* targetDirectory, const WSTRING& targetPath, bool createParentDirectories,
                 int64_t startOffset, int64_t expectedSize, const COPY_CHECKPOINT_REF& checkpoint, bool ignoreErrors,
                 int32_t userValue, JOB_LISTENER* startedListener, JOB_LISTENER* finishedListener,
                 bool acceptEmptyCopy);
    // The caller keeps the sink and destroys it after the job.
    [[nodiscard]] bool AddCopyToSink(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath, STREAM_SINK* sink,
                       int64_t expectedSize, JOB_LISTENER* startedListener, JOB_LISTENER* finishedListener,
                       int32_t userValue);
    // The job owns the sink: destroyed after a copy that succeeded, else
    // with the job.
    [[nodiscard]] bool AddCopyToSink(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath,
                       std::unique_ptr<STREAM_SINK> sink, int64_t expectedSize, JOB_LISTENER* startedListener,
                       JOB_LISTENER* finishedListener, int32_t userValue);
    [[nodiscard]] bool AddCreateDirectory(const WSTRING& label, ROOTDIR* directory, const WSTRING& path, bool ignoreErrors,
                            int32_t userValue);
    [[nodiscard]] bool AddRemove(const WSTRING& label, ROOTDIR* directory, const WSTRING& path, bool ignoreErrors,
                   int32_t userValue);
    // With replaceTarget the rename takes the place of an existing target
    // in one step; without it an existing target fails the job.
    [[nodiscard]] bool AddRename(const WSTRING& label, ROOTDIR* directory, const WSTRING& oldName, const WSTRING& newName,
                   int32_t userValue, bool replaceTarget = false);
    [[nodiscard]] bool AddRenameJob(const WSTRING& label, ROOTDIR* directory, const WSTRING& oldName, const WSTRING& newName,
                      int32_t userValue, bool replaceTarget = false) {
        return AddRename(label, directory, oldName, newName, userValue, replaceTarget);
    }
    [[nodiscard]] bool AddNotification(const WSTRING& label, const WSTRING& sourcePath, const WSTRING& targetPath,
                         ROOTDIR* directory, int32_t userValue, JOB_LISTENER* reachedListener);

    // Clears the read-only mark of an existing entry before it is
    // overwritten, removed or renamed.
    static void MakeTargetWritable(ROOTDIR* directory, const WSTRING& path);

private:
    class WORKER;
    struct COPY_STATE;

    // A type-6 job without its sink.
    static JOBINFO* NewCopyToSink(const WSTRING& label, ROOTDIR* sourceDirectory, const WSTRING& sourcePath,
                                  int64_t expectedSize, JOB_LISTENER* startedListener,
                                  JOB_LISTENER* finishedListener, int32_t userValue);
    // Waits for a worker that has left its loop and gives up its handle.
    void JoinWorker();
    // Removes the job at index with its bytes (under the lock).
    void RemoveAt(int32_t index);
    // The worker thread's loop.
    void Run();
    void RunJob(JOBINFO& job);
    void RunDirectoryJob(JOBINFO& job);
    void ReportFailure(const JOBINFO& job);
    void CloseGate();
    void OpenGate();
    void WaitGate();
    // Both counts, from the worker.
    void AddDone(int64_t delta) { bytesDone_.fetch_add(delta); }
    void AddTotal(int64_t delta) { bytesTotal_.fetch_add(delta); }

    // Copy steps (transfer_copy.cpp): open and position the streams, run
    // the pipeline, close.
    void RunCopy(JOBINFO& job);
    // The pipeline with its checkpoints (copy_pipeline.cpp); sets the
    // job's result.
    void CopyThroughPipeline(JOBINFO& job, FILE_STREAM* source, FILE_STREAM* target);
    // A copy that fits in one block, on the worker thread itself.
    void CopyInLine(JOBINFO& job, COPY_STATE& state, FILE_STREAM* source, int32_t blockSize);
    void WatchCopy(JOBINFO& job, COPY_STATE& state);
    void FinishCopy(JOBINFO& job, COPY_STATE& state);
    // Makes sure the copy's target folder exists, asking the directory
    // only when the folder differs from the one the last copy wrote to.
    // *remembered: the answer came from that memory.
    bool EnsureTargetFolder(JOBINFO& job, bool* remembered);

    THREAD* thread_;
    // The thread's configuration section has been read (owner only).
    bool configApplied_ = false;

    std::atomic<bool> continuous_{true};
    std::atomic<bool> pauseOnError_{true};
    std::atomic<bool> stopOnError_{false};
    std::atomic<bool> resumable_{false};
    std::atomic<int32_t> blockSize_{DEFAULT_BLOCK_SIZE};

    mutable platform::CRITICAL_SECTION lock_;
    std::deque<JOBINFO*> jobs_;
    std::atomic<int64_t> bytesDone_{0};
    std::atomic<int64_t> bytesTotal_{0};
    std::atomic<int32_t> currentIndex_{-1};
    std::atomic<bool> finished_{false};
    std::atomic<bool> running_{false};
    platform::HANDLE gate_;
    platform::HANDLE endEvent_;
    std::atomic<bool> failed_{false};
    std::atomic<int32_t> lastResult_{0};
    std::atomic<bool> stopRequested_{false};
    // Cancel requests set on queued jobs since the worker's last scan
    // (under the lock).
    int32_t cancelsPending_ = 0;
    // The buffer of copies made in line (worker only), made at the first
    // such copy; reads fill it, so it is not cleared.
    std::unique_ptr<uint8_t[]> inLineBuffer_;
    // The target folder that the last successful copy wrote to, known to
    // exist (worker only). Only copies run since it was made sure of: any
    // other job, or a failed copy, forgets it.
    ROOTDIR* knownFolderDirectory_ = nullptr;
    WSTRING knownFolder_;
};
