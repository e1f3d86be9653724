// Text encoding detection by byte-order mark, over the small read-and-seek
// interface that the file system's streams implement.
#pragma once

#include <cstdint>

// What DetectStreamEncoding needs of a stream. FILE_STREAM derives from it.
class READ_SEEK_STREAM {
public:
    virtual ~READ_SEEK_STREAM() = default;
    // Copies up to length bytes and advances; the count (0 at the end of
    // the data) or -1 on failure.
    virtual int32_t Read(void* buffer, uint32_t length) = 0;
    // Origins: 0 from the start, 1 from the current position, 2 from the end.
    virtual bool Seek(int64_t offset, int origin) = 0;
};

enum STREAM_ENCODING : int {
    STREAM_ENCODING_8BIT = 0,
    STREAM_ENCODING_UTF8 = 1,
    STREAM_ENCODING_UTF16BE = 2,
    STREAM_ENCODING_UTF16LE = 3,
};

// Reads the first two bytes (a third after EF BB) of a stream at its start.
// A mark (EF BB BF, FE FF, FF FE) gives its encoding with the stream left
// behind it. Otherwise the stream is sought back to 0 and the two bytes
// decide: second byte 0 is UTF-16 little-endian, else first byte 0 UTF-16
// big-endian, else 8-bit text. A stream of fewer than two bytes is 8-bit
// text (sought back to 0 when one byte was read).
int DetectStreamEncoding(READ_SEEK_STREAM& stream);
