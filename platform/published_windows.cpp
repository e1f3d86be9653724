#include "platform/published_windows.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/debug_output.h"
#include "platform/messages.h"
#include "platform/peer_window_messages.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/window_system.h"

namespace platform {

namespace {

// How long one exchange may take on either side.
constexpr int EXCHANGE_TIMEOUT_MS = 1000;
constexpr uint32_t STOP_TIMEOUT_MS = 5000;
// Handles of windows of other processes: far above the ids of own windows.
constexpr uint32_t FIRST_PEER_ID = 0x40000000u;

std::mutex g_lock;
// Never destroyed: a thread still running while the process
// exits may use it after the static destructors ran.
std::string& g_folder = *new std::string;  // guarded by g_lock

void Report(const std::string& text) { OutputDebugStringUtf8(text.c_str()); }

bool WriteAll(int fd, const std::vector<unsigned char>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

bool ReadAll(int fd, unsigned char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Everything up to the peer's end, at most `limit` + 1 bytes (one more
// than allowed shows an answer that is too long); false on an error.
bool ReadToEnd(int fd, size_t limit, std::vector<unsigned char>* bytes) {
    bytes->assign(limit + 1, 0);
    size_t done = 0;
    while (done < bytes->size()) {
        const ssize_t n = recv(fd, bytes->data() + done, bytes->size() - done, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        done += size_t(n);
    }
    bytes->resize(done);
    return true;
}

void SetTimeouts(int fd) {
    timeval timeout{EXCHANGE_TIMEOUT_MS / 1000, (EXCHANGE_TIMEOUT_MS % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// The peer's process id when it is this user's; 0 otherwise.
uint32_t PeerOfThisUser(int fd) {
    ucred peer;
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return 0;
    if (peer.uid != geteuid() || peer.pid <= 0) return 0;
    return static_cast<uint32_t>(peer.pid);
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
    if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

// The folder when it can be used: made when missing, a real folder of
// this user that nobody else may enter.
std::string UsableFolder() {
    std::string folder;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        folder = g_folder;
    }
    if (folder.empty()) return folder;
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::string();
    struct stat info;
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid() ||
        (info.st_mode & 0077) != 0) {
        return std::string();
    }
    return folder;
}

// --- The publishing side ---

class WINDOW_PUBLICATION {
public:
    static WINDOW_PUBLICATION* Start(const std::string& folder, uint32_t id) {
        std::unique_ptr<WINDOW_PUBLICATION> publication(new WINDOW_PUBLICATION(id));
        publication->path_ = folder + "/w" + std::to_string(getpid()) + "-" + std::to_string(id);
        sockaddr_un address;
        if (!FillAddress(publication->path_, &address)) return nullptr;
        publication->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (publication->listenFd_ < 0 || pipe2(publication->wakeFd_, O_CLOEXEC) != 0) return nullptr;
        // A socket file of this name is a dead process's (the name holds
        // this process's id); nothing else of that name is replaced.
        struct stat info;
        if (lstat(publication->path_.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(publication->path_.c_str());
        if (bind(publication->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Report("published window: cannot bind '" + publication->path_ + "': " + std::strerror(errno));
            return nullptr;
        }
        publication->bound_ = true;
        if (chmod(publication->path_.c_str(), 0600) != 0 || listen(publication->listenFd_, 8) != 0) return nullptr;
        THREAD_OPTIONS options;
        options.name = "window peer";
        publication->thread_ = CreateThread(&WINDOW_PUBLICATION::ThreadEntry, publication.get(), options, nullptr);
        if (!publication->thread_) return nullptr;
        return publication.release();
    }

    ~WINDOW_PUBLICATION() {
        if (thread_) {
            const char wake = 1;
            while (write(wakeFd_[1], &wake, 1) < 0 && errno == EINTR) {
            }
            if (!JoinThread(thread_, STOP_TIMEOUT_MS)) Report("published window: the thread did not end");
            CloseHandle(thread_);
        }
        if (listenFd_ >= 0) close(listenFd_);
        if (bound_) unlink(path_.c_str());
        for (int fd : wakeFd_) {
            if (fd >= 0) close(fd);
        }
    }

private:
    explicit WINDOW_PUBLICATION(uint32_t id) : id_(id) {}

    static uint32_t ThreadEntry(void* argument) {
        static_cast<WINDOW_PUBLICATION*>(argument)->Serve();
        return 0;
    }

    void Serve() {
        for (;;) {
            pollfd fds[2] = {{wakeFd_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
            const int events = poll(fds, 2, -1);
            if (events < 0 && errno == EINTR) continue;
            if (events < 0 || fds[0].revents) return;
            if (!(fds[1].revents & POLLIN)) continue;
            const int connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            if (PeerOfThisUser(connection) != 0) {
                SetTimeouts(connection);
                Answer(connection);
            } else {
                Report("published window: a connection from another user was refused");
            }
            close(connection);
        }
    }

    void Answer(int connection) {
        unsigned char bytes[PEER_REQUEST_BYTES];
        PEER_REQUEST request;
        if (!ReadAll(connection, bytes, sizeof bytes) || !DecodePeerRequest(bytes, sizeof bytes, &request)) return;
        const HWND window = HandleOfWindow(id_);
        std::vector<unsigned char> answer;
        if (request.op == PEER_OP_QUERY) {
            PEER_WINDOW_INFO info;
            bool alive = false;
            {
                KERNEL_LOCK lock;
                if (WINDOW* w = LiveWindow(window)) {
                    alive = true;
                    info.className = w->windowClass->name;
                    info.title = w->title;
                    info.focused = TheWindowSystem().active == id_;
                }
            }
            answer = EncodePeerAnswer(alive, &info);
        } else if (request.op == PEER_OP_POST) {
            // Other programs may only ask the window to close.
            const bool posted = request.message == WM_CLOSE && PostMessage(window, WM_CLOSE, 0, 0);
            answer = EncodePeerAnswer(posted, nullptr);
        } else if (request.op == PEER_OP_CALL) {
            const bool known = request.message >= PEER_SHOW && request.message <= PEER_UPDATE;
            answer = EncodePeerAnswer(known && PostMessage(window, WM_PEER_CALL, request.message, request.argument),
                                      nullptr);
        } else {
            answer = EncodePeerAnswer(false, nullptr);
        }
        WriteAll(connection, answer);
    }

    const uint32_t id_;
    std::string path_;
    int listenFd_ = -1;
    bool bound_ = false;
    int wakeFd_[2] = {-1, -1};
    HANDLE thread_ = nullptr;
};

std::map<uint32_t, std::unique_ptr<WINDOW_PUBLICATION>>& Publications() {
    static auto* publications = new std::map<uint32_t, std::unique_ptr<WINDOW_PUBLICATION>>();
    return *publications;
}

// --- The finding side ---

struct PEER_WINDOW {
    std::string path;
    uint32_t processId;
};

std::map<uint32_t, PEER_WINDOW>& PeerWindows() {
    static auto* peers = new std::map<uint32_t, PEER_WINDOW>();
    return *peers;
}
uint32_t g_nextPeerId = FIRST_PEER_ID;  // guarded by g_lock

struct PEER_ANSWER {
    uint32_t processId = 0;
    PEER_WINDOW_INFO info;
};

// Removes a socket that nobody listens on when the process named in it
// ("w<pid>-<window>") has ended: a crashed publisher's. One whose process
// still exists may be about to listen and stays.
void RemoveIfAbandoned(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    char* end = nullptr;
    const long pid = name.size() > 1 ? std::strtol(name.c_str() + 1, &end, 10) : 0;
    if (pid <= 0 || !end || *end != '-') return;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) return;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) unlink(path.c_str());
}

// A connection to the socket whose peer is a process of this user; -1
// when nobody of this user answers there (a stale socket, another user).
int ConnectToPeer(const std::string& path, uint32_t* processId) {
    sockaddr_un address;
    if (!FillAddress(path, &address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // Bounds the connect too: a publisher that does not accept any more
    // never holds the caller.
    SetTimeouts(fd);
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno == ECONNREFUSED) RemoveIfAbandoned(path);
    const uint32_t peer = result == 0 ? PeerOfThisUser(fd) : 0;
    if (peer == 0 || peer == static_cast<uint32_t>(getpid())) {
        close(fd);
        return -1;
    }
    *processId = peer;
    return fd;
}

// One request and its answer, from the process of this user found at the
// socket (its id into *processId). False when nobody of this user answers
// there, or the answer is not "done" and well formed.
bool Exchange(const std::string& path, const PEER_REQUEST& request, uint32_t* processId, PEER_WINDOW_INFO* info) {
    const int fd = ConnectToPeer(path, processId);
    if (fd < 0) return false;
    std::vector<unsigned char> answer;
    const bool ok = WriteAll(fd, EncodePeerRequest(request)) && ReadToEnd(fd, PEER_MAX_ANSWER_BYTES, &answer) &&
                    DecodePeerAnswer(answer.data(), answer.size(), info);
    close(fd);
    return ok;
}

bool Query(const std::string& path, PEER_ANSWER* answer) {
    PEER_REQUEST request;
    request.op = PEER_OP_QUERY;
    return Exchange(path, request, &answer->processId, &answer->info);
}

// The sockets of the folder, in name order.
std::vector<std::string> PublishedSockets() {
    std::vector<std::string> paths;
    const std::string folder = UsableFolder();
    if (folder.empty()) return paths;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return paths;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != 'w') continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) paths.push_back(path);
    }
    closedir(dir);
    std::sort(paths.begin(), paths.end());
    return paths;
}

HWND RememberPeer(const std::string& path, uint32_t processId) {
    std::lock_guard<std::mutex> hold(g_lock);
    for (const auto& known : PeerWindows()) {
        if (known.second.path == path && known.second.processId == processId) return HandleOfWindow(known.first);
    }
    const uint32_t id = g_nextPeerId++;
    PeerWindows()[id] = {path, processId};
    return HandleOfWindow(id);
}

bool LookUpPeer(HWND window, PEER_WINDOW* peer) {
    const uint32_t id = IdOfWindow(window);
    if (id < FIRST_PEER_ID) return false;
    std::lock_guard<std::mutex> hold(g_lock);
    auto it = PeerWindows().find(id);
    if (it == PeerWindows().end()) return false;
    *peer = it->second;
    return true;
}

// A request to the window's socket, answered by the process found there
// before: a new process on the same name is not that window. (The request
// is done before the answer shows who served it; only this user's
// processes can serve there, and they may only close or raise a window.)
bool ExchangeWithPeer(HWND window, PEER_OP op, uint32_t message, int32_t argument) {
    PEER_WINDOW peer;
    if (!LookUpPeer(window, &peer)) return false;
    uint32_t processId = 0;
    PEER_REQUEST request;
    request.op = op;
    request.message = message;
    request.argument = argument;
    return Exchange(peer.path, request, &processId, nullptr) && processId == peer.processId;
}

}  // namespace

void SetPublishedWindowFolder(const std::string& folder) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_folder = folder;
}

std::string GetPublishedWindowFolder() {
    std::lock_guard<std::mutex> hold(g_lock);
    return g_folder;
}

std::string DefaultPublishedWindowFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? std::string(runtime) + "/kestrel-windows" : std::string();
}

void PublishWindow(uint32_t id, const std::u16string& className, const std::u16string& title) {
    if (className.empty() || title.empty()) return;
    const std::string folder = UsableFolder();
    if (folder.empty()) return;
    WINDOW_PUBLICATION* publication = WINDOW_PUBLICATION::Start(folder, id);
    if (!publication) return;
    std::lock_guard<std::mutex> hold(g_lock);
    Publications()[id].reset(publication);
}

void WithdrawWindow(uint32_t id) {
    std::unique_ptr<WINDOW_PUBLICATION> publication;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        auto it = Publications().find(id);
        if (it == Publications().end()) return;
        publication = std::move(it->second);
        Publications().erase(it);
    }
}

HWND FindPublishedWindow(const char16_t* className, const char16_t* title) {
    for (const std::string& path : PublishedSockets()) {
        PEER_ANSWER answer;
        if (!Query(path, &answer)) continue;
        if (className && !SameName(className, answer.info.className)) continue;
        if (title && !SameName(title, answer.info.title)) continue;
        return RememberPeer(path, answer.processId);
    }
    return nullptr;
}

HWND FindFocusedPublishedWindow() {
    for (const std::string& path : PublishedSockets()) {
        PEER_ANSWER answer;
        if (Query(path, &answer) && answer.info.focused) return RememberPeer(path, answer.processId);
    }
    return nullptr;
}

bool IsPublishedWindowHandle(HWND window) { return IdOfWindow(window) >= FIRST_PEER_ID; }

uint32_t PublishedWindowProcessId(HWND window) {
    PEER_WINDOW peer;
    return LookUpPeer(window, &peer) ? peer.processId : 0;
}

bool PostToPublishedWindow(HWND window, uint32_t message, WPARAM, LPARAM) {
    return message == WM_CLOSE && ExchangeWithPeer(window, PEER_OP_POST, message, 0);
}

bool CallPublishedWindow(HWND window, PEER_CALL call, int32_t argument) {
    return ExchangeWithPeer(window, PEER_OP_CALL, call, argument);
}

HANDLE OpenPublishedWindowProcess(HWND window) {
    PEER_WINDOW peer;
    if (!LookUpPeer(window, &peer)) return nullptr;
    HANDLE process = OpenProcess(peer.processId);
    if (!process) return nullptr;
    // Still answering after the open: the id was still that process's when
    // it was opened, so the handle is that process.
    PEER_ANSWER answer;
    if (!Query(peer.path, &answer) || answer.processId != peer.processId) {
        CloseHandle(process);
        return nullptr;
    }
    return process;
}

}  // namespace platform
