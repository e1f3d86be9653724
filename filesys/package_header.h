// The header record of a content package: header id, timestamp and content
// id. A headed package (a ".gro" theme package, for one) carries it in a
// block in front of its zip archive, all numbers little-endian:
//
//     bytes 0-3    the signature "MBPH"
//     bytes 4-7    header id
//     bytes 8-11   timestamp
//     bytes 12-15  content id
//
// and its zip archive starts right after the block. A package without the
// block has no header record: all three numbers count as 0.
#pragma once

#include <cstdint>

class FILE_STREAM;

struct CONTENT_HEADER {
    uint32_t headerId = 0;
    uint32_t timestamp = 0;
    uint32_t contentId = 0;
};

// Where a headed package's zip archive starts.
constexpr uint32_t PACKAGE_HEADER_SIZE = 16;

// Reads the block from the start of the stream. False, and the record as
// it was, when the stream cannot be read there, is shorter than the block
// or does not start with the signature. The position is left after what
// was read.
[[nodiscard]] bool ReadPackageHeader(FILE_STREAM& stream, CONTENT_HEADER& record);
