/*
 * Runs the middle stage of a block pipe: Run peeks at a filled block, adds it to the MD5 or the
 * crc32, and passes it on. After each MD5 block it stores count and state in a ring under
 * pointsLock_, where GetCount and StateAt read them from other threads. The context and the crc32
 * have no lock, so Finish and GetCrc must wait for EndAndWait.
 */
#include "filesys/stream_block_digester.h"

#include "filesys/block_pipe.h"
#include "filesys/content_crc.h"

STREAM_BLOCKDIGESTER::STREAM_BLOCKDIGESTER(BLOCK_PIPE* pipe, int64_t count, const MD5_CONTEXT& context)
    : THREAD("stream_blockdigester", nullptr),
      pipe_(pipe),
      context_(context),
      count_(count),
      points_(size_t(pipe->GetBlockCount()) + 1) {
    points_[0].count = count;
    points_[0].context = context;
    // Point 0 holds the starting state, so a checkpoint taken before the first block ends finds
    // it. A pipe of 4 blocks has 5 points, and the first block end goes to point 1.
    nextPoint_ = 1 % points_.size();
}

STREAM_BLOCKDIGESTER* STREAM_BLOCKDIGESTER::CrcOnly(BLOCK_PIPE* pipe) {
    MD5_CONTEXT unused;
    unused.Init();
    STREAM_BLOCKDIGESTER* digester = new STREAM_BLOCKDIGESTER(pipe, 0, unused);
    digester->crcOnly_ = true;
    return digester;
}

STREAM_BLOCKDIGESTER::~STREAM_BLOCKDIGESTER() { EndAndWait(); }

void STREAM_BLOCKDIGESTER::EndAndWait() {
    done_ = true;
    // Woken again on every poll: a wake that came just before the thread
    // closed its signal is not lost.
    do {
        pipe_->WakeStage();
    } while (!Join(10));
}

bool STREAM_BLOCKDIGESTER::Start() {
    if (running_.load()) {
        done_ = true;
        return false;
    }
    running_ = true;
    if (!THREAD::Start(STACK_SIZE, false)) {
        running_ = false;
        ended_ = true;
        // Run never gets to its own EndStage here, so the stage is ended in its place.
        pipe_->EndStage();
        return false;
    }
    return true;
}

int64_t STREAM_BLOCKDIGESTER::GetCount() const {
    std::lock_guard<std::mutex> guard(pointsLock_);
    // The newest point lies one before nextPoint_. The size is added first because the index is
    // unsigned: with 5 points and nextPoint_ 0, (0 + 5 - 1) % 5 gives 4.
    return points_[(nextPoint_ + points_.size() - 1) % points_.size()].count;
}

bool STREAM_BLOCKDIGESTER::StateAt(int64_t count, MD5_CONTEXT* context) const {
    std::lock_guard<std::mutex> guard(pointsLock_);
    for (const POINT& point : points_) {
        if (point.count == count) {
            *context = point.context;
            return true;
        }
    }
    return false;
}

MD5_DIGEST STREAM_BLOCKDIGESTER::Finish() {
    if (!finalised_) {
        context_.Final();
        finalised_ = true;
    }
    return context_.GetDigest();
}

void STREAM_BLOCKDIGESTER::Run() {
    while (!done_.load()) {
        bool producing = true;
        BLOCK_PIPE::BLOCK* block = pipe_->PeekForStage(&producing);
        if (!block) {
            if (!producing) break;
            pipe_->WaitForStage();
            continue;
        }
        // A block that carries a read error goes on as it is: the writer
        // ends at it.
        if (block->error == 0 && block->length > 0 && crcOnly_) {
            crc_ = ContentCrc(crc_, block->data, size_t(block->length));
        } else if (block->error == 0 && block->length > 0) {
            context_.Update(block->data, uint32_t(block->length));
            count_ += block->length;
            std::lock_guard<std::mutex> guard(pointsLock_);
            points_[nextPoint_].count = count_;
            points_[nextPoint_].context = context_;
            nextPoint_ = (nextPoint_ + 1) % points_.size();
        }
        // The point is stored before the block is passed on: the writer may write the block at
        // once, and a checkpoint then asks StateAt for its end.
        pipe_->PassDone();
    }
    ended_ = true;
    running_ = false;
    pipe_->EndStage();
}
