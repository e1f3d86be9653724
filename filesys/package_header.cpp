/*
 * Gathers the block in a local buffer and decodes it only once the signature matches, which keeps
 * the record unchanged on failure.
 */
#include "filesys/package_header.h"

#include <cstring>

#include "filesys/file_stream.h"
#include "filesys/little_endian.h"

bool ReadPackageHeader(FILE_STREAM& stream, CONTENT_HEADER& record) {
    uint8_t block[PACKAGE_HEADER_SIZE];
    if (!stream.Seek(0, 0)) return false;
    uint32_t filled = 0;
    // A read may deliver fewer bytes than asked; 0 here means the stream ended early.
    while (filled < PACKAGE_HEADER_SIZE) {
        const int32_t count = stream.Read(block + filled, PACKAGE_HEADER_SIZE - filled);
        if (count <= 0) return false;
        filled += static_cast<uint32_t>(count);
    }
    if (std::memcmp(block, "MBPH", 4) != 0) return false;
    record.headerId = ReadLe32(block + 4);
    record.timestamp = ReadLe32(block + 8);
    record.contentId = ReadLe32(block + 12);
    return true;
}
