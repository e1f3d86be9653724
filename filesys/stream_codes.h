// The numbers that streams and directories share: error states, open-mode
// bits, stream layer flags and open dispositions. Their values are fixed:
// transfer jobs map the error states to result codes that are stored.
#pragma once

#include <cstdint>

enum STREAM_ERROR : int32_t {
    STREAM_OK = 0,
    STREAM_ERROR_UNNAMED = 1,
    DEVICE_NOT_FOUND = 2,
    DEVICE_REJECTED = 3,
    DEVICE_TIMEOUT = 4,
    DEVICE_BUSY = 5,
    FILE_READ_FAILED = 6,
    FILE_WRITE_FAILED = 7,
    PERMISSION_DENIED = 8,
    FILE_NOT_FOUND = 9,
    SEEK_FAILED = 10,
    DATA_PROBLEM = 11,
    FILE_OPEN_FAILED = 12,
    GETSIZE_FAILED = 13,
    EXTRACT_FAILED = 14,
    // 15 stays unnamed; 16 is the copy pipeline's own (transfer_results.h).
    DISK_FULL = 17,  // a write found the volume (or the user's quota) full
};

// Open-mode bits given to the open operations of directories and roots.
enum OPEN_MODE : uint32_t {
    OPEN_READ = 0x1,
    OPEN_WRITE = 0x2,
    OPEN_CACHED = 0x10,          // read through the file cache
    OPEN_BUFFERED_WRITE = 0x20,  // 8192-byte write buffer
    OPEN_IN_MEMORY = 0x40,       // whole file in memory, fail when too large
    OPEN_MEMORY_IF_SMALL = 0x400,
    OPEN_CACHE_OPTION = 0x800,
    OPEN_WHOLE_FILE = 0x1000,    // selects no layer
};

// The largest file an open loads into a memory image.
constexpr int64_t MEMORY_IMAGE_LIMIT = 4096000;

// Which layers a stream already provides (GetStreamFlags).
enum STREAM_LAYER_FLAG : uint32_t {
    STREAM_FLAG_BLOCK_MEMORY = 0x3,
    STREAM_FLAG_CACHED = 0x10,
    STREAM_FLAG_BUFFERED_WRITE = 0x20,
    STREAM_FLAG_MEMORY_IMAGE = 0x40,
};

// What an open does when the file exists or not; every other value opens
// an existing file only.
enum OPEN_DISPOSITION : int32_t {
    CREATE_ALWAYS_DISPOSITION = 2,  // an existing file is emptied
    OPEN_EXISTING_DISPOSITION = 3,
    OPEN_ALWAYS_DISPOSITION = 4,
};

// Seek origins.
enum SEEK_ORIGIN : int {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};
