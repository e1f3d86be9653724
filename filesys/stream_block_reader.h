// STREAM_BLOCKREADER: the thread "stream_blockreader" of a copy. It fills
// the blocks of a BLOCK_PIPE from the source stream until the source ends
// or a read fails, then ends production so that the writer finishes.
//
// The worker reads the counts, the error and the ended flag while the
// thread runs, so they are atomics.
#pragma once

#include <atomic>
#include <cstdint>

#include "basic/thread.h"

class BLOCK_PIPE;
class FILE_STREAM;

class STREAM_BLOCKREADER : public THREAD {
public:
    // The stack it asks for (the platform raises it to its floor).
    static constexpr size_t STACK_SIZE = 32768;

    // Neither is owned.
    STREAM_BLOCKREADER(BLOCK_PIPE* pipe, FILE_STREAM* source);
    // Asks the thread to end after its current block and waits for it.
    ~STREAM_BLOCKREADER() override;

    // Starts the thread; it counts as running from here on. A thread that
    // runs already is not started again (false). A thread that cannot be
    // created counts as ended with read error 6, and production ends.
    bool Start();

    bool IsEnded() const { return ended_.load(); }
    bool IsRunning() const { return running_.load(); }
    int32_t GetError() const { return error_.load(); }
    int64_t GetBytesRead() const { return bytesRead_.load(); }

protected:
    void Run() override;

private:
    BLOCK_PIPE* pipe_;
    FILE_STREAM* source_;
    std::atomic<bool> done_{false};
    std::atomic<int64_t> bytesRead_{0};
    std::atomic<int32_t> error_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
};
