/*
 * Converts wide paths to UTF-8 and passes them to a root or directory, and reads streams in loops
 * that cope with short reads. Callers with no root or directory get null instead of a call through
 * a null pointer. The stream readers start at the current position, except ReadUtf16TextAt, which
 * seeks first and then pulls its units through ReadStreamExactly.
 */
#include "filesys/file_helpers.h"

#include <memory>

#include "basic/hash128.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"

FILE_STREAM* OpenFileW(FILESYS_ROOT* root, const WSTRING& path, uint32_t mode, int32_t share, int32_t attributes,
                       uint8_t flag) {
    if (!root) return nullptr;
    return root->Open(WidePathToUtf8(path), mode, share, attributes, flag != 0);
}

FILE_STREAM* OpenFileInW(ROOTDIR* directory, const WSTRING& path, uint32_t flags, int32_t disposition) {
    if (!directory) return nullptr;
    return directory->Open(WidePathToUtf8(path), flags, disposition);
}

MEMORY_BUFFER* ReadWholeFileW(FILESYS_ROOT* root, const WSTRING& path, int32_t attributes, bool terminate, bool flag) {
    if (!root) return nullptr;
    const uint32_t flags = flag ? (OPEN_WHOLE_FILE | OPEN_READ) : OPEN_READ;
    // The stream is only needed until ReadAll returns, so it is destroyed here on every path.
    std::unique_ptr<FILE_STREAM> stream(
        root->Open(WidePathToUtf8(path), flags, OPEN_EXISTING_DISPOSITION, attributes, false));
    if (!stream) return nullptr;
    return stream->ReadAll(terminate);
}

namespace {


}  // namespace

DIR_LISTING* FindFilesW(FILESYS_ROOT* root, const WSTRING& folder, const WSTRING& pattern) {
    if (!root) return nullptr;
    return root->ListDirs(WidePathToUtf8(folder), WideToUtf8(pattern));
}

DIR_LISTING* FindFilesW(ROOTDIR* directory, const WSTRING& folder, const WSTRING& pattern) {
    if (!directory) return nullptr;
    return directory->ListDirs(WidePathToUtf8(folder), WideToUtf8(pattern));
}

bool EnsureParentDirectory(ROOTDIR& directory, const WSTRING& path) {
    WSTRING normalized = path;
    normalized.NormalizePath();
    const WSTRING parent = PathGetDirectory(normalized);
    // No folder part, or just the root, leaves nothing to create.
    if (parent.IsEmpty() || parent.Compare(u"\\") == 0) return true;
    const CSTRING parentUtf8 = WidePathToUtf8(parent);
    std::unique_ptr<FILE_INFO> info(directory.GetFileInfo(parentUtf8));
    // A plain file of that name fails here, since no folder could be created in its place.
    if (info) return info->directory && info->writable;
    return directory.CreateDirectory(parentUtf8);
}

void FileEntryFingerprint(const DIR_ENTRY& entry, HASH128& hash) {
    hash.MixWord(static_cast<uint32_t>(entry.lastWriteTime >> 32));
    hash.MixWord(static_cast<uint32_t>(entry.lastWriteTime));
    hash.MixWord(static_cast<uint32_t>(entry.size));
    hash.MixWord(static_cast<uint32_t>(entry.priorities.size()));
    // NormalizePath works in place and entry is const, so a copy is cleaned.
    WSTRING key = entry.key;
    key.NormalizePath();
    hash.UpdateWString(key.GetText());
}

bool ReadStreamExactly(FILE_STREAM& stream, void* out, uint32_t size) {
    uint8_t* bytes = static_cast<uint8_t*>(out);
    uint32_t done = 0;
    while (done < size) {
        // Read may deliver less than asked, so each pass asks for the remainder after the bytes
        // already stored.
        const int32_t count = stream.Read(bytes + done, size - done);
        if (count <= 0) return false;
        done += static_cast<uint32_t>(count);
    }
    return true;
}

bool ReadUtf16TextAt(FILE_STREAM& stream, int64_t offset, std::u16string& text, size_t limit) {
    text.clear();
    if (!stream.Seek(offset, SEEK_FROM_START)) return false;
    uint8_t unit[2];
    while (ReadStreamExactly(stream, unit, 2)) {
        // Low byte first: the bytes 41 and 30 (hex) become 0x3041.
        const char16_t character = char16_t(unit[0] | (unit[1] << 8));
        if (character == 0) return true;
        // Tested after the terminator, so with limit 4 a text of 4 units passes and a fifth unit
        // fails.
        if (text.size() >= limit) return false;
        text.push_back(character);
    }
    return false;
}

bool ReadStreamRest(FILE_STREAM& stream, std::vector<uint8_t>& out) {
    const int64_t size = stream.GetSize();
    const int64_t position = stream.GetPosition();
    if (size < 0 || position < 0 || position > size) {
        out.clear();
        return false;
    }
    const int64_t rest = size - position;
    out.assign(static_cast<size_t>(rest), 0);
    int64_t done = 0;
    while (done < rest) {
        const int64_t left = rest - done;
        // Read returns its count as int32_t, so a piece is held to 0x40000000 bytes; a rest of
        // 0x50000000 takes at least two reads.
        const uint32_t chunk = left > 0x40000000 ? 0x40000000u : static_cast<uint32_t>(left);
        const int32_t count = stream.Read(out.data() + done, chunk);
        if (count <= 0) break;
        done += count;
    }
    if (done != rest) {
        out.clear();
        return false;
    }
    return true;
}
