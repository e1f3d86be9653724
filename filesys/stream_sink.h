// STREAM_SINK: the write side of every stream object. A stream object is
// one object with both interfaces (FILE_STREAM derives from this one); a
// sink that is not a stream answers null from GetStream. Whoever creates a
// stream owns it and deletes it through either interface.
#pragma once

#include <cstdint>

class FILE_STREAM;

class STREAM_SINK {
public:
    STREAM_SINK() = default;
    STREAM_SINK(const STREAM_SINK&) = delete;
    STREAM_SINK& operator=(const STREAM_SINK&) = delete;
    virtual ~STREAM_SINK() = default;

    // The error state (codes of stream_codes.h), shared with the read side.
    virtual int32_t GetError() const = 0;
    // Writes length bytes at the position and advances it; the count
    // written or -1.
    [[nodiscard]] virtual int32_t Write(const void* data, uint32_t length) = 0;
    // Pushes buffered data to its destination.
    [[nodiscard]] virtual bool Flush() = 0;

    // The read side of the same object; null for a sink that only writes.
    virtual FILE_STREAM* GetStream() { return nullptr; }
};
