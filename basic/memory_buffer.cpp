/*
 * Holds a byte block as a pointer, a size and an ownership flag, kept in step so that the
 * destructor frees only what the buffer owns.
 */
#include "basic/memory_buffer.h"

#include "basic/memory.h"

#include <cstring>

MEMORY_BUFFER::MEMORY_BUFFER(uint32_t size, const void* data, bool copy, bool owns)
    : data_(nullptr), size_(0), owns_(false) {
    if (copy) {
        data_ = static_cast<uint8_t*>(AllocMemory(size));
        if (data_ == nullptr) return;
        if (data != nullptr && size != 0) std::memcpy(data_, data, size);
        size_ = size;
        owns_ = true;
    } else {
        data_ = static_cast<uint8_t*>(const_cast<void*>(data));
        size_ = data != nullptr ? size : 0;
        owns_ = owns;
    }
}

MEMORY_BUFFER::~MEMORY_BUFFER() {
    if (owns_) FreeMemory(data_);
}

uint8_t* MEMORY_BUFFER::TakeData() {
    uint8_t* taken = data_;
    if (!owns_ && data_ != nullptr) {
        taken = static_cast<uint8_t*>(AllocMemory(size_));
        if (taken != nullptr && size_ != 0) std::memcpy(taken, data_, size_);
    }
    // Clearing the members hands the block over: the destructor then frees nothing, and a second
    // call returns null.
    data_ = nullptr;
    size_ = 0;
    owns_ = false;
    return taken;
}
