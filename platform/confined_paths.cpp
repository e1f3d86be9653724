#include "platform/confined_paths.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/device_root.h"
#include "platform/writable_folder.h"

namespace platform {

// An open folder (O_PATH), closed with its last owner.
class FOLDER_HANDLE {
public:
    explicit FOLDER_HANDLE(int fd) : fd(fd) {}
    ~FOLDER_HANDLE() { close(fd); }
    FOLDER_HANDLE(const FOLDER_HANDLE&) = delete;
    FOLDER_HANDLE& operator=(const FOLDER_HANDLE&) = delete;
    const int fd;
};

namespace {

std::atomic<bool> g_forceWalks{false};
std::atomic<bool> g_noOpenat2{false};

// The root folders opened so far, newest last. A handle stays valid for
// whoever still holds it when it leaves the list.
constexpr size_t KEPT_ROOTS = 4;
std::mutex g_rootsLock;
// Never destroyed: a thread still running while the process
// exits may use it after the static destructors ran.
std::vector<std::pair<std::string, std::shared_ptr<FOLDER_HANDLE>>>& g_roots = *new std::vector<std::pair<std::string, std::shared_ptr<FOLDER_HANDLE>>>;

// The components of a path, "." and empty ones left out.
std::vector<std::string> Components(const std::string& path) {
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(at, end - at);
        at = end + 1;
        if (!part.empty() && part != ".") parts.push_back(std::move(part));
    }
    return parts;
}

// Takes one component into a lexical path: ".." drops the last one.
void Step(std::vector<std::string>* lexical, const std::string& part) {
    if (part != "..") {
        lexical->push_back(part);
    } else if (!lexical->empty()) {
        lexical->pop_back();
    }
}

bool StartsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
    if (path.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (path[i] != prefix[i]) return false;
    }
    return true;
}

std::string Joined(const std::vector<std::string>& parts, size_t from, size_t to) {
    std::string text;
    for (size_t i = from; i < to; ++i) {
        if (!text.empty()) text.push_back('/');
        text += parts[i];
    }
    return text;
}

// The lexical components of an absolute folder, kept for the last folders
// asked for on this thread: the same two roots are asked for every path.
struct LEXICAL_FOLDER {
    std::string folder;
    std::vector<std::string> parts;
    std::string text;  // the parts as an absolute path, "/" for none
};

// Cleared when this thread's cache is destroyed: a thread that exits the
// process still writes its last log lines after that.
thread_local bool t_lexicalCacheKept = true;

struct LEXICAL_CACHE {
    LEXICAL_FOLDER kept[2];
    size_t next = 0;
    ~LEXICAL_CACHE() { t_lexicalCacheKept = false; }
};

// The folder's lexical components, from this thread's cache, or made in
// `spare` once the cache is gone.
const LEXICAL_FOLDER& LexicalFolder(const std::string& folder, LEXICAL_FOLDER* spare) {
    LEXICAL_FOLDER* entry = spare;
    if (t_lexicalCacheKept) {
        thread_local LEXICAL_CACHE cache;
        for (const LEXICAL_FOLDER& kept : cache.kept) {
            if (kept.folder == folder && !folder.empty()) return kept;
        }
        entry = &cache.kept[cache.next];
        cache.next = (cache.next + 1) % 2;
    }
    entry->folder = folder;
    entry->parts.clear();
    for (const std::string& part : Components(folder)) Step(&entry->parts, part);
    entry->text = "/" + Joined(entry->parts, 0, entry->parts.size());
    return *entry;
}

// Whether an absolute path has no empty, "." or ".." component and no '/'
// at its end: its components are then its text's, as they stand.
bool IsPlainAbsolute(const std::string& path) {
    if (path.size() < 2 || path[0] != '/' || path.back() == '/') return false;
    for (size_t at = 1; at < path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const size_t length = end - at;
        if (length == 0 || (path[at] == '.' && (length == 1 || (length == 2 && path[at + 1] == '.')))) return false;
        at = end + 1;
    }
    return true;
}

// Locate for a plain path, read from its text: the deepest folder whose
// lexical path starts it, then at least one more component.
bool LocatePlain(const std::string& hostPath, std::string* root, std::vector<std::string>* below) {
    bool found = false;
    for (const std::string& folder : {GetDeviceRoot(), GetWritableFolder()}) {
        if (folder.empty() || folder[0] != '/') continue;
        // Copied at once: the next folder may take this one's place.
        LEXICAL_FOLDER spare;
        const std::string& text = LexicalFolder(folder, &spare).text;
        const bool holds = text.size() == 1 || (hostPath.size() > text.size() + 1 && hostPath[text.size()] == '/' &&
                                                hostPath.compare(0, text.size(), text) == 0);
        if (!holds || (found && root->size() >= text.size())) continue;
        *root = text;
        found = true;
    }
    if (!found) return false;
    below->clear();
    for (size_t at = root->size() == 1 ? 1 : root->size() + 1; at < hostPath.size();) {
        size_t end = hostPath.find('/', at);
        if (end == std::string::npos) end = hostPath.size();
        below->emplace_back(hostPath, at, end - at);
        at = end + 1;
    }
    return true;
}

// The folder (device root or writable folder) that holds the absolute host
// path deepest, and the path's components below it. The ".." components
// that lead to the folder are taken lexically (the writable folder is
// reached from the device root that way); those below it are kept, for
// the kernel to resolve without leaving the folder ("a/../b" still needs
// "a"). False when neither folder holds the path, or it is one of them.
bool Locate(const std::string& hostPath, std::string* root, std::vector<std::string>* below) {
    if (hostPath.empty() || hostPath[0] != '/') return false;
    if (IsPlainAbsolute(hostPath)) return LocatePlain(hostPath, root, below);
    const std::vector<std::string> raw = Components(hostPath);
    std::vector<std::string> path;
    for (const std::string& part : raw) Step(&path, part);
    std::vector<std::string> best;
    bool found = false;
    for (const std::string& folder : {GetDeviceRoot(), GetWritableFolder()}) {
        if (folder.empty() || folder[0] != '/') continue;
        LEXICAL_FOLDER spare;
        const std::vector<std::string>& parts = LexicalFolder(folder, &spare).parts;
        if (parts.size() >= path.size() || (found && parts.size() <= best.size()) || !StartsWith(path, parts)) {
            continue;
        }
        found = true;
        best = parts;
    }
    if (!found) return false;
    // The components after the step that last entered the folder,
    // lexically: from there on the path never leaves it. A step that enters
    // it from outside reaches it exactly (a path changes by one component
    // at a time). The start, the empty path, is outside unless the folder
    // is "/".
    std::vector<std::string> lexical;
    ptrdiff_t lastOutside = best.empty() ? -2 : -1;
    for (size_t i = 0; i < raw.size(); ++i) {
        Step(&lexical, raw[i]);
        if (!StartsWith(lexical, best)) lastOutside = static_cast<ptrdiff_t>(i);
    }
    below->assign(raw.begin() + (lastOutside + 2), raw.end());
    *root = "/" + Joined(best, 0, best.size());
    return !below->empty();
}

// The kept handle of a root folder; `fresh` opens it again (the kept one
// named a folder that was removed). Null, errno set, when it cannot be
// opened.
std::shared_ptr<FOLDER_HANDLE> RootHandle(const std::string& root, bool fresh) {
    std::lock_guard<std::mutex> guard(g_rootsLock);
    auto kept = g_roots.begin();
    while (kept != g_roots.end() && kept->first != root) ++kept;
    if (kept != g_roots.end()) {
        if (!fresh) return kept->second;
        g_roots.erase(kept);
    }
    const int fd = open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto handle = std::make_shared<FOLDER_HANDLE>(fd);
    if (g_roots.size() >= KEPT_ROOTS) g_roots.erase(g_roots.begin());
    g_roots.emplace_back(root, handle);
    return handle;
}

// Whether the folder was removed since it was opened (a new folder may
// have its name now).
bool Removed(const FOLDER_HANDLE& folder) {
    struct stat info;
    return fstat(folder.fd, &info) == 0 && info.st_nlink == 0;
}

int OpenAt(int folder, const char* name, int flags, mode_t mode) {
    int fd;
    do {
        fd = openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// One step of a walk: a link fails with ELOOP, also where the kernel
// answers ENOTDIR for a link opened as a folder.
int OpenStep(int folder, const std::string& name, int flags, mode_t mode) {
    const int fd = OpenAt(folder, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0 && errno == ENOTDIR) {
        struct stat info;
        if (fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
            errno = ELOOP;
        } else {
            errno = ENOTDIR;
        }
    }
    return fd;
}

int Walk(int root, const std::vector<std::string>& below, int flags, mode_t mode) {
    if (below.empty()) return OpenAt(root, ".", flags | O_CLOEXEC, mode);
    int folder = root;
    for (size_t i = 0; i + 1 < below.size(); ++i) {
        const int next = OpenStep(folder, below[i], O_PATH | O_DIRECTORY, 0);
        if (folder != root) {
            const int error = errno;
            close(folder);
            errno = error;
        }
        if (next < 0) return -1;
        folder = next;
    }
    const int fd = OpenStep(folder, below.back(), flags, mode);
    if (folder != root) {
        const int error = errno;
        close(folder);
        errno = error;
    }
    return fd;
}

int OpenBeneath(int root, const std::vector<std::string>& below, int flags, mode_t mode) {
    if (!g_forceWalks.load() && !g_noOpenat2.load()) {
        open_how how = {};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const std::string path = below.empty() ? std::string(".") : Joined(below, 0, below.size());
        long fd;
        do {
            fd = syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
        g_noOpenat2.store(true);
    }
    return Walk(root, below, flags, mode);
}

// Opens below the root, once more from a fresh root handle when the kept
// one names a removed folder. `root` gets the handle used.
int OpenBelowRoot(const std::string& rootPath, const std::vector<std::string>& below, int flags, mode_t mode,
                  std::shared_ptr<FOLDER_HANDLE>* root) {
    *root = RootHandle(rootPath, false);
    if (!*root) return -1;
    int fd = OpenBeneath((*root)->fd, below, flags, mode);
    if (fd < 0 && errno == ENOENT && Removed(**root)) {
        *root = RootHandle(rootPath, true);
        if (!*root) return -1;
        fd = OpenBeneath((*root)->fd, below, flags, mode);
    }
    return fd;
}

}  // namespace

int OpenConfined(const std::string& hostPath, int flags, mode_t mode) {
    std::string rootPath;
    std::vector<std::string> below;
    if (!Locate(hostPath, &rootPath, &below)) {
        int fd;
        do {
            fd = open(hostPath.c_str(), flags | O_CLOEXEC, mode);
        } while (fd < 0 && errno == EINTR);
        return fd;
    }
    std::shared_ptr<FOLDER_HANDLE> root;
    return OpenBelowRoot(rootPath, below, flags, mode, &root);
}

std::FILE* OpenConfinedStream(const std::string& hostPath, bool append) {
    std::string absolute;
    if (!AbsoluteFromCurrentFolder(hostPath, &absolute)) return nullptr;
    const int fd = OpenConfined(absolute, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
    if (fd < 0) return nullptr;
    std::FILE* stream = fdopen(fd, append ? "ab" : "wb");
    if (stream == nullptr) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

CONFINED_PARENT::CONFINED_PARENT(const std::string& hostPath) : CONFINED_PARENT(hostPath, nullptr) {}

CONFINED_PARENT::CONFINED_PARENT(const std::string& hostPath, const CONFINED_PARENT& neighbour)
    : CONFINED_PARENT(hostPath, &neighbour) {}

CONFINED_PARENT::CONFINED_PARENT(const std::string& hostPath, const CONFINED_PARENT* neighbour) {
    std::string rootPath;
    std::vector<std::string> below;
    if (!Locate(hostPath, &rootPath, &below)) {
        fd_ = AT_FDCWD;
        name_ = hostPath;
        open_ = true;
        return;
    }
    name_ = below.back();
    below.pop_back();
    folder_ = rootPath + "/" + Joined(below, 0, below.size());
    if (neighbour && neighbour->open_ && neighbour->folder_ == folder_) {
        root_ = neighbour->root_;
        fd_ = neighbour->fd_;
        open_ = true;
        return;
    }
    if (below.empty()) {
        root_ = RootHandle(rootPath, false);
        if (root_ && Removed(*root_)) root_ = RootHandle(rootPath, true);
        if (!root_) return;
        fd_ = root_->fd;
    } else {
        fd_ = OpenBelowRoot(rootPath, below, O_PATH | O_DIRECTORY, 0, &root_);
        if (fd_ < 0) return;
        ownsFd_ = true;
    }
    open_ = true;
}

CONFINED_PARENT::~CONFINED_PARENT() {
    if (ownsFd_) {
        const int error = errno;
        close(fd_);
        errno = error;
    }
}

void ForceComponentWalks(bool force) { g_forceWalks.store(force); }

}  // namespace platform

namespace platform {

bool ReadConfinedRegularFile(const std::string& hostPath, FILE_PIECE_SINK sink, void* context) {
    const int fd = OpenConfined(hostPath, O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) return false;
    struct stat info;
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::vector<char> buffer(ok ? 65536 : 0);
    while (ok) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        sink(buffer.data(), size_t(n), context);
    }
    close(fd);
    return ok;
}

}  // namespace platform
