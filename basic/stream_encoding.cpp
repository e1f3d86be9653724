/*
 * Tells a stream's text encoding from its first bytes, consuming a complete mark and rewinding
 * otherwise.
 */
#include "basic/stream_encoding.h"

int DetectStreamEncoding(READ_SEEK_STREAM& stream) {
    uint8_t head[2];
    const int32_t count = stream.Read(head, 2);
    if (count < 2) {
        if (count == 1) stream.Seek(0, 0);
        return STREAM_ENCODING_8BIT;
    }
    if (head[0] == 0xEF && head[1] == 0xBB) {
        uint8_t third;
        if (stream.Read(&third, 1) == 1 && third == 0xBF) return STREAM_ENCODING_UTF8;
    } else if (head[0] == 0xFE && head[1] == 0xFF) {
        return STREAM_ENCODING_UTF16BE;
    } else if (head[0] == 0xFF && head[1] == 0xFE) {
        return STREAM_ENCODING_UTF16LE;
    }
    // EF BB without BF also lands here and ends as 8-bit text. Bytes 00 00 count as little-endian,
    // as the second byte is tested first.
    stream.Seek(0, 0);
    if (head[1] == 0) return STREAM_ENCODING_UTF16LE;
    if (head[0] == 0) return STREAM_ENCODING_UTF16BE;
    return STREAM_ENCODING_8BIT;
}
