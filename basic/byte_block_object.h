// BYTE_BLOCK_OBJECT: a script object (kind 6) holding a block of raw bytes,
// as the value stream reads them. It answers only its type query; the bytes
// are its owner's to read.
#pragma once

#include "basic/dynamic_object.h"

#include <cstdint>

class BYTE_BLOCK_OBJECT : public DYNAMIC_OBJECT {
public:
    // The type query: reading it gives the block itself as a raw pointer.
    static constexpr uint32_t TYPE_QUERY = 0xC0425546;

    // Empty; one reference, held by the creator.
    BYTE_BLOCK_OBJECT() : DYNAMIC_OBJECT(6) {}
    // Over bytes the block does not own: they must outlive it.
    BYTE_BLOCK_OBJECT(const uint8_t* data, uint32_t size);
    // Frees the data when the block owns it.
    ~BYTE_BLOCK_OBJECT() override;

    // TYPE_QUERY sets `out` to this block (a value holding it already is
    // left alone); every other member is not handled.
    bool GetProperty(uint32_t member, VARIANT& out) override;

    // New, uninitialised storage of n bytes that the block owns; its own
    // earlier data is freed. Null when the memory cannot be had (the block
    // is then empty).
    uint8_t* AllocateData(uint32_t n);

    const uint8_t* GetData() const { return data_; }
    uint32_t GetSize() const { return size_; }
    bool OwnsData() const { return ownsData_; }

private:
    void FreeData();

    uint8_t* data_ = nullptr;
    uint32_t size_ = 0;
    bool ownsData_ = false;
};
