// Small helpers that name, open, list and read files by wide path through
// the roots (FILESYS_ROOT) and directories (ROOTDIR) of the file system.
// Wide paths are handed on as UTF-8 with '/' separators.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basic/kvstring.h"
#include "filesys/dir_entry.h"

class FILE_STREAM;
class FILESYS_ROOT;
class MEMORY_BUFFER;
class ROOTDIR;
struct HASH128;

// The root's Open (path, mode, share as disposition, attributes as limit,
// flag as writable-only); null without a root.
FILE_STREAM* OpenFileW(FILESYS_ROOT* root, const WSTRING& path, uint32_t mode, int32_t share, int32_t attributes,
                       uint8_t flag);
// The directory's Open; null without a directory.
FILE_STREAM* OpenFileInW(ROOTDIR* directory, const WSTRING& path, uint32_t flags, int32_t disposition);
// The whole file read through the root (flags 1, or 0x1001 with flag;
// disposition 3; attributes as limit), two zero bytes after it with
// terminate; null when it cannot be opened or read whole.
MEMORY_BUFFER* ReadWholeFileW(FILESYS_ROOT* root, const WSTRING& path, int32_t attributes, bool terminate, bool flag);
// The sub-folders of the folder whose names match the pattern ("voice*"):
// the root's merged listing, or the directory's; null when there is none.
DIR_LISTING* FindFilesW(FILESYS_ROOT* root, const WSTRING& folder, const WSTRING& pattern);
DIR_LISTING* FindFilesW(ROOTDIR* directory, const WSTRING& folder, const WSTRING& pattern);

// Makes sure the folder of path exists and can be written before a file is
// written there: true for a path without a folder; for an existing folder
// whether it is a writable folder; else whether the directory could create
// it with its missing parents.
[[nodiscard]] bool EnsureParentDirectory(ROOTDIR& directory, const WSTRING& path);

// Mixes a listing entry into the hash: the high and low words of its write
// time, the low word of its size, the number of its priorities, then its
// key (cleaned) as UTF-16 with the terminating zero.
void FileEntryFingerprint(const DIR_ENTRY& entry, HASH128& hash);

// Reads exactly size bytes from the stream's position into out; false when
// the stream ends or fails before.
[[nodiscard]] bool ReadStreamExactly(FILE_STREAM& stream, void* out, uint32_t size);

// Reads UTF-16 text (little-endian units) at the offset up to its 0 unit
// into text (cleared first). False when the seek fails, the stream ends
// before the 0 unit, or more than limit units come before it.
[[nodiscard]] bool ReadUtf16TextAt(FILE_STREAM& stream, int64_t offset, std::u16string& text,
                                   size_t limit = SIZE_MAX);

// Reads the stream from its position to its end into out (resized to the
// rest, new bytes zero). False, and out empty, when the position is past
// the size or fewer bytes arrive; an empty rest is true.
[[nodiscard]] bool ReadStreamRest(FILE_STREAM& stream, std::vector<uint8_t>& out);
