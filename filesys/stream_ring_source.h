// STREAM_RING_SOURCE: a ring source refilled from a stream it owns.
#pragma once

#include <cstdint>

#include "basic/ring_source.h"

class FILE_STREAM;

class STREAM_RING_SOURCE : public RING_SOURCE {
public:
    // Grows the ring by this much when it is full.
    static constexpr int32_t GROW_BY = 500;
    // Free room at the buffer's end this small is not worth a read.
    static constexpr int32_t MIN_READ = 40;

    // Takes the stream over; null for a null stream.
    static STREAM_RING_SOURCE* Create(FILE_STREAM* stream);
    // Destroys the stream; the base frees the buffer.
    ~STREAM_RING_SOURCE() override;

    // Reads as much as the free room allows in as few reads as it can; a
    // byte-order mark (FF FE) at the start of the first fill is skipped.
    int32_t Fill(bool first) override;

private:
    explicit STREAM_RING_SOURCE(FILE_STREAM* stream) : stream_(stream) {}
    // Reads n bytes at the write index and advances it.
    int32_t ReadAt(int32_t n);

    FILE_STREAM* stream_;
};
