// TRANSFER_JOB_SINK turns file operations into jobs of a transfer queue:
// copies, removals, renames and file writes (INI_FILE_WRITER_JOB). Every
// job works through the device directory of ROOT_FILE_ACCESS; copies read
// their source through the root "root", so a source may lie in a mounted
// update package. The queue stops at its first failed job.
//
// REMOVE_JOB_SINK keeps only the removals (the first pass of an update)
// and answers true to everything else.
//
// Copies to "<name>_temp" on a device directory that can sync its volume
// are made durable in groups: they leave their flush to a sync of the
// whole volume, queued once the group is full, before the group's renames,
// which the sink holds back until then; a sync of the renamed files'
// folders follows them. Every other kind of job closes the open group
// first, so jobs keep their order, and so does EndList.
//
// While a list runs the sink holds its listener, its progress timer and the
// watch on its queue's end.
// Main thread only; the queue's worker runs the jobs.
#pragma once

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/engine/job_sink.h"
#include "basic/wide_path.h"
#include "kvcore/interface/callback_holder.h"

class JOB_LIST_LISTENER;
class TRANSFER;

class TRANSFER_JOB_SINK : public JOB_SINK {
public:
    // The queue is not owned. Sets it to stop at the first failed job.
    explicit TRANSFER_JOB_SINK(TRANSFER* queue);
    // Drops the listener and removes the timer; the queue stays as it is.
    ~TRANSFER_JOB_SINK() override;

    // A copy verified against the expected digest when that is not zero.
    bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                 const FILE_DATA* fileData) override;
    bool AddDelete(const WSTRING& path, int32_t ignoreErrors) override;
    bool AddWriteFile(const WSTRING& target, const CSTRING& content) override;
    bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) override;
    // Renames over an existing target in one step.
    bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) override;
    bool IsVirtual() override { return false; }
    // Queues what the open group holds back; before the queue starts.
    [[nodiscard]] bool EndList();

    // A group closes once its copies hold this many bytes or files.
    static constexpr int64_t GROUP_BYTES = 64 << 20;
    static constexpr int32_t GROUP_FILES = 2048;

    // Destroys the listener without calling it, stops the queue (a running
    // worker finishes its job in hand and is waited for), removes the
    // partial copies (RemoveFailedTempTargets), clears the queue (every job
    // is deleted, the counts zeroed) and removes the progress timer.
    void Reset();
    // Removes the "<name>_temp" target of every copy the worker took up
    // that did not succeed (failed or stopped), so that a partial file
    // does not keep its space, and of every whole copy whose rename into
    // place failed or was not reached. Only while the worker does not run.
    void RemoveFailedTempTargets();

    TRANSFER* GetQueue() const { return queue_; }
    JOB_LIST_LISTENER* GetListener() const { return listener_.get(); }
    // Takes the listener; one held before is destroyed.
    void SetListener(JOB_LIST_LISTENER* listener);
    // Destroys the listener; the sink holds none afterwards.
    void DropListener();
    // The handle of the running list's progress timer (empty: none).
    CALLBACK_HOLDER& GetTimer() { return timer_; }
    // The handle of the running list's watch on the queue's end event
    // (empty: none).
    CALLBACK_HOLDER& GetEndWatch() { return endWatch_; }
    // Removes the progress timer and the end watch when there are any.
    void RemoveTimer();

private:
    // The copies of the open group, made without a flush, and the renames
    // held back until they are synced.
    struct GROUP {
        int64_t bytes = 0;
        int32_t copies = 0;
        WSTRING folder;  // of its first copy: on the volume to sync
        std::vector<std::pair<WSTRING, WSTRING>> renames;
        // PathNoCaseKey of each held rename's source.
        std::unordered_set<WSTRING, WSTRING_HASH, WSTRING_EQUAL> renameKeys;
        // Keys of the held renames' sources, targets and the folders above
        // them; made when a removal first asks, for the renames up to
        // `indexedRenames`.
        std::unordered_set<WSTRING, WSTRING_HASH, WSTRING_EQUAL> heldPaths;
        size_t indexedRenames = 0;
    };
    // Queues the volume's sync, the held renames and their folders' sync.
    bool CloseGroup();
    // Whether a held rename moves path (a copy there must wait for it).
    bool HoldsRenameOf(const WSTRING& path) const;
    // Whether removing path could meet a held rename: path is its source,
    // its target or a folder above them (the removal must wait for it).
    bool RemovalMeetsHeldRename(const WSTRING& path);

    TRANSFER* queue_;
    GROUP group_;
    std::unique_ptr<JOB_LIST_LISTENER> listener_;
    CALLBACK_HOLDER timer_;
    CALLBACK_HOLDER endWatch_;
};

class REMOVE_JOB_SINK : public TRANSFER_JOB_SINK {
public:
    explicit REMOVE_JOB_SINK(TRANSFER* queue) : TRANSFER_JOB_SINK(queue) {}

    bool AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                 const FILE_DATA* fileData) override;
    bool AddWriteFile(const WSTRING& target, const CSTRING& content) override;
    bool AddWriteFileWide(const WSTRING& target, const WSTRING& content) override;
    bool AddRename(const WSTRING& oldPath, const WSTRING& newPath) override;
    bool IsVirtual() override { return true; }
};

// Sorts the sink's queue stably so that every remove job comes before
// every other job, each kind keeping its order.
void SortJobsDeleteFirst(TRANSFER_JOB_SINK* sink);
