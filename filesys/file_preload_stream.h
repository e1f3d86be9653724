// FILE_PRELOAD_STREAM: a read-only stream that keeps its whole inner
// stream (owned) in memory in blocks of 8192 bytes, each read from the
// inner stream the first time it is needed and kept until the stream goes.
// Prefetch queues blocks to be read ahead by a worker timer on the thread
// "file_preload", one block per run, while the caller goes on.
//
// Locks: the state lock guards the queue, the position and the timer
// handle; the read lock guards the inner stream. Read takes the state lock,
// then the read lock; the worker loads with only the read lock. A block is
// loaded at most once: the load re-checks its flag under the read lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "filesys/file_stream.h"
#include "kvcore/interface/callback_holder.h"
#include "platform/critical_section.h"

struct TIMER_PAYLOAD;
class WORKER_THREAD;

class FILE_PRELOAD_STREAM : public FILE_STREAM {
public:
    static constexpr uint32_t BLOCK_SHIFT = 13;
    static constexpr uint32_t BLOCK_SIZE = 1u << BLOCK_SHIFT;
    // The error of the operations a preload stream does not offer.
    static constexpr int32_t NOT_SUPPORTED = 15;
    static constexpr uint32_t WORKER_PERIOD_MS = 1;

    // Takes the stream out of the holder (which is emptied); null when the
    // holder is empty. The stream's size must be known (not -1).
    explicit FILE_PRELOAD_STREAM(FILE_STREAM*& holder);
    // Cancels the worker timer, waiting for a block load in progress, then
    // frees the blocks and destroys the inner stream.
    ~FILE_PRELOAD_STREAM() override;

    int32_t GetError() const override;
    // Cut at the end of the data: 0 at the end; -1 (error 6 or 10) when
    // the first block needed cannot be loaded.
    [[nodiscard]] int32_t Read(void* buffer, uint32_t length) override;
    // Over a clone of the inner stream; error 15 and null when there is
    // none.
    FILE_STREAM* Clone() override;
    [[nodiscard]] bool Truncate() override;
    int64_t GetSize() override;
    uint32_t GetStreamFlags() override;
    bool IsSeekable() override { return true; }
    // The result is clamped to 0 ... size; another origin gives error 10.
    [[nodiscard]] bool Seek(int64_t offset, int origin) override;
    int64_t GetPosition() override;
    bool IsRangeReady(int64_t offset, uint32_t length) override;
    uint32_t GetObjectSize() override;
    bool IsReadOnly() override;
    WSTRING GetName() override;
    void Fingerprint(HASH128& hash) override;
    // Error 15, -1.
    [[nodiscard]] int32_t Write(const void* data, uint32_t length) override;
    [[nodiscard]] bool Flush() override;

    // Queues the blocks of the range (cut at the end of the data) that are
    // neither loaded nor queued, and starts the worker timer when none runs.
    void Prefetch(uint32_t offset, uint32_t length);

    uint32_t GetBlockCount() const { return static_cast<uint32_t>(blocks_.size()); }
    // The length of block `index` (the last one holds size mod 8192).
    uint32_t GetBlockLength(uint32_t index) const;
    bool IsBlockLoaded(uint32_t index) const;
    bool HasWorkerTimer();
    uint32_t GetQueuedCount();

private:
    struct BLOCK {
        int32_t next = -1;
        int32_t prev = -1;
        uint8_t* data = nullptr;
        std::atomic<bool> loaded{false};
        bool queued = false;
        int64_t offset = 0;
    };

    // Loads the block unless loaded; the caller holds no read lock. False
    // with the error set when it could not be read.
    bool LoadBlock(uint32_t index);
    void OnWorkerTimer(const TIMER_PAYLOAD* payload);
    // With the state lock held: the first queued block, taken off, or -1.
    int32_t Dequeue();

    FILE_STREAM* inner_;
    std::vector<BLOCK> blocks_;
    int32_t queueFirst_ = -1;
    int32_t queueLast_ = -1;
    uint32_t queueCount_ = 0;
    platform::CRITICAL_SECTION stateLock_;
    platform::CRITICAL_SECTION readLock_;
    WORKER_THREAD* worker_;
    CALLBACK_HOLDER timer_;
    int64_t position_ = 0;
    int64_t size_ = 0;
    std::atomic<int32_t> lastError_{0};
};
