/*
 * Serves reads from memory blocks that are filled from the inner stream on demand or ahead of
 * time. Read and the worker callback both go through LoadBlock, which seeks and reads the inner
 * stream as one step. Prefetch links block indices into a queue and starts a timer; OnWorkerTimer
 * takes one index per run and drops the timer once the queue is empty. Position and size are kept
 * here, so seeking leaves the inner stream alone.
 */
#include "filesys/file_preload_stream.h"

#include <algorithm>
#include <cstring>

#include "basic/memory.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/worker_thread.h"

namespace {

const char WORKER_NAME[] = "file_preload";

}  // namespace

// inner_ takes the pointer before the holder is cleared, so the caller no longer owns it. Negative
// positions and sizes from the inner stream count as 0.
FILE_PRELOAD_STREAM::FILE_PRELOAD_STREAM(FILE_STREAM*& holder) : inner_(holder) {
    holder = nullptr;
    if (inner_) {
        position_ = std::max<int64_t>(inner_->GetPosition(), 0);
        size_ = std::max<int64_t>(inner_->GetSize(), 0);
    }
    // The extra block holds the remainder: 20000 bytes give 2 + 1 = 3 blocks, the last with 3616
    // bytes, while 16384 bytes also give 3, the last one empty.
    const size_t count = static_cast<size_t>(size_ >> BLOCK_SHIFT) + 1;
    // Built at full size and moved in whole, because a BLOCK with its atomic flag cannot be copied
    // or moved.
    blocks_ = std::vector<BLOCK>(count);
    for (size_t i = 0; i < count; ++i) blocks_[i].offset = static_cast<int64_t>(i) << BLOCK_SHIFT;
    THREAD_SERVER* server = GetThreadServer();
    worker_ = server ? server->GetThread(WORKER_NAME) : nullptr;
}

FILE_PRELOAD_STREAM::~FILE_PRELOAD_STREAM() {
    CALLBACK_HOLDER timer;
    {
        platform::CRITICAL_SECTION_GUARD guard(stateLock_);
        // The handle is taken out under the lock but removed after it is released: a running
        // OnWorkerTimer needs the state lock to finish, so waiting while holding it would
        // deadlock.
        timer = timer_;
        timer_ = CALLBACK_HOLDER();
        queueFirst_ = queueLast_ = -1;
        queueCount_ = 0;
    }
    // Removed on the worker thread, which finishes a run (and its load)
    // first; no run starts afterwards.
    if (!timer.IsEmpty()) timer.Reset(WORKER_THREAD::CALL_WAIT);
    for (BLOCK& block : blocks_) FreeMemory(block.data);
    delete inner_;
}

uint32_t FILE_PRELOAD_STREAM::GetBlockLength(uint32_t index) const {
    const int64_t start = static_cast<int64_t>(index) << BLOCK_SHIFT;
    if (start >= size_) return 0;
    return static_cast<uint32_t>(std::min<int64_t>(size_ - start, BLOCK_SIZE));
}

bool FILE_PRELOAD_STREAM::IsBlockLoaded(uint32_t index) const {
    return index < blocks_.size() && blocks_[index].loaded.load(std::memory_order_acquire);
}

bool FILE_PRELOAD_STREAM::LoadBlock(uint32_t index) {
    BLOCK& block = blocks_[index];
    platform::CRITICAL_SECTION_GUARD guard(readLock_);
    if (block.loaded.load(std::memory_order_acquire)) return true;
    const uint32_t length = GetBlockLength(index);
    if (length == 0) {
        // The empty last block of a file of whole blocks holds nothing to
        // read.
        block.loaded.store(true, std::memory_order_release);
        return true;
    }
    // Each load moves the inner position, so every load seeks first, under the same lock as the
    // read.
    if (!inner_ || !inner_->Seek(block.offset, SEEK_FROM_START)) {
        lastError_ = SEEK_FAILED;
        return false;
    }
    uint8_t* data = static_cast<uint8_t*>(AllocMemory(length));
    const int32_t got = data ? inner_->Read(data, length) : -1;
    if (got != static_cast<int32_t>(length)) {
        FreeMemory(data);
        lastError_ = FILE_READ_FAILED;
        return false;
    }
    // Stored before the flag, whose release order lets a thread that sees loaded also see the
    // pointer.
    block.data = data;
    block.loaded.store(true, std::memory_order_release);
    return true;
}

int32_t FILE_PRELOAD_STREAM::Read(void* buffer, uint32_t length) {
    lastError_ = STREAM_OK;
    platform::CRITICAL_SECTION_GUARD guard(stateLock_);
    // LoadBlock enters the read lock again on this thread, so the lock has to be re-entrant.
    platform::CRITICAL_SECTION_GUARD read(readLock_);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // Cut at the end: the blocks cover the bytes 0 ... size only.
    int64_t left = std::min<int64_t>(length, std::max<int64_t>(size_ - position_, 0));
    int32_t copied = 0;
    while (left > 0) {
        const uint32_t index = static_cast<uint32_t>(position_ >> BLOCK_SHIFT);
        // Bytes already copied are reported as a short read, and position_ stands just after them.
        if (!LoadBlock(index)) return copied > 0 ? copied : -1;
        const uint32_t inBlock = static_cast<uint32_t>(position_ & (BLOCK_SIZE - 1));
        // With size 20000, position 10000 and length 8000, block 1 gives 6384 bytes from its byte
        // 1808, then block 2 gives the other 1616.
        const uint32_t take = static_cast<uint32_t>(std::min<int64_t>(left, GetBlockLength(index) - inBlock));
        if (take == 0) break;
        if (out) {
            std::memcpy(out, blocks_[index].data + inBlock, take);
            out += take;
        }
        position_ += take;
        copied += static_cast<int32_t>(take);
        left -= take;
    }
    return copied;
}

FILE_STREAM* FILE_PRELOAD_STREAM::Clone() {
    FILE_STREAM* innerClone;
    {
        platform::CRITICAL_SECTION_GUARD read(readLock_);
        innerClone = inner_ ? inner_->Clone() : nullptr;
    }
    if (!innerClone) {
        lastError_ = NOT_SUPPORTED;
        return nullptr;
    }
    return new FILE_PRELOAD_STREAM(innerClone);
}

bool FILE_PRELOAD_STREAM::Truncate() {
    lastError_ = NOT_SUPPORTED;
    return false;
}

int32_t FILE_PRELOAD_STREAM::Write(const void*, uint32_t) {
    lastError_ = NOT_SUPPORTED;
    return -1;
}

int32_t FILE_PRELOAD_STREAM::GetError() const {
    // The stream's own error comes first; the inner one shows only while this is STREAM_OK.
    const int32_t own = lastError_.load();
    if (own != STREAM_OK || !inner_) return own;
    return inner_->GetError();
}

int64_t FILE_PRELOAD_STREAM::GetSize() {
    lastError_ = STREAM_OK;
    return size_;
}

uint32_t FILE_PRELOAD_STREAM::GetStreamFlags() {
    platform::CRITICAL_SECTION_GUARD read(readLock_);
    return inner_ ? inner_->GetStreamFlags() : 0;
}

bool FILE_PRELOAD_STREAM::Seek(int64_t offset, int origin) {
    platform::CRITICAL_SECTION_GUARD guard(stateLock_);
    int64_t base;
    switch (origin) {
        case SEEK_FROM_START: base = 0; break;
        case SEEK_FROM_CURRENT: base = position_; break;
        case SEEK_FROM_END: base = size_; break;
        default: lastError_ = SEEK_FAILED; return false;
    }
    // With size 20000, offset -5 from the start lands on 0 and 30000 on 20000, both reported as
    // success.
    position_ = std::min(std::max<int64_t>(base + offset, 0), size_);
    return true;
}

int64_t FILE_PRELOAD_STREAM::GetPosition() {
    lastError_ = STREAM_OK;
    platform::CRITICAL_SECTION_GUARD guard(stateLock_);
    return position_;
}

bool FILE_PRELOAD_STREAM::IsRangeReady(int64_t offset, uint32_t length) {
    lastError_ = STREAM_OK;
    platform::CRITICAL_SECTION_GUARD read(readLock_);
    return inner_ && inner_->IsRangeReady(offset, length);
}

uint32_t FILE_PRELOAD_STREAM::GetObjectSize() {
    lastError_ = STREAM_OK;
    return sizeof(FILE_PRELOAD_STREAM);
}

bool FILE_PRELOAD_STREAM::IsReadOnly() {
    lastError_ = STREAM_OK;
    platform::CRITICAL_SECTION_GUARD read(readLock_);
    return !inner_ || inner_->IsReadOnly();
}

WSTRING FILE_PRELOAD_STREAM::GetName() {
    lastError_ = STREAM_OK;
    platform::CRITICAL_SECTION_GUARD read(readLock_);
    return inner_ ? inner_->GetName() : WSTRING();
}

void FILE_PRELOAD_STREAM::Fingerprint(HASH128& hash) {
    lastError_ = STREAM_OK;
    platform::CRITICAL_SECTION_GUARD read(readLock_);
    if (inner_) inner_->Fingerprint(hash);
}

bool FILE_PRELOAD_STREAM::Flush() {
    lastError_ = STREAM_OK;
    platform::CRITICAL_SECTION_GUARD read(readLock_);
    return inner_ && inner_->Flush();
}

void FILE_PRELOAD_STREAM::Prefetch(uint32_t offset, uint32_t length) {
    platform::CRITICAL_SECTION_GUARD guard(stateLock_);
    if (size_ == 0 || offset >= size_) return;
    // From the block of the offset to the block of offset + length, the
    // range cut at the end of the data.
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(offset) + length, static_cast<uint64_t>(size_));
    const uint32_t first = offset >> BLOCK_SHIFT;
    // With size 20000, offset 8000 and length 9000 the end is 17000, giving blocks 0 to 2. An end
    // on a block border takes in the next block too: offset 0 and length 8192 give blocks 0 and 1.
    const uint32_t last = static_cast<uint32_t>(end >> BLOCK_SHIFT);
    for (uint32_t index = first; index <= last && index < blocks_.size(); ++index) {
        BLOCK& block = blocks_[index];
        if (block.queued || block.loaded.load(std::memory_order_acquire)) continue;
        block.queued = true;
        block.next = -1;
        block.prev = queueLast_;
        if (queueLast_ >= 0) {
            blocks_[queueLast_].next = static_cast<int32_t>(index);
        } else {
            queueFirst_ = static_cast<int32_t>(index);
        }
        queueLast_ = static_cast<int32_t>(index);
        ++queueCount_;
    }
    // One timer drains the whole queue, so later calls just append. Without a worker the blocks
    // wait until Read loads them.
    if (queueCount_ == 0 || !timer_.IsEmpty() || !worker_) return;
    TIMER_SPEC spec{WORKER_PERIOD_MS, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    // Added under the state lock, so a first run that starts at once waits until timer_ is set.
    timer_ = worker_->AddTimer(NewCallback(this, &FILE_PRELOAD_STREAM::OnWorkerTimer), &spec, 0, nullptr);
}

int32_t FILE_PRELOAD_STREAM::Dequeue() {
    const int32_t index = queueFirst_;
    if (index < 0) return -1;
    BLOCK& block = blocks_[index];
    queueFirst_ = block.next;
    if (queueFirst_ >= 0) {
        blocks_[queueFirst_].prev = -1;
    } else {
        queueLast_ = -1;
    }
    block.next = block.prev = -1;
    // A block whose load fails can be queued again by a later Prefetch.
    block.queued = false;
    --queueCount_;
    return index;
}

void FILE_PRELOAD_STREAM::OnWorkerTimer(const TIMER_PAYLOAD*) {
    stateLock_.Enter();
    const int32_t index = Dequeue();
    if (index >= 0 && !blocks_[index].loaded.load(std::memory_order_acquire)) {
        // Released for the load so that Seek and Prefetch need not wait for the inner stream.
        stateLock_.Leave();
        LoadBlock(static_cast<uint32_t>(index));
        stateLock_.Enter();
    }
    // Checked again after the load: Prefetch may have added blocks, or the destructor may have
    // taken the timer.
    if (queueCount_ == 0 && !timer_.IsEmpty()) {
        // On its own thread the removal is direct; the timer is freed once
        // this run returns.
        CALLBACK_HOLDER timer = timer_;
        // An empty handle makes the next Prefetch start a new timer.
        timer_ = CALLBACK_HOLDER();
        timer.Reset(0);
    }
    stateLock_.Leave();
}

bool FILE_PRELOAD_STREAM::HasWorkerTimer() {
    platform::CRITICAL_SECTION_GUARD guard(stateLock_);
    return !timer_.IsEmpty();
}

uint32_t FILE_PRELOAD_STREAM::GetQueuedCount() {
    platform::CRITICAL_SECTION_GUARD guard(stateLock_);
    return queueCount_;
}
