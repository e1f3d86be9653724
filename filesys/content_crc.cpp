/*
 * Runs zlib's crc32 over data of any length and digests a stream with MD5 and that check in a
 * single pass.
 */
#include "filesys/content_crc.h"

#include <zlib.h>

#include "filesys/file_stream.h"
#include "filesys/md5_imp.h"

uint32_t ContentCrc(uint32_t crc, const void* data, size_t length) {
    const Bytef* bytes = static_cast<const Bytef*>(data);
    while (length > 0) {
        // The crc32 length is a uInt, which a size_t may exceed, so long data goes in pieces.
        const uInt piece = length > 0x40000000u ? 0x40000000u : uInt(length);
        crc = uint32_t(crc32(crc, bytes, piece));
        bytes += piece;
        length -= piece;
    }
    return crc;
}

bool DigestStreamWithCrc(FILE_STREAM* stream, MD5_CONTEXT& md5, uint32_t& crc, std::vector<uint8_t>& buffer) {
    if (buffer.size() < MD5_IMP::READ_SIZE) buffer.resize(MD5_IMP::READ_SIZE);
    for (;;) {
        const int32_t got = stream->Read(buffer.data(), MD5_IMP::READ_SIZE);
        if (got < 0) return false;
        md5.Update(buffer.data(), uint32_t(got));
        crc = ContentCrc(crc, buffer.data(), size_t(got));
        // A short read counts as the end, so the stream must fill each earlier request completely.
        if (uint32_t(got) < MD5_IMP::READ_SIZE) break;
    }
    md5.Final();
    return true;
}
