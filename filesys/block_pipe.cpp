#include "filesys/block_pipe.h"

#include "basic/memory.h"
#include "platform/event.h"
#include "platform/wait.h"

BLOCK_PIPE::BLOCK_PIPE(int32_t count, int32_t blockSize)
    : dataEvent_(platform::CreateEvent(true, false)), spaceEvent_(platform::CreateEvent(true, false)) {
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

BLOCK_PIPE::BLOCK* BLOCK_PIPE::TakeFreeBlock() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (filled_ == count_) return nullptr;
    BLOCK* block = &blocks_[(readIndex_ + filled_) % count_];
    filled_ += 1;
    if (filled_ == count_) platform::ResetEvent(spaceEvent_.get());
    block->inUse = 1;
    return block;
}

void BLOCK_PIPE::FillDone(BLOCK* block) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    block->inUse = 0;
    platform::SetEvent(dataEvent_.get());
}

BLOCK_PIPE::BLOCK* BLOCK_PIPE::PeekFilled(bool* producing) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    *producing = producing_;
    if (filled_ < 1 || blocks_[readIndex_].inUse) return nullptr;
    return &blocks_[readIndex_];
}

void BLOCK_PIPE::EndProduction() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    if (!producing_) return;
    producing_ = false;
    platform::SetEvent(spaceEvent_.get());
    platform::SetEvent(dataEvent_.get());
}

void BLOCK_PIPE::WakeWriter() { platform::SetEvent(dataEvent_.get()); }

void BLOCK_PIPE::WaitForSpace() { platform::WaitForSingleObject(spaceEvent_.get(), platform::INFINITE); }

void BLOCK_PIPE::WaitForData() { platform::WaitForSingleObject(dataEvent_.get(), platform::INFINITE); }

void BLOCK_PIPE::Drain() {
    for (;;) {
        platform::CRITICAL_SECTION_GUARD guard(lock_);
        if (filled_ <= 0 || blocks_[readIndex_].inUse) return;
        BlockPipePop(*this);
    }
}

void BlockPipePop(BLOCK_PIPE& pipe) {
    platform::CRITICAL_SECTION_GUARD guard(pipe.lock_);
    pipe.readIndex_ = (pipe.readIndex_ + 1) % pipe.count_;
    pipe.filled_ -= 1;
    platform::SetEvent(pipe.spaceEvent_.get());
    if (pipe.filled_ == 0 || pipe.blocks_[pipe.readIndex_].inUse) platform::ResetEvent(pipe.dataEvent_.get());
}

int32_t BLOCK_PIPE::GetFilled() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return filled_;
}

int32_t BLOCK_PIPE::GetReadIndex() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return readIndex_;
}

bool BLOCK_PIPE::IsProducing() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return producing_;
}

bool BLOCK_PIPE::IsDataEventOpen() const {
    return platform::WaitForSingleObject(dataEvent_.get(), 0) == platform::WAIT_OBJECT_0;
}

bool BLOCK_PIPE::IsSpaceEventOpen() const {
    return platform::WaitForSingleObject(spaceEvent_.get(), 0) == platform::WAIT_OBJECT_0;
}
