/*
 * Turns paths given relative to one folder into paths of the inner directory and passes the calls
 * on. Join adds the folder in front and remembers in refused_ whether the path was turned down;
 * the inner directory is not called for a refused path. GetLastError looks at refused_ first, so a
 * refusal hides the inner directory's own error until a later path is accepted. Calls that take no
 * path go to the inner directory directly.
 */
#include "filesys/subfolder_rootdir.h"

#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/dir_path.h"
#include "filesys/stream_codes.h"

SUBFOLDER_ROOTDIR::SUBFOLDER_ROOTDIR(ROOTDIR* inner, const CSTRING& folder)
    : folder_(folder.SlashedCopy()), inner_(inner) {
    // Normalized once here, since Join, OpenSubDirectory and GetPath use folder_ as it stands.
    folder_.NormalizePath();
}

SUBFOLDER_ROOTDIR::~SUBFOLDER_ROOTDIR() { delete inner_; }

bool SUBFOLDER_ROOTDIR::Join(const CSTRING& path, CSTRING& joined) {
    if (JoinDirectoryPath(folder_, path, joined)) {
        // Clearing the earlier refusal lets GetLastError show the inner directory's error for the
        // call that follows.
        refused_ = 0;
        return true;
    }
    refused_ = PERMISSION_DENIED;
    return false;
}

bool SUBFOLDER_ROOTDIR::CanWrite(const CSTRING& path, uint32_t flags, int32_t disposition) {
    return inner_->CanWrite(path, flags, disposition);
}

FILE_STREAM* SUBFOLDER_ROOTDIR::Open(const CSTRING& path, uint32_t flags, int32_t disposition) {
    CSTRING joined;
    return Join(path, joined) ? inner_->Open(joined, flags, disposition) : nullptr;
}

bool SUBFOLDER_ROOTDIR::DeleteFile(const CSTRING& path) {
    CSTRING joined;
    return Join(path, joined) && inner_->DeleteFile(joined);
}

bool SUBFOLDER_ROOTDIR::CreateDirectory(const CSTRING& path) {
    CSTRING joined;
    return Join(path, joined) && inner_->CreateDirectory(joined);
}

bool SUBFOLDER_ROOTDIR::DeleteDirectory(const CSTRING& path, bool contentsOnly) {
    CSTRING joined;
    return Join(path, joined) && inner_->DeleteDirectory(joined, contentsOnly);
}

bool SUBFOLDER_ROOTDIR::CopyTree(const CSTRING& source, const CSTRING& target) {
    CSTRING joined;
    // Only the source lies in this view; the target is a device folder and is passed on without
    // the folder in front.
    return Join(source, joined) && inner_->CopyTree(joined, target);
}

DIR_LISTING* SUBFOLDER_ROOTDIR::ListFiles(const CSTRING& folder, const CSTRING& pattern) {
    CSTRING joined;
    return Join(folder, joined) ? inner_->ListFiles(joined, pattern) : nullptr;
}

DIR_LISTING* SUBFOLDER_ROOTDIR::ListDirs(const CSTRING& folder, const CSTRING& pattern) {
    CSTRING joined;
    return Join(folder, joined) ? inner_->ListDirs(joined, pattern) : nullptr;
}

FILE_INFO* SUBFOLDER_ROOTDIR::GetFileInfo(const CSTRING& path) {
    CSTRING joined;
    return Join(path, joined) ? inner_->GetFileInfo(joined) : nullptr;
}

bool SUBFOLDER_ROOTDIR::SetFileTime(const CSTRING& path, const DATETIMETYPE& time) {
    CSTRING joined;
    return Join(path, joined) && inner_->SetFileTime(joined, time);
}

void SUBFOLDER_ROOTDIR::Fingerprint(const CSTRING& path, HASH128& hash) {
    CSTRING joined;
    // A refused path leaves the hash as it was, and the caller learns of it only through
    // GetLastError.
    if (Join(path, joined)) inner_->Fingerprint(joined, hash);
}

ROOTDIR* SUBFOLDER_ROOTDIR::OpenSubDirectory(const WSTRING& path) {
    // The path is wide here, so Join does not fit; the check and the bookkeeping of refused_ are
    // done in the same way by hand.
    if (!IsDirectoryRelativePath(path)) {
        refused_ = PERMISSION_DENIED;
        return nullptr;
    }
    refused_ = 0;
    return inner_->OpenSubDirectory(PathCombine(Utf8ToWString(folder_.GetText(), folder_.GetLength()), path));
}

bool SUBFOLDER_ROOTDIR::UsesAlternateIo() { return inner_->UsesAlternateIo(); }
int64_t SUBFOLDER_ROOTDIR::TotalBytes() { return inner_->TotalBytes(); }
int64_t SUBFOLDER_ROOTDIR::FreeBytes() { return inner_->FreeBytes(); }

bool SUBFOLDER_ROOTDIR::Rename(const CSTRING& from, const CSTRING& to) {
    CSTRING joinedFrom, joinedTo;
    // The first refused name ends the chain, so its PERMISSION_DENIED is not overwritten by a good
    // second name, and nothing is renamed unless both are accepted.
    return Join(from, joinedFrom) && Join(to, joinedTo) && inner_->Rename(joinedFrom, joinedTo);
}

bool SUBFOLDER_ROOTDIR::IsAccessible() { return inner_->IsAccessible(); }
bool SUBFOLDER_ROOTDIR::Refresh() { return inner_->Refresh(); }
int32_t SUBFOLDER_ROOTDIR::GetLastError() { return refused_ ? refused_ : inner_->GetLastError(); }
void SUBFOLDER_ROOTDIR::SetOwnerRoot(FILESYS_ROOT* root) { inner_->SetOwnerRoot(root); }
FILESYS_ROOT* SUBFOLDER_ROOTDIR::GetOwnerRoot() { return inner_->GetOwnerRoot(); }
WSTRING SUBFOLDER_ROOTDIR::GetPath() { return PathCombineUtf8(inner_->GetPath(), folder_); }
bool SUBFOLDER_ROOTDIR::Flush() { return inner_->Flush(); }
