/*
 * Releases the ring's buffer and enlarges it. Growing moves the unread bytes to the start of a new
 * block and resets the indexes to match, so a pointer from GetBuffer or an index kept from before
 * the call is stale afterwards.
 */
#include "basic/ring_source.h"

#include <cstring>

#include "basic/memory.h"

RING_SOURCE::~RING_SOURCE() { FreeMemory(buffer_); }

bool RING_SOURCE::Grow(int32_t extra) {
    // Comparing against INT32_MAX - extra keeps the sum itself from overflowing.
    if (extra <= 0 || capacity_ > INT32_MAX - extra) return false;
    const int32_t capacity = capacity_ + extra;
    uint8_t* grown = static_cast<uint8_t*>(AllocMemory(static_cast<size_t>(capacity)));
    if (grown == nullptr) return false;
    // The unread bytes, unwrapped: [read, write) or [read, data end) + [0, write).
    int32_t count = 0;
    int32_t mark = 0;
    auto take = [&](int32_t from, int32_t to) {
        if (to <= from) return;
        if (markIndex_ >= from && markIndex_ < to) mark = count + (markIndex_ - from);
        std::memcpy(grown + count, buffer_ + from, static_cast<size_t>(to - from));
        count += to - from;
    };
    if (buffer_ != nullptr) {
        if (writeIndex_ >= readIndex_) {
            take(readIndex_, writeIndex_);
        } else {
            // With read 6, data end 8 and write 3, bytes 6-7 land at 0-1 and bytes 0-2 at 2-4, so
            // the new write index is 5.
            take(readIndex_, dataEnd_);
            take(0, writeIndex_);
        }
    }
    FreeMemory(buffer_);
    buffer_ = grown;
    capacity_ = capacity;
    readIndex_ = 0;
    writeIndex_ = count;
    dataEnd_ = capacity;
    markIndex_ = mark;
    return true;
}
