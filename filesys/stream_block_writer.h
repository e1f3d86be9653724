// STREAM_BLOCKWRITER: the thread "stream_blockwriter" of a copy. It writes
// the filled blocks of a BLOCK_PIPE to the sink in order until the reader
// has finished and the pipe is empty, a block carries a read error, or a
// write fails. A writer that wrote nothing at all ends with error
// COPY_NOTHING_WRITTEN; a write that fails or comes back short without an
// error of the sink ends it with FILE_WRITE_FAILED.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "basic/thread.h"
#include "platform/handle.h"

class BLOCK_PIPE;
class STREAM_SINK;

class STREAM_BLOCKWRITER : public THREAD {
public:
    static constexpr size_t STACK_SIZE = 32768;

    // Neither is owned.
    STREAM_BLOCKWRITER(BLOCK_PIPE* pipe, STREAM_SINK* sink);
    // Asks the thread to end after its current block and waits for it.
    ~STREAM_BLOCKWRITER() override;
    STREAM_BLOCKWRITER(const STREAM_BLOCKWRITER&) = delete;
    STREAM_BLOCKWRITER& operator=(const STREAM_BLOCKWRITER&) = delete;

    // As STREAM_BLOCKREADER::Start; a thread that cannot be created counts
    // as ended with write error 7.
    bool Start();

    bool IsEnded() const { return ended_.load(); }
    bool IsRunning() const { return running_.load(); }
    int32_t GetError() const { return error_.load(); }
    void SetError(int32_t error) { error_.store(error); }
    int64_t GetBytesWritten() const { return bytesWritten_.load(); }
    // Flushes the sink between two of the thread's writes; answers the
    // bytes written before the flush. A checkpoint taken from it covers
    // bytes that are in the target.
    int64_t FlushSink();
    // The sink's GetError, asked between two of the thread's writes.
    int32_t GetSinkError();
    // A manual-reset event, signalled once the writer has ended (IsEnded).
    platform::HANDLE GetEndEvent() const { return endEvent_; }

protected:
    void Run() override;

private:
    BLOCK_PIPE* pipe_;
    STREAM_SINK* sink_;
    std::atomic<bool> done_{false};
    std::atomic<int64_t> bytesWritten_{0};
    // Held during each write and by FlushSink: the writer's own.
    std::mutex writeLock_;
    std::atomic<int32_t> error_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
    platform::HANDLE endEvent_;
};
