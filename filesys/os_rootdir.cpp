/*
 * Presents a folder of the device as a directory object, in a read-only and a writable form. A
 * path operation typically runs its path through Join, which puts it under base_ or refuses it,
 * then calls the matching OS function and records the outcome in lastError_. The read-only class
 * answers calls such as DeleteFile and Rename with a fixed false, and the writable class overrides
 * them. Open is shared by both and asks the virtual CanWrite. Three process-wide latches, shared
 * by all writable directories, hold the setting that can forbid creating, deleting and copying
 * folders.
 */
#include "filesys/os_rootdir.h"

#include <atomic>
#include <deque>
#include <memory>

#include "basic/config_text_lookup.h"
#include "basic/hash128.h"
#include "basic/text_convert.h"
#include "basic/wide_path.h"
#include "filesys/dir_path.h"
#include "filesys/file_helpers.h"
#include "filesys/file_info.h"
#include "filesys/os_files.h"
#include "filesys/osfile.h"
#include "filesys/stream_codes.h"

namespace {

// The folders.dont_create_files value of each guarded operation, latched
// on its first call: -1 not read yet, else 0 or 1.
std::atomic<int> g_guardCreate{-1};
std::atomic<int> g_guardDelete{-1};
std::atomic<int> g_guardCopy{-1};

// True when the operation is refused by folders.dont_create_files.
bool Refused(std::atomic<int>& latch) {
    // Two first calls at the same time may both find -1 and both read the setting; each stores
    // what it read. Later changes of the setting go unnoticed until ResetCreateGuards puts -1
    // back.
    int value = latch.load();
    if (value < 0) {
        value = ReadConfigBool(u"folders", u"dont_create_files", false) ? 1 : 0;
        latch.store(value);
    }
    return value != 0;
}

WSTRING FromUtf8(const CSTRING& utf8) { return Utf8ToWString(utf8.GetText(), utf8.GetLength()); }

// The test for an empty name comes first, so the first character is read only when there is one.
// "." and ".." count as hidden as well.
bool IsHiddenName(const WSTRING& name) { return name.IsEmpty() || name.GetText()[0] == u'.'; }

// The entries of a device listing, keyed by folder (relative to the
// directory) joined with their names.
DIR_LISTING* Rekey(DIR_LISTING* listing, const CSTRING& folder) {
    // Takes over the listing and deletes it after moving its entries out; null passes through. A
    // file x.txt found for folder "docs" gets the key of "docs" joined with "x.txt" in place of
    // its device path, so callers can hand the key back to this directory.
    if (!listing) return nullptr;
    const WSTRING wideFolder = FromUtf8(folder);
    auto* result = new DIR_LISTING();
    // One folder before every name keeps the names' order: each key goes
    // at the end.
    for (auto& entry : *listing) {
        DIR_ENTRY copy = std::move(entry.second);
        copy.key = PathCombine(wideFolder, copy.name);
        // The key is copied out first because the entry it belongs to is moved in the next call.
        const WSTRING key = copy.key;
        result->emplace_hint(result->end(), key, std::move(copy));
    }
    delete listing;
    return result;
}

}  // namespace

// The base is kept as UTF-8, the form Join works with; GetPath converts it back. AttachDirectory
// here is paired with DetachDirectory in the destructor.
OS_ROOTDIR::OS_ROOTDIR(const WSTRING& folder, bool alternate) : base_(WidePathToUtf8(folder)), alternate_(alternate) {
    OS::AttachDirectory(alternate_);
    if (alternate_) OS::IsVolumeAccessible(alternate_);
}

OS_ROOTDIR::~OS_ROOTDIR() { OS::DetachDirectory(alternate_); }

bool OS_ROOTDIR::Join(const CSTRING& path, CSTRING& full) {
    // Success leaves the last error alone; the caller sets it from its own outcome.
    if (JoinDirectoryPath(base_, path, full)) return true;
    lastError_ = PERMISSION_DENIED;
    return false;
}

bool OS_ROOTDIR::Result(bool ok) {
    lastError_ = ok ? STREAM_OK : STREAM_ERROR_UNNAMED;
    return ok;
}

bool OS_ROOTDIR::CanWrite(const CSTRING&, uint32_t, int32_t) { return false; }

bool OS_ROOTDIR::SyncVolume(const CSTRING& folder) {
    CSTRING full;
    // When Join refuses the path, Result does not run, so PERMISSION_DENIED stays as the last
    // error.
    return Join(folder, full) && Result(OS::SyncVolume(full, alternate_));
}

bool OS_ROOTDIR::SyncFolders(const std::vector<CSTRING>& folders) {
    std::vector<CSTRING> full(folders.size());
    // All paths are joined before anything is synced: one refused path means that no folder is
    // synced.
    for (size_t i = 0; i < folders.size(); ++i) {
        if (!Join(folders[i], full[i])) return false;
    }
    return Result(OS::SyncFolders(full, alternate_));
}

FILE_STREAM* OS_ROOTDIR::Open(const CSTRING& path, uint32_t flags, int32_t disposition) {
    CSTRING full;
    // full serves only as the check that the path stays inside the base; OSFILE::Open gets the
    // base and the relative path separately.
    if (!Join(path, full)) return nullptr;
    OSFILE_ORIGIN origin;
    origin.basePath = base_;
    origin.directoryPath = GetPath();
    // The virtual call is what sets the two classes apart here: false from OS_ROOTDIR, true from
    // WRITABLE_OS_ROOTDIR.
    origin.canWrite = CanWrite(path, flags, disposition);
    origin.alternate = alternate_;
    // lastError_ is atomic and cannot be passed as a plain int32_t pointer, hence the local
    // variable.
    int32_t error = STREAM_OK;
    FILE_STREAM* stream = OSFILE::Open(origin, path, flags, disposition, &error);
    lastError_ = error;
    return stream;
}

bool OS_ROOTDIR::DeleteFile(const CSTRING&) { return false; }

bool OS_ROOTDIR::CreateDirectory(const CSTRING&) { return false; }

bool OS_ROOTDIR::DeleteDirectory(const CSTRING&, bool) { return false; }

bool OS_ROOTDIR::CopyTree(const CSTRING& source, const CSTRING& target) {
    CSTRING full;
    if (!Join(source, full)) return false;
    // Only the source is joined with the base; the target is passed on as given, as a device path.
    return Result(OS::CopyDirectory(full, target, alternate_));
}

DIR_LISTING* OS_ROOTDIR::List(bool dirs, const CSTRING& folder, const CSTRING& pattern) {
    CSTRING full;
    if (!Join(folder, full)) return nullptr;
    DIR_LISTING* listing = dirs ? OS::ListSubdirectories(full, pattern, alternate_)
                                : OS::ListDirectory(full, pattern, alternate_);
    // The last error is not set here, except by a refused Join. A null listing from ListFiles
    // therefore says nothing new through GetLastError.
    return Rekey(listing, folder);
}

DIR_LISTING* OS_ROOTDIR::ListFiles(const CSTRING& folder, const CSTRING& pattern) {
    return List(false, folder, pattern);
}

DIR_LISTING* OS_ROOTDIR::ListDirs(const CSTRING& folder, const CSTRING& pattern) {
    CSTRING full;
    // List joins the folder again, but a refusal has to be caught here: List would answer null for
    // it, and the line below would replace PERMISSION_DENIED with FILE_NOT_FOUND.
    if (!Join(folder, full)) return nullptr;
    DIR_LISTING* listing = List(true, folder, pattern);
    lastError_ = listing ? STREAM_OK : FILE_NOT_FOUND;
    return listing;
}

FILE_INFO* OS_ROOTDIR::GetFileInfo(const CSTRING& path) {
    CSTRING full;
    if (!Join(path, full)) return nullptr;
    FILE_INFO* info = OS::GetFileInfo(full, alternate_);
    lastError_ = info ? STREAM_OK : FILE_NOT_FOUND;
    return info;
}

bool OS_ROOTDIR::SetFileTime(const CSTRING&, const DATETIMETYPE&) { return false; }

void OS_ROOTDIR::Fingerprint(const CSTRING& path, HASH128& hash) {
    CSTRING full;
    if (!Join(path, full)) return;
    // Each word has its own multiplier, and the old value is carried on, so fingerprinting several
    // folders into one hash depends on their order. A refused path leaves the hash untouched.
    hash.h0 = hash.h0 * 13u - 1424831180u;
    hash.h1 = hash.h1 * 17u - 1424831180u;
    hash.h2 = hash.h2 * 23u - 1424831180u;
    hash.h3 = hash.h3 * 29u - 1424831180u;
    hash.UpdateWString(FromUtf8(path).GetText());

    const CSTRING all = CSTRING::ConstructLiteral("*.*");
    // The folders wait in a queue, so the files of a folder are mixed in before those of its
    // subfolders. The order matters, because each file changes the hash that the next one starts
    // from.
    std::deque<CSTRING> queue{full};
    while (!queue.empty()) {
        const CSTRING folder = queue.front();
        queue.pop_front();
        const WSTRING wideFolder = FromUtf8(folder);
        std::unique_ptr<DIR_LISTING> dirs(OS::ListSubdirectories(folder, all, alternate_));
        if (dirs) {
            for (const auto& entry : *dirs) {
                const DIR_ENTRY& dir = entry.second;
                // Skipping a hidden folder leaves out everything below it.
                if (IsHiddenName(dir.name)) continue;
                const WSTRING child = PathCombine(wideFolder, dir.name);
                // Keeps an entry that names the folder itself from being queued, which would make
                // the walk endless.
                if (ComparePathsNoCase(child, wideFolder) == 0) continue;
                queue.push_back(WidePathToUtf8(child));
            }
        }
        std::unique_ptr<DIR_LISTING> files(OS::ListDirectory(folder, all, alternate_));
        // No files here is no reason to stop: the subfolders are already queued.
        if (!files) continue;
        for (const auto& entry : *files) {
            if (IsHiddenName(entry.second.name)) continue;
            FileEntryFingerprint(entry.second, hash);
        }
    }
}

ROOTDIR* OS_ROOTDIR::OpenSubDirectory(const WSTRING& path) {
    CSTRING full;
    // Join sets the error itself, but a path refused by IsDirectoryRelativePath does not reach it,
    // so the error is set for both cases.
    if (!IsDirectoryRelativePath(path) || !Join(WidePathToUtf8(path), full)) {
        lastError_ = PERMISSION_DENIED;
        return nullptr;
    }
    // The new directory takes over the alternate flag but not the owner root, which stays null
    // until SetOwnerRoot is called on it.
    return new OS_ROOTDIR(FromUtf8(full), alternate_);
}

int64_t OS_ROOTDIR::TotalBytes() { return 0; }

int64_t OS_ROOTDIR::FreeBytes() { return 0; }

bool OS_ROOTDIR::Rename(const CSTRING&, const CSTRING&) { return false; }

bool OS_ROOTDIR::IsAccessible() { return OS::IsVolumeAccessible(alternate_); }

bool OS_ROOTDIR::Refresh() { return OS::RefreshVolume(); }

WSTRING OS_ROOTDIR::GetPath() { return FromUtf8(base_); }

bool OS_ROOTDIR::SetFileTimes(const CSTRING&, const DATETIMETYPE&, uint32_t) { return false; }

int64_t OS_ROOTDIR::GetTreeSize(const CSTRING&) { return 0; }

FILE_INFO* OS_ROOTDIR::GetFileInfoWide(const WSTRING& path) {
    CSTRING full;
    // A refused path still sets PERMISSION_DENIED; only the outcome of the lookup goes unrecorded.
    if (!Join(WidePathToUtf8(path), full)) return nullptr;
    return OS::GetFileInfo(full, alternate_);
}

// --- WRITABLE_OS_ROOTDIR ---

WRITABLE_OS_ROOTDIR::WRITABLE_OS_ROOTDIR(const WSTRING& folder, bool create, bool alternate)
    : OS_ROOTDIR(folder, alternate) {
    // A folder that cannot be made shows when the first file is written.
    if (create) (void)OS::CreateDirectoryPath(base_, alternate_);
}

void WRITABLE_OS_ROOTDIR::ResetCreateGuards() {
    // All three latches go back to -1 together, for every writable directory of the process.
    g_guardCreate.store(-1);
    g_guardDelete.store(-1);
    g_guardCopy.store(-1);
}

bool WRITABLE_OS_ROOTDIR::CanWrite(const CSTRING&, uint32_t, int32_t) { return true; }

bool WRITABLE_OS_ROOTDIR::DeleteFile(const CSTRING& path) {
    CSTRING full;
    if (!Join(path, full)) return false;
    return Result(OS::DeleteFile(full, alternate_));
}

bool WRITABLE_OS_ROOTDIR::CreateDirectory(const CSTRING& path) {
    // The setting is checked before the path. A refusal answers false and leaves the last error as
    // it was, as in DeleteDirectory and CopyTree.
    if (Refused(g_guardCreate)) return false;
    CSTRING full;
    if (!Join(path, full)) return false;
    return Result(OS::CreateDirectoryPath(full, alternate_));
}

bool WRITABLE_OS_ROOTDIR::DeleteDirectory(const CSTRING& path, bool contentsOnly) {
    if (Refused(g_guardDelete)) return false;
    CSTRING full;
    if (!Join(path, full)) return false;
    return Result(OS::DeleteDirectory(full, contentsOnly, alternate_));
}

bool WRITABLE_OS_ROOTDIR::CopyTree(const CSTRING& source, const CSTRING& target) {
    if (Refused(g_guardCopy)) return false;
    return OS_ROOTDIR::CopyTree(source, target);
}

bool WRITABLE_OS_ROOTDIR::SetFileTime(const CSTRING& path, const DATETIMETYPE& time) {
    // 1 | 2 | 4 gives 7, so creation, last access and last write all get the same time.
    return SetFileTimes(path, time, 1 | 2 | 4);
}

bool WRITABLE_OS_ROOTDIR::MakeWritable(const WSTRING& path) {
    CSTRING full;
    if (!Join(WidePathToUtf8(path), full)) return false;
    // The OS function answers a number; anything but 0 counts as success.
    return Result(OS::MakeWritable(FromUtf8(full)) != 0);
}

ROOTDIR* WRITABLE_OS_ROOTDIR::OpenSubDirectory(const WSTRING& path) {
    CSTRING full;
    if (!IsDirectoryRelativePath(path) || !Join(WidePathToUtf8(path), full)) {
        lastError_ = PERMISSION_DENIED;
        return nullptr;
    }
    // An empty path means this folder itself and counts like a trailing separator: "a" creates the
    // folder, while "a\" and "" only open it. The constructor does the creating and drops the
    // answer, so the caller gets a directory even when the folder could not be made.
    const bool endsWithSeparator = path.IsEmpty() || path.EndsWithCStr(u"\\") || path.EndsWithCStr(u"/");
    return new WRITABLE_OS_ROOTDIR(FromUtf8(full), !endsWithSeparator, alternate_);
}

int64_t WRITABLE_OS_ROOTDIR::TotalBytes() { return OS::GetDiskTotalSize(base_); }

int64_t WRITABLE_OS_ROOTDIR::FreeBytes() { return OS::GetDiskFreeSize(base_); }

bool WRITABLE_OS_ROOTDIR::Rename(const CSTRING& from, const CSTRING& to) {
    CSTRING fullFrom, fullTo;
    // Both names must lie inside the base; nothing is moved when either is refused.
    if (!Join(from, fullFrom) || !Join(to, fullTo)) return false;
    return Result(OS::MoveFile(fullFrom, fullTo, alternate_));
}

bool WRITABLE_OS_ROOTDIR::RenameReplacing(const CSTRING& from, const CSTRING& to) {
    CSTRING fullFrom, fullTo;
    if (!Join(from, fullFrom) || !Join(to, fullTo)) return false;
    // Differs from Rename only in the OS call, which puts the file over an existing one in a
    // single step.
    return Result(OS::MoveFileReplacing(fullFrom, fullTo, alternate_));
}

bool WRITABLE_OS_ROOTDIR::SetFileTimes(const CSTRING& path, const DATETIMETYPE& time, uint32_t which) {
    CSTRING full;
    if (!Join(path, full)) return false;
    // SetFileTime ends here too, with all three bits set in which.
    return Result(OS::SetFileTimes(full, time, alternate_, which));
}

int64_t WRITABLE_OS_ROOTDIR::GetTreeSize(const CSTRING& folder) { return OS::GetTreeSize(folder); }
