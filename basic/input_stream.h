// INPUT_STREAM: a reference-counted sequential byte source with random
// access, and the owner callback that a stream may be handed.
#pragma once

#include <cstdint>

class CSTRING;

// An object the owner of a stream's data hands to the stream; the stream
// takes it over (what it does with it is the stream class's choice).
class STREAM_OWNER_CALLBACK {
public:
    virtual ~STREAM_OWNER_CALLBACK() = default;
    virtual void Notify() = 0;
};

// The count starts at 0: whoever creates a stream takes the first reference
// with AddRef. The stream is destroyed when a release brings the count from
// 1 to 0. The counter is plain: a stream is used by one thread at a time.
class INPUT_STREAM {
public:
    INPUT_STREAM() = default;
    virtual ~INPUT_STREAM() = default;
    INPUT_STREAM(const INPUT_STREAM&) = delete;
    INPUT_STREAM& operator=(const INPUT_STREAM&) = delete;

    void AddRef() { ++refs_; }
    void Release() {
        if (--refs_ == 0) delete this;
    }
    int32_t GetRefCount() const { return refs_; }

    // Reads a zero-terminated text and moves past its terminator.
    virtual bool ReadText(CSTRING& out) = 0;
    // Copies exactly n bytes and advances, or fails and copies nothing.
    virtual bool Read(void* buffer, uint32_t n) = 0;
    // Little-endian values through Read.
    virtual bool ReadUInt16(uint16_t& out);
    virtual bool ReadUInt32(uint32_t& out);
    virtual uint32_t GetSize() const = 0;
    // A new stream over the next n bytes, holding one reference, or null.
    virtual void ReadSubStream(INPUT_STREAM*& out, uint32_t n) = 0;
    virtual uint32_t GetPosition() const = 0;
    virtual bool Seek(int64_t position) = 0;
    // Takes the callback over; this base destroys it at once.
    virtual void SetOwnerCallback(STREAM_OWNER_CALLBACK* callback);

private:
    int32_t refs_ = 0;
};
