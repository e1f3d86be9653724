// MEMORY_STREAM: an INPUT_STREAM over a block of memory.
#pragma once

#include "basic/input_stream.h"
#include "basic/memory_buffer.h"

#include <cstdint>

class MEMORY_STREAM : public INPUT_STREAM, public MEMORY_BUFFER {
public:
    // The block as MEMORY_BUFFER takes it; position 0, no references yet.
    MEMORY_STREAM(uint32_t size, const void* data, bool copy, bool owns);
    // Destroys a held owner callback; the buffer frees owned data.
    ~MEMORY_STREAM() override;

    // The zero-terminated text at the position, always stored in out. Only
    // the data is scanned: a text without a zero inside it ends at the data
    // end, as if its terminator followed. On success the position moves past
    // the terminator (one beyond the size when that is where it lies); false,
    // position unchanged, once the position is past the size.
    bool ReadText(CSTRING& out) override;
    bool Read(void* buffer, uint32_t n) override;
    uint32_t GetSize() const override { return size_; }
    // A new stream owning a copy of the next n bytes (this stream advances),
    // holding one reference; null when they cannot be read.
    void ReadSubStream(INPUT_STREAM*& out, uint32_t n) override;
    // Position can be any value from 0 to the size.
    uint32_t GetPosition() const override { return position_; }
    bool Seek(int64_t position) override;
    // Notifies the callback at once and destroys it; null is ignored.
    void SetOwnerCallback(STREAM_OWNER_CALLBACK* callback) override;

    // Shortens the data to n bytes; a larger n changes nothing.
    virtual void Truncate(uint32_t n);

protected:
    uint32_t position_ = 0;
    STREAM_OWNER_CALLBACK* ownerCallback_ = nullptr;
};
