/*
 * Turns the engine's operations into jobs of a transfer queue and lets many small replacements
 * share one volume sync. Copies to "_temp" names are queued at once and counted in group_, while
 * their renames are held back until CloseGroup queues the sync, the renames and a sync of the
 * touched folders, in that order. An operation that must not overtake held renames closes the
 * group first. EndList has to follow the last operation, or renames still held do not reach the
 * queue. Reset stops the queue and clears up partial copies.
 */
#include "app/engine/transfer_job_sink.h"

#include "app/engine/file_data.h"
#include "app/engine/ini_file_writer_job.h"
#include "app/engine/job_list_listener.h"
#include "app/engine/root_file_access.h"
#include "app/engine/wide_content.h"
#include <memory>
#include <vector>

#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/durability_jobs.h"
#include "filesys/file_info.h"
#include "filesys/rootdir.h"
#include "filesys/transfer_queue.h"

namespace {

class DELETE_FIRST_ORDER : public JOB_ORDER {
public:
    bool Before(const JOBINFO* a, const JOBINFO* b) override {
        // Two removals, or two jobs of other kinds, count as equal: false both ways round, as a
        // strict order needs.
        return a->type == JOB_REMOVE && b->type != JOB_REMOVE;
    }
};

}  // namespace

TRANSFER_JOB_SINK::TRANSFER_JOB_SINK(TRANSFER* queue) : queue_(queue), listener_(nullptr) {
    // A failed copy has to keep the renames behind it from running, or a partial file would
    // replace a good one.
    queue_->SetStopOnError(true);
}

TRANSFER_JOB_SINK::~TRANSFER_JOB_SINK() {
    DropListener();
    RemoveTimer();
}

namespace {

bool IsTempName(const WSTRING& path) { return path.EndsWithCStr(u"_temp"); }

// The folder part of a path ("" for a name alone).
WSTRING FolderOf(const WSTRING& path) {
    const char16_t* text = path.GetText();
    int32_t end = path.GetLength();
    while (end > 0 && text[end - 1] != u'\\' && text[end - 1] != u'/') --end;
    // For "dir\a.bin" the loop stops at 4, just after the separator, and the answer is the first 3
    // characters, "dir". Each answer is shorter than its path, so walking up folder by folder
    // comes to an end.
    return path.Left(end > 0 ? end - 1 : 0);
}

}  // namespace

bool TRANSFER_JOB_SINK::HoldsRenameOf(const WSTRING& path) const {
    // renameKeys holds the old names, that is the "_temp" ones. A second copy to such a name would
    // be queued ahead of the held rename and overwrite the content that rename is meant to move.
    return !group_.renameKeys.empty() && group_.renameKeys.count(PathNoCaseKey(path)) != 0;
}

bool TRANSFER_JOB_SINK::RemovalMeetsHeldRename(const WSTRING& path) {
    if (group_.renames.empty()) return false;
    // Held renames are indexed only when a removal asks, and indexedRenames makes sure each is
    // done once. Holding "dir\a_temp" to "dir\a" puts both names and "dir" into the set, so
    // removing "dir" meets it and removing "dir\b" does not.
    for (; group_.indexedRenames < group_.renames.size(); ++group_.indexedRenames) {
        const auto& rename = group_.renames[group_.indexedRenames];
        for (const WSTRING* held : {&rename.first, &rename.second}) {
            // A folder met already has its own folders in the set.
            for (WSTRING key = PathNoCaseKey(*held); !key.IsEmpty(); key = FolderOf(key)) {
                if (!group_.heldPaths.insert(key).second) break;
            }
        }
    }
    return group_.heldPaths.count(PathNoCaseKey(path)) != 0;
}

bool TRANSFER_JOB_SINK::CloseGroup() {
    // The group is taken out and replaced by an empty one first, so whatever fails below, the next
    // operation starts afresh.
    GROUP group = std::move(group_);
    group_ = GROUP();
    if (group.copies == 0 && group.renames.empty()) return true;
    ROOTDIR* directory = ROOT_FILE_ACCESS::Get().GetDirectory();
    if (directory == nullptr) return false;
    // The sync goes ahead of the renames: a new name must not reach the disk before the content it
    // stands for.
    bool queued = group.copies == 0 || queue_->Enqueue(new VOLUME_SYNC_JOB(directory, group.folder));
    std::vector<WSTRING> folders;
    std::unordered_set<WSTRING, WSTRING_HASH, WSTRING_EQUAL> seen;
    for (const auto& rename : group.renames) {
        // The call stands before "&& queued" so that the remaining renames are still handed on
        // after one is refused; the refusal is kept in the answer.
        queued = queue_->AddRenameJob(WSTRING(), directory, rename.first, rename.second, 0, true) && queued;
        WSTRING folder = FolderOf(rename.second);
        // Each target folder is listed once, ignoring case, however many files were renamed in it.
        if (seen.insert(PathNoCaseKey(folder)).second) folders.push_back(std::move(folder));
    }
    if (!folders.empty()) queued = queue_->Enqueue(new FOLDER_SYNC_JOB(directory, std::move(folders))) && queued;
    return queued;
}

bool TRANSFER_JOB_SINK::EndList() { return CloseGroup(); }

bool TRANSFER_JOB_SINK::AddCopy(const WSTRING& source, const WSTRING& target, const MD5_DIGEST& expectedDigest,
                                const FILE_DATA* fileData) {
    ROOT_FILE_ACCESS& access = ROOT_FILE_ACCESS::Get();
    // Only copies to a "_temp" name on a directory that can sync its volume
    // join a group; a full group, or a held rename of the target, closes it.
    const bool grouped = IsTempName(target) && access.GetDirectory() != nullptr && access.GetDirectory()->CanSyncVolume();
    // The limits are tested before the copy is counted, so the file that crosses GROUP_BYTES still
    // belongs to its group and the next one opens a new group.
    if (!grouped || group_.bytes >= GROUP_BYTES || group_.copies >= GROUP_FILES || HoldsRenameOf(target)) {
        if (!CloseGroup()) return false;
    }
    JOBINFO* job = new JOBINFO();
    job->type = JOB_COPY;
    job->sourceRoot = access.GetRoot();
    job->sourceDirectory = access.GetDirectory();
    job->targetDirectory = access.GetDirectory();
    job->sourcePath = source;
    job->targetPath = target;
    job->startOffset = 0;
    job->expectedSize = 1;
    job->createParentDirectories = 1;
    job->acceptEmptyCopy = 1;
    job->ignoreErrors = 0;
    job->expectedDigest = expectedDigest;
    // A source whose MD5 the medium check found to be the expected one is
    // checked against the crc32 taken with it: one MD5 per byte.
    const REAL_FILE_DATA* content = dynamic_cast<const REAL_FILE_DATA*>(fileData);
    uint32_t crc = 0;
    // The order of the tests matters: the known digest is read only after GetContentCrc has
    // answered true. A zero expected digest means there is nothing to compare, and the crc is left
    // out.
    if (content != nullptr && !expectedDigest.IsZero() && content->GetContentCrc(&crc) &&
        content->GetKnownDigest()->Equals(expectedDigest)) {
        job->checkCrc = 1;
        job->expectedCrc = crc;
    }
    if (!grouped) return queue_->Enqueue(job);
    // Leaves the flushing of this file to the group's one volume sync.
    job->syncLater = 1;
    if (!queue_->Enqueue(job)) return false;
    // The first copy's folder stands for the group when the volume is synced. Only copies the
    // queue accepted are counted.
    if (group_.copies == 0) group_.folder = FolderOf(target);
    group_.copies += 1;
    group_.bytes += fileData != nullptr ? fileData->GetSize() : 0;
    return true;
}

bool TRANSFER_JOB_SINK::AddDelete(const WSTRING& path, int32_t ignoreErrors) {
    // A removal elsewhere runs before the group's renames, as its copies do.
    if (RemovalMeetsHeldRename(path) && !CloseGroup()) return false;
    JOBINFO* job = new JOBINFO();
    job->type = JOB_REMOVE;
    job->targetDirectory = ROOT_FILE_ACCESS::Get().GetDirectory();
    job->targetPath = path;
    job->expectedSize = 1;
    // With 0, as for the status files on the medium, a failed removal stops the list; a ".stm"
    // delete passes 1 and lets it go on.
    job->ignoreErrors = ignoreErrors != 0;
    return queue_->Enqueue(job);
}

bool TRANSFER_JOB_SINK::AddWriteFile(const WSTRING& target, const CSTRING& content) {
    ROOTDIR* directory = ROOT_FILE_ACCESS::Get().GetDirectory();
    if (!directory) {
        LOG(mergebox, 1, "TRANSFER_JOB_SINK::AddWriteFile no device directory for: %ls", target.GetText());
        return false;
    }
    // The file is written after the renames asked for before it, so a checksum or status file does
    // not get ahead of the content it describes.
    if (!CloseGroup()) return false;
    return queue_->Enqueue(new INI_FILE_WRITER_JOB(directory, target, content));
}

bool TRANSFER_JOB_SINK::AddWriteFileWide(const WSTRING& target, const WSTRING& content) {
    return AddWriteFile(target, EncodeWideContent(content));
}

bool TRANSFER_JOB_SINK::AddRename(const WSTRING& oldPath, const WSTRING& newPath) {
    // The engine renames a finished copy over the file it replaces; after
    // the sync of its group when it is in one.
    if (IsTempName(oldPath) && group_.copies > 0) {
        group_.renames.emplace_back(oldPath, newPath);
        group_.renameKeys.insert(PathNoCaseKey(oldPath));
        return true;
    }
    if (!CloseGroup()) return false;
    return queue_->AddRenameJob(WSTRING(), ROOT_FILE_ACCESS::Get().GetDirectory(), oldPath, newPath, 0, true);
}

void TRANSFER_JOB_SINK::Reset() {
    // The order matters: the queue must stand still before the temp files are looked at, and its
    // jobs must still exist then, because their results tell which files to remove. Clear
    // therefore comes after the clean-up.
    group_ = GROUP();
    DropListener();
    queue_->Stop(true);
    RemoveFailedTempTargets();
    queue_->Clear();
    RemoveTimer();
}

void TRANSFER_JOB_SINK::RemoveFailedTempTargets() {
    const int32_t count = queue_->GetCount();
    // A whole copy is left behind too when its rename did not happen.
    std::vector<WSTRING> notRenamed;
    for (int32_t index = 0; index < count; ++index) {
        const JOBINFO* job = queue_->GetJob(index);
        // A rename that was not reached counts like one that failed: its source still lies under
        // the temp name.
        if (job != nullptr && job->type == JOB_RENAME && (!job->handled || job->result != 0)) {
            notRenamed.push_back(job->sourcePath);
        }
    }
    auto waitsForRename = [&notRenamed](const WSTRING& path) {
        for (const WSTRING& source : notRenamed) {
            if (ComparePathsNoCase(source, path) == 0) return true;
        }
        return false;
    };
    for (int32_t index = 0; index < count; ++index) {
        JOBINFO* job = queue_->GetJob(index);
        if (job == nullptr || job->type != JOB_COPY || !job->handled) continue;
        if (job->targetDirectory == nullptr || !IsTempName(job->targetPath)) continue;
        // A copy of "a_temp" that succeeded is kept out of this unless its rename is in the list;
        // a failed copy is removed in either case.
        if (job->result == 0 && !waitsForRename(job->targetPath)) continue;
        const CSTRING path = WidePathToUtf8(job->targetPath);
        std::unique_ptr<FILE_INFO> info(job->targetDirectory->GetFileInfo(path));
        // A copy that failed before it made its target leaves nothing to delete and no error to
        // log.
        if (!info) continue;
        if (job->targetDirectory->DeleteFile(path)) {
            LOG(mergebox, 3, "Removed the partial copy <%s> (status %d)", path.GetText(), int(job->result));
        } else {
            LOG(mergebox, 1, "Cannot remove the partial copy <%s>", path.GetText());
        }
    }
}

void TRANSFER_JOB_SINK::SetListener(JOB_LIST_LISTENER* listener) {
    // The sink owns the listener. Setting the same one again must do nothing, since the reset
    // would delete the object it is about to keep.
    if (listener_.get() != listener) listener_.reset(listener);
}

void TRANSFER_JOB_SINK::DropListener() {
    listener_.reset();
}

void TRANSFER_JOB_SINK::RemoveTimer() {
    // The holders are tested and then emptied, so Reset followed by the destructor does not reset
    // the same callback twice.
    if (!timer_.IsEmpty()) timer_.Reset(2);
    timer_ = CALLBACK_HOLDER();
    if (!endWatch_.IsEmpty()) endWatch_.Reset(2);
    endWatch_ = CALLBACK_HOLDER();
}

// This and the three below answer true without queueing anything, so a caller that stops at the
// first false walks on to its removals.
bool REMOVE_JOB_SINK::AddCopy(const WSTRING&, const WSTRING&, const MD5_DIGEST&, const FILE_DATA*) { return true; }

bool REMOVE_JOB_SINK::AddWriteFile(const WSTRING&, const CSTRING&) { return true; }

bool REMOVE_JOB_SINK::AddWriteFileWide(const WSTRING&, const WSTRING&) { return true; }

bool REMOVE_JOB_SINK::AddRename(const WSTRING&, const WSTRING&) { return true; }

// Sorts only what is in the queue; renames still held in a group are not, so EndList belongs
// before this.
void SortJobsDeleteFirst(TRANSFER_JOB_SINK* sink) { sink->GetQueue()->Sort(new DELETE_FIRST_ORDER(), true); }
