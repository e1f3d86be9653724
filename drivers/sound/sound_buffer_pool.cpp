/*
 * Hands out sound buffers and raw blocks from one arena, with the program's heap as the fallback.
 * AllocData and AllocControl build a buffer header at the start of what Alloc returns; Resize goes
 * through Realloc. Two chains run through the arena's blocks: one links neighbours by address so
 * that Free can merge them, the other links the free blocks so that Alloc can search them. The
 * lock guards both chains and the in-use count. Two free blocks never stay side by side in the
 * arena, and the splitting code relies on that.
 */
#include "drivers/sound/sound_buffer_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "basic/memory.h"
#include "drivers/sound/sound_format.h"

namespace {

// States of a block.
enum BLOCK_STATE : int32_t {
    BLOCK_IN_USE = 0,
    BLOCK_FREE = 1,
    BLOCK_FROM_HEAP = 2,
};

// Rounds up to a multiple of 16: 100 gives 112, and 112 stays 112. The sum is made in 64 bits, so
// adding 15 cannot overflow.
constexpr int32_t Round16(int64_t bytes) { return static_cast<int32_t>((bytes + 15) & ~int64_t(15)); }

// The most sample bytes of one buffer: its block's size, with both
// headers, stays within 32 bits.
constexpr int64_t MAX_DATA_BYTES = INT32_MAX - 4096;

int32_t ClampDataBytes(int64_t bytes) { return static_cast<int32_t>(std::clamp<int64_t>(bytes, 0, MAX_DATA_BYTES)); }

}  // namespace

// Sits directly before the usable bytes. The alignment pads its size to a multiple of 16, so the
// usable part is as well aligned as the block. Heap blocks keep null address links and never
// merge.
struct alignas(16) SOUND_BUFFER_POOL::BLOCK {
    BLOCK* nextByAddress;
    BLOCK* previousByAddress;
    BLOCK* nextFree;
    BLOCK* previousFree;
    int32_t size;  // with this header
    int32_t state;
};

const int32_t SOUND_BUFFER_POOL::BLOCK_HEADER_SIZE = Round16(sizeof(SOUND_BUFFER_POOL::BLOCK));
const int32_t SOUND_BUFFER_POOL::BUFFER_HEADER_SIZE = Round16(sizeof(SOUND_BUFFER));

SOUND_BUFFER_POOL::~SOUND_BUFFER_POOL() { FreeMemory(arena_); }

// AllocData needs these values for formats that name no frames per buffer. While rate, sample
// bytes or channels is 0, that default length comes out as 0.
void SOUND_BUFFER_POOL::SetDeviceFormat(int32_t channels, int32_t bytesPerSample, int32_t rate, int32_t bufferSize) {
    deviceChannels_ = channels;
    deviceBytesPerSample_ = bytesPerSample;
    deviceRate_ = rate;
    deviceBufferSize_ = bufferSize;
}

void SOUND_BUFFER_POOL::CreateArena(int32_t bytes) {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    const int32_t size = bytes & ~15;
    if (arena_ != nullptr || size < BLOCK_HEADER_SIZE) return;
    arena_ = AllocMemory(static_cast<size_t>(size));
    if (arena_ == nullptr) return;
    arenaSize_ = size;
    BLOCK* whole = static_cast<BLOCK*>(arena_);
    *whole = BLOCK{nullptr, nullptr, nullptr, nullptr, size, BLOCK_FREE};
    freeHead_ = whole;
}

SOUND_BUFFER_OWNER SOUND_BUFFER_POOL::AllocData(const SOUND_FORMAT* format, const void* copyFrom, int32_t bytes) {
    const int32_t frameSize = format != nullptr ? format->FrameSize() : 1;
    if (bytes == -1) {
        int64_t frames = format != nullptr ? format->FramesPerBuffer() : 0;
        if (frames == 0 && format != nullptr) {
            // Unsigned, in 64 bits: the rate times the device buffer size
            // passes 32 bits already at 192 kHz and 32 KiB.
            const uint64_t divisor = uint64_t(uint32_t(deviceRate_)) * uint32_t(deviceBytesPerSample_) *
                                     uint32_t(deviceChannels_);
            if (divisor != 0) {
                // For example, an 11025 Hz format on a 22050 Hz, 16-bit mono device with 4096-byte
                // buffers gets 11025 × 4096 ÷ (22050 × 2 × 1) = 1024 frames, which last as long as
                // the device buffer's 2048.
                const uint64_t product = uint64_t(uint32_t(format->Rate())) * uint32_t(deviceBufferSize_);
                frames = static_cast<int64_t>(std::min<uint64_t>(product / divisor, uint64_t(MAX_DATA_BYTES)));
            }
        }
        bytes = ClampDataBytes(frames * frameSize);
    } else {
        bytes = ClampDataBytes(bytes);
    }
    // The block is sized by the bytes asked for, the buffer by whole frames: 101 bytes of 2-byte
    // frames give 50 frames and a size of 100.
    const int32_t frames = bytes / frameSize;
    void* block = Alloc(bytes + BUFFER_HEADER_SIZE);
    SOUND_BUFFER* buffer = new (block) SOUND_BUFFER();
    buffer->format = format;
    buffer->frames = frames;
    buffer->size = frames * frameSize;
    buffer->data = bytes != 0 ? static_cast<uint8_t*>(block) + BUFFER_HEADER_SIZE : nullptr;
    buffer->pool = this;
    if (copyFrom != nullptr && buffer->size > 0) std::memcpy(buffer->data, copyFrom, static_cast<size_t>(buffer->size));
    return SOUND_BUFFER_OWNER(buffer);
}

SOUND_BUFFER_OWNER SOUND_BUFFER_POOL::AllocControl(int32_t kind) {
    SOUND_BUFFER* message = new (Alloc(BUFFER_HEADER_SIZE)) SOUND_BUFFER();
    message->flags = SOUND_BUFFER_IS_CONTROL;
    message->controlKind = kind;
    message->pool = this;
    return SOUND_BUFFER_OWNER(message);
}

SOUND_BUFFER* SOUND_BUFFER_POOL::Resize(SOUND_BUFFER_OWNER& buffer, int32_t count, int32_t unit) {
    const int32_t frameSize = buffer->format != nullptr ? buffer->format->FrameSize() : 1;
    const int32_t bytes = ClampDataBytes(unit == 1 ? int64_t(count) : int64_t(count) * frameSize);
    // The owner lets go first, because Realloc may free the old block and the owner must not
    // release it again. The header lies in the usable part, so it moves along with the samples;
    // the data pointer must then be set to the new address.
    void* block = Realloc(buffer.release(), bytes + BUFFER_HEADER_SIZE);
    SOUND_BUFFER* moved = static_cast<SOUND_BUFFER*>(block);
    moved->data = static_cast<uint8_t*>(block) + BUFFER_HEADER_SIZE;
    moved->size = bytes;
    moved->frames = moved->size / frameSize;
    buffer.reset(moved);
    return moved;
}

SOUND_BUFFER* SOUND_BUFFER_POOL::HeaderOf(void* data) {
    return reinterpret_cast<SOUND_BUFFER*>(static_cast<uint8_t*>(data) - BUFFER_HEADER_SIZE);
}

void SOUND_BUFFER_POOL::Release(SOUND_BUFFER* buffer, int32_t /*tag*/) { Free(buffer); }

SOUND_BUFFER_POOL::BLOCK* SOUND_BUFFER_POOL::BlockOf(const void* usable) {
    return reinterpret_cast<BLOCK*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(usable)) - BLOCK_HEADER_SIZE);
}

void SOUND_BUFFER_POOL::LinkFree(BLOCK* block) {
    block->previousFree = nullptr;
    block->nextFree = freeHead_;
    if (freeHead_ != nullptr) freeHead_->previousFree = block;
    freeHead_ = block;
}

void SOUND_BUFFER_POOL::UnlinkFree(BLOCK* block) {
    // The block must be in the free list: one without a previous link is taken to be the head, so
    // unlinking a block in use would overwrite freeHead_.
    if (block->previousFree != nullptr) {
        block->previousFree->nextFree = block->nextFree;
    } else {
        freeHead_ = block->nextFree;
    }
    if (block->nextFree != nullptr) block->nextFree->previousFree = block->previousFree;
    block->nextFree = nullptr;
    block->previousFree = nullptr;
}

void* SOUND_BUFFER_POOL::Alloc(int32_t bytes) {
    const int32_t need = Round16(int64_t(std::max(bytes, 0)) + BLOCK_HEADER_SIZE);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    BLOCK* best = nullptr;
    for (BLOCK* block = freeHead_; block != nullptr; block = block->nextFree) {
        if (block->size < need) continue;
        if (block->size == need) {
            best = block;
            break;
        }
        if (best == nullptr || block->size < best->size) best = block;
    }
    BLOCK* taken = nullptr;
    if (best == nullptr) {
        taken = static_cast<BLOCK*>(AllocMemory(static_cast<size_t>(need)));
        *taken = BLOCK{nullptr, nullptr, nullptr, nullptr, need, BLOCK_FROM_HEAP};
    } else if (best->size - need > BLOCK_HEADER_SIZE) {
        // The free block keeps its front; the new block is its end.
        taken = reinterpret_cast<BLOCK*>(reinterpret_cast<uint8_t*>(best) + best->size - need);
        *taken = BLOCK{best->nextByAddress, best, nullptr, nullptr, need, BLOCK_IN_USE};
        if (best->nextByAddress != nullptr) best->nextByAddress->previousByAddress = taken;
        best->nextByAddress = taken;
        // With a need of 160, a free block of 1024 shrinks to 864 and keeps its place in the free
        // list; the new block starts at its byte 864.
        best->size -= need;
    } else {
        // A rest no larger than a header would have no usable bytes, so the whole block is given
        // out, and BlockSize can report more than was asked for.
        UnlinkFree(best);
        best->state = BLOCK_IN_USE;
        taken = best;
    }
    ++inUse_;
    return reinterpret_cast<uint8_t*>(taken) + BLOCK_HEADER_SIZE;
}

void SOUND_BUFFER_POOL::Free(void* usable) {
    if (usable == nullptr) return;
    BLOCK* block = BlockOf(usable);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    --inUse_;
    if (block->state == BLOCK_FROM_HEAP) {
        FreeMemory(block);
        return;
    }
    block->state = BLOCK_FREE;
    bool merged = false;
    BLOCK* before = block->previousByAddress;
    // The block in front is already in the free list, so it grows in place; merged keeps it from
    // being linked a second time.
    if (before != nullptr && before->state == BLOCK_FREE) {
        before->size += block->size;
        before->nextByAddress = block->nextByAddress;
        if (block->nextByAddress != nullptr) block->nextByAddress->previousByAddress = before;
        block = before;
        merged = true;
    }
    // By now block may be the merged one, so a block of 160 freed between free ones of 320 and 480
    // ends as a single block of 960.
    BLOCK* after = block->nextByAddress;
    if (after != nullptr && after->state == BLOCK_FREE) {
        UnlinkFree(after);
        block->size += after->size;
        block->nextByAddress = after->nextByAddress;
        if (after->nextByAddress != nullptr) after->nextByAddress->previousByAddress = block;
    }
    if (!merged) LinkFree(block);
}

// Read without the lock: the size of a block in use changes only through Realloc on that same
// block.
int32_t SOUND_BUFFER_POOL::BlockSize(const void* usable) const { return BlockOf(usable)->size - BLOCK_HEADER_SIZE; }

void* SOUND_BUFFER_POOL::Realloc(void* usable, int32_t bytes) {
    if (usable == nullptr) return Alloc(bytes);
    // Alloc and Free take the lock again further down, so it has to allow re-entry by the same
    // thread.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    BLOCK* block = BlockOf(usable);
    const int32_t usableSize = block->size - BLOCK_HEADER_SIZE;
    if (usableSize >= bytes) return usable;
    const int32_t need = Round16(int64_t(bytes) + BLOCK_HEADER_SIZE);
    BLOCK* after = block->state == BLOCK_IN_USE ? block->nextByAddress : nullptr;
    if (after != nullptr && after->state == BLOCK_FREE && int64_t(block->size) + after->size >= need) {
        UnlinkFree(after);
        const int32_t total = block->size + after->size;
        BLOCK* beyond = after->nextByAddress;
        // For example, a block of 160 before a free one of 320, with a need of 256, has a total of
        // 480 and leaves a free rest of 224. The rest needs no merging, because the block beyond
        // cannot be free too.
        if (total - need > BLOCK_HEADER_SIZE) {
            BLOCK* rest = reinterpret_cast<BLOCK*>(reinterpret_cast<uint8_t*>(block) + need);
            *rest = BLOCK{beyond, block, nullptr, nullptr, total - need, BLOCK_FREE};
            if (beyond != nullptr) beyond->previousByAddress = rest;
            block->nextByAddress = rest;
            block->size = need;
            LinkFree(rest);
        } else {
            block->size = total;
            block->nextByAddress = beyond;
            if (beyond != nullptr) beyond->previousByAddress = block;
        }
        return usable;
    }
    void* moved = Alloc(bytes);
    // The new block is larger than the old one here, so all the old usable bytes fit.
    std::memcpy(moved, usable, static_cast<size_t>(usableSize));
    Free(usable);
    return moved;
}

int32_t SOUND_BUFFER_POOL::GetInUseCount() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return inUse_;
}

std::vector<int32_t> SOUND_BUFFER_POOL::GetFreeBlockSizes() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    std::vector<int32_t> sizes;
    for (BLOCK* block = freeHead_; block != nullptr; block = block->nextFree) sizes.push_back(block->size);
    return sizes;
}

bool SOUND_BUFFER_POOL::IsHeapBlock(const void* usable) const { return BlockOf(usable)->state == BLOCK_FROM_HEAP; }
