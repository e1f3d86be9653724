/*
 * Finds, describes, creates, removes, renames and copies entries of host folders that callers name
 * by system paths, and reports disk space and name limits. Finds and attribute lookups fill their
 * results from Describe, except where the type in a folder listing is enough. While a listing
 * scope is open, folders read by a find stay in one process-wide table; Refresh must run under its
 * mutex before the table is used, since that is what drops outdated entries. Operations that
 * change the disk reach it through a confined parent or OpenConfined, then report the change with
 * a Note call, without which kept listings and descriptions would go stale.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "platform/confined_paths.h"
#include "platform/device_root.h"
#include "platform/file_fault_hook.h"
#include "platform/files.h"
#include "platform/folder_listings.h"
#include "platform/storage_card_folders.h"
#include "platform/system_time.h"

namespace platform {

namespace {

// Counts in steps of 100 ns: a time 1.5 s after the Unix epoch gives the epoch constant plus one
// second's units plus 500,000,000 / 100 = 5,000,000. Times before 1970 become 0 rather than
// wrapping around in the unsigned sum.
uint64_t ToFileTime(const timespec& time) {
    if (time.tv_sec < 0) return 0;
    return FILE_TIME_UNIX_EPOCH + static_cast<uint64_t>(time.tv_sec) * FILE_TIME_UNITS_PER_SECOND +
           static_cast<uint64_t>(time.tv_nsec) / 100u;
}

// The inverse of ToFileTime. Anything before the Unix epoch, 0 included, is clamped to the start
// of 1970, so that the unsigned subtraction below cannot wrap.
timespec ToTimespec(uint64_t fileTime) {
    timespec ts;
    if (fileTime < FILE_TIME_UNIX_EPOCH) {
        ts.tv_sec = 0;
        ts.tv_nsec = 0;
        return ts;
    }
    const uint64_t units = fileTime - FILE_TIME_UNIX_EPOCH;
    ts.tv_sec = static_cast<time_t>(units / FILE_TIME_UNITS_PER_SECOND);
    // The remainder is less than one second of units, so the product stays a valid tv_nsec.
    ts.tv_nsec = static_cast<long>((units % FILE_TIME_UNITS_PER_SECOND) * 100u);
    return ts;
}

// Fills `data` from the host entry; false when the first statx fails, with `data` untouched. For a
// link, a second statx follows it and overwrites `info`, so kind, size and times are the target's.
// When that one fails, `info` still holds the link's own values.
bool Describe(const std::string& host, const std::string& name, FIND_DATA* data) {
    struct statx info;
    const bool found = statx(AT_FDCWD, host.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
    NoteLookedUp(host, found);
    if (!found) return false;
    // Must be read before the second statx, after which the mode is that of the target.
    data->symbolicLink = S_ISLNK(info.stx_mode);
    // A dangling link is described as itself.
    if (data->symbolicLink) statx(AT_FDCWD, host.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info);
    auto toTimespec = [](const statx_timestamp& t) {
        timespec ts;
        ts.tv_sec = static_cast<time_t>(t.tv_sec);
        ts.tv_nsec = static_cast<long>(t.tv_nsec);
        return ts;
    };
    data->name = name;
    data->directory = S_ISDIR(info.stx_mode);
    // Pipes, sockets and devices. A dangling link still has the link mode here and does not count
    // as special.
    data->special = !S_ISDIR(info.stx_mode) && !S_ISREG(info.stx_mode) && !S_ISLNK(info.stx_mode);
    data->hidden = !name.empty() && name[0] == '.';
    // Looks at the owner's write bit alone, not at whether this process may write.
    data->readOnly = (info.stx_mode & S_IWUSR) == 0;
    data->size = data->directory ? 0 : static_cast<uint64_t>(info.stx_size);
    data->lastAccessTime = ToFileTime(toTimespec(info.stx_atime));
    data->lastWriteTime = ToFileTime(toTimespec(info.stx_mtime));
    // Not every file system records a birth time; the mask tells whether this one did, and the
    // time of the last status change stands in otherwise.
    data->creationTime = ToFileTime(toTimespec((info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime));
    return true;
}

// Matches the whole name against a pattern of '*' (any run, also an empty one) and '?' (exactly
// one character), ignoring case. After a '*' the rest of the pattern is tried at each later
// position: "*.tx?" on "a.b.txt" fails at "a.b.txt", ".b.txt" and "b.txt", then matches at ".txt".
bool MatchFrom(const char* pattern, const char* name) {
    while (*pattern != 0) {
        if (*pattern == '*') {
            while (*pattern == '*') ++pattern;
            if (*pattern == 0) return true;
            // The empty end of the name need not be tried: the pattern left here starts with
            // something other than '*' and so needs at least one character.
            for (const char* rest = name; *rest != 0; ++rest) {
                if (MatchFrom(pattern, rest)) return true;
            }
            return false;
        }
        if (*name == 0) return false;
        if (*pattern != '?' &&
            std::tolower(static_cast<unsigned char>(*pattern)) != std::tolower(static_cast<unsigned char>(*name))) {
            return false;
        }
        ++pattern;
        ++name;
    }
    // With the pattern used up, a name that goes on is no match: "a?" does not match "abc".
    return *name == 0;
}

// In the root, the folders of configured storage cards are marked as
// temporary, as the device shows its cards.
void MarkStorageCardFolders(const std::string& systemFolder, std::vector<FIND_DATA>* entries) {
    // Only an empty path or one made of separators alone is the root; any other folder is left
    // unmarked.
    for (char c : systemFolder) {
        if (c != '\\' && c != '/') return;
    }
    for (const std::string& card : GetStorageCardFolders()) {
        size_t start = 0;
        while (start < card.size() && (card[start] == '\\' || card[start] == '/')) ++start;
        size_t end = card.size();
        while (end > start && (card[end - 1] == '\\' || card[end - 1] == '/')) --end;
        const std::string name = card.substr(start, end - start);
        // A card path with a separator inside lies deeper than the root, so no entry of the root
        // can stand for it.
        if (name.empty() || name.find_first_of("\\/") != std::string::npos) continue;
        for (FIND_DATA& entry : *entries) {
            if (entry.directory && strcasecmp(entry.name.c_str(), name.c_str()) == 0) entry.temporary = true;
        }
    }
}

}  // namespace

// "*.*" needs its own case because it also has to match names without a dot, such as "README",
// which MatchFrom would refuse for lack of the '.'.
bool MatchFilePattern(const std::string& pattern, const std::string& name) {
    if (pattern == "*.*" || pattern == "*") return true;
    return MatchFrom(pattern.c_str(), name.c_str());
}

namespace {

// The entries of a host folder that `take` keeps (it fills their data), in
// name order. False when the folder cannot be read.
template <typename TAKE>
bool ReadFolder(const std::string& host, std::vector<FIND_DATA>* entries, TAKE take) {
    // Cleared before the folder is opened, so a failed read leaves an empty result and not the
    // caller's old entries.
    entries->clear();
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        FIND_DATA data;
        if (take(*entry, name, &data)) entries->push_back(data);
    }
    closedir(dir);
    // readdir promises no order. The comparison is by bytes, so upper-case names come before
    // lower-case ones.
    std::sort(entries->begin(), entries->end(),
              [](const FIND_DATA& a, const FIND_DATA& b) { return a.name < b.name; });
    return true;
}

// DT_UNKNOWN comes from file systems that do not report types. A link's type does not tell whether
// its target is a folder, so both need a statx.
bool KindKnown(unsigned char type) { return type != DT_UNKNOWN && type != DT_LNK; }

// Whether the folder listing shows the entry's kind itself.
bool KindKnown(const dirent& entry) { return KindKnown(entry.d_type); }

// The kinds that a folder listing's type tells.
void SetKinds(unsigned char type, const std::string& name, FIND_DATA* data) {
    // Sets the name and kinds only; size, times and the read-only flag are not filled in, as a
    // folder listing does not hold them.
    data->name = name;
    data->hidden = name[0] == '.';
    data->directory = type == DT_DIR;
    data->special = type != DT_DIR && type != DT_REG;
}

// While a listing scope is open, walks read each folder once: its entries
// are kept with their listed types, and each entry is described (statx)
// the first time a find or a look at it needs that. Everything kept goes
// as soon as the program changes any file or folder through this layer
// (FileChangeCount): a write may change a size or a time anywhere.
struct KEPT_ENTRY {
    std::string name;
    // The d_type that readdir gave, so a link is DT_LNK here whatever it points to.
    unsigned char type;
    bool described = false;
    bool gone = false;  // it could not be described: no longer there
    // Meaningful only once `described` is set.
    FIND_DATA data;
};

// A folder that could not be opened is kept as well, with `readable` false, so it is not tried
// again until the table is dropped.
struct KEPT_FOLDER {
    bool readable = false;
    std::vector<KEPT_ENTRY> entries;  // in name order
};

struct KEPT_FINDS {
    std::mutex mutex;
    // The FileChangeCount at which `folders` was last known to be current.
    uint64_t changeCount = 0;
    std::unordered_map<std::string, KEPT_FOLDER> folders;  // by host folder
};

// Allocated on first use and never freed, so it stays usable while static objects are destroyed at
// exit.
KEPT_FINDS& KeptFinds() {
    static KEPT_FINDS* kept = new KEPT_FINDS;
    return *kept;
}

// Gives "/a/b" and "/a/b/" one key; the root stays "/", unlike in folder_listings.cpp, where its
// key is empty.
std::string KeptFolderKey(const std::string& host) {
    std::string key = host;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    return key;
}

// Drops what was kept when the program changed anything since (under the
// lock); false when no scope is open, and then nothing is kept.
bool Refresh(KEPT_FINDS& kept) {
    // The count is taken before any folder is read, so a change noted during or after that read
    // makes the next call drop the folder.
    const uint64_t count = FileChangeCount();
    if (count != kept.changeCount) {
        kept.folders.clear();
        kept.changeCount = count;
    }
    if (ListingScopeOpen()) return true;
    // The last scope may have closed since the caller checked, so the table is emptied here too.
    kept.folders.clear();
    return false;
}

// The kept folder, read now if need be (under the lock).
KEPT_FOLDER& KeptFolder(KEPT_FINDS& kept, const std::string& host) {
    const std::string key = KeptFolderKey(host);
    auto found = kept.folders.find(key);
    if (found != kept.folders.end()) return found->second;
    // Inserted before opendir so that a failure is remembered too. The reference stays valid when
    // other folders are added, but not past the next Refresh that clears the table, so it must be
    // used under the same lock.
    KEPT_FOLDER& folder = kept.folders[key];
    DIR* dir = opendir(host.c_str());
    if (dir == nullptr) return folder;
    folder.readable = true;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        KEPT_ENTRY kept;
        kept.name = name;
        kept.type = entry->d_type;
        folder.entries.push_back(std::move(kept));
    }
    closedir(dir);
    // DescribeFromKeptFolder finds names by binary search and relies on this order.
    std::sort(folder.entries.begin(), folder.entries.end(),
              [](const KEPT_ENTRY& a, const KEPT_ENTRY& b) { return a.name < b.name; });
    return folder;
}

// The entry's description, made once; false when it is gone.
bool DescribeKept(const std::string& host, KEPT_ENTRY& entry) {
    // The two flags are never both set: the first try decides, and a failed one is not repeated
    // while the folder is kept.
    if (!entry.described && !entry.gone) {
        entry.described = Describe(host + "/" + entry.name, entry.name, &entry.data);
        entry.gone = !entry.described;
    }
    return entry.described;
}

}  // namespace

// Lists the entries whose names match the pattern, from the kept table while a scope is open and
// straight from the disk otherwise. `kinds` spares a statx for entries whose listed type already
// rules them out. Links and unknown types are let through, so a link to a file is returned even
// for FIND_FOLDERS.
bool FindFiles(const std::string& systemFolder, const std::string& pattern, std::vector<FIND_DATA>* entries,
               FIND_KINDS kinds) {
    const std::string host = ResolveSystemPath(systemFolder);
    KEPT_FINDS& kept = KeptFinds();
    // The lock is taken only while a scope is open, so finds outside every scope do not wait for
    // each other.
    std::unique_lock<std::mutex> lock(kept.mutex, std::defer_lock);
    if (ListingScopeOpen()) lock.lock();
    if (lock.owns_lock() && Refresh(kept)) {
        KEPT_FOLDER& folder = KeptFolder(kept, host);
        entries->clear();
        if (!folder.readable) return false;
        for (KEPT_ENTRY& entry : folder.entries) {
            if (!MatchFilePattern(pattern, entry.name)) continue;
            // The wrong kind is skipped: a plain file with FIND_FOLDERS, a folder with
            // FIND_NON_FOLDERS. Any other value of `kinds` skips nothing.
            if (KindKnown(entry.type) && kinds == (entry.type == DT_DIR ? FIND_NON_FOLDERS : FIND_FOLDERS)) continue;
            // A copy is handed out, so the temporary marks set below never reach the kept data.
            if (DescribeKept(host, entry)) entries->push_back(entry.data);
        }
        MarkStorageCardFolders(systemFolder, entries);
        return true;
    }
    // Reached with the lock held when the scope closed in between; the disk is then read without
    // making others wait.
    if (lock.owns_lock()) lock.unlock();
    const bool read = ReadFolder(host, entries, [&](const dirent& entry, const std::string& name, FIND_DATA* data) {
        if (!MatchFilePattern(pattern, name)) return false;
        if (KindKnown(entry) && kinds == (entry.d_type == DT_DIR ? FIND_NON_FOLDERS : FIND_FOLDERS)) return false;
        return Describe(host + "/" + name, name, data);
    });
    if (read) MarkStorageCardFolders(systemFolder, entries);
    return read;
}

// A cheaper listing for callers that need only names and kinds. Sizes and times are filled in just
// for entries that had to be described, that is links and unknown types, and storage cards are not
// marked as temporary.
bool FindFileKinds(const std::string& systemFolder, std::vector<FIND_DATA>* entries) {
    const std::string host = ResolveSystemPath(systemFolder);
    KEPT_FINDS& kept = KeptFinds();
    std::unique_lock<std::mutex> lock(kept.mutex, std::defer_lock);
    if (ListingScopeOpen()) lock.lock();
    if (lock.owns_lock() && Refresh(kept)) {
        KEPT_FOLDER& folder = KeptFolder(kept, host);
        entries->clear();
        if (!folder.readable) return false;
        for (KEPT_ENTRY& entry : folder.entries) {
            FIND_DATA data;
            if (KindKnown(entry.type)) {
                SetKinds(entry.type, entry.name, &data);
            } else if (DescribeKept(host, entry)) {
                data = entry.data;
            } else {
                // The entry vanished after its folder was read.
                continue;
            }
            entries->push_back(std::move(data));
        }
        return true;
    }
    if (lock.owns_lock()) lock.unlock();
    return ReadFolder(host, entries, [&](const dirent& entry, const std::string& name, FIND_DATA* data) {
        if (!KindKnown(entry)) return Describe(host + "/" + name, name, data);
        SetKinds(entry.d_type, name, data);
        return true;
    });
}

namespace {

// While a scope is open: the kept description of an entry whose folder a
// walk has read, described now if need be. False, and nothing learned,
// when the folder is not kept or lacks an entry of exactly that name.
bool DescribeFromKeptFolder(const std::string& host, FIND_DATA* data) {
    const size_t slash = host.find_last_of('/');
    // A path without a folder part, or one ending in '/', has no entry name to look for.
    if (slash == std::string::npos || slash + 1 >= host.size()) return false;
    const std::string folderHost = slash == 0 ? std::string("/") : host.substr(0, slash);
    const std::string name = host.substr(slash + 1);
    if (!ListingScopeOpen()) return false;
    KEPT_FINDS& kept = KeptFinds();
    std::lock_guard<std::mutex> lock(kept.mutex);
    if (!Refresh(kept)) return false;
    // Only looked up, never read: a single attribute query does not cause a whole folder to be
    // listed.
    const auto folder = kept.folders.find(KeptFolderKey(folderHost));
    if (folder == kept.folders.end() || !folder->second.readable) return false;
    std::vector<KEPT_ENTRY>& entries = folder->second.entries;
    const auto entry = std::lower_bound(entries.begin(), entries.end(), name,
                                        [](const KEPT_ENTRY& a, const std::string& b) { return a.name < b; });
    // An entry marked as gone also gives false, and GetFileAttributes then asks the disk itself.
    if (entry == entries.end() || entry->name != name || !DescribeKept(folderHost, *entry)) return false;
    *data = entry->data;
    return true;
}

}  // namespace

// Tries the cheapest source first: the kept listing, then a kept description, then the disk under
// the exact name, and last a lookup ignoring case. On success the name in `data` is the last
// component as found on the host, which may differ in case from the one asked for.
bool GetFileAttributes(const std::string& systemPath, FIND_DATA* data) {
    auto describe = [data](const std::string& host) {
        const size_t slash = host.find_last_of('/');
        return Describe(host, slash == std::string::npos ? host : host.substr(slash + 1), data);
    };
    // An entry with this very name is described at once; only a missing one
    // is looked up ignoring case.
    const std::string exact = MapSystemPath(systemPath.c_str());
    // A name the kept listing of its folder lacks is not looked for there.
    bool kept = true;
    // The result can be ignored because `kept` stays true when nothing was learned, and the disk
    // is then asked.
    KeptListingKnows(exact, &kept);
    // No system call has failed on this way, so the error a caller would expect is set by hand.
    if (!kept) errno = ENOENT;
    if (!kept) {
        // Its folder's kept listing alone tells whether another case of the
        // name is there: every folder above it exists with these names.
        const size_t slash = exact.find_last_of('/');
        std::string entry;
        // With "FILE.TXT" in the listing of "/r/Data", a query for "/r/Data/file.txt" describes
        // "/r/Data/FILE.TXT". An empty entry means no spelling exists. When the folder itself is
        // not kept, for instance because its own name differs in case, the full lookup below
        // decides.
        if (slash != std::string::npos && slash + 1 < exact.size() &&
            FindInKeptListing(exact.substr(0, slash), exact.substr(slash + 1), &entry)) {
            if (entry.empty()) return false;
            const std::string host = exact.substr(0, slash + 1) + entry;
            return host != exact && describe(host);
        }
    }
    if (kept && DescribeFromKeptFolder(exact, data)) return true;
    if (kept && describe(exact)) return true;
    // The lookup ignoring case makes calls of its own that may change errno; the caller should see
    // why the exact name failed.
    const int error = errno;
    size_t existing;
    const std::string host = ResolveMissingSystemPath(systemPath, &existing);
    errno = error;
    // An unchanged path means no other spelling was found, and describing it again would fail the
    // same way.
    return host != exact && describe(host);
}

bool CreateFolder(const std::string& systemPath) {
    const std::string host = ResolveSystemPath(systemPath);
    const CONFINED_PARENT parent(host);
    // mkdirat works relative to the folder the parent holds open, and fails with EEXIST when the
    // name is taken. The umask reduces the mode.
    if (!parent.IsOpen() || mkdirat(parent.Folder(), parent.Name(), 0777) != 0) return false;
    NoteEntryAdded(host);
    return true;
}

bool RemoveFolder(const std::string& systemPath) {
    const std::string host = ResolveSystemPath(systemPath);
    const CONFINED_PARENT parent(host);
    // AT_REMOVEDIR removes only an empty folder, and fails on anything that is not a folder.
    if (!parent.IsOpen() || unlinkat(parent.Folder(), parent.Name(), AT_REMOVEDIR) != 0) return false;
    NoteEntryRemoved(host);
    return true;
}

bool RemoveFile(const std::string& systemPath) {
    const std::string host = ResolveSystemPath(systemPath);
    // Saves clear away leftovers that are mostly not there: a kept listing
    // without the name answers for the system.
    bool exists = true;
    if (KeptListingKnows(host, &exists) && !exists) {
        errno = ENOENT;
        return false;
    }
    const CONFINED_PARENT parent(host);
    // Without AT_REMOVEDIR a folder is refused, and a link is removed itself while its target
    // stays.
    if (!parent.IsOpen() || unlinkat(parent.Folder(), parent.Name(), 0) != 0) return false;
    NoteEntryRemoved(host);
    return true;
}

// Renames a file or folder but never replaces an existing target: that fails with EEXIST.
bool MoveFile(const std::string& from, const std::string& to) {
    const std::string source = ResolveSystemPath(from);
    const std::string target = ResolveSystemPath(to);
    // Asked before anything is opened, so an injected fault leaves the disk unchanged.
    if (InjectRenameFault(source, target)) return false;
    const CONFINED_PARENT sourceParent(source);
    if (!sourceParent.IsOpen()) return false;
    const CONFINED_PARENT targetParent(target, sourceParent);
    if (!targetParent.IsOpen()) return false;
    if (renameat2(sourceParent.Folder(), sourceParent.Name(), targetParent.Folder(), targetParent.Name(),
                  RENAME_NOREPLACE) != 0) {
        // EINVAL can also mean that a folder is to be moved below itself; the plain rename further
        // down then refuses it again with the same error.
        if (errno != EINVAL && errno != ENOSYS) return false;
        // File systems without the no-replace rename.
        struct stat info;
        // Links are not followed, so a dangling link at the target counts as existing too; a plain
        // rename would replace it.
        if (fstatat(targetParent.Folder(), targetParent.Name(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            errno = EEXIST;
            return false;
        }
        if (renameat(sourceParent.Folder(), sourceParent.Name(), targetParent.Folder(), targetParent.Name()) != 0) {
            return false;
        }
    }
    NoteEntryRenamed(source, target);
    return true;
}

// Copies contents, permission bits and times. An existing target is emptied first, and a copy that
// fails midway leaves the target in place with what was written so far.
bool CopyFile(const std::string& from, const std::string& to) {
    const std::string source = ResolveSystemPath(from);
    const std::string target = ResolveSystemPath(to);
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info;
    // A folder can be opened for reading, so it has to be refused here.
    if (fstat(in, &info) != 0 || S_ISDIR(info.st_mode)) {
        close(in);
        return false;
    }
    const int out = OpenConfined(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, info.st_mode & 0777);
    if (out < 0) {
        // close may change errno, and the caller needs the error of the failed open.
        const int error = errno;
        close(in);
        errno = error;
        return false;
    }
    // Noted at once and not at the end, because the entry exists even when the copying below
    // fails.
    NoteEntryAdded(target);
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // A read of 0 is the end of the file; a negative one is an error.
            ok = got == 0;
            break;
        }
        ssize_t done = 0;
        // write may take less than asked: if it takes 40,000 of 65,536 bytes, the next round
        // writes the other 25,536 from offset 40,000.
        while (done < got) {
            const ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok) break;
    }
    if (ok) {
        // The mode given at the open is reduced by the umask and ignored for a file that already
        // existed, so it is set again here.
        fchmod(out, info.st_mode & 0777);
        const timespec times[2] = {info.st_atim, info.st_mtim};
        // Comes after the last write, since writing moves the modification time.
        futimens(out, times);
    }
    // Some file systems report a failed write only at close, so its result counts towards success.
    if (close(out) != 0) ok = false;
    close(in);
    // A find may have kept the target's size or times during the copy; moving the count again
    // drops them.
    NoteContentChanged();
    return ok;
}

// A null pointer leaves that time as it is. For a link, the times of the link itself are set, not
// its target's.
bool SetFileTimes(const std::string& systemPath, const uint64_t* lastAccess, const uint64_t* lastWrite) {
    timespec times[2];
    times[0].tv_sec = 0;
    // With UTIME_OMIT in tv_nsec the system ignores tv_sec and keeps the old time.
    times[0].tv_nsec = UTIME_OMIT;
    times[1] = times[0];
    if (lastAccess != nullptr) times[0] = ToTimespec(*lastAccess);
    if (lastWrite != nullptr) times[1] = ToTimespec(*lastWrite);
    const CONFINED_PARENT parent(ResolveSystemPath(systemPath));
    const bool set = parent.IsOpen() && utimensat(parent.Folder(), parent.Name(), times, AT_SYMLINK_NOFOLLOW) == 0;
    // Also moved when setting failed, which costs no more than reading kept folders again.
    NoteContentChanged();
    return set;
}

bool GetDiskSpace(const std::string& systemPath, uint64_t* total, uint64_t* freeToCaller, uint32_t* blockSize) {
    struct statvfs info;
    if (statvfs(ResolveSystemPath(systemPath).c_str(), &info) != 0) return false;
    // statvfs counts blocks in units of f_frsize: 1,000 blocks of 4,096 bytes are 4,096,000 bytes.
    // f_bsize is used when f_frsize is 0.
    const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    if (total != nullptr) *total = static_cast<uint64_t>(info.f_blocks) * unit;
    // f_bavail leaves out the blocks reserved for privileged users, so this can be less than all
    // the free space.
    if (freeToCaller != nullptr) *freeToCaller = static_cast<uint64_t>(info.f_bavail) * unit;
    if (blockSize != nullptr) *blockSize = static_cast<uint32_t>(info.f_bsize);
    return true;
}

// Tells whether the path could be created as far as name and path lengths go. It cuts components
// off the end until an existing folder remains, asks for that folder's limits, and checks each
// component cut off and then the whole path.
bool FitsNameLimits(const std::string& systemPath) {
    size_t known = std::string::npos;
    const std::string host = ResolveSystemPath(systemPath, &known);
    // The nearest folder that exists holds the limits of the file system
    // the missing components would be made on.
    std::string existing = host;
    std::vector<std::string> missing;
    struct stat info;
    for (;;) {
        // With a known length no disk access is needed: for "/r/a/b/c" and 4, "c" and "b" are cut
        // off and "/r/a" remains. Otherwise each shorter path is looked at with lstat.
        if (known == std::string::npos ? lstat(existing.empty() ? "/" : existing.c_str(), &info) == 0
                                       : existing.size() <= known) {
            break;
        }
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos) return false;
        missing.push_back(existing.substr(slash + 1));
        // For "/x" the slash is at 0 and the path becomes empty, which stands for the root here
        // and below.
        existing.resize(slash);
    }
    long nameMax = -1;
    long pathMax = -1;
    GetNameLimits(existing.empty() ? "/" : existing, &nameMax, &pathMax);
    for (const std::string& name : missing) {
        // Lengths are in bytes, and -1 means no limit. Components that exist need no check.
        if (nameMax > 0 && name.size() > static_cast<size_t>(nameMax)) return false;
    }
    // The path limit counts the terminating zero.
    return pathMax <= 0 || host.size() < static_cast<size_t>(pathMax);
}

}  // namespace platform
