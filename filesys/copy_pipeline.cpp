// The data part of a TRANSFER copy: a reader and a writer thread joined by a
// block pipe, watched by the worker every 100 ms for progress; on a
// resumable queue the target's MD5 runs along and a checkpoint is written
// at most every 3000 ms, so that an interrupted copy can go on later.
#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/block_pipe.h"
#include "filesys/copy_checkpoint.h"
#include "filesys/file_stream.h"
#include "filesys/md5_counting_sink.h"
#include "filesys/rootdir.h"
#include "filesys/stream_block_reader.h"
#include "filesys/stream_block_writer.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_clock.h"
#include "filesys/transfer_queue.h"
#include "filesys/transfer_results.h"
#include "filesys/verifying_append_sink.h"

namespace {

constexpr int32_t PIPE_BLOCK_SIZE = 65536;
constexpr uint32_t WATCH_INTERVAL_MS = 100;
constexpr uint64_t CHECKPOINT_INTERVAL_MS = 3000;

}  // namespace

struct TRANSFER::COPY_STATE {
    COPY_CHECKPOINT record;
    STREAM_SINK* sink = nullptr;  // what the writer writes to
    VERIFYING_APPEND_SINK* verifying = nullptr;
    MD5_COUNTING_SINK* counting = nullptr;
    BLOCK_PIPE* pipe = nullptr;
    STREAM_BLOCKREADER* reader = nullptr;
    STREAM_BLOCKWRITER* writer = nullptr;
};

void TRANSFER::CopyThroughPipeline(JOBINFO& job, FILE_STREAM* source, FILE_STREAM* target) {
    COPY_STATE state;
    const bool resumable = resumable_.load();

    if (resumable && job.startOffset > 0 && target && target->GetSize() > job.startOffset) {
        // Go back to the last checkpoint inside the part already there.
        state.record = ReadCopyCheckpoint(job.checkpoint, job.startOffset);
        const int64_t delta = state.record.position - job.startOffset;
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            AddDone(delta);
            job.startOffset += delta;
            job.bytesToTransfer -= delta;
        }
        if (job.type == JOB_COPY) {
            source->Seek(job.startOffset, SEEK_FROM_START);
            target->Seek(job.startOffset, SEEK_FROM_START);
        }
    }

    if (job.type == JOB_COPY) {
        if (job.startOffset > 0) {
            state.verifying = new VERIFYING_APPEND_SINK(target);
            state.sink = state.verifying;
        } else {
            state.sink = target;
        }
    } else {
        state.sink = job.sink;
    }
    if (resumable) {
        state.counting = new MD5_COUNTING_SINK(state.sink, state.record.position, state.record.context);
        state.sink = state.counting;
    }

    if (target && target->GetSize() != 0 && target->GetSize() == job.startOffset) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.alreadyComplete = 1;
    } else {
        const int32_t blocks = job.sourceDirectory == job.targetDirectory ? 1 : 2;
        int32_t blockSize = PIPE_BLOCK_SIZE;
        if (job.sourceDirectory->UsesAlternateIo() &&
            !job.sourceDirectory->CanWrite(WidePathToUtf8(job.sourcePath), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION)) {
            blockSize = blockSize_.load();
            // A block holds at least one byte, or a copy would never end.
            if (blockSize < 1) blockSize = PIPE_BLOCK_SIZE;
        }
        state.pipe = new BLOCK_PIPE(blocks, blockSize);
        state.reader = new STREAM_BLOCKREADER(state.pipe, source);
        state.writer = new STREAM_BLOCKWRITER(state.pipe, state.sink);
        state.reader->Start();
        state.writer->Start();
        WatchCopy(job, state);
        FinishCopy(job, state);
    }

    delete state.counting;
    delete state.verifying;
}

void TRANSFER::WatchCopy(JOBINFO& job, COPY_STATE& state) {
    TRANSFER_CLOCK& clock = GetTransferClock();
    uint64_t lastCheckpoint = clock.Now();
    int64_t previous = 0;
    while (!stopRequested_.load()) {
        const bool finished = state.writer->IsEnded() || job.cancelRequested.load();
        const int64_t transferred = state.writer->GetBytesWritten();
        {
            platform::CRITICAL_SECTION_GUARD guard(lock_);
            job.bytesTransferred = transferred;
            if (transferred > job.bytesToTransfer) {
                AddTotal(transferred - job.bytesToTransfer);
                job.bytesToTransfer = transferred;
            }
        }
        AddDone(transferred - previous);
        if (state.counting && transferred > previous && state.reader->GetError() == 0 &&
            state.writer->GetError() == 0) {
            const int32_t error = state.sink->GetError();
            if (error != 0) {
                state.writer->SetError(error);
            } else if (clock.Now() - lastCheckpoint > CHECKPOINT_INTERVAL_MS) {
                COPY_CHECKPOINT record;
                state.counting->TakeCheckpoint(&record.position, &record.context);
                WriteCopyCheckpoint(job.checkpoint, record);
                lastCheckpoint = clock.Now();
            }
        }
        previous = transferred;
        if (finished) break;
        clock.Sleep(WATCH_INTERVAL_MS);
    }
}

void TRANSFER::FinishCopy(JOBINFO& job, COPY_STATE& state) {
    int32_t result = 0;
    const int32_t readError = state.reader->GetError();
    if (readError != 0) {
        result = TransferSourceResult(readError);
        LOG(power, 1, "Job copy to stream, Source file : %ls\\%ls", job.sourceDirectory->GetPath().GetText(),
            job.sourcePath.GetText());
    } else {
        int32_t error = state.writer->GetError();
        if (error == 0) {
            error = state.sink->GetError();
            state.writer->SetError(error);
        }
        const bool stopped = job.cancelRequested.load() || stopRequested_.load();
        if (error == 0 && !stopped && state.verifying && state.verifying->GetStillToVerify() > 0) {
            // The target holds more than the source gave: it is no copy.
            error = DATA_PROBLEM;
        }
        if (error == 0) {
            result = stopped ? TRANSFER_STOPPED : 0;
        } else if (error == COPY_NOTHING_WRITTEN && job.acceptEmptyCopy) {
            result = 0;
        } else {
            result = TransferTargetResult(error);
            if (job.targetDirectory && !job.targetPath.IsEmpty()) {
                LOG(power, 1, "Job copy to stream, Target file : %ls\\%ls", job.targetDirectory->GetPath().GetText(),
                    job.targetPath.GetText());
            }
        }
    }

    // Each thread ends after its current block.
    delete state.reader;
    delete state.writer;

    STREAM_SINK* ownedSink = nullptr;
    if (result == 0) {
        MD5_DIGEST digest;
        if (state.counting) {
            digest = state.counting->Finish();
            DeleteCopyCheckpoint(job.checkpoint);
        }
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (state.counting) job.digest = digest;
        if (job.ownsSink) {
            ownedSink = job.sink;
            job.sink = nullptr;
        }
    } else {
        state.pipe->Drain();
    }
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.result = result;
    }
    delete ownedSink;
    delete state.pipe;
}
