// The cheap check of the copy path: zlib's crc32 of a file's bytes, taken
// while the medium check reads them for their MD5 and compared with what a
// copy writes, so that every byte is digested with MD5 only once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "filesys/md5_context.h"

class FILE_STREAM;

// crc goes on over length bytes of data (0 starts a new check).
uint32_t ContentCrc(uint32_t crc, const void* data, size_t length);

// Feeds the stream from its position to its end into md5 (finalised) and
// crc, reading into buffer, which the caller keeps for the next stream so
// that no memory is taken and given back per file. False when a read
// fails.
[[nodiscard]] bool DigestStreamWithCrc(FILE_STREAM* stream, MD5_CONTEXT& md5, uint32_t& crc,
                                       std::vector<uint8_t>& buffer);
