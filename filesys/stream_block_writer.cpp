/*
 * Takes filled blocks from the pipe in order and writes them to the sink on its own thread.
 * writeLock_ is held around each write, so FlushSink and GetSinkError, called from other threads,
 * come between two writes. However Run ends, it sets the flags and then signals the end event.
 */
#include "filesys/stream_block_writer.h"

#include "filesys/block_pipe.h"
#include "filesys/stream_codes.h"
#include "filesys/stream_sink.h"
#include "filesys/transfer_results.h"
#include "platform/event.h"

STREAM_BLOCKWRITER::STREAM_BLOCKWRITER(BLOCK_PIPE* pipe, STREAM_SINK* sink)
    : THREAD("stream_blockwriter", nullptr), pipe_(pipe), sink_(sink), endEvent_(platform::CreateEvent(true, false)) {}

STREAM_BLOCKWRITER::~STREAM_BLOCKWRITER() {
    done_ = true;
    pipe_->WakeWriter();
    while (!Join(10)) {
    }
    // Closed only after the join, because Run signals the event as its last step.
    if (endEvent_) platform::CloseHandle(endEvent_);
}

bool STREAM_BLOCKWRITER::Start() {
    if (running_.load()) {
        done_ = true;
        return false;
    }
    running_ = true;
    if (!THREAD::Start(STACK_SIZE, false)) {
        error_ = FILE_WRITE_FAILED;
        running_ = false;
        ended_ = true;
        if (endEvent_) platform::SetEvent(endEvent_);
        return false;
    }
    return true;
}

int64_t STREAM_BLOCKWRITER::FlushSink() {
    // With the lock held no write can come between the flush and the reading of the count, so the
    // answer covers only bytes the flush has seen.
    std::lock_guard<std::mutex> guard(writeLock_);
    sink_->Flush();
    return bytesWritten_.load();
}

int32_t STREAM_BLOCKWRITER::GetSinkError() {
    std::lock_guard<std::mutex> guard(writeLock_);
    return sink_->GetError();
}

void STREAM_BLOCKWRITER::Run() {
    while (!done_.load()) {
        bool producing = true;
        BLOCK_PIPE::BLOCK* block = pipe_->PeekFilled(&producing);
        if (!block) {
            if (!producing) {
                // An empty source still sends one block of length 0, which leaves the count at 0
                // and so ends here with COPY_NOTHING_WRITTEN.
                if (bytesWritten_.load() == 0) error_ = COPY_NOTHING_WRITTEN;
                break;
            }
            pipe_->WaitForData();
            continue;
        }
        if (block->error != 0 || block->length < 0) {
            // A read error stops the writer but leaves error_ alone; the reader's GetError tells
            // it.
            done_ = true;
        } else {
            std::lock_guard<std::mutex> guard(writeLock_);
            const int32_t wrote = sink_->Write(block->data, uint32_t(block->length));
            if (wrote < 0) {
                const int32_t error = sink_->GetError();
                block->error = error != 0 ? error : FILE_WRITE_FAILED;
                error_ = block->error;
                done_ = true;
            } else {
                // Part of a block counts too: 4096 of 8192 bytes written adds 4096, and the error
                // is set below.
                bytesWritten_.fetch_add(wrote);
                if (wrote < block->length) {
                    // A short write (a full disk) must not pass for a copy.
                    const int32_t error = sink_->GetError();
                    error_ = error != 0 ? error : FILE_WRITE_FAILED;
                    done_ = true;
                }
            }
        }
        BlockPipePop(*pipe_);
    }
    ended_ = true;
    running_ = false;
    // Signalled last, so whoever wakes on the event finds IsEnded true and IsRunning false.
    if (endEvent_) platform::SetEvent(endEvent_);
}
