#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/confined_paths.h"
#include "platform/device_root.h"
#include "platform/file_fault_hook.h"
#include "platform/folder_listings.h"

namespace platform {

namespace {

// While folder listings are kept, they answer without a look at the disk.
bool Exists(const std::string& hostPath) {
    bool kept = false;
    if (KeptListingKnows(hostPath, &kept)) return kept;
    struct stat info;
    const bool found = lstat(hostPath.c_str(), &info) == 0;
    NoteLookedUp(hostPath, found);
    return found;
}

std::vector<std::string> Components(const std::string& systemPath) {
    std::vector<std::string> parts;
    std::string part;
    for (char ch : systemPath) {
        if (ch == '\\' || ch == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part.push_back(ch);
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

// The size a read-only open just learned from its fstat, for the size
// query that usually follows at once: any other file call on the thread
// forgets it, and so does its first use.
struct OPENED_SIZE {
    int fd = -1;
    int64_t size = 0;
};
thread_local OPENED_SIZE t_openedSize;

void ForgetOpenedSize() { t_openedSize.fd = -1; }

}  // namespace

namespace {

void AppendName(std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    folder += name;
}

// The folder the last walk on this thread resolved, while no change was
// noted since: paths in one folder usually come one after the other.
struct RESOLVED_FOLDER {
    uint64_t changes = 0;
    std::string base;
    std::vector<std::string> parts;
    std::string host;     // empty: nothing kept
    size_t existing = 0;  // the part of host that exists
};
thread_local RESOLVED_FOLDER t_resolvedFolder;

// Resolves the components of a plain path from the folder listings kept
// while a scope is open, each folder read once. False when no scope is
// open or a folder on the way cannot be read.
bool ResolveFromKeptListings(const std::string& base, const std::vector<std::string>& parts, std::string* host,
                             size_t* existing) {
    if (!ListingScopeOpen()) return false;
    const uint64_t changes = FileChangeCount();
    RESOLVED_FOLDER& last = t_resolvedFolder;
    std::string& resolved = *host;
    size_t i = 0;
    // Past the first missing component the rest is taken as it stands.
    bool missing = false;
    const bool kept = !last.host.empty() && last.changes == changes && last.parts.size() < parts.size() &&
                      last.base == base && std::equal(last.parts.begin(), last.parts.end(), parts.begin());
    // Kept for this very folder already: nothing to keep anew.
    const bool sameFolder = kept && last.parts.size() + 1 == parts.size();
    if (kept) {
        resolved = last.host;
        i = last.parts.size();
        *existing = last.existing;
        missing = last.existing < resolved.size();
    } else {
        resolved = base;
    }
    std::string entry;
    for (; i < parts.size(); ++i) {
        if (!missing) *existing = resolved.size();
        if (i + 1 == parts.size() && !sameFolder) {
            last.changes = changes;
            last.base = base;
            last.parts.assign(parts.begin(), parts.end() - 1);
            last.host = resolved;
            last.existing = *existing;
        }
        if (!missing && !FindKeptEntry(resolved, parts[i], &entry)) {
            last.host.clear();
            return false;
        }
        missing = missing || entry.empty();
        AppendName(resolved, missing ? parts[i] : entry);
    }
    if (!missing) *existing = resolved.size();
    return true;
}

}  // namespace

std::string ResolveSystemPath(const std::string& systemPath) {
    size_t existing;
    return ResolveSystemPath(systemPath, &existing);
}

std::string ResolveSystemPath(const std::string& systemPath, size_t* existing) {
    const std::string exact = MapSystemPath(systemPath.c_str());
    if (Exists(exact)) {
        *existing = exact.size();
        return exact;
    }
    return ResolveMissingSystemPath(systemPath, existing);
}

std::string ResolveMissingSystemPath(const std::string& systemPath, size_t* existing) {
    // Leading ".." components (the program's folders outside the root) are
    // climbed first; the rest is looked up from there.
    const char* rest;
    std::string host = ClimbedRoot(systemPath.c_str(), &rest);
    const std::vector<std::string> parts = Components(rest);
    size_t first = 0;
    bool plain = true;
    for (const std::string& part : parts) plain = plain && part != "." && part != "..";
    if (plain && !parts.empty()) {
        std::string kept;
        if (ResolveFromKeptListings(host, parts, &kept, existing)) return kept;
    }
    const std::string exact = MapSystemPath(systemPath.c_str());
    if (plain && !parts.empty()) {
        // The longest leading part that exists with these very names is
        // kept as it is: only the components after it are looked up
        // ignoring case. Typically just the last one, a file to be made.
        std::vector<std::string> prefixes(1, host);
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            std::string next = prefixes.back();
            if (next.empty() || next.back() != '/') next.push_back('/');
            prefixes.push_back(next + parts[i]);
        }
        for (size_t k = prefixes.size() - 1; k > 0; --k) {
            if (Exists(prefixes[k])) {
                first = k;
                break;
            }
        }
        host = prefixes[first];
    }
    *existing = plain ? host.size() : std::string::npos;
    bool resolving = true;
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string name = part;
        if (resolving && part != "." && part != "..") {
            const std::string candidate = host + "/" + part;
            // The component after the longest existing prefix was just
            // found missing (as a prefix, or as the whole path).
            const bool knownMissing = plain && i == first && (first + 1 < parts.size() || candidate == exact);
            if (knownMissing || !Exists(candidate)) {
                const std::string match = FindEntryNoCase(host, part);
                if (match.empty()) {
                    resolving = false;  // the rest does not exist yet
                } else {
                    name = match;
                }
            }
        }
        if (host.empty() || host.back() != '/') host.push_back('/');
        host += name;
        if (resolving && plain) *existing = host.size();
    }
    return host;
}

int OpenFile(const std::string& systemPath, int kind, uint32_t access) {
    ForgetOpenedSize();
    if (InjectFileFault(FILE_OP_OPEN)) return -1;
    int flags = O_CLOEXEC;
    if ((access & 3) == 3) {
        flags |= O_RDWR;
    } else if (access & 2) {
        flags |= O_WRONLY;
    } else {
        flags |= O_RDONLY;
    }
    if (kind == 2) {
        flags |= O_CREAT | O_TRUNC;
    } else if (kind == 4) {
        flags |= O_CREAT;
    }
    // Not blocking, so that a named pipe or a device cannot make the open
    // wait; only regular files are kept, and they then block as usual.
    const bool writes = (flags & (O_CREAT | O_WRONLY | O_RDWR)) != 0;
    auto openHost = [flags, writes](const std::string& host) {
        if (writes) return OpenConfined(host, flags | O_NONBLOCK, 0666);
        int fd;
        do {
            fd = open(host.c_str(), flags | O_NONBLOCK, 0666);
        } while (fd < 0 && errno == EINTR);
        return fd;
    };
    std::string host;
    int fd = -1;
    if (flags & O_CREAT) {
        // The name to create must first be matched against the folder's.
        size_t existing;
        host = ResolveSystemPath(systemPath, &existing);
        if (existing < host.size()) {
            // Missing: made by this very open, it is a regular file and no
            // pipe can be met, so it opens blocking and needs no look.
            // Should it have appeared meanwhile, it opens as one that exists.
            fd = OpenConfined(host, flags | O_EXCL, 0666);
            if (fd >= 0) {
                NoteEntryAdded(host);
                NoteOpenedFile(fd, host);
                return fd;
            }
            if (errno != EEXIST) return -1;
        }
        fd = openHost(host);
    } else {
        // An existing file with this very name opens at once; only a
        // missing one is looked up ignoring case. A folder listing kept
        // already that lacks the name spares the open that would fail.
        host = MapSystemPath(systemPath.c_str());
        const size_t slash = host.find_last_of('/');
        const std::string name = slash == std::string::npos ? std::string() : host.substr(slash + 1);
        std::string listed;
        if (!name.empty() && FindInKeptListing(host.substr(0, slash), name, &listed) && listed != name) {
            errno = ENOENT;
        } else {
            fd = openHost(host);
        }
        if (fd < 0) {
            const int error = errno;
            size_t existing;
            const std::string resolved = ResolveMissingSystemPath(systemPath, &existing);
            errno = error;
            if (resolved != host) {
                host = resolved;
                fd = openHost(host);
            }
        }
    }
    if (fd < 0) return -1;
    if (flags & O_CREAT) NoteEntryAdded(host);
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int refused = S_ISDIR(info.st_mode) ? EISDIR : ENXIO;
        close(fd);
        errno = refused;
        return -1;
    }
    // O_NONBLOCK is the only status flag the open set that F_SETFL changes.
    if (fcntl(fd, F_SETFL, 0) != 0) {
        close(fd);
        return -1;
    }
    if (!writes) {
        t_openedSize.fd = fd;
        t_openedSize.size = static_cast<int64_t>(info.st_size);
    }
    NoteOpenedFile(fd, host);
    return fd;
}

void CloseFile(int fd) {
    ForgetOpenedSize();
    if (fd >= 0) close(fd);
}

int32_t ReadFile(int fd, void* buffer, uint32_t count) {
    ForgetOpenedSize();
    if (InjectFileFault(FILE_OP_READ, fd)) return -1;
    if (count > INT32_MAX) count = INT32_MAX;
    ssize_t got;
    do {
        got = read(fd, buffer, count);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t WriteFile(int fd, const void* data, uint32_t count) {
    ForgetOpenedSize();
    if (InjectFileFault(FILE_OP_WRITE, fd)) return -1;
    if (count > INT32_MAX) count = INT32_MAX;
    const char* bytes = static_cast<const char*>(data);
    uint32_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd, bytes + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            NoteContentChanged();
            return done == 0 ? -1 : static_cast<int32_t>(done);
        }
        if (put == 0) break;
        done += static_cast<uint32_t>(put);
    }
    NoteContentChanged();
    return static_cast<int32_t>(done);
}

int64_t SeekFile(int fd, int64_t offset, int origin) {
    ForgetOpenedSize();
    if (InjectFileFault(FILE_OP_SEEK, fd)) return -1;
    int whence;
    switch (origin) {
        case 0: whence = SEEK_SET; break;
        case 1: whence = SEEK_CUR; break;
        case 2: whence = SEEK_END; break;
        default:
            errno = EINVAL;
            return -1;
    }
    const off_t at = lseek(fd, static_cast<off_t>(offset), whence);
    return at < 0 ? -1 : static_cast<int64_t>(at);
}

int64_t GetFileSize(int fd) {
    const OPENED_SIZE opened = t_openedSize;
    ForgetOpenedSize();
    if (InjectFileFault(FILE_OP_SIZE, fd)) return -1;
    if (fd >= 0 && opened.fd == fd) return opened.size;
    struct stat info;
    if (fstat(fd, &info) != 0) return -1;
    return static_cast<int64_t>(info.st_size);
}

bool TruncateFileHere(int fd) {
    ForgetOpenedSize();
    if (InjectFileFault(FILE_OP_TRUNCATE, fd)) return false;
    const off_t at = lseek(fd, 0, SEEK_CUR);
    const bool cut = at >= 0 && ftruncate(fd, at) == 0;
    NoteContentChanged();
    return cut;
}

bool FlushFile(int fd) {
    ForgetOpenedSize();
    if (InjectFileFault(FILE_OP_FLUSH, fd)) return false;
    return fsync(fd) == 0;
}

namespace {

// Opens the host folder of a system path for a sync; -1 when it cannot.
int OpenFolderToSync(const std::string& systemFolder) {
    if (InjectFileFault(FILE_OP_FLUSH)) return -1;
    const std::string host = ResolveSystemPath(systemFolder);
    int fd;
    do {
        fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

bool SyncFileSystemOf(const std::string& systemFolder) {
    const int fd = OpenFolderToSync(systemFolder);
    if (fd < 0) return false;
    const bool synced = syncfs(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return synced;
}

bool SyncFolders(const std::vector<std::string>& systemFolders) {
    // Each flush of the disk costs alike; a syncfs makes every folder of
    // its file system durable with one.
    struct OPENED_FOLDER {
        int fd;
        dev_t device;
        int foldersOnDevice;
    };
    std::vector<OPENED_FOLDER> opened;
    opened.reserve(systemFolders.size());
    bool synced = true;
    for (const std::string& folder : systemFolders) {
        const int fd = OpenFolderToSync(folder);
        struct stat info;
        if (fd < 0 || fstat(fd, &info) != 0) {
            if (fd >= 0) close(fd);
            synced = false;
            break;
        }
        auto same = std::find_if(opened.begin(), opened.end(),
                                 [&info](const OPENED_FOLDER& kept) { return kept.device == info.st_dev; });
        if (same != opened.end()) {
            ++same->foldersOnDevice;
            close(fd);
        } else {
            opened.push_back(OPENED_FOLDER{fd, info.st_dev, 1});
        }
    }
    for (const OPENED_FOLDER& folder : opened) {
        if (!synced) break;
        synced = (folder.foldersOnDevice > 1 ? syncfs(folder.fd) : fsync(folder.fd)) == 0;
    }
    const int error = errno;
    for (const OPENED_FOLDER& folder : opened) close(folder.fd);
    errno = error;
    return synced;
}

int GetLastFileError() { return errno; }

bool IsNoSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

bool IsLinkRefusal(int error) { return error == ELOOP; }

}  // namespace platform
