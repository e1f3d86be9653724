/*
 * Joins each path of the view to a fixed folder and passes the result to the underlying root. Join
 * is the gate for this: it refuses what would leave the folder and keeps the refusal in refused_,
 * which GetLastError looks at before it asks the root. Listings need a second step on the way
 * back, in which CutKeys takes the folder off the keys so that they are relative to the view
 * again. CanWrite, TotalBytes and FreeBytes take no part in the joining and answer for the root as
 * a whole.
 */
#include "filesys/root_folder_rootdir.h"

#include "basic/memory_buffer.h"
#include "basic/text_convert.h"
#include "filesys/dir_path.h"
#include "filesys/file_stream.h"
#include "filesys/filesys_root.h"
#include "filesys/stream_codes.h"

// The folder is brought to one form here, once, because CutKeys later compares it as a plain
// prefix with the keys of the root's listings.
ROOT_FOLDER_ROOTDIR::ROOT_FOLDER_ROOTDIR(FILESYS_ROOT* root, const CSTRING& folder)
    : root_(root), folder_(folder.SlashedCopy()) {
    folder_.NormalizePath();
}

// A path that joins clears the last refusal, so PERMISSION_DENIED is reported only until the next
// good path. Callers stop at false, and the root is not asked about a refused path.
bool ROOT_FOLDER_ROOTDIR::Join(const CSTRING& path, CSTRING& joined) {
    if (JoinDirectoryPath(folder_, path, joined)) {
        refused_ = 0;
        return true;
    }
    refused_ = PERMISSION_DENIED;
    return false;
}

bool ROOT_FOLDER_ROOTDIR::CanWrite(const CSTRING&, uint32_t, int32_t) { return root_->HasWritable(); }

FILE_STREAM* ROOT_FOLDER_ROOTDIR::Open(const CSTRING& path, uint32_t flags, int32_t disposition) {
    CSTRING joined;
    if (!Join(path, joined)) return nullptr;
    return root_->Open(joined, flags, disposition, -1, false);
}

MEMORY_BUFFER* ROOT_FOLDER_ROOTDIR::ReadWholeFile(const CSTRING& path, bool terminate, bool option) {
    CSTRING joined;
    if (!Join(path, joined)) return nullptr;
    const uint32_t flags = option ? (OPEN_WHOLE_FILE | OPEN_READ) : OPEN_READ;
    FILE_STREAM* stream = root_->Open(joined, flags, OPEN_EXISTING_DISPOSITION, -1, false);
    if (!stream) return nullptr;
    // The stream is deleted whether or not a buffer came out of it; the buffer passes to the
    // caller.
    MEMORY_BUFFER* buffer = stream->ReadAll(terminate);
    delete stream;
    return buffer;
}

bool ROOT_FOLDER_ROOTDIR::DeleteFile(const CSTRING& path) {
    CSTRING joined;
    return Join(path, joined) && root_->DeleteFile(joined);
}

bool ROOT_FOLDER_ROOTDIR::CreateDirectory(const CSTRING& path) {
    CSTRING joined;
    return Join(path, joined) && root_->CreateDirectory(joined);
}

bool ROOT_FOLDER_ROOTDIR::DeleteDirectory(const CSTRING& path, bool contentsOnly) {
    CSTRING joined;
    return Join(path, joined) && root_->DeleteDirectory(joined, contentsOnly);
}

// Takes over the listing: it is either handed back as it came or deleted and replaced by a new
// one. The early return for an empty folder also protects the look at the last character below,
// which needs a length of at least 1.
DIR_LISTING* ROOT_FOLDER_ROOTDIR::CutKeys(DIR_LISTING* listing) const {
    if (!listing || folder_.IsEmpty()) return listing;
    const WSTRING folder = Utf8ToWString(folder_.GetText(), folder_.GetLength());
    const int32_t length = folder.GetLength();
    const bool endsWithSeparator = folder.GetText()[length - 1] == u'/' || folder.GetText()[length - 1] == u'\\';
    auto* result = new DIR_LISTING();
    for (auto& entry : *listing) {
        // Only the entry's value is moved out. The key stays in the old listing, so the reference
        // to it is good until the listing is deleted after the loop.
        DIR_ENTRY copy = std::move(entry.second);
        const WSTRING& key = entry.first;
        // Keys come back as the root lists them: the joined folder first.
        if (key.StartsWith(folder)) {
            // With folder "data/maps" (length 9) and key "data/maps/a.txt", the character at 9 is
            // a separator, so cut becomes 10 and "a.txt" is left. A folder that already ends with
            // a separator has it counted in its length.
            int32_t cut = length;
            if (!endsWithSeparator && cut < key.GetLength() &&
                (key.GetText()[cut] == u'/' || key.GetText()[cut] == u'\\')) {
                ++cut;
            }
            copy.key = key.Tail(cut);
        }
        // A copy of its own, because the entry is moved from in the same call that passes the key.
        const WSTRING newKey = copy.key;
        result->emplace(newKey, std::move(copy));
    }
    delete listing;
    return result;
}

DIR_LISTING* ROOT_FOLDER_ROOTDIR::ListFiles(const CSTRING& folder, const CSTRING& pattern) {
    CSTRING joined;
    if (!Join(folder, joined)) return nullptr;
    return CutKeys(root_->ListFiles(joined, pattern));
}

DIR_LISTING* ROOT_FOLDER_ROOTDIR::ListDirs(const CSTRING& folder, const CSTRING& pattern) {
    CSTRING joined;
    if (!Join(folder, joined)) return nullptr;
    return CutKeys(root_->ListDirs(joined, pattern));
}

FILE_INFO* ROOT_FOLDER_ROOTDIR::GetFileInfo(const CSTRING& path) {
    CSTRING joined;
    return Join(path, joined) ? root_->GetFileInfo(joined, -1) : nullptr;
}

bool ROOT_FOLDER_ROOTDIR::SetFileTime(const CSTRING& path, const DATETIMETYPE& time) {
    CSTRING joined;
    return Join(path, joined) && root_->SetFileTime(joined, time, -1);
}

void ROOT_FOLDER_ROOTDIR::Fingerprint(const CSTRING& path, HASH128& hash) {
    CSTRING joined;
    if (Join(path, joined)) root_->Fingerprint(joined, hash);
}

int64_t ROOT_FOLDER_ROOTDIR::TotalBytes() { return root_->TotalBytes(); }

int64_t ROOT_FOLDER_ROOTDIR::FreeBytes() { return root_->FreeBytes(); }

bool ROOT_FOLDER_ROOTDIR::Rename(const CSTRING& from, const CSTRING& to) {
    CSTRING joinedFrom, joinedTo;
    // The order matters for the error: a refused source ends the chain before the target is
    // joined, so a good target cannot clear the refusal.
    return Join(from, joinedFrom) && Join(to, joinedTo) && root_->Rename(joinedFrom, joinedTo);
}

// A refused path did not reach the root, whose own last error would then belong to some earlier
// call.
int32_t ROOT_FOLDER_ROOTDIR::GetLastError() { return refused_ ? refused_ : root_->GetLastError(); }
