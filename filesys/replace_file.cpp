/*
 * Replaces a file's content by way of a complete temporary copy, so that a failed write leaves the
 * existing file as it was. The new bytes go to ".new", the current file moves to ".old", ".new"
 * takes its name, and ".old" is deleted. Between the two renames no file bears the real name;
 * RestoreInterruptedReplace mends that state by moving ".old" back.
 */
#include "filesys/replace_file.h"

#include <cstring>

#include "filesys/file_stream.h"
#include "filesys/filesys_root_base.h"
#include "filesys/stream_codes.h"

namespace {

CSTRING WithSuffix(const CSTRING& path, const char* suffix) {
    CSTRING result = path;
    result.AppendChars(suffix, static_cast<int32_t>(std::strlen(suffix)));
    return result;
}

// Whether a directory that can be written holds the file: only there can
// it be renamed.
bool Exists(FILESYS_ROOT_BASE& root, const CSTRING& path) {
    FILE_STREAM* probe = root.Open(path, OPEN_READ, OPEN_EXISTING_DISPOSITION, -1, true);
    delete probe;
    return probe != nullptr;
}

REPLACE_RESULT WriteWhole(FILE_STREAM& stream, const void* data, uint32_t size, REPLACE_DURABILITY durability) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint32_t done = 0;
    while (done < size) {
        // A write may take only part: if 6 of 10 bytes are taken, the next round offers the other
        // 4.
        const int32_t written = stream.Write(bytes + done, size - done);
        // A write that takes nothing would be offered the same bytes for
        // ever.
        if (written <= 0) return REPLACE_WRITE_FAILED;
        done += static_cast<uint32_t>(written);
    }
    if (durability == REPLACE_UNFLUSHED) return REPLACE_DONE;
    return stream.Flush() ? REPLACE_DONE : REPLACE_FLUSH_FAILED;
}

}  // namespace

REPLACE_RESULT ReplaceFileContent(FILESYS_ROOT_BASE& root, const CSTRING& path, const void* data, uint32_t size,
                                  uint32_t flags, int32_t limit, bool writableOnly, REPLACE_DURABILITY durability) {
    const CSTRING fresh = WithSuffix(path, ".new");
    const CSTRING aside = WithSuffix(path, ".old");
    root.DeleteFile(fresh);
    FILE_STREAM* stream = root.Open(fresh, flags | OPEN_WRITE, CREATE_ALWAYS_DISPOSITION, limit, writableOnly);
    if (!stream) return REPLACE_OPEN_FAILED;
    const REPLACE_RESULT written = WriteWhole(*stream, data, size, durability);
    // The stream goes first, since some systems refuse to rename or delete a file that is still
    // open.
    delete stream;
    if (written != REPLACE_DONE) {
        root.DeleteFile(fresh);
        return written;
    }
    // The swap. An ".old" beside an existing file is left from an earlier
    // swap whose clean-up failed.
    const bool hadOld = Exists(root, path);
    if (hadOld) {
        // Frees the name that the rename below needs.
        root.DeleteFile(aside);
        if (!root.Rename(path, aside)) {
            root.DeleteFile(fresh);
            return REPLACE_RENAME_FAILED;
        }
    }
    if (!root.Rename(fresh, path)) {
        // Puts the previous file back under its name before giving up.
        if (hadOld) root.Rename(aside, path);
        root.DeleteFile(fresh);
        return REPLACE_RENAME_FAILED;
    }
    if (hadOld) root.DeleteFile(aside);
    return REPLACE_DONE;
}

const char* DescribeReplaceResult(REPLACE_RESULT result) {
    switch (result) {
        case REPLACE_DONE: return "written";
        case REPLACE_OPEN_FAILED: return "cannot create the temporary file";
        case REPLACE_WRITE_FAILED: return "write failed";
        case REPLACE_FLUSH_FAILED: return "flush failed";
        case REPLACE_RENAME_FAILED: return "cannot rename the temporary file over the file";
    }
    return "unknown failure";
}

bool DeleteFileAndLeftovers(FILESYS_ROOT_BASE& root, const CSTRING& path) {
    // Both leftovers go before the file itself. If ".old" outlived it, a later
    // RestoreInterruptedReplace would bring the deleted file back. Only the last deletion decides
    // the result.
    root.DeleteFile(WithSuffix(path, ".new"));
    root.DeleteFile(WithSuffix(path, ".old"));
    return root.DeleteFile(path);
}

bool RestoreInterruptedReplace(FILESYS_ROOT_BASE& root, const CSTRING& path) {
    // A file under the real name means that the swap had not begun or had already put the new
    // content in place, so ".old" must not overwrite it.
    if (Exists(root, path)) return false;
    const CSTRING aside = WithSuffix(path, ".old");
    if (!Exists(root, aside)) return false;
    return root.Rename(aside, path);
}
