/*
 * Passes fixed-size blocks through a ring from producers to a writer, optionally by way of a
 * middle stage that handles each block in between. A producer takes a block, fills it and reports
 * it done; the stage, if there is one, peeks at blocks and passes them in ring order; the writer
 * peeks at the oldest block and pops it. One mutex guards the indices and counts, and three flags
 * with condition variables let each party sleep until there may be work. EndProduction, and
 * EndStage behind a stage, tell the later parties that no more blocks will come.
 */
#include "filesys/block_pipe.h"

#include "basic/memory.h"

BLOCK_PIPE::BLOCK_PIPE(int32_t count, int32_t blockSize, bool middleStage) : middleStage_(middleStage) {
    Allocate(count, blockSize);
}

BLOCK_PIPE::~BLOCK_PIPE() {
    EndProduction();
    Drain();
    FreeBlocks();
}

void BLOCK_PIPE::Allocate(int32_t count, int32_t blockSize) {
    FreeBlocks();
    count_ = count < 1 ? 1 : count;
    blockSize_ = blockSize;
    blocks_ = new BLOCK[count_];
    for (int32_t i = 0; i < count_; ++i) {
        blocks_[i].capacity = blockSize;
        blocks_[i].data = static_cast<uint8_t*>(AllocMemory(size_t(blockSize)));
    }
}

void BLOCK_PIPE::FreeBlocks() {
    if (!blocks_) return;
    for (int32_t i = count_ - 1; i >= 0; --i) FreeMemory(blocks_[i].data);
    delete[] blocks_;
    blocks_ = nullptr;
}

void BLOCK_PIPE::SetData(bool open) {
    dataOpen_ = open;
    if (open) dataChanged_.notify_all();
}

void BLOCK_PIPE::SetSpace(bool open) {
    spaceOpen_ = open;
    if (open) spaceChanged_.notify_all();
}

void BLOCK_PIPE::SetStage(bool open) {
    stageOpen_ = open;
    if (open) stageChanged_.notify_all();
}

bool BLOCK_PIPE::WriterBlockReady() const {
    // Behind a stage only passed blocks count. Without one the oldest block itself has to be done,
    // since later blocks may finish filling before it.
    if (middleStage_) return passed_ > 0;
    return filled_ > 0 && !blocks_[readIndex_].inUse;
}

BLOCK_PIPE::BLOCK* BLOCK_PIPE::TakeFreeBlock() {
    std::lock_guard<std::mutex> guard(lock_);
    if (filled_ == count_) return nullptr;
    // The free block follows the filled ones: with count_ 4, readIndex_ 3 and filled_ 2 it is (3 +
    // 2) % 4 = 1.
    BLOCK* block = &blocks_[(readIndex_ + filled_) % count_];
    filled_ += 1;
    if (filled_ == count_) SetSpace(false);
    // The block already counts in filled_, so inUse keeps the readers off it until FillDone.
    block->inUse = 1;
    return block;
}

void BLOCK_PIPE::FillDone(BLOCK* block) {
    std::lock_guard<std::mutex> guard(lock_);
    block->inUse = 0;
    if (middleStage_) {
        SetStage(true);
    } else {
        SetData(true);
    }
}

BLOCK_PIPE::BLOCK* BLOCK_PIPE::PeekFilled(bool* producing) {
    std::lock_guard<std::mutex> guard(lock_);
    *producing = middleStage_ ? !stageEnded_ : producing_;
    if (!WriterBlockReady()) return nullptr;
    return &blocks_[readIndex_];
}

BLOCK_PIPE::BLOCK* BLOCK_PIPE::PeekForStage(bool* producing) {
    std::lock_guard<std::mutex> guard(lock_);
    *producing = producing_;
    BLOCK* block = &blocks_[(readIndex_ + passed_) % count_];
    if (passed_ >= filled_ || block->inUse) {
        // Reopened by the next FillDone or by the end of production.
        if (producing_) SetStage(false);
        return nullptr;
    }
    return block;
}

void BLOCK_PIPE::PassDone() {
    std::lock_guard<std::mutex> guard(lock_);
    passed_ += 1;
    SetData(true);
}

void BLOCK_PIPE::EndStage() {
    std::lock_guard<std::mutex> guard(lock_);
    stageEnded_ = true;
    SetData(true);
}

void BLOCK_PIPE::WaitForStage() {
    std::unique_lock<std::mutex> guard(lock_);
    // The flag is tested under the lock, so a wake-up that came before the wait is not lost.
    stageChanged_.wait(guard, [this] { return stageOpen_; });
}

void BLOCK_PIPE::WakeStage() {
    std::lock_guard<std::mutex> guard(lock_);
    SetStage(true);
}

void BLOCK_PIPE::EndProduction() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!producing_) return;
    producing_ = false;
    // Producers waiting for space must wake to see that production is over.
    SetSpace(true);
    // Behind a middle stage the writer waits for the stage's end instead.
    if (!middleStage_) SetData(true);
    SetStage(true);
}

void BLOCK_PIPE::WakeWriter() {
    std::lock_guard<std::mutex> guard(lock_);
    SetData(true);
}

void BLOCK_PIPE::WaitForSpace() {
    std::unique_lock<std::mutex> guard(lock_);
    spaceChanged_.wait(guard, [this] { return spaceOpen_; });
}

void BLOCK_PIPE::WaitForData() {
    std::unique_lock<std::mutex> guard(lock_);
    dataChanged_.wait(guard, [this] { return dataOpen_; });
}

void BLOCK_PIPE::Drain() {
    std::lock_guard<std::mutex> guard(lock_);
    while (filled_ > 0 && !blocks_[readIndex_].inUse) PopLocked();
}

// Needs the lock held and at least one filled block; neither is checked here.
void BLOCK_PIPE::PopLocked() {
    readIndex_ = (readIndex_ + 1) % count_;
    filled_ -= 1;
    // passed_ counts from readIndex_, so it shrinks with the block that leaves.
    if (passed_ > 0) passed_ -= 1;
    SetSpace(true);
    if (!WriterBlockReady()) SetData(false);
}

void BlockPipePop(BLOCK_PIPE& pipe) {
    std::lock_guard<std::mutex> guard(pipe.lock_);
    pipe.PopLocked();
}

int32_t BLOCK_PIPE::GetFilled() {
    std::lock_guard<std::mutex> guard(lock_);
    return filled_;
}

int32_t BLOCK_PIPE::GetReadIndex() {
    std::lock_guard<std::mutex> guard(lock_);
    return readIndex_;
}

bool BLOCK_PIPE::IsProducing() {
    std::lock_guard<std::mutex> guard(lock_);
    return producing_;
}

bool BLOCK_PIPE::IsDataEventOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return dataOpen_;
}

bool BLOCK_PIPE::IsSpaceEventOpen() const {
    std::lock_guard<std::mutex> guard(lock_);
    return spaceOpen_;
}
