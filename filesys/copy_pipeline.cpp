// The data part of a TRANSFER copy: a reader and a writer thread joined by a
// block pipe, watched by the worker every 100 ms for progress and at once
// when the writer ends. A copy that needs the MD5 of its target (on a
// resumable queue, or with an expected digest) puts a digester thread
// between the two, which digests every block once while the next is read
// and the one before is written; on a resumable queue a checkpoint is
// written at most every 3000 ms, so that an interrupted copy can go on
// later. A copy with an expected digest fails when the digest differs; a
// copy with an expected crc32 takes only that (in the digester, or as it
// writes when made in line) and fails the same way when it differs.
#include "basic/debug_logger.h"
#include "basic/wide_path.h"
#include "filesys/block_pipe.h"
#include "filesys/content_crc.h"
#include "filesys/copy_checkpoint.h"
#include "filesys/file_stream.h"
#include "filesys/md5_counting_sink.h"
#include "filesys/rootdir.h"
#include "filesys/stream_block_digester.h"
#include "filesys/stream_block_reader.h"
#include "filesys/stream_block_writer.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_clock.h"
#include "filesys/transfer_queue.h"
#include "filesys/transfer_results.h"
#include "filesys/verifying_append_sink.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Large blocks, several in flight, keep the hand-overs between the reader
// and the writer few.
constexpr int32_t PIPE_BLOCK_SIZE = 1 << 20;
constexpr int32_t PIPE_BLOCKS = 4;
// Copies up to this size are made in line, without the two threads.
constexpr int64_t IN_LINE_LIMIT = 65536;
// The in-line buffer holds such a copy and a page more, so that its first
// read already ends short.
constexpr int32_t IN_LINE_BUFFER_BYTES = int32_t(IN_LINE_LIMIT) + 4096;
constexpr uint32_t WATCH_INTERVAL_MS = 100;
constexpr uint64_t CHECKPOINT_INTERVAL_MS = 3000;

// Adds the target's bytes from the record's position up to end to the
// record, then leaves the target at end. False when they cannot be read.
bool DigestKeptPart(FILE_STREAM* target, COPY_CHECKPOINT& record, int64_t end) {
    if (!target->Seek(record.position, SEEK_FROM_START)) return false;
    std::vector<uint8_t> buffer(PIPE_BLOCK_SIZE);
    while (record.position < end) {
        const uint32_t want = uint32_t(std::min<int64_t>(int64_t(buffer.size()), end - record.position));
        const int32_t got = target->Read(buffer.data(), want);
        if (got <= 0) return false;
        record.context.Update(buffer.data(), uint32_t(got));
        record.position += got;
    }
    return target->Seek(end, SEEK_FROM_START);
}

}  // namespace

// The threads go first (reader, digester, writer), then the pipe, then the
// sinks the writer wrote to.
struct TRANSFER::COPY_STATE {
    COPY_CHECKPOINT record;  // where the digest starts
    bool digested = false;   // the target's MD5 is taken
    bool crcOnly = false;    // only the crc32 of what is written is taken
    uint32_t crc = 0;        // of a copy made in line
    STREAM_SINK* sink = nullptr;  // what the writer writes to
    std::unique_ptr<VERIFYING_APPEND_SINK> verifying;
    // Copies made in line digest as they write.
    std::unique_ptr<MD5_COUNTING_SINK> counting;
    std::unique_ptr<BLOCK_PIPE> pipe;
    std::unique_ptr<STREAM_BLOCKWRITER> writer;
    std::unique_ptr<STREAM_BLOCKDIGESTER> digester;
    std::unique_ptr<STREAM_BLOCKREADER> reader;
    bool resumable = false;  // checkpoints are written
    // The outcome of a copy made in line, without the pipeline's threads.
    int32_t readError = 0;
    int32_t writeError = 0;
};

void TRANSFER::CopyThroughPipeline(JOBINFO& job, FILE_STREAM* source, FILE_STREAM* target) {
    COPY_STATE state;
    const bool resumable = resumable_.load();
    // The crc32 stands for the MD5 only where no MD5 state is kept.
    const bool crcOnly = job.checkCrc != 0 && !resumable && job.startOffset == 0 && !job.resumeFromTarget;
    const bool verify = !crcOnly && !job.expectedDigest.IsZero();
    state.resumable = resumable;
    state.digested = resumable || verify;
    state.crcOnly = crcOnly;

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

    if (verify && target && state.record.position < job.startOffset &&
        !DigestKeptPart(target, state.record, job.startOffset)) {
        // The digest must cover the part already there.
        const int32_t error = target->GetError();
        const int32_t result = TransferTargetResult(error != 0 ? error : FILE_READ_FAILED);
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.result = result;
        return;
    }

    if (job.type == JOB_COPY) {
        if (job.startOffset > 0) {
            state.verifying.reset(new VERIFYING_APPEND_SINK(target));
            state.sink = state.verifying.get();
        } else {
            state.sink = target;
        }
    } else {
        state.sink = job.sink.Get();
    }

    // Only a non-empty kept part can be the whole target.
    if (target && job.startOffset != 0 && target->GetSize() == job.startOffset) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.alreadyComplete = 1;
        if (verify) {
            // The kept part is the whole target and has been digested.
            MD5_CONTEXT whole = state.record.context;
            whole.Final();
            if (whole.GetDigest().NotEquals(job.expectedDigest)) {
                job.result = TRANSFER_DIGEST_MISMATCH;
                LOG(power, 1, "Job copy, digest mismatch, Target file : %ls\\%ls",
                    job.targetDirectory->GetPath().GetText(), job.targetPath.GetText());
            } else {
                job.digest = whole.GetDigest();
            }
        }
    } else {
        const int32_t blocks = job.sourceDirectory == job.targetDirectory ? 1 : PIPE_BLOCKS;
        int32_t blockSize = PIPE_BLOCK_SIZE;
        if (job.sourceDirectory->UsesAlternateIo() &&
            !job.sourceDirectory->CanWrite(WidePathToUtf8(job.sourcePath), OPEN_WRITE, CREATE_ALWAYS_DISPOSITION)) {
            blockSize = blockSize_.load();
            // A block holds at least one byte, or a copy would never end.
            if (blockSize < 1) blockSize = PIPE_BLOCK_SIZE;
        }
        if (job.bytesToTransfer >= 0 && job.bytesToTransfer <= IN_LINE_LIMIT && job.bytesToTransfer < blockSize) {
            // What fits in one block gains nothing from the threads: it is
            // copied here, without their start and hand-over.
            if (state.digested) {
                state.counting.reset(new MD5_COUNTING_SINK(state.sink, state.record.position, state.record.context));
                state.sink = state.counting.get();
            }
            CopyInLine(job, state, source, blockSize);
        } else {
            state.pipe.reset(new BLOCK_PIPE(blocks, blockSize, state.digested || state.crcOnly));
            if (state.crcOnly) {
                state.digester.reset(STREAM_BLOCKDIGESTER::CrcOnly(state.pipe.get()));
            } else if (state.digested) {
                state.digester.reset(
                    new STREAM_BLOCKDIGESTER(state.pipe.get(), state.record.position, state.record.context));
            }
            state.reader.reset(new STREAM_BLOCKREADER(state.pipe.get(), source));
            state.writer.reset(new STREAM_BLOCKWRITER(state.pipe.get(), state.sink));
            if (state.digester && !state.digester->Start()) {
                // Without its digester the copy cannot be digested.
                state.readError = FILE_READ_FAILED;
            } else {
                state.reader->Start();
                state.writer->Start();
                WatchCopy(job, state);
                state.readError = state.reader->GetError();
                state.writeError = state.writer->GetError();
            }
        }
        FinishCopy(job, state);
    }
}

void TRANSFER::CopyInLine(JOBINFO& job, COPY_STATE& state, FILE_STREAM* source, int32_t blockSize) {
    if (!inLineBuffer_) inLineBuffer_.reset(new uint8_t[IN_LINE_BUFFER_BYTES]);
    uint8_t* buffer = inLineBuffer_.get();
    const int32_t chunk = std::min(blockSize, IN_LINE_BUFFER_BYTES);
    int64_t written = 0;
    // As the reader and the writer thread would: blocks until a short read,
    // a failed read is not written, a short or failed write ends the copy.
    while (!stopRequested_.load() && !job.cancelRequested.load()) {
        const int32_t got = source->Read(buffer, uint32_t(chunk));
        if (got < 0) {
            const int32_t error = source->GetError();
            state.readError = error != 0 ? error : FILE_READ_FAILED;
            break;
        }
        const int32_t wrote = state.sink->Write(buffer, uint32_t(got));
        if (wrote < 0) {
            const int32_t error = state.sink->GetError();
            state.writeError = error != 0 ? error : FILE_WRITE_FAILED;
            break;
        }
        written += wrote;
        if (state.crcOnly) state.crc = ContentCrc(state.crc, buffer, size_t(wrote));
        if (wrote < got) {
            const int32_t error = state.sink->GetError();
            state.writeError = error != 0 ? error : FILE_WRITE_FAILED;
            break;
        }
        if (got < chunk) {
            if (written == 0) state.writeError = COPY_NOTHING_WRITTEN;
            break;
        }
    }
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.bytesTransferred = written;
        if (written > job.bytesToTransfer) {
            AddTotal(written - job.bytesToTransfer);
            job.bytesToTransfer = written;
        }
    }
    AddDone(written);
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
        if (state.digester && transferred > previous && state.reader->GetError() == 0 &&
            state.writer->GetError() == 0) {
            const int32_t error = state.writer->GetSinkError();
            if (error != 0) {
                state.writer->SetError(error);
            } else if (state.resumable && clock.Now() - lastCheckpoint > CHECKPOINT_INTERVAL_MS) {
                // The digest at the end of what has been written and
                // flushed: the digester has always passed that point.
                COPY_CHECKPOINT record;
                record.position = state.record.position + state.writer->FlushSink();
                if (state.digester->StateAt(record.position, &record.context)) {
                    WriteCopyCheckpoint(job.checkpoint, record);
                    lastCheckpoint = clock.Now();
                }
            }
        }
        previous = transferred;
        if (finished) break;
        // The writer's end (its thread's, when the end event could not be
        // made) cuts the interval short.
        const platform::HANDLE ended = state.writer->GetEndEvent();
        clock.Wait(ended ? ended : state.writer->GetHandle(), WATCH_INTERVAL_MS);
    }
}

void TRANSFER::FinishCopy(JOBINFO& job, COPY_STATE& state) {
    int32_t result = 0;
    const int32_t readError = state.readError;
    if (readError != 0) {
        result = TransferSourceResult(readError);
        LOG(power, 1, "Job copy to stream, Source file : %ls\\%ls", job.sourceDirectory->GetPath().GetText(),
            job.sourcePath.GetText());
    } else {
        int32_t error = state.writeError;
        // A writer still in a write (a cancelled copy) is asked between two.
        if (error == 0) error = state.writer ? state.writer->GetSinkError() : state.sink->GetError();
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
    state.reader.reset();
    if (state.digester) state.digester->EndAndWait();
    state.writer.reset();

    std::unique_ptr<STREAM_SINK> ownedSink;
    MD5_DIGEST digest;
    if (result == 0 && state.digested) {
        bool flushed = true;
        if (state.counting) {
            digest = state.counting->Finish(&flushed);
        } else {
            flushed = state.sink->Flush();
            digest = state.digester->Finish();
        }
        // A file target that cannot be flushed is no copy.
        if (!flushed && job.type == JOB_COPY) {
            const int32_t error = state.sink->GetError();
            result = TransferTargetResult(error != 0 ? error : FILE_WRITE_FAILED);
        }
        if (result == 0 && state.resumable) DeleteCopyCheckpoint(job.checkpoint);
        if (result == 0 && !job.expectedDigest.IsZero() && digest.NotEquals(job.expectedDigest)) {
            result = TRANSFER_DIGEST_MISMATCH;
            LOG(power, 1, "Job copy, digest mismatch, Target file : %ls\\%ls",
                job.targetDirectory ? job.targetDirectory->GetPath().GetText() : u"", job.targetPath.GetText());
        }
    }
    if (result == 0 && state.crcOnly) {
        // The target reaches the disk (or its volume's later sync); a
        // target that cannot be flushed is no copy.
        if (!state.sink->Flush()) {
            const int32_t error = state.sink->GetError();
            result = TransferTargetResult(error != 0 ? error : FILE_WRITE_FAILED);
        }
    }
    if (result == 0 && state.crcOnly) {
        const uint32_t crc = state.digester ? state.digester->GetCrc() : state.crc;
        if (crc != job.expectedCrc) {
            result = TRANSFER_DIGEST_MISMATCH;
            LOG(power, 1, "Job copy, digest mismatch, Target file : %ls\\%ls",
                job.targetDirectory ? job.targetDirectory->GetPath().GetText() : u"", job.targetPath.GetText());
        }
    }
    if (result == 0) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (state.digested) job.digest = digest;
        ownedSink = job.sink.TakeOwned();
    } else if (state.pipe) {
        state.pipe->Drain();
    }
    {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        job.result = result;
    }
    // The owned sink goes after the lock, once the writer is gone.
    ownedSink.reset();
    state.digester.reset();
    state.pipe.reset();
}
