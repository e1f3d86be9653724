/*
 * Wraps directory syncs as queue jobs. Each constructor fills in the job's type and target, and
 * Execute makes one call on the directory and touches result only when that call fails.
 */
#include "filesys/durability_jobs.h"

#include <utility>

#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_results.h"

VOLUME_SYNC_JOB::VOLUME_SYNC_JOB(ROOTDIR* directory, const WSTRING& folder) : directory_(directory) {
    type = JOB_CUSTOM;
    targetDirectory = directory;
    targetPath = folder;
}

void VOLUME_SYNC_JOB::Execute() {
    if (directory_->SyncVolume(WidePathToUtf8(targetPath))) return;
    LOG(power, 1, "Job sync, Target folder : %ls\\%ls", directory_->GetPath().GetText(), targetPath.GetText());
    result = TransferTargetResult(FILE_WRITE_FAILED);
}

FOLDER_SYNC_JOB::FOLDER_SYNC_JOB(ROOTDIR* directory, std::vector<WSTRING> folders)
    : directory_(directory), folders_(std::move(folders)) {
    type = JOB_CUSTOM;
    targetDirectory = directory;
    // Only the first folder becomes the job's target, which the failure log names beside the
    // folder count; an empty list sets no target path.
    if (!folders_.empty()) targetPath = folders_.front();
}

void FOLDER_SYNC_JOB::Execute() {
    std::vector<CSTRING> folders;
    folders.reserve(folders_.size());
    for (const WSTRING& folder : folders_) folders.push_back(WidePathToUtf8(folder));
    // One call covers the whole list, so a failure is reported for the job and not for a single
    // folder.
    if (directory_->SyncFolders(folders)) return;
    LOG(power, 1, "Job sync, Target folder : %ls\\%ls (%d folders)", directory_->GetPath().GetText(),
        targetPath.GetText(), int(folders_.size()));
    result = TransferTargetResult(FILE_WRITE_FAILED);
}
