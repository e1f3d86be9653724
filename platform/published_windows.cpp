#include "platform/published_windows.h"

#include <fcntl.h>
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
#include "platform/process.h"
#include "platform/thread.h"
#include "platform/window_system.h"

namespace platform {

namespace {

enum : uint32_t { OP_QUERY = 1, OP_POST = 2, OP_CALL = 3 };

constexpr size_t REQUEST_BYTES = 16;
// The longest class name or title a query answers.
constexpr uint32_t MAX_NAME_UNITS = 256;
// How long one exchange may take on either side.
constexpr int EXCHANGE_TIMEOUT_MS = 1000;
constexpr uint32_t STOP_TIMEOUT_MS = 5000;
// Handles of windows of other processes: far above the ids of own windows.
constexpr uint32_t FIRST_PEER_ID = 0x40000000u;

std::mutex g_lock;
std::string g_folder;  // guarded by g_lock

void Report(const std::string& text) { OutputDebugStringUtf8(text.c_str()); }

void PutU32(std::vector<unsigned char>* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes->push_back(static_cast<unsigned char>(value >> (8 * i)));
}

uint32_t GetU32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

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
        unsigned char request[REQUEST_BYTES];
        if (!ReadAll(connection, request, sizeof request)) return;
        const uint32_t op = GetU32(request);
        const uint32_t message = GetU32(request + 4);
        const int32_t argument = static_cast<int32_t>(GetU32(request + 8));
        const HWND window = HandleOfWindow(id_);
        std::vector<unsigned char> answer;
        if (op == OP_QUERY) {
            std::u16string className;
            std::u16string title;
            bool focused = false;
            {
                KERNEL_LOCK lock;
                WINDOW* w = LiveWindow(window);
                if (w) {
                    className = w->windowClass->name.substr(0, MAX_NAME_UNITS);
                    title = w->title.substr(0, MAX_NAME_UNITS);
                    focused = TheWindowSystem().active == id_;
                }
            }
            PutU32(&answer, 1);
            PutU32(&answer, focused ? 1 : 0);
            for (const std::u16string* text : {&className, &title}) {
                PutU32(&answer, uint32_t(text->size()));
                for (char16_t unit : *text) {
                    answer.push_back(static_cast<unsigned char>(unit));
                    answer.push_back(static_cast<unsigned char>(unit >> 8));
                }
            }
        } else if (op == OP_POST) {
            // Other programs may only ask the window to close.
            PutU32(&answer, message == WM_CLOSE && PostMessage(window, WM_CLOSE, 0, 0) ? 1 : 0);
        } else if (op == OP_CALL) {
            const bool known = message >= PEER_SHOW && message <= PEER_UPDATE;
            PutU32(&answer, known && PostMessage(window, WM_PEER_CALL, message, argument) ? 1 : 0);
        } else {
            PutU32(&answer, 0);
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
    bool focused = false;
    std::u16string className;
    std::u16string title;
};

// A connection to the socket whose peer is a process of this user; -1
// when nobody of this user answers there (a stale socket, another user).
int ConnectToPeer(const std::string& path, uint32_t* processId) {
    sockaddr_un address;
    if (!FillAddress(path, &address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    const uint32_t peer = result == 0 ? PeerOfThisUser(fd) : 0;
    if (peer == 0 || peer == static_cast<uint32_t>(getpid())) {
        close(fd);
        return -1;
    }
    SetTimeouts(fd);
    *processId = peer;
    return fd;
}

bool ReadName(int fd, std::u16string* text) {
    unsigned char count[4];
    if (!ReadAll(fd, count, sizeof count)) return false;
    const uint32_t units = GetU32(count);
    if (units > MAX_NAME_UNITS) return false;
    std::vector<unsigned char> bytes(units * 2);
    if (units && !ReadAll(fd, bytes.data(), bytes.size())) return false;
    text->clear();
    for (uint32_t i = 0; i < units; ++i) text->push_back(char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return true;
}

// One request; the connection when the peer answered with success, else -1.
int Exchange(const std::string& path, uint32_t op, uint32_t message, int32_t argument, uint32_t* processId) {
    const int fd = ConnectToPeer(path, processId);
    if (fd < 0) return -1;
    std::vector<unsigned char> request;
    PutU32(&request, op);
    PutU32(&request, message);
    PutU32(&request, static_cast<uint32_t>(argument));
    PutU32(&request, 0);
    unsigned char result[4];
    if (!WriteAll(fd, request) || !ReadAll(fd, result, sizeof result) || GetU32(result) != 1) {
        close(fd);
        return -1;
    }
    return fd;
}

bool Query(const std::string& path, PEER_ANSWER* answer) {
    const int fd = Exchange(path, OP_QUERY, 0, 0, &answer->processId);
    if (fd < 0) return false;
    unsigned char focused[4];
    const bool ok = ReadAll(fd, focused, sizeof focused) && ReadName(fd, &answer->className) &&
                    ReadName(fd, &answer->title);
    answer->focused = ok && GetU32(focused) != 0;
    close(fd);
    return ok;
}

bool SameName(const char16_t* name, const std::u16string& other) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    size_t i = 0;
    for (; name[i] && i < other.size(); ++i) {
        if (fold(name[i]) != fold(other[i])) return false;
    }
    return name[i] == 0 && i == other.size();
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
// before: a new process on the same name is not that window.
int ExchangeWithPeer(HWND window, uint32_t op, uint32_t message, int32_t argument) {
    PEER_WINDOW peer;
    if (!LookUpPeer(window, &peer)) return -1;
    uint32_t processId = 0;
    const int fd = Exchange(peer.path, op, message, argument, &processId);
    if (fd >= 0 && processId != peer.processId) {
        close(fd);
        return -1;
    }
    return fd;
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
        if (className && !SameName(className, answer.className)) continue;
        if (title && !SameName(title, answer.title)) continue;
        return RememberPeer(path, answer.processId);
    }
    return nullptr;
}

HWND FindFocusedPublishedWindow() {
    for (const std::string& path : PublishedSockets()) {
        PEER_ANSWER answer;
        if (Query(path, &answer) && answer.focused) return RememberPeer(path, answer.processId);
    }
    return nullptr;
}

bool IsPublishedWindowHandle(HWND window) { return IdOfWindow(window) >= FIRST_PEER_ID; }

uint32_t PublishedWindowProcessId(HWND window) {
    PEER_WINDOW peer;
    return LookUpPeer(window, &peer) ? peer.processId : 0;
}

bool PostToPublishedWindow(HWND window, uint32_t message, WPARAM, LPARAM) {
    if (message != WM_CLOSE) return false;
    const int fd = ExchangeWithPeer(window, OP_POST, message, 0);
    if (fd < 0) return false;
    close(fd);
    return true;
}

bool CallPublishedWindow(HWND window, PEER_CALL call, int32_t argument) {
    const int fd = ExchangeWithPeer(window, OP_CALL, call, argument);
    if (fd < 0) return false;
    close(fd);
    return true;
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
