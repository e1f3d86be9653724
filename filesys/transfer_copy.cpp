// The copy jobs of TRANSFER (types 1 and 6): open and position the source
// and the target, then hand them to the block pipeline (copy_pipeline.cpp).
#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/osfile.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_queue.h"
#include "filesys/transfer_results.h"

namespace {

// The part of the target that stays when a copy goes on from the target.
constexpr int64_t RESUME_OVERLAP = 1024;

// Opens through the root when the job has one, else through the directory. The error is taken from
// the same object that failed to open, and is left untouched on success.
FILE_STREAM* OpenSource(JOBINFO& job, int32_t* error) {
    const CSTRING path = WidePathToUtf8(job.sourcePath);
    FILE_STREAM* stream;
    if (job.sourceRoot) {
        stream = job.sourceRoot->Open(path, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, false);
        if (!stream) *error = job.sourceRoot->GetLastError();
    } else {
        stream = job.sourceDirectory->Open(path, OPEN_READ, OPEN_EXISTING_DISPOSITION);
        if (!stream) *error = job.sourceDirectory->GetLastError();
    }
    return stream;
}

FILE_STREAM* OpenTarget(JOBINFO& job) {
    ROOTDIR* directory = job.targetDirectory;
    const CSTRING path = WidePathToUtf8(job.targetPath);
    // A copy from the beginning replaces the target; every other start must open the existing file
    // so that the part before the offset survives.
    if (job.startOffset == 0) return directory->Open(path, OPEN_WRITE, CREATE_ALWAYS_DISPOSITION);
    FILE_STREAM* stream = directory->Open(path, OPEN_WRITE, OPEN_EXISTING_DISPOSITION);
    // A target that cannot seek keeps its write-only stream. The first stream is closed before the
    // second is opened, so the file is not held twice.
    if (stream && stream->IsSeekable()) {
        // The part already there is read back and verified.
        delete stream;
        stream = directory->Open(path, OPEN_READ | OPEN_WRITE, OPEN_EXISTING_DISPOSITION);
    }
    return stream;
}

}  // namespace

// Each failure sets result and leaves the do block, so that all paths meet at the same end, where
// the job is marked finished and both streams are deleted. That includes a source stream the job
// brought along.
void TRANSFER::RunCopy(JOBINFO& job) {
    job.handled = 1;
    FILE_STREAM* source = job.sourceStream;
    FILE_STREAM* target = nullptr;
    int32_t result = 0;
    do {
        if (!source) {
            int32_t error = 0;
            source = OpenSource(job, &error);
            if (!source) {
                result = TransferSourceResult(error);
                LOG(power, 2, "Source file : %ls\\%ls", job.sourceDirectory->GetPath().GetText(),
                    job.sourcePath.GetText());
                break;
            }
        }

        const int64_t remaining = source->GetSize() - job.startOffset;
        // An offset beyond the end of the source cannot be reached; an offset equal to the size
        // leaves 0 bytes and goes on.
        if (remaining < 0) {
            result = TRANSFER_SOURCE_SEEK_FAILED;
            break;
        }
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            // The total moves by the difference from the weight found at enqueueing: a job weighed
            // at 900 whose source now has 1000 bytes left adds 100.
            AddTotal(remaining - job.bytesToTransfer);
            job.bytesToTransfer = remaining;
        }
        // A copy to a sink needs no target file; it goes to the pipeline with a null target.
        if (job.type != JOB_COPY) break;

        if (job.resumeFromTarget) {
            FILE_INFO* info = job.targetDirectory->GetFileInfo(WidePathToUtf8(job.targetPath));
            if (info) {
                // A target of 5000 bytes resumes at 3976, so its last 1024 bytes are copied again;
                // one of 800 bytes starts at 0. With a source of 8000 bytes, 3976 count as done
                // and 4024 are left.
                const int64_t start = info->size > RESUME_OVERLAP ? info->size - RESUME_OVERLAP : 0;
                delete info;
                platform::CRITICAL_SECTION_GUARD guard(lock_);
                job.startOffset = start;
                AddDone(start);
                job.bytesToTransfer -= start;
            }
        }
        // Done for offset 0 too, because a stream brought along by the job may stand elsewhere.
        if (!source->Seek(job.startOffset, SEEK_FROM_START)) {
            result = TRANSFER_SOURCE_SEEK_FAILED;
            break;
        }
        bool remembered = false;
        if (job.createParentDirectories && !EnsureTargetFolder(job, &remembered)) {
            LOG(power, 1, "TRANSFER::Run()::JOBINFO_TYPE_COPYTOSTREAM Could not create: %s",
                WidePathToUtf8(job.targetPath).GetText());
            result = TRANSFER_PARENT_NOT_CREATED;
            break;
        }
        // Must come before the open, which needs write access to a file that already exists.
        MakeTargetWritable(job.targetDirectory, job.targetPath);
        target = OpenTarget(job);
        if (!target && remembered) {
            // The folder may have gone since: made sure of afresh, as
            // every copy did before.
            knownFolderDirectory_ = nullptr;
            if (!EnsureTargetFolder(job, &remembered)) {
                LOG(power, 1, "TRANSFER::Run()::JOBINFO_TYPE_COPYTOSTREAM Could not create: %s",
                    WidePathToUtf8(job.targetPath).GetText());
                result = TRANSFER_PARENT_NOT_CREATED;
                break;
            }
            target = OpenTarget(job);
        }
        if (!target) {
            result = TransferTargetResult(job.targetDirectory->GetLastError());
            LOG(power, 1, "Job copy, Target file : %ls\\%ls", job.targetDirectory->GetPath().GetText(),
                job.targetPath.GetText());
            break;
        }
        if (job.syncLater) {
            // Only an OSFILE can defer its sync; other stream classes are written as usual.
            if (OSFILE* file = dynamic_cast<OSFILE*>(target)) file->DeferSync();
        }
        if (job.startOffset > 0 && !target->Seek(job.startOffset, SEEK_FROM_START)) {
            result = TRANSFER_TARGET_SEEK_FAILED;
            break;
        }
    } while (false);

    // A job that failed above never reaches the pipeline, so its result is stored here, under the
    // lock that readers of the job take.
    if (result == 0) {
        CopyThroughPipeline(job, source, target);
    } else {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.result = result;
    }

    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.finished = 1;
        // Cleared before the stream is deleted below, so that the job does not keep a pointer to a
        // dead stream.
        job.sourceStream = nullptr;
        // After a failure the remembered folder is no longer relied on; the next copy makes sure
        // of its folder again.
        if (job.result != 0) knownFolderDirectory_ = nullptr;
    }
    delete source;
    delete target;
}

// Remembers the last folder made sure of, so a run of copies into one folder checks it once. The
// flag tells the caller that the answer came from memory and may be out of date, which is why
// RunCopy tries once more if the open then fails.
bool TRANSFER::EnsureTargetFolder(JOBINFO& job, bool* remembered) {
    *remembered = false;
    WSTRING normalized = job.targetPath;
    normalized.NormalizePath();
    const WSTRING folder = PathGetDirectory(normalized);
    // An empty folder, as for a target directly in the root, is not answered from memory.
    if (knownFolderDirectory_ == job.targetDirectory && !folder.IsEmpty() && folder.Equals(knownFolder_)) {
        *remembered = true;
        return true;
    }
    // Forgotten before the attempt, so a failure does not leave an old directory and folder as the
    // known ones.
    knownFolderDirectory_ = nullptr;
    if (!EnsureParentDirectory(*job.targetDirectory, job.targetPath)) return false;
    knownFolderDirectory_ = job.targetDirectory;
    knownFolder_ = folder;
    return true;
}
