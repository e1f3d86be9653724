// MEMORY_BUFFER: a sized byte block that may or may not own its bytes.
#pragma once

#include <cstdint>

class MEMORY_BUFFER {
public:
    // With copy set, a block of size bytes is allocated (AllocMemory), the
    // data copied into it when given, and the buffer owns it; when the block
    // cannot be allocated the buffer is empty. Without copy the buffer refers
    // to data and owns it when owns is set (it must then come from
    // AllocMemory).
    MEMORY_BUFFER(uint32_t size, const void* data, bool copy, bool owns);
    virtual ~MEMORY_BUFFER();
    MEMORY_BUFFER(const MEMORY_BUFFER&) = delete;
    MEMORY_BUFFER& operator=(const MEMORY_BUFFER&) = delete;

    uint8_t* GetData() const { return data_; }
    uint32_t GetSize() const { return size_; }
    bool OwnsData() const { return owns_; }
    // Hands the bytes on as a block of AllocMemory that the caller frees:
    // the owned block itself, else a copy; null without a block or when
    // the copy cannot be made. The buffer is empty afterwards.
    uint8_t* TakeData();

protected:
    uint8_t* data_;
    uint32_t size_;
    bool owns_;
};
