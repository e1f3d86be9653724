#include "basic/byte_block_object.h"

#include "basic/memory.h"
#include "basic/variant.h"

BYTE_BLOCK_OBJECT::BYTE_BLOCK_OBJECT(const uint8_t* data, uint32_t size)
    : DYNAMIC_OBJECT(6), data_(const_cast<uint8_t*>(data)), size_(size) {}

BYTE_BLOCK_OBJECT::~BYTE_BLOCK_OBJECT() { FreeData(); }

void BYTE_BLOCK_OBJECT::FreeData() {
    if (ownsData_ && data_ != nullptr) FreeMemory(data_);
    data_ = nullptr;
    size_ = 0;
    ownsData_ = false;
}

bool BYTE_BLOCK_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    if (member != TYPE_QUERY) return false;
    // Unchanged when it already holds this block: no watcher hears of it.
    out.SetRawPointer(this);
    return true;
}

uint8_t* BYTE_BLOCK_OBJECT::AllocateData(uint32_t n) {
    // At least one byte, so an empty block still has storage of its own.
    uint8_t* bytes = static_cast<uint8_t*>(AllocMemory(n > 0 ? n : 1));
    FreeData();
    if (bytes == nullptr) return nullptr;
    data_ = bytes;
    size_ = n;
    ownsData_ = true;
    return bytes;
}
