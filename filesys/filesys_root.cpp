/*
 * Spreads each file operation over the directories mounted in a root, walking them from the lowest
 * priority number up. Opens, file information and time changes stop at the first directory that
 * succeeds, while creating, deleting and renaming go on through the rest, and listings are merged.
 * Open, listing and file information first look for a "§name§/" prefix and pass the inner path to
 * that sub-root. Failures are kept as one last error for the root, and a sub-root keeps its own.
 */
#include "filesys/filesys_root.h"

#include "basic/text_convert.h"
#include "filesys/file_info.h"
#include "filesys/file_stream.h"
#include "filesys/release_checker.h"
#include "filesys/rootdir.h"
#include "filesys/stream_codes.h"

namespace {

// "§" in UTF-8.
constexpr char MARK_0 = '\xC2';
constexpr char MARK_1 = '\xA7';

// The mark is two bytes long, so a lone first byte at the end of the text is not a mark.
bool IsMarkAt(const char* text, int32_t length, int32_t i) {
    return i + 1 < length && text[i] == MARK_0 && text[i + 1] == MARK_1;
}

// A writer's CanWrite question without a particular file.
bool CanWriteAny(ROOTDIR& directory, const CSTRING& path) {
    return directory.CanWrite(path, OPEN_WRITE, OPEN_ALWAYS_DISPOSITION);
}

// The key prefix "§name§/" of entries listed through a sub-root.
WSTRING RootedKeyPrefix(const CSTRING& name) {
    WSTRING prefix = WSTRING::ConstructLiteral(u"\u00A7");
    const WSTRING wideName = Utf8ToWString(name.GetText(), name.GetLength());
    prefix.AppendChars(wideName.GetText(), wideName.GetLength());
    prefix.AppendCStr(u"\u00A7/");
    return prefix;
}

}  // namespace

FILESYS_ROOT_BASE::~FILESYS_ROOT_BASE() = default;

FILESYS_ROOT::FILESYS_ROOT() = default;

FILESYS_ROOT::~FILESYS_ROOT() {
    // Directories first: a folder view mounted here may look at a sub-root.
    directories_.clear();
    subRoots_.clear();
}

// In "§ab§/x\y" the name starts at byte 2 and the closing mark is at byte 4, so the name is "ab"
// and the inner path, from byte 7, becomes "x/y". The outputs are left alone when the answer is
// false.
bool FILESYS_ROOT::SplitRootedPath(const CSTRING& path, CSTRING& name, CSTRING& inner) {
    const char* text = path.GetText();
    const int32_t length = path.GetLength();
    if (!IsMarkAt(text, length, 0)) return false;
    for (int32_t i = 2; i < length; ++i) {
        if (!IsMarkAt(text, length, i)) continue;
        const int32_t after = i + 2;
        // A mark closes the name only before '/' or at the end of the text; elsewhere it is part
        // of the name, so "§a§b§/c" gives the name "a§b".
        if (after < length && text[after] != '/') continue;
        name = path.Mid(2, i - 2);
        inner = after < length ? path.Tail(after + 1) : CSTRING();
        inner.ReplaceChar('\\', '/');
        return true;
    }
    return false;
}

// A limit other than -1 wins over the stored one. The key is normalized as in SetPathLimit, so
// both find the same entry; -1 as the answer means no limit.
int32_t FILESYS_ROOT::ResolveLimit(const CSTRING& path, int32_t limit) const {
    if (limit != -1) return limit;
    CSTRING key = path;
    key.NormalizePath();
    const auto it = pathLimits_.find(key);
    return it == pathLimits_.end() ? -1 : it->second;
}

FILE_STREAM* FILESYS_ROOT::Open(const CSTRING& path, uint32_t flags, int32_t disposition, int32_t limit,
                                bool writableOnly) {
    CSTRING name, inner;
    if (SplitRootedPath(path, name, inner)) return GetSubRoot(name)->Open(inner, flags, disposition, limit, false);

    const int32_t minimum = ResolveLimit(path, limit);
    // A plain read may use a directory that cannot write; writing, creating anew or asking for
    // writable directories only may not.
    const bool needsWriter = (flags & OPEN_WRITE) || disposition == CREATE_ALWAYS_DISPOSITION || writableOnly;
    for (auto& [priority, directory] : directories_) {
        // With a minimum of 5, directories at priorities 0 to 4 are passed over and the search
        // starts at 5.
        if (minimum >= 0 && priority < minimum) continue;
        if (!directory->CanWrite(path, flags, disposition) && needsWriter) continue;
        FILE_STREAM* stream = directory->Open(path, flags, disposition);
        if (stream) {
            RELEASE_CHECKER::Get()->CheckOpenedFile(*this, path, flags, disposition, minimum, *stream);
            // The check's own opens leave no error behind.
            lastError_ = 0;
            return stream;
        }
        const int32_t error = directory->GetLastError();
        // A later directory's error replaces an earlier one, and a failure that reports 0 leaves
        // the value as it was.
        if (error != 0) lastError_ = error;
    }
    return nullptr;
}

void FILESYS_ROOT::CollectPriorities(std::set<int32_t>& priorities) {
    for (const auto& entry : directories_) priorities.insert(entry.first);
}

// Adds to the caller's map without clearing it, and a priority already present there keeps its
// entry. The pointers stay owned by this root.
void FILESYS_ROOT::CollectDirectories(std::map<int32_t, ROOTDIR*>& directories) {
    for (const auto& entry : directories_) directories.emplace(entry.first, entry.second.get());
}

void FILESYS_ROOT::SetPathLimit(const CSTRING& path, int32_t priority) {
    CSTRING key = path;
    key.NormalizePath();
    const auto it = pathLimits_.find(key);
    if (it == pathLimits_.end()) {
        pathLimits_.emplace(key, priority);
    } else if (priority > it->second) {
        it->second = priority;
    }
}

void FILESYS_ROOT::ClearPathLimits() { pathLimits_.clear(); }

// Does not stop at a success, so the answer can be true while the last error is set: one directory
// deletes the file and another fails with an error.
template <typename OP>
bool FILESYS_ROOT::VisitWriters(bool writableOnly, OP op) {
    lastError_ = 0;
    bool any = false;
    for (auto& entry : directories_) {
        ROOTDIR& directory = *entry.second;
        if (writableOnly && !CanWriteAny(directory, CSTRING())) continue;
        if (op(directory)) {
            any = true;
            continue;
        }
        const int32_t error = directory.GetLastError();
        if (error != 0) lastError_ = error;
    }
    return any;
}

bool FILESYS_ROOT::CreateDirectory(const CSTRING& path) {
    return VisitWriters(true, [&](ROOTDIR& d) { return d.CreateDirectory(path); });
}

bool FILESYS_ROOT::DeleteDirectory(const CSTRING& path, bool contentsOnly) {
    return VisitWriters(true, [&](ROOTDIR& d) { return d.DeleteDirectory(path, contentsOnly); });
}

bool FILESYS_ROOT::DeleteFile(const CSTRING& path) {
    return VisitWriters(true, [&](ROOTDIR& d) { return d.DeleteFile(path); });
}

// Read-only directories are asked as well, and each one decides for itself.
bool FILESYS_ROOT::Rename(const CSTRING& from, const CSTRING& to) {
    return VisitWriters(false, [&](ROOTDIR& d) { return d.Rename(from, to); });
}

DIR_LISTING* FILESYS_ROOT::List(LISTING_KIND kind, const CSTRING& path, const CSTRING& pattern) {
    CSTRING name, inner;
    if (SplitRootedPath(path, name, inner)) {
        FILESYS_ROOT* sub = GetSubRoot(name);
        std::unique_ptr<DIR_LISTING> listing(kind == LISTING_KIND::FILES ? sub->ListFiles(inner, pattern)
                                                                         : sub->ListDirs(inner, pattern));
        auto* result = new DIR_LISTING();
        // A rooted listing without entries is an empty object, whereas a plain path without
        // entries gives null. Callers must handle both, and they own the result.
        if (!listing) return result;
        // An entry "a.txt" of sub-root "save" gets the key "§save§/a.txt", a form that
        // SplitRootedPath can take apart again once it is UTF-8.
        const WSTRING prefix = RootedKeyPrefix(name);
        for (auto& entry : *listing) {
            DIR_ENTRY copy = entry.second;
            copy.key = ConcatWStrings(prefix, entry.first);
            // The key is copied out because the entry that holds it is moved in the same call.
            const WSTRING key = copy.key;
            result->emplace(key, std::move(copy));
        }
        return result;
    }

    DIR_LISTING* result = nullptr;
    for (auto& [priority, directory] : directories_) {
        std::unique_ptr<DIR_LISTING> listing(kind == LISTING_KIND::FILES ? directory->ListFiles(path, pattern)
                                                                         : directory->ListDirs(path, pattern));
        if (!listing || listing->empty()) continue;
        // The first listing with entries becomes the result itself; later ones are merged into it.
        if (!result) {
            for (auto& entry : *listing) entry.second.priorities.insert(priority);
            result = listing.release();
            continue;
        }
        for (auto& entry : *listing) {
            auto it = result->find(entry.first);
            // The entry from the lowest priority number is kept and later directories add only
            // their number: a file found at 1 and 4 keeps the data from 1 and gains both
            // priorities.
            if (it == result->end()) it = result->emplace(entry.first, std::move(entry.second)).first;
            it->second.priorities.insert(priority);
        }
    }
    return result;
}

DIR_LISTING* FILESYS_ROOT::ListFiles(const CSTRING& path, const CSTRING& pattern) {
    return List(LISTING_KIND::FILES, path, pattern);
}

DIR_LISTING* FILESYS_ROOT::ListDirs(const CSTRING& path, const CSTRING& pattern) {
    return List(LISTING_KIND::DIRS, path, pattern);
}

FILE_INFO* FILESYS_ROOT::GetFileInfo(const CSTRING& path, int32_t limit) {
    lastError_ = 0;
    CSTRING name, inner;
    if (SplitRootedPath(path, name, inner)) return GetSubRoot(name)->GetFileInfo(inner, limit);
    for (auto& [priority, directory] : directories_) {
        // The limit is used as given here; limits stored by SetPathLimit are not looked up.
        if (limit >= 0 && priority < limit) continue;
        if (FILE_INFO* info = directory->GetFileInfo(path)) return info;
    }
    return nullptr;
}

bool FILESYS_ROOT::SetFileTime(const CSTRING& path, const DATETIMETYPE& time, int32_t limit) {
    lastError_ = 0;
    for (auto& [priority, directory] : directories_) {
        if (limit >= 0 && priority < limit) continue;
        if (directory->SetFileTime(path, time)) return true;
    }
    return false;
}

void FILESYS_ROOT::Mount(ROOTDIR* directory, int32_t priority) {
    // Ownership passes to the root. A taken priority moves the directory up to the next free one:
    // with 2 and 3 in use, mounting at 2 lands at 4.
    if (!directory) return;
    while (directories_.count(priority) != 0) ++priority;
    directories_.emplace(priority, std::unique_ptr<ROOTDIR>(directory));
    directory->SetOwnerRoot(this);
}

ROOTDIR* FILESYS_ROOT::Unmount(ROOTDIR* directory) {
    for (auto it = directories_.begin(); it != directories_.end(); ++it) {
        if (it->second.get() != directory) continue;
        // Released before the erase, which would otherwise delete the directory; the caller owns
        // it from here on.
        ROOTDIR* released = it->second.release();
        directories_.erase(it);
        return released;
    }
    return nullptr;
}

void FILESYS_ROOT::Fingerprint(const CSTRING& path, HASH128& hash) {
    for (auto& entry : directories_) entry.second->Fingerprint(path, hash);
}

int32_t FILESYS_ROOT::GetMountCount() { return static_cast<int32_t>(directories_.size()); }

// With nothing mounted this is true for either value, so HasReadOnly and HasWritable are then both
// false.
bool FILESYS_ROOT::AllWritableAre(bool value) {
    for (auto& entry : directories_) {
        if (CanWriteAny(*entry.second, CSTRING()) != value) return false;
    }
    return true;
}

bool FILESYS_ROOT::HasReadOnly() { return !AllWritableAre(true); }

bool FILESYS_ROOT::HasWritable() { return !AllWritableAre(false); }

// Creates the sub-root on first use, so the answer is never null and a mere lookup adds an entry.
// Names "a\b" and "a/b" mean the same sub-root.
FILESYS_ROOT* FILESYS_ROOT::GetSubRoot(const CSTRING& nameIn) {
    CSTRING name = nameIn;
    name.ReplaceChar('\\', '/');
    auto it = subRoots_.find(name);
    if (it == subRoots_.end()) it = subRoots_.emplace(name, std::make_unique<FILESYS_ROOT>()).first;
    return it->second.get();
}

// Takes the first directory that can write, else the first one mounted. Null means an empty root,
// for which the byte counts are 0.
ROOTDIR* FILESYS_ROOT::ChooseVolumeDirectory() {
    for (auto& entry : directories_) {
        if (CanWriteAny(*entry.second, CSTRING())) return entry.second.get();
    }
    return directories_.empty() ? nullptr : directories_.begin()->second.get();
}

int64_t FILESYS_ROOT::TotalBytes() {
    ROOTDIR* directory = ChooseVolumeDirectory();
    return directory ? directory->TotalBytes() : 0;
}

int64_t FILESYS_ROOT::FreeBytes() {
    ROOTDIR* directory = ChooseVolumeDirectory();
    return directory ? directory->FreeBytes() : 0;
}

int32_t FILESYS_ROOT::GetLastError() { return lastError_; }
