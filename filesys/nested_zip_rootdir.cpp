/*
 * Opens files that lie either directly in an inner directory or inside a zip archive found there,
 * and refuses changes. Open splits the path at its first folder, mounts that archive through the
 * factory and ties the mount to the returned stream. Failures are kept in lastError_, which a
 * successful open does not reset, so it is meaningful only after a call has failed.
 */
#include "filesys/nested_zip_rootdir.h"

#include "filesys/rootdir_factory.h"
#include "filesys/stream_codes.h"
#include "filesys/stream_proxies.h"

NESTED_ZIP_ROOTDIR::~NESTED_ZIP_ROOTDIR() = default;

bool NESTED_ZIP_ROOTDIR::CanWrite(const CSTRING&, uint32_t, int32_t) { return false; }

FILE_STREAM* NESTED_ZIP_ROOTDIR::Open(const CSTRING& path, uint32_t flags, int32_t) {
    if (!inner_) return nullptr;
    if ((flags & OPEN_READ) == 0 || (flags & OPEN_WRITE) != 0) {
        lastError_ = PERMISSION_DENIED;
        return nullptr;
    }
    const CSTRING folder = path.DirectoryPart();
    CSTRING archiveName;
    CSTRING innerPath;
    if (folder.IsEmpty()) {
        innerPath = path;
    } else {
        // Only the first folder names the archive: "a.zip/dir/f.txt" gives "a.zip" and
        // "dir/f.txt". Further archives deeper in the path are not mounted here.
        const int32_t slash = folder.FindChar('/');
        if (slash >= 0) {
            archiveName = folder.Left(slash).SlashedCopy();
            innerPath = path.Tail(slash + 1).SlashedCopy();
        } else {
            archiveName = folder;
            innerPath = path.FileNamePart();
        }
    }
    if (archiveName.IsEmpty()) {
        FILE_STREAM* stream = inner_->Open(innerPath, OPEN_READ, OPEN_EXISTING_DISPOSITION);
        if (!stream) lastError_ = inner_->GetLastError();
        return stream;
    }
    FILE_STREAM* archiveStream = inner_->Open(archiveName, OPEN_READ, OPEN_EXISTING_DISPOSITION);
    if (!archiveStream) {
        lastError_ = inner_->GetLastError();
        return nullptr;
    }
    ROOTDIR_FACTORY* factory = GetRootDirFactory();
    ROOTDIR* archive = factory ? factory->CreateZipFromStream(archiveStream, 0, WSTRING()) : nullptr;
    // Without a factory nobody has taken the archive stream, so it is freed here. Once passed to
    // CreateZipFromStream it is no longer touched, even when no archive comes back.
    if (!factory) delete archiveStream;
    if (!archive) {
        lastError_ = DATA_PROBLEM;
        return nullptr;
    }
    FILE_STREAM* stream = archive->Open(innerPath, OPEN_READ, OPEN_EXISTING_DISPOSITION);
    if (!stream) {
        // The error must be fetched before the archive that holds it is deleted.
        lastError_ = archive->GetLastError();
        delete archive;
        return nullptr;
    }
    // The stream reads through the archive, so the proxy receives both and the archive must not be
    // deleted here.
    return new DIRECTORY_STREAM_PROXY(stream, archive);
}

// Shared ending of the refused operations: records the reason and answers false, so callers can
// return its result directly.
bool NESTED_ZIP_ROOTDIR::Deny() {
    lastError_ = PERMISSION_DENIED;
    return false;
}

bool NESTED_ZIP_ROOTDIR::DeleteFile(const CSTRING&) { return Deny(); }
bool NESTED_ZIP_ROOTDIR::CreateDirectory(const CSTRING&) { return Deny(); }
bool NESTED_ZIP_ROOTDIR::DeleteDirectory(const CSTRING&, bool) { return Deny(); }
bool NESTED_ZIP_ROOTDIR::CopyTree(const CSTRING&, const CSTRING&) { return Deny(); }
bool NESTED_ZIP_ROOTDIR::SetFileTime(const CSTRING&, const DATETIMETYPE&) { return Deny(); }
bool NESTED_ZIP_ROOTDIR::MakeWritable(const WSTRING&) { return Deny(); }
bool NESTED_ZIP_ROOTDIR::Rename(const CSTRING&, const CSTRING&) { return Deny(); }
bool NESTED_ZIP_ROOTDIR::IsAccessible() { return Deny(); }
bool NESTED_ZIP_ROOTDIR::Refresh() { return Deny(); }

DIR_LISTING* NESTED_ZIP_ROOTDIR::ListFiles(const CSTRING&, const CSTRING&) { return nullptr; }
DIR_LISTING* NESTED_ZIP_ROOTDIR::ListDirs(const CSTRING&, const CSTRING&) { return nullptr; }
FILE_INFO* NESTED_ZIP_ROOTDIR::GetFileInfo(const CSTRING&) { return nullptr; }
ROOTDIR* NESTED_ZIP_ROOTDIR::OpenSubDirectory(const WSTRING&) { return nullptr; }

void NESTED_ZIP_ROOTDIR::Fingerprint(const CSTRING& path, HASH128& hash) {
    if (inner_) inner_->Fingerprint(path, hash);
}

// Without an inner directory Open fails without recording anything; this constant supplies the
// reason instead.
int32_t NESTED_ZIP_ROOTDIR::GetLastError() { return inner_ ? lastError_.load() : DATA_PROBLEM; }
