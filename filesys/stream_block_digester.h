// STREAM_BLOCKDIGESTER: the thread "stream_blockdigester" of a copy that
// needs the MD5 of its target, or only its crc32 (CrcOnly). It sits between the reader and the writer
// of a BLOCK_PIPE made with a middle stage: it adds each filled block to
// the digest while the reader fills the next block and the writer writes
// the one before, then passes the block on. Every byte is digested once,
// and the writer never waits for the digest of the block it writes.
//
// The writer writes only what the digester has passed, so the writer's
// count is always the end of a recent block: the digester keeps its count
// and MD5 state at the ends of the last blocks (as many as the pipe can
// hold, and one more), and a checkpoint takes the state at the writer's
// count from there.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "basic/thread.h"
#include "filesys/md5_context.h"

class BLOCK_PIPE;

class STREAM_BLOCKDIGESTER : public THREAD {
public:
    static constexpr size_t STACK_SIZE = 32768;

    // The pipe is not owned; count and context go on from a checkpoint.
    STREAM_BLOCKDIGESTER(BLOCK_PIPE* pipe, int64_t count, const MD5_CONTEXT& context);
    // A digester that takes only the crc32 of the blocks: no MD5, no
    // checkpoint states.
    static STREAM_BLOCKDIGESTER* CrcOnly(BLOCK_PIPE* pipe);
    // As EndAndWait.
    ~STREAM_BLOCKDIGESTER() override;
    STREAM_BLOCKDIGESTER(const STREAM_BLOCKDIGESTER&) = delete;
    STREAM_BLOCKDIGESTER& operator=(const STREAM_BLOCKDIGESTER&) = delete;

    // As STREAM_BLOCKREADER::Start. A thread that cannot be created counts
    // as ended and passes nothing on.
    bool Start();

    // Asks the thread to end after its current block and waits for it.
    void EndAndWait();

    bool IsEnded() const { return ended_.load(); }
    // The bytes digested so far, the checkpoint's count included.
    int64_t GetCount() const;
    // The MD5 state after exactly count bytes, when count is the start or
    // the end of one of the last blocks; false otherwise.
    bool StateAt(int64_t count, MD5_CONTEXT* context) const;
    // After EndAndWait: finalises the MD5 (once); the digest of every
    // byte passed on.
    MD5_DIGEST Finish();
    // After EndAndWait: zlib's crc32 of every byte passed on (CrcOnly).
    uint32_t GetCrc() const { return crc_; }

protected:
    void Run() override;

private:
    struct POINT {
        int64_t count = -1;
        MD5_CONTEXT context;
    };

    BLOCK_PIPE* pipe_;
    bool crcOnly_ = false;
    uint32_t crc_ = 0;
    MD5_CONTEXT context_;  // the thread's own while it runs
    int64_t count_;
    // The last block ends, oldest overwritten first.
    mutable std::mutex pointsLock_;
    std::vector<POINT> points_;
    size_t nextPoint_ = 0;
    bool finalised_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> running_{false};
    std::atomic<bool> ended_{false};
};
