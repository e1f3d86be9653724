// The worker of TRANSFER: takes the jobs in order, runs them, counts their
// bytes, reports failures and waits at the gate between jobs.
#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_queue.h"
#include "filesys/transfer_results.h"
#include "platform/event.h"
#include "platform/folder_listings.h"

// Each pass drops cancelled jobs, advances the index, runs one job without holding the lock,
// settles its result and waits at the gate. The job's result field carries the outcome from RunJob
// to the steps after it.
void TRANSFER::Run() {
    // The job list looks up each target several times, in its folders as
    // they are when it starts.
    platform::FOLDER_LISTING_SCOPE listings(platform::FOLDER_LISTING_SCOPE::AFRESH);
    knownFolderDirectory_ = nullptr;
    if (!continuous_.load()) {
        CloseGate();
        WaitGate();
    }
    // Tested once a pass, so a stop asked for during a job still lets that job's result be settled
    // below.
    while (!stopRequested_.load()) {
        JOBINFO* job;
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            // Only a cancel asked for since the last scan sends the worker
            // through the list.
            if (cancelsPending_ != 0) {
                // Reset under the same lock that guards new requests, so one made after this scan
                // is seen in the next pass.
                cancelsPending_ = 0;
                for (size_t i = 0; i < jobs_.size();) {
                    if (jobs_[i]->cancelRequested.load()) {
                        RemoveAt(int32_t(i));
                        // A removal shifts the later jobs, so the scan starts over; it ends
                        // because the list gets shorter each time.
                        i = 0;
                    } else {
                        ++i;
                    }
                }
            }
            int32_t index = currentIndex_.load();
            if (index >= 0 && index < int32_t(jobs_.size()) && jobs_[size_t(index)]->type == JOB_PAUSE) {
                // A passed pause marker counts as done.
                JOBINFO* marker = jobs_[size_t(index)];
                marker->bytesTransferred += marker->bytesToTransfer;
                AddDone(marker->bytesTransferred);
            }
            index += 1;
            // The index starts at -1: three jobs give 0, 1, 2, and then 3 ends the loop. It is
            // stored under the lock, so a holder of the lock sees it agree with the list.
            currentIndex_ = index;
            if (index >= int32_t(jobs_.size())) break;
            job = jobs_[size_t(index)];
            if (job->type == JOB_PAUSE) CloseGate();
        }

        // A job already handled is not run again, but its stored result still goes through the
        // steps below.
        if (!job->handled) {
            lastResult_ = job->result;
            if (job->startedListener) job->startedListener->OnJobEvent(job->userValue, job, JOB_EVENT_STARTED);
            // A closed gate here passes a pause marker over without running it.
            if (IsGateOpen()) RunJob(*job);
        }

        // A pause marker closed the gate when it was taken up; closing it again here could shut
        // out a Continue given since.
        if (job->type != JOB_PAUSE && !continuous_.load()) CloseGate();
        if (job->ignoreErrors) {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            // With the result back at 0 the job counts as a success: its bytes stay counted and
            // its finished listener is called.
            job->result = 0;
        } else if (job->result != 0) {
            ReportFailure(*job);
            if (job->type != JOB_PAUSE && pauseOnError_.load()) CloseGate();
            failed_ = true;
            lastResult_ = job->result;
            {
                platform::CRITICAL_SECTION_GUARD guard(lock_);
                // Takes back what the job had counted: 500 bytes copied from offset 1000 lower the
                // done count by 1500. Zeroing both fields keeps a later pass from subtracting them
                // again.
                AddDone(-(job->bytesTransferred + job->startOffset));
                job->bytesTransferred = 0;
                job->startOffset = 0;
            }
            // Leaves without waiting, even if the gate was just closed for the failure.
            if (stopOnError_.load()) break;
        }
        WaitGate();
        // Read again after the wait, because Continue may have given a pause marker its value as
        // the result; the finished listener is then not called.
        lastResult_ = job->result;
        if (job->result == 0 && job->finishedListener) {
            job->finishedListener->OnJobEvent(job->userValue, job, JOB_EVENT_FINISHED);
        }
    }
    OpenGate();
    finished_ = true;
    running_ = false;
    // Signalled last, so whoever wakes on the event finds both flags already set.
    if (endEvent_) platform::SetEvent(endEvent_);
}

void TRANSFER::RunJob(JOBINFO& job) {
    // Only copies leave the folders as they found them.
    if (job.type != JOB_COPY) knownFolderDirectory_ = nullptr;
    switch (job.type) {
        case JOB_NONE: {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            job.handled = 1;
            job.finished = 1;
            // The job cancels itself: the next pass scans the list because of the raised count and
            // removes it with its bytes.
            job.cancelRequested = 1;
            cancelsPending_ += 1;
            break;
        }
        case JOB_COPY:
        case JOB_COPY_TO_SINK:
            RunCopy(job);
            break;
        case JOB_PAUSE: {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            job.handled = 1;
            job.finished = 1;
            // Reached only if the gate was opened after the marker was taken up; the worker then
            // waits again.
            CloseGate();
            break;
        }
        case JOB_RENAME:
        case JOB_REMOVE:
        case JOB_CREATE_DIRECTORY:
            RunDirectoryJob(job);
            break;
        case JOB_CUSTOM: {
            // Runs outside the lock, so a long job does not block the owner's calls.
            job.Execute();
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            job.bytesTransferred = job.bytesToTransfer;
            job.finished = 1;
            AddDone(job.bytesToTransfer);
            break;
        }
        case JOB_NOTIFICATION: {
            if (job.result == 0 && job.reachedListener) {
                job.reachedListener->OnJobEvent(job.userValue, &job, JOB_EVENT_FINISHED);
            }
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            job.bytesTransferred = job.bytesToTransfer;
            job.finished = 1;
            AddDone(job.bytesToTransfer);
            break;
        }
        default:
            break;
    }
}

// Renames, removes or creates inside the target directory, then stores result and bytes together
// under the lock.
void TRANSFER::RunDirectoryJob(JOBINFO& job) {
    job.handled = 1;
    ROOTDIR* directory = job.targetDirectory;
    const CSTRING path = WidePathToUtf8(job.targetPath);
    bool ok = false;
    const char* what = "";
    switch (job.type) {
        case JOB_RENAME:
            what = "rename";
            MakeTargetWritable(directory, job.targetPath);
            ok = job.replaceTarget ? directory->RenameReplacing(WidePathToUtf8(job.sourcePath), path)
                                   : directory->Rename(WidePathToUtf8(job.sourcePath), path);
            break;
        case JOB_REMOVE: {
            what = "remove";
            MakeTargetWritable(directory, job.targetPath);
            // Tells a folder from a file, which need different calls; the info belongs to this
            // method and is deleted here.
            FILE_INFO* info = directory->GetFileInfo(path);
            if (info) {
                ok = info->directory ? directory->DeleteDirectory(path, false) : directory->DeleteFile(path);
                delete info;
            } else {
                // Missing is success; a path the directory refuses is not.
                ok = directory->GetLastError() != PERMISSION_DENIED;
            }
            break;
        }
        default:
            what = "create dir";
            ok = directory->CreateDirectory(path);
            break;
    }
    int32_t result = 0;
    if (!ok) {
        // The mapping has no 0 for unknown errors (they give 211), so a failed call cannot pass as
        // success.
        result = TransferTargetResult(directory->GetLastError());
        if (result != 0) {
            LOG(power, 1, "Job %s, Target file : %ls\\%ls", what, directory->GetPath().GetText(),
                job.targetPath.GetText());
        }
    }
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    job.result = result;
    // Counted in full even on failure; Run subtracts the bytes again unless the job ignores
    // errors.
    job.bytesTransferred += job.bytesToTransfer;
    AddDone(job.bytesToTransfer);
    job.finished = 1;
}

// Must run before the index moves on, since the logged id is the current index.
void TRANSFER::ReportFailure(const JOBINFO& job) {
    const int id = int(currentIndex_.load());
    LOG(power, 1, "JOB finished with error. id=%d type=%d status=%d", id, int(job.type), int(job.result));
    if (job.sourceDirectory) {
        LOG(power, 1, "JOB finished with error. id=%d source=%ls", id, job.sourceDirectory->GetPath().GetText());
    }
    if (!job.sourcePath.IsEmpty()) {
        LOG(power, 1, "JOB finished with error. id=%d source=%ls", id, job.sourcePath.GetText());
    }
    if (job.targetDirectory) {
        LOG(power, 1, "JOB finished with error. id=%d target=%ls", id, job.targetDirectory->GetPath().GetText());
    }
    if (!job.targetPath.IsEmpty()) {
        LOG(power, 1, "JOB finished with error. id=%d target=%ls", id, job.targetPath.GetText());
    }
}
