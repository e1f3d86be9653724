/*
 * Implements how sound buffers are released, cloned and filled, and the linked list that queues
 * them. A SOUND_BUFFER_OWNER that goes out of scope releases its buffer with tag 0, while
 * ReleaseBuffer passes a chosen tag. The list owns its buffers through raw links, taking them from
 * an owner in Append and giving them back in Remove.
 */
#include "drivers/sound/sound_buffer.h"

#include <cstring>

#include "drivers/sound/sound_buffer_pool.h"
#include "drivers/sound/sound_request.h"

namespace {

// Whether [offset, offset + length) lies within size bytes.
bool WithinSize(int32_t offset, int32_t length, int32_t size) {
    // The sum is made in 64 bits, so a large offset plus length cannot wrap and pass the test.
    return offset >= 0 && length >= 0 && int64_t(offset) + length <= size;
}

}  // namespace

void SOUND_BUFFER_RELEASE::operator()(SOUND_BUFFER* buffer) const {
    if (buffer != nullptr) buffer->Release(0);
}

void ReleaseBuffer(SOUND_BUFFER_OWNER buffer, int32_t tag) {
    // release() empties the owner first, so its deleter does not release the buffer a second time.
    if (buffer) buffer.release()->Release(tag);
}

SOUND_BUFFER_OWNER SOUND_BUFFER::Clone() const {
    if (IsControl()) {
        SOUND_BUFFER_OWNER copy = pool->AllocControl(controlKind);
        copy->payload = payload;
        return copy;
    }
    return pool->AllocData(format, data, size);
}

void SOUND_BUFFER::Release(int32_t tag) {
    // The request is told before the pool gets the buffer back, as payload must not be read after
    // that.
    if (IsEndMessage() && payload != nullptr) payload->Complete(tag);
    pool->Release(this, tag);
}

void SOUND_BUFFER::CopyIn(const void* source, int32_t length, int32_t offset) {
    // A range that does not fit is refused whole, not cut short.
    if (!WithinSize(offset, length, size) || length == 0) return;
    std::memcpy(data + offset, source, static_cast<size_t>(length));
}

void SOUND_BUFFER::Fill(int32_t offset, int32_t length, uint8_t byte) {
    if (!WithinSize(offset, length, size) || length == 0) return;
    std::memset(data + offset, byte, static_cast<size_t>(length));
}

void SOUND_BUFFER::ClearFrom(int32_t offset, bool mark) {
    // The mark is set even when the offset leaves nothing to clear.
    if (mark) flags |= SOUND_BUFFER_CLEARED;
    if (offset < 0 || offset >= size) return;
    std::memset(data + offset, 0, static_cast<size_t>(size - offset));
}

bool SOUND_BUFFER_LIST::Append(SOUND_BUFFER_OWNER& buffer) {
    // Listed buffers end in a sentinel, not null, so even the last one has a non-null next and
    // cannot be appended twice. On failure the caller keeps the buffer.
    if (!buffer || buffer->next != nullptr) return false;
    SOUND_BUFFER* item = buffer.release();
    item->next = SoundBufferListEnd();
    item->previous = tail_;
    if (tail_ == SoundBufferListEnd()) {
        head_ = item;
    } else {
        tail_->next = item;
    }
    tail_ = item;
    ++count_;
    return true;
}

SOUND_BUFFER_OWNER SOUND_BUFFER_LIST::TakeFirst() {
    if (head_ == SoundBufferListEnd()) return SOUND_BUFFER_OWNER();
    return Remove(head_);
}

// The buffer must be in this list, which is not checked.
SOUND_BUFFER_OWNER SOUND_BUFFER_LIST::Remove(SOUND_BUFFER* buffer) {
    if (buffer->previous == SoundBufferListEnd()) {
        head_ = buffer->next;
    } else {
        buffer->previous->next = buffer->next;
    }
    if (buffer->next == SoundBufferListEnd()) {
        tail_ = buffer->previous;
    } else {
        buffer->next->previous = buffer->previous;
    }
    // Null links mark the buffer as unlisted, so Append accepts it again.
    buffer->next = nullptr;
    buffer->previous = nullptr;
    --count_;
    return SOUND_BUFFER_OWNER(buffer);
}

// Each buffer is unlinked before its release, so a request completed by it finds the list
// consistent.
void SOUND_BUFFER_LIST::ReleaseAll(int32_t tag) {
    while (SOUND_BUFFER_OWNER buffer = TakeFirst()) ReleaseBuffer(std::move(buffer), tag);
}
