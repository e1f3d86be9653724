// Writing a file so that an interruption never leaves it half written:
// the content goes to "<path>.new", is flushed, and takes the file's place
// by renames ("<path>" becomes "<path>.old" for the moment of the swap).
// A power cut at any point leaves either the old or the new file complete;
// RestoreInterruptedReplace puts the old one back when the swap was cut
// between its two renames. A file that can be made again from other data
// (a cache) is replaced without the flush: the renames still leave the old
// or the new file after the program is killed, and what a power cut takes
// is rebuilt.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"

class FILESYS_ROOT_BASE;

enum REPLACE_DURABILITY : int32_t {
    REPLACE_FLUSHED = 0,    // on the disk before it takes the file's place
    REPLACE_UNFLUSHED = 1,  // left to the system's own write-back
};

enum REPLACE_RESULT : int32_t {
    REPLACE_DONE = 0,
    REPLACE_OPEN_FAILED = 1,    // the temporary file could not be made
    REPLACE_WRITE_FAILED = 2,   // a write failed or took nothing
    REPLACE_FLUSH_FAILED = 3,
    REPLACE_RENAME_FAILED = 4,  // the old file stays in place
};

// Writes size bytes as the file path of root (UTF-8, '/' separators). The
// temporary file is opened with flags | OPEN_WRITE, create-always, limit
// and writableOnly. On failure the file keeps its old content and the
// temporary file is removed.
REPLACE_RESULT ReplaceFileContent(FILESYS_ROOT_BASE& root, const CSTRING& path, const void* data, uint32_t size,
                                  uint32_t flags, int32_t limit, bool writableOnly,
                                  REPLACE_DURABILITY durability = REPLACE_FLUSHED);
// A short English text for a result, for log lines.
const char* DescribeReplaceResult(REPLACE_RESULT result);
// Deletes the file with what an interrupted replacement may have left
// beside it (".new", ".old"), so that nothing brings it back. True when
// the file itself was deleted.
[[nodiscard]] bool DeleteFileAndLeftovers(FILESYS_ROOT_BASE& root, const CSTRING& path);
// When path is missing but its ".old" exists, a swap was cut between its
// renames: the old file is put back. True when it did so.
bool RestoreInterruptedReplace(FILESYS_ROOT_BASE& root, const CSTRING& path);
