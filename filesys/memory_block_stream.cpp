/*
 * Keeps a byte stream in memory as a linked list of equally sized blocks. The current place is
 * held twice, as current_ with offset_ inside that block and as position_ from the start, and the
 * two must move together; size_ is the end of the data. Reading, writing and copying use the same
 * loop, which handles the part up to the block's end and then steps on through NextBlock.
 */
#include "filesys/memory_block_stream.h"

#include <cstring>
#include <new>

#include "basic/memory.h"

struct MEMORY_BLOCK_STREAM::BLOCK {
    BLOCK* next;
    BLOCK* previous;
    uint8_t* data;  // blockSize_ bytes, not cleared
};

namespace {

// A seek never grows the stream by more than this: a stray offset must not
// allocate gigabytes of blocks. Writes grow it as far as they go.
constexpr uint64_t MAX_SEEK_GROWTH = 64u * 1024u * 1024u;

}  // namespace

// A block size of 0 would divide by zero in MoveForward and give the loops no room to advance.
MEMORY_BLOCK_STREAM::MEMORY_BLOCK_STREAM(int32_t blockSize) : blockSize_(blockSize > 0 ? blockSize : 1) {
    current_ = AppendBlock();
}

MEMORY_BLOCK_STREAM::~MEMORY_BLOCK_STREAM() {
    BLOCK* block = first_;
    while (block != nullptr) {
        BLOCK* next = block->next;
        FreeMemory(block->data);
        delete block;
        block = next;
    }
}

// Links the new block in only once its data is allocated, so a failure leaves the list as it was.
// current_ does not move.
MEMORY_BLOCK_STREAM::BLOCK* MEMORY_BLOCK_STREAM::AppendBlock() {
    BLOCK* block = new (std::nothrow) BLOCK{nullptr, last_, nullptr};
    if (block == nullptr) return nullptr;
    block->data = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(blockSize_)));
    if (block->data == nullptr) {
        delete block;
        return nullptr;
    }
    if (last_ != nullptr) {
        last_->next = block;
    } else {
        first_ = block;
    }
    last_ = block;
    ++blockCount_;
    return block;
}

// Appends a block only at the end of the list; on failure current_ and offset_ stay.
bool MEMORY_BLOCK_STREAM::NextBlock() {
    if (current_->next == nullptr && AppendBlock() == nullptr) return false;
    current_ = current_->next;
    offset_ = 0;
    return true;
}

void MEMORY_BLOCK_STREAM::Rewind() {
    current_ = first_;
    offset_ = 0;
    position_ = 0;
}

// Raises size_ when the move passes the end. With blocks of 100, offset_ 30 and n 250, room is 70,
// steps is 1 + 180 / 100 = 2 and offset_ becomes 180 % 100 = 80.
bool MEMORY_BLOCK_STREAM::MoveForward(uint32_t n) {
    const uint32_t room = static_cast<uint32_t>(blockSize_) - offset_;
    // When n equals room the other branch runs, so offset_ becomes 0 in the next block.
    if (n < room) {
        offset_ += n;
    } else {
        // Make sure every block on the way exists before moving, so that a
        // failure leaves the stream where it was.
        const uint32_t steps = 1 + (n - room) / static_cast<uint32_t>(blockSize_);
        BLOCK* target = current_;
        for (uint32_t i = 0; i < steps; ++i) {
            if (target->next == nullptr && AppendBlock() == nullptr) return false;
            target = target->next;
        }
        current_ = target;
        offset_ = (n - room) % static_cast<uint32_t>(blockSize_);
    }
    position_ += n;
    if (size_ < position_) size_ = position_;
    return true;
}

int32_t MEMORY_BLOCK_STREAM::Read(void* buffer, uint32_t length) {
    uint32_t n = length;
    // The methods here leave position_ at or below size_, so the difference does not wrap; at the
    // end of the data it is 0.
    if (n > size_ - position_) n = size_ - position_;
    if (n > static_cast<uint32_t>(INT32_MAX)) n = INT32_MAX;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    while (done < n) {
        // True only when the step at the foot of a loop failed earlier; it is tried again here.
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
        uint32_t part = static_cast<uint32_t>(blockSize_) - offset_;
        if (part > n - done) part = n - done;
        std::memcpy(out + done, current_->data + offset_, part);
        offset_ += part;
        position_ += part;
        done += part;
        // Steps on as soon as a block is used up, so even a read that ends at the last block's
        // edge appends one. The bytes done still count if that fails.
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
    }
    return static_cast<int32_t>(done);
}

int32_t MEMORY_BLOCK_STREAM::Write(const void* data, uint32_t length) {
    uint32_t n = length;
    if (n > static_cast<uint32_t>(INT32_MAX)) n = INT32_MAX;
    // Keeps position_ + n within 32 bits; at the limit n becomes 0 and the answer is 0, not -1.
    if (n > UINT32_MAX - position_) n = UINT32_MAX - position_;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < n) {
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
        uint32_t part = static_cast<uint32_t>(blockSize_) - offset_;
        if (part > n - done) part = n - done;
        std::memcpy(current_->data + offset_, in + done, part);
        offset_ += part;
        position_ += part;
        done += part;
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
    }
    if (size_ < position_) size_ = position_;
    // A write cut short after some bytes answers their count instead.
    if (done == 0 && n != 0) return -1;  // out of memory
    return static_cast<int32_t>(done);
}

bool MEMORY_BLOCK_STREAM::Truncate() {
    // Frees from the end of the list back to the current block, which stays with its full
    // capacity.
    while (last_ != current_) {
        BLOCK* block = last_;
        last_ = block->previous;
        last_->next = nullptr;
        FreeMemory(block->data);
        delete block;
        --blockCount_;
    }
    size_ = position_;
    return true;
}

bool MEMORY_BLOCK_STREAM::Seek(int64_t offset, int origin) {
    int64_t target;
    switch (origin) {
        case SEEK_FROM_START:
            target = offset;
            break;
        case SEEK_FROM_CURRENT:
            target = static_cast<int64_t>(position_) + offset;
            break;
        case SEEK_FROM_END:
            if (offset >= 0 && offset > static_cast<int64_t>(size_)) return false;
            // The offset counts back from the end: with size_ 100, 10 gives 90 and -10 gives 110.
            target = static_cast<int64_t>(size_) - offset;
            break;
        default:
            return false;
    }
    if (target < 0) return false;
    // The limit counts from size_, not from the position: size_ 100 allows targets up to 67108964.
    if (static_cast<uint64_t>(target) > size_ + MAX_SEEK_GROWTH) return false;
    const uint32_t to = static_cast<uint32_t>(target);
    if (to == position_) return true;
    if (to > position_) return MoveForward(to - position_);
    // Backwards: from the start, as the blocks are walked forward only.
    BLOCK* const savedBlock = current_;
    const uint32_t savedOffset = offset_;
    const uint32_t savedPosition = position_;
    Rewind();
    if (!MoveForward(to)) {
        // Undoes Rewind, so a seek that fails leaves the place unchanged.
        current_ = savedBlock;
        offset_ = savedOffset;
        position_ = savedPosition;
        return false;
    }
    return true;
}

uint32_t MEMORY_BLOCK_STREAM::CopyFrom(FILE_STREAM& source, uint32_t n) {
    if (n > UINT32_MAX - position_) n = UINT32_MAX - position_;
    uint32_t done = 0;
    while (done < n) {
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
        uint32_t part = static_cast<uint32_t>(blockSize_) - offset_;
        if (part > n - done) part = n - done;
        const int32_t got = source.Read(current_->data + offset_, part);
        // Bytes the source did not deliver are never counted as data.
        const uint32_t took = got > 0 ? static_cast<uint32_t>(got) : 0;
        offset_ += took;
        position_ += took;
        done += took;
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
        // A short or failed read (got negative, took 0) ends the copy; the bytes received so far
        // are kept and counted.
        if (took < part) break;
    }
    if (size_ < position_) size_ = position_;
    return done;
}

// Makes one Write for each block part: with blocks of 100, offset_ 30 and 250 bytes to copy, the
// parts are 70, 100 and 80.
uint32_t MEMORY_BLOCK_STREAM::CopyTo(STREAM_SINK& sink, uint32_t n) {
    if (n > size_ - position_) n = size_ - position_;
    uint32_t done = 0;
    while (done < n) {
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
        uint32_t part = static_cast<uint32_t>(blockSize_) - offset_;
        if (part > n - done) part = n - done;
        sink.Write(current_->data + offset_, part);
        offset_ += part;
        position_ += part;
        done += part;
        if (offset_ == static_cast<uint32_t>(blockSize_) && !NextBlock()) break;
    }
    return done;
}
