// SHARED_DATA_BLOCK: loaded bytes shared by the clones of a saved-state
// input stream; freed with the last reference.
#pragma once

#include <atomic>
#include <cstdint>

struct SHARED_DATA_BLOCK {
    // Takes data (from AllocMemory) with one reference.
    SHARED_DATA_BLOCK(void* blockData, int64_t blockSize) : data(blockData), size(blockSize) {}
    SHARED_DATA_BLOCK(const SHARED_DATA_BLOCK&) = delete;
    SHARED_DATA_BLOCK& operator=(const SHARED_DATA_BLOCK&) = delete;

    void AddRef() { references.fetch_add(1, std::memory_order_relaxed); }
    // Destroys the block with its data at the last reference.
    void Release();

    std::atomic<int32_t> references{1};
    void* data;
    int64_t size;

private:
    ~SHARED_DATA_BLOCK();
};
