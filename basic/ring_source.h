// RING_SOURCE: a byte source over a ring buffer that a derived class
// refills. The readable bytes run from the read index to the write index,
// wrapping at the data end (the end of the valid data before the wrap).
// Two bytes always stay free, so equal indexes mean an empty ring.
#pragma once

#include <cstdint>

class RING_SOURCE {
public:
    RING_SOURCE() = default;
    // Frees the buffer.
    virtual ~RING_SOURCE();
    RING_SOURCE(const RING_SOURCE&) = delete;
    RING_SOURCE& operator=(const RING_SOURCE&) = delete;

    // Adds bytes behind the write index: the count added, -1 on failure.
    // first is set for the first fill of a source.
    virtual int32_t Fill(bool first) = 0;

    const uint8_t* GetBuffer() const { return buffer_; }
    int32_t GetReadIndex() const { return readIndex_; }
    // The reader moves the read index over the bytes it took.
    void SetReadIndex(int32_t index) { readIndex_ = index; }
    int32_t GetWriteIndex() const { return writeIndex_; }
    int32_t GetCapacity() const { return capacity_; }
    int32_t GetDataEnd() const { return dataEnd_; }
    int32_t GetMarkIndex() const { return markIndex_; }
    void SetMarkIndex(int32_t index) { markIndex_ = index; }

protected:
    // Replaces the buffer by one extra bytes larger holding the unread bytes
    // at its start (a mark inside them moves along, else it becomes 0).
    // False when memory ran out; the ring is then unchanged.
    bool Grow(int32_t extra);

    uint8_t* buffer_ = nullptr;
    int32_t readIndex_ = 0;
    int32_t writeIndex_ = 0;
    int32_t capacity_ = 0;
    int32_t dataEnd_ = 0;
    int32_t markIndex_ = 0;
};
