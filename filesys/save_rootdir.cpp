/*
 * Maps directory calls onto the persistence manager. Open hands out a saved-state stream that does
 * the work, while DeleteFile calls the manager's service itself; both first refuse a path that is
 * not relative to the directory. Open begins by clearing the last error, so afterwards the error
 * tells of that open.
 */
#include "filesys/save_rootdir.h"

#include "basic/hash128.h"
#include "filesys/dir_path.h"
#include "filesys/persistent_input_stream.h"
#include "filesys/persistent_output_stream.h"
#include "filesys/stream_codes.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/service_ref.h"

namespace {

// The checksum choice of every saved-state file of this directory.
constexpr int32_t SAVE_CHECKSUM_CHOICE = 1;
constexpr uint32_t FINGERPRINT_SALT = 305419896u;

}  // namespace

FILE_STREAM* SAVE_ROOTDIR::Open(const CSTRING& path, uint32_t flags, int32_t) {
    lastError_ = STREAM_OK;
    if (!(flags & (OPEN_READ | OPEN_WRITE))) {
        lastError_ = FILE_OPEN_FAILED;
        return nullptr;
    }
    if (!IsDirectoryRelativePath(path)) {
        lastError_ = PERMISSION_DENIED;
        return nullptr;
    }
    if (flags & OPEN_READ) {
        auto* stream = new PERSISTENT_INPUT_STREAM(path, SAVE_CHECKSUM_CHOICE, flags);
        // A file without content is no file: the root asks its next
        // directory.
        if (stream->HasContent() && stream->GetSize() > 0) return stream;
        delete stream;
        lastError_ = FILE_NOT_FOUND;
        return nullptr;
    }
    return new PERSISTENT_OUTPUT_STREAM(path, SAVE_CHECKSUM_CHOICE, flags, -1);
}

bool SAVE_ROOTDIR::DeleteFile(const CSTRING& path) {
    if (!IsDirectoryRelativePath(path)) {
        lastError_ = PERMISSION_DENIED;
        return false;
    }
    SERVICE_REF<IPERSISTENCYMANAGER> manager;
    if (!manager.Acquire()) return false;
    // Deleting is saving null data of length 0. Open takes a file of size 0 for a missing one, so
    // a later read open answers FILE_NOT_FOUND.
    return manager->SaveName(path, nullptr, 0, SAVE_CHECKSUM_CHOICE, 0, -1, true) != 0;
}

void SAVE_ROOTDIR::Fingerprint(const CSTRING& path, HASH128& hash) {
    hash.MixWord(FINGERPRINT_SALT);
    // The + 1 takes in the terminating zero ("ab" adds 3 bytes), which marks where the path ends
    // when more is added to the hash.
    hash.Update(path.GetText(), static_cast<size_t>(path.GetLength()) + 1);
}

ROOTDIR* SAVE_ROOTDIR::OpenSubDirectory(const WSTRING&) { return new SAVE_ROOTDIR(); }
