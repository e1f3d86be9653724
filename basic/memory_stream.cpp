/*
 * Serves bytes, texts and sub-streams from one memory block through a single read position. Each
 * read checks the bounds against size_ first and moves position_ only on success, so a failed read
 * leaves the stream where it was.
 */
#include "basic/memory_stream.h"

#include "basic/kvstring.h"

#include <cstring>

MEMORY_STREAM::MEMORY_STREAM(uint32_t size, const void* data, bool copy, bool owns)
    : MEMORY_BUFFER(size, data, copy, owns) {}

MEMORY_STREAM::~MEMORY_STREAM() { delete ownerCallback_; }

bool MEMORY_STREAM::ReadText(CSTRING& out) {
    if (position_ > size_) {
        out.Clear();
        return false;
    }
    const uint8_t* start = data_ + position_;
    const uint32_t left = size_ - position_;
    const void* zero = left != 0 ? std::memchr(start, 0, left) : nullptr;
    // Without a zero in "abc" at the end of the data, length is 3 and the position moves by 4, to
    // size_ + 1. The next call then fails, as does even a zero-byte Read, until Seek goes back.
    const uint32_t length = zero != nullptr ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - start) : left;
    out.AssignChars(reinterpret_cast<const char*>(start), static_cast<int32_t>(length));
    position_ += length + 1;
    return true;
}

bool MEMORY_STREAM::Read(void* buffer, uint32_t n) {
    // The sum is taken in 64 bits because a large n would wrap a 32-bit one and pass the test.
    if (uint64_t(position_) + n > size_) return false;
    if (n != 0) std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return true;
}

void MEMORY_STREAM::ReadSubStream(INPUT_STREAM*& out, uint32_t n) {
    out = nullptr;
    // Tested before the allocation, so an oversized n costs no memory.
    if (uint64_t(position_) + n > size_) return;
    MEMORY_STREAM* sub = new MEMORY_STREAM(n, nullptr, true, true);
    if (sub->GetData() == nullptr || !Read(sub->GetData(), n)) {
        delete sub;
        return;
    }
    sub->AddRef();
    out = sub;
}

bool MEMORY_STREAM::Seek(int64_t position) {
    if (position < 0 || position > int64_t(size_)) return false;
    position_ = static_cast<uint32_t>(position);
    return true;
}

void MEMORY_STREAM::SetOwnerCallback(STREAM_OWNER_CALLBACK* callback) {
    if (callback == nullptr) return;
    callback->Notify();
    delete callback;
}

void MEMORY_STREAM::Truncate(uint32_t n) {
    // position_ stays put and may now lie past the end, where reads fail.
    if (n <= size_) size_ = n;
}
