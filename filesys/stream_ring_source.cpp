#include "filesys/stream_ring_source.h"

#include <new>

#include "filesys/file_stream.h"

STREAM_RING_SOURCE* STREAM_RING_SOURCE::Create(FILE_STREAM* stream) {
    if (stream == nullptr) return nullptr;
    STREAM_RING_SOURCE* source = new (std::nothrow) STREAM_RING_SOURCE(stream);
    if (source == nullptr) delete stream;
    return source;
}

STREAM_RING_SOURCE::~STREAM_RING_SOURCE() { delete stream_; }

int32_t STREAM_RING_SOURCE::ReadAt(int32_t n) {
    const int32_t got = stream_->Read(buffer_ + writeIndex_, static_cast<uint32_t>(n));
    if (got > 0) {
        writeIndex_ += got;
        if (writeIndex_ >= capacity_) writeIndex_ = 0;
    }
    return got;
}

int32_t STREAM_RING_SOURCE::Fill(bool first) {
    if (stream_ == nullptr) return 0;
    // Two bytes always stay free, so that equal indexes mean empty.
    int32_t free = readIndex_ - writeIndex_;
    if (writeIndex_ >= readIndex_) free += capacity_;
    const int32_t usable = free - 2;
    if (usable <= 0) {
        // An empty ring (a new one has no buffer yet) still starts the
        // data after growing: its mark is still to be looked for.
        const bool stillFirst = first && readIndex_ == writeIndex_;
        if (!Grow(GROW_BY)) return -1;
        return Fill(stillFirst);
    }
    if (writeIndex_ <= readIndex_) {
        if (writeIndex_ == readIndex_) {
            readIndex_ = 0;
            writeIndex_ = 0;
            dataEnd_ = capacity_;
            markIndex_ = 0;
        }
        const int32_t start = writeIndex_;
        const int32_t got = ReadAt(usable);
        if (got < 0) return -1;
        if (first && got >= 2 && buffer_[start] == 0xFF && buffer_[start + 1] == 0xFE) readIndex_ += 2;
        return got;
    }
    int32_t tail = capacity_ - writeIndex_;
    if (tail > usable) tail = usable;
    const int32_t head = usable - tail;
    // Neither piece worth a read: make room instead of answering 0, which
    // a reader would take for the end of the data.
    if (tail <= MIN_READ && head <= MIN_READ) {
        if (!Grow(GROW_BY)) return -1;
        return Fill(false);
    }
    int32_t total = 0;
    if (tail > MIN_READ) {
        dataEnd_ = capacity_;
        const int32_t got = ReadAt(tail);
        if (got < 0) return -1;
        if (got < tail || tail == usable) return got;
        total = got;
    } else {
        dataEnd_ = writeIndex_;
        if (markIndex_ >= writeIndex_) markIndex_ = 0;
        writeIndex_ = 0;
    }
    if (head > MIN_READ) {
        const int32_t got = ReadAt(head);
        if (got < 0) return -1;
        total += got;
    }
    return total;
}
