/*
 * Gathers small writes in one buffer and passes them to the inner stream in order. Write fills the
 * buffer, and WritePending empties it before anything else may go to the inner stream. The calls
 * that read or move the inner stream empty it first too, while size and position are worked out
 * with the pending bytes added.
 */
#include "filesys/buffered_write_stream.h"

#include <algorithm>
#include <cstring>

#include "basic/memory.h"

// When no buffer can be had the size is 0, and Write then passes everything straight through.
BUFFERED_WRITE_STREAM::BUFFERED_WRITE_STREAM(FILE_STREAM* inner, uint32_t bufferSize)
    : inner_(inner), buffer_(static_cast<uint8_t*>(AllocMemory(bufferSize))), size_(buffer_ ? bufferSize : 0) {}

BUFFERED_WRITE_STREAM::~BUFFERED_WRITE_STREAM() {
    WritePending();
    delete inner_;
    FreeMemory(buffer_);
}

// The inner stream may take only part, so the remainder moves to the front and is offered again
// until nothing is left or a write takes nothing.
bool BUFFERED_WRITE_STREAM::WritePending() {
    while (pending_ > 0) {
        const int32_t taken = inner_->Write(buffer_, pending_);
        if (taken <= 0) return false;
        const uint32_t done = std::min(static_cast<uint32_t>(taken), pending_);
        std::memmove(buffer_, buffer_ + done, pending_ - done);
        pending_ -= done;
    }
    return true;
}

// With a buffer of 4096 holding 4000 bytes, a write of 10000 puts 96 in the buffer and empties it,
// sends 8192 directly and keeps 1712 pending.
int32_t BUFFERED_WRITE_STREAM::Write(const void* data, uint32_t length) {
    lastError_ = STREAM_OK;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t free = size_ - pending_;
    if (length < free) {
        std::memcpy(buffer_ + pending_, bytes, length);
        pending_ += length;
        return static_cast<int32_t>(length);
    }
    std::memcpy(buffer_ + pending_, bytes, free);
    // If the inner stream takes nothing, the buffer stays full, so the next Write has no free room
    // and tries these bytes again first.
    pending_ = size_;
    if (!WritePending()) {
        // Nothing goes behind bytes the inner stream did not take.
        lastError_ = FILE_WRITE_FAILED;
        return -1;
    }
    uint32_t rest = length - free;
    bytes += free;
    const uint32_t tail = size_ ? rest % size_ : rest;
    const uint32_t direct = rest - tail;
    if (direct > 0) {
        if (inner_->Write(bytes, direct) != static_cast<int32_t>(direct)) {
            lastError_ = FILE_WRITE_FAILED;
            return -1;
        }
        bytes += direct;
    }
    if (tail > 0 && size_ == 0) {
        // Without a buffer everything goes straight through.
        if (inner_->Write(bytes, tail) != static_cast<int32_t>(tail)) {
            lastError_ = FILE_WRITE_FAILED;
            return -1;
        }
        return static_cast<int32_t>(length);
    }
    std::memcpy(buffer_, bytes, tail);
    pending_ = tail;
    return static_cast<int32_t>(length);
}

bool BUFFERED_WRITE_STREAM::Flush() {
    lastError_ = STREAM_OK;
    if (WritePending()) return true;
    lastError_ = FILE_WRITE_FAILED;
    return false;
}

int32_t BUFFERED_WRITE_STREAM::Read(void* buffer, uint32_t length) {
    WritePending();
    const int32_t got = inner_->Read(buffer, length);
    lastError_ = inner_->GetError();
    return got;
}

int64_t BUFFERED_WRITE_STREAM::GetSize() {
    const int64_t size = inner_->GetSize();
    if (pending_ == 0) return size;
    // Pending bytes may overwrite old ones instead of extending the stream: 50 pending at position
    // 200 of 1000 leave the size at 1000, at position 1000 they make it 1050.
    return std::max(size, inner_->GetPosition() + pending_);
}

uint32_t BUFFERED_WRITE_STREAM::GetStreamFlags() { return inner_->GetStreamFlags() | STREAM_FLAG_BUFFERED_WRITE; }

bool BUFFERED_WRITE_STREAM::Seek(int64_t offset, int origin) {
    // The pending bytes belong at the old position, so they go out before it moves.
    WritePending();
    const bool done = inner_->Seek(offset, origin);
    lastError_ = inner_->GetError();
    return done;
}

int64_t BUFFERED_WRITE_STREAM::GetPosition() { return inner_->GetPosition() + pending_; }

MEMORY_BUFFER* BUFFERED_WRITE_STREAM::ReadAll(bool terminate) {
    WritePending();
    MEMORY_BUFFER* all = inner_->ReadAll(terminate);
    lastError_ = inner_->GetError();
    return all;
}
