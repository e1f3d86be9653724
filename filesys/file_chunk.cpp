/*
 * Manages the data buffer and packed flags word of a cached file block, and keeps the size
 * reported to the cache base in step when Reserve swaps the buffer.
 */
#include "filesys/file_chunk.h"

#include <cstring>

#include "basic/memory.h"
#include "filesys/file_cache.h"

namespace {

uint8_t* AllocateData(uint32_t capacity) {
    return capacity ? static_cast<uint8_t*>(AllocMemoryLarge(capacity)) : nullptr;
}

}  // namespace

// data_ is initialised first, so a failed allocation leaves capacity_ 0 and SetLength clamps to 0.
FILECHUNK::FILECHUNK(uint32_t capacity, uint32_t flags)
    : CACHEOBJ(capacity + static_cast<uint32_t>(sizeof(FILECHUNK))),
      data_(AllocateData(capacity)),
      capacity_(data_ ? capacity : 0),
      flags_(flags) {}

FILECHUNK::~FILECHUNK() {
    if (data_) FreeMemoryLarge(data_);
}

void FILECHUNK::OnUse() {
    FILECACHE* cache = FILECACHE::GetInstance();
    // A chunk of an earlier instance's type has nobody to tell.
    if (cache && static_cast<int32_t>(GetProviderByte()) == cache->GetProviderIndex()) cache->OnChunkUsed(this);
}

void FILECHUNK::SetLength(uint32_t length) {
    if (length > capacity_) length = capacity_;
    uint32_t flags = flags_.load(std::memory_order_relaxed);
    // Retried when MarkUsed changes the word meanwhile, so the USED bit is not lost.
    while (!flags_.compare_exchange_weak(flags, (flags & ~LENGTH_MASK) | (length & LENGTH_MASK),
                                         std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
}

void FILECHUNK::Reserve(uint32_t capacity) {
    if (capacity <= capacity_ || GetLength() != 0) return;
    uint8_t* grown = AllocateData(capacity);
    if (!grown) return;
    // Nothing is copied over, because a length of 0 means no valid bytes.
    if (data_) FreeMemoryLarge(data_);
    const uint32_t old = capacity_;
    data_ = grown;
    capacity_ = capacity;
    AddSize(static_cast<int32_t>(capacity - old));
}
