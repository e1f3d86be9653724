// FILECHUNK: one block of a file (4096 bytes by default) kept in the object
// cache under the FILECACHE type. Its id low word is the chunk number, the
// high word the type number (bits 24-31) and the file index (bits 0-23).
//
// The flags word packs bit 31 (persistable: may be written to "FILECACHE"),
// bit 30 (used before the save) and the number of valid bytes (bits 0-29).
// It is atomic: chunks are shared by streams on several threads. The data
// may be read by anyone once the length is non-zero; a chunk of length 0 is
// filled only under the file cache's fill lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "kvcore/implementation/cacheobj.h"

class FILECHUNK : public CACHEOBJ {
public:
    static constexpr uint32_t PERSISTABLE = 0x80000000u;
    static constexpr uint32_t USED = 0x40000000u;
    static constexpr uint32_t LENGTH_MASK = 0x3FFFFFFFu;

    // A chunk with a data buffer of `capacity` bytes and that flags word;
    // its size counts the buffer and the object.
    FILECHUNK(uint32_t capacity, uint32_t flags);
    ~FILECHUNK() override;

    // An unreferenced chunk stays in the cache as an unused object, and
    // may be freed on any thread.
    bool NeedsMainThread() const override { return false; }
    // Tells the file cache that the chunk went into use.
    void OnUse() override;

    uint8_t* GetData() { return data_; }
    const uint8_t* GetData() const { return data_; }
    uint32_t GetCapacity() const { return capacity_; }
    uint32_t GetFlags() const { return flags_.load(std::memory_order_acquire); }
    uint32_t GetLength() const { return GetFlags() & LENGTH_MASK; }
    bool IsPersistable() const { return (GetFlags() & PERSISTABLE) != 0; }
    bool WasUsed() const { return (GetFlags() & USED) != 0; }

    // Publishes the valid byte count (the data is written before).
    void SetLength(uint32_t length);
    void MarkUsed() { flags_.fetch_or(USED, std::memory_order_acq_rel); }
    // Grows the buffer to `capacity` bytes; only while the length is 0.
    void Reserve(uint32_t capacity);

private:
    uint8_t* data_;
    uint32_t capacity_;
    std::atomic<uint32_t> flags_;
};
