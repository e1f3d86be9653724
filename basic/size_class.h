// Size classes of the program's own allocator: requests of 1 to 4095 bytes
// map to 42 classes of equal blocks. Each class carves block-heap runs
// ("size-class pages") into blocks tracked by a bitmap; a class keeps its
// pages with free blocks on the available list, ordered by ascending free
// count (the fullest first), and its full pages on the full list.
//
// The bitmap is written only under the allocator lock, word by word with
// relaxed atomic stores, so that a thread freeing one of its own blocks may
// read the block's bit without the lock (BlockInUse).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr uint32_t SIZE_CLASS_COUNT = 42;
constexpr size_t LARGEST_SMALL_REQUEST = 4095;

// One class's geometry. Blocks of 16 bytes and more are 16-byte aligned,
// smaller ones 8-byte aligned: the page header and bitmap are padded so
// that the first block starts on a 16-byte boundary.
struct SIZE_CLASS_INFO {
    uint16_t blockBytes;
    uint16_t blocksPerPage;
    uint16_t pageBytes;  // first block offset + blocks × block bytes
};
extern const SIZE_CLASS_INFO SIZE_CLASS_TABLE[SIZE_CLASS_COUNT];

// Offset of the first block: the 32-byte header and a bitmap of whole
// 32-bit words, rounded up to 16 bytes.
constexpr uint32_t FirstBlockOffset(uint32_t blocks) { return (32 + 4 * ((blocks + 31) / 32) + 15) & ~15u; }

// The class of a request of n bytes (0..4095); 0 bytes use class 0.
inline uint32_t SizeClassOf(size_t n) {
    if (n == 0) return 0;
    const uint32_t b = uint32_t(n - 1);
    const uint32_t x = b >> 5;
    const uint32_t f = x ? 32 - uint32_t(__builtin_clz(x)) : 0;
    return (b >> (f + 2)) + 4 * f;
}

// Block indexes without a divide: offset / blockBytes is
// (offset × reciprocal) >> 32 with reciprocal = ceil(2^32 / blockBytes),
// exact for every offset below 2^32 / blockBytes, far more than a page holds.
constexpr uint32_t BlockReciprocal(uint32_t blockBytes) {
    return uint32_t(((uint64_t(1) << 32) + blockBytes - 1) / blockBytes);
}
constexpr uint32_t DivideByReciprocal(uint32_t offset, uint32_t reciprocal) {
    return uint32_t((uint64_t(offset) * reciprocal) >> 32);
}
extern const std::array<uint32_t, SIZE_CLASS_COUNT> SIZE_CLASS_RECIPROCAL;

// Header at the start of a size-class page, followed by the bitmap (bit set:
// block in use; bit i of byte j is block 8j + i) and the blocks.
struct SIZE_CLASS_PAGE {
    SIZE_CLASS_PAGE* next;
    SIZE_CLASS_PAGE* prev;
    uint16_t blockWords;  // block size in 4-byte units
    uint16_t blockCount;
    uint16_t freeCount;
    uint8_t classIndex;
    uint8_t scanHint;  // no bitmap word before this one has a clear bit
    uint8_t* firstBlock;

    uint32_t* Bitmap() { return reinterpret_cast<uint32_t*>(this + 1); }
    size_t BlockBytes() const { return size_t(blockWords) * 4; }

    // Lays out an empty page of the class at `this`.
    void Init(uint32_t classIndex);
    // Marks the lowest free block used; its address.
    void* TakeBlock();
    // Marks the block at p free. False when p is not a used block of the page.
    bool ReturnBlock(const void* p);
    // True when p is the start of a block of the page whose bit is set. Safe
    // without the lock for a block the caller holds: its bit does not change
    // under it.
    bool BlockInUse(const void* p) const;

private:
    // The index of the block starting at p, or -1.
    int32_t IndexOf(const void* p) const;
};

struct SIZE_CLASS {
    SIZE_CLASS_PAGE* full;
    SIZE_CLASS_PAGE* available;
    // The last page of the available list and the list's length, kept by
    // the operations below so that neither needs a walk.
    SIZE_CLASS_PAGE* availableLast;
    uint32_t availableCount;
    uint16_t blockWords;
    uint8_t index;

    // Empty lists.
    void Clear();
    // Pages on the available list, up to `limit`.
    uint32_t CountAvailable(uint32_t limit) const { return availableCount < limit ? availableCount : limit; }
    void AppendAvailable(SIZE_CLASS_PAGE* page);
    void PushAvailable(SIZE_CLASS_PAGE* page);
    void PushFull(SIZE_CLASS_PAGE* page);
    void UnlinkAvailable(SIZE_CLASS_PAGE* page);
    void UnlinkFull(SIZE_CLASS_PAGE* page);
    // Moves a page whose free count grew behind the following pages with a
    // lower free count.
    void Resort(SIZE_CLASS_PAGE* page);
};
