/*
 * Hands out discarding streams for write opens and further empty directories for subdirectories;
 * callers receive new objects.
 */
#include "filesys/null_rootdir.h"

#include "filesys/devnull_stream.h"
#include "filesys/stream_codes.h"

FILE_STREAM* NULL_ROOTDIR::Open(const CSTRING&, uint32_t flags, int32_t) {
    return (flags & OPEN_WRITE) ? new DEVNULL_STREAM() : nullptr;
}

ROOTDIR* NULL_ROOTDIR::OpenSubDirectory(const WSTRING&) { return new NULL_ROOTDIR(); }
