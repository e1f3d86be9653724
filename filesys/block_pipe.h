// BLOCK_PIPE: the ring of fixed-size blocks between a copy's reader thread
// (STREAM_BLOCKREADER), which fills blocks from the source, and its writer
// thread (STREAM_BLOCKWRITER), which empties them into the sink in order.
//
// The lock guards the counters and the blocks' flags; the threads hold it
// only to take or give back a block, never while they read or write. The
// data signal is open while a filled block is ready, the space signal while
// a block is free; both stay open until closed (manual reset). The lock
// and the signals are the pipe's own, so the two threads hand blocks over
// without any lock shared with the rest of the process.
//
// A pipe made with a middle stage (STREAM_BLOCKDIGESTER) puts it between
// the two: it takes each filled block in order, reads it while the reader
// fills the next and the writer writes the one before, and passes it on;
// the writer takes only blocks the stage has passed. The stage's signal is
// open while a filled block waits for it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class BLOCK_PIPE {
public:
    struct BLOCK {
        uint8_t* data = nullptr;
        int32_t capacity = 0;
        int32_t length = 0;  // bytes put in by the reader; negative when the read failed
        uint8_t inUse = 0;   // the reader is filling it
        int32_t error = 0;   // stream error code of the read or the write
    };

    // count blocks of blockSize bytes; producing, empty. With a middle
    // stage the writer waits for the stage to pass each block.
    BLOCK_PIPE(int32_t count, int32_t blockSize, bool middleStage = false);
    // Ends production, drains, frees the blocks and closes the events.
    ~BLOCK_PIPE();
    BLOCK_PIPE(const BLOCK_PIPE&) = delete;
    BLOCK_PIPE& operator=(const BLOCK_PIPE&) = delete;

    // Reader: the next free block, marked in use, or null when the pipe is
    // full (wait for space, then ask again).
    BLOCK* TakeFreeBlock();
    // Reader: the block is filled; the writer may take it.
    void FillDone(BLOCK* block);
    // Writer: the block at the read index when it is filled (and passed by
    // the middle stage), else null; producing tells whether one may still
    // come (from the reader, or from a middle stage that has not ended).
    BLOCK* PeekFilled(bool* producing);
    // Middle stage: the next filled block it has not passed yet, else null
    // (its signal then closes); producing as for the writer's reader.
    BLOCK* PeekForStage(bool* producing);
    // Middle stage: the block it took last is passed on to the writer.
    void PassDone();
    // Middle stage: it passes no more blocks; a waiting writer wakes up.
    void EndStage();
    void WaitForStage();
    // Clears producing and opens the space and stage signals, and the data
    // signal of a pipe without a middle stage (once); the waiting threads
    // wake up.
    void EndProduction();
    // Opens the data signal so that a waiting writer looks at its flags.
    void WakeWriter();
    // Opens the middle stage's signal so that it looks at its flags.
    void WakeStage();
    void WaitForSpace();
    void WaitForData();
    // Consumes every filled block at the read index that is not in use;
    // only once the middle stage has ended.
    void Drain();

    int32_t GetBlockCount() const { return count_; }
    int32_t GetBlockSize() const { return blockSize_; }
    int32_t GetFilled();
    int32_t GetReadIndex();
    bool IsProducing();
    bool IsDataEventOpen() const;
    bool IsSpaceEventOpen() const;

private:
    friend void BlockPipePop(BLOCK_PIPE& pipe);

    void Allocate(int32_t count, int32_t blockSize);
    void FreeBlocks();
    // With the lock held.
    void PopLocked();
    void SetData(bool open);
    void SetSpace(bool open);
    void SetStage(bool open);
    // The writer's next block is ready (with the lock held).
    bool WriterBlockReady() const;

    int32_t count_ = 0;
    int32_t blockSize_ = 0;
    int32_t filled_ = 0;
    int32_t readIndex_ = 0;
    bool producing_ = true;
    bool middleStage_ = false;
    bool stageEnded_ = false;
    // Filled blocks from the read index on that the middle stage passed.
    int32_t passed_ = 0;
    BLOCK* blocks_ = nullptr;
    mutable std::mutex lock_;
    std::condition_variable dataChanged_;
    std::condition_variable spaceChanged_;
    std::condition_variable stageChanged_;
    bool dataOpen_ = false;
    bool spaceOpen_ = false;
    bool stageOpen_ = false;
};

// Writer: gives back the block at the read index (under the pipe's lock):
// the read index moves on, the space signal opens, and the data signal
// closes when no filled block is ready next.
void BlockPipePop(BLOCK_PIPE& pipe);
