/*
 * Decides through a lock on a file which process owns a name, and carries UTF-16 text from another
 * process of the same user to that owner over a UNIX socket. INSTANCE_LISTENER::Start belongs
 * after a successful TryTake, because it removes a leftover socket file. Its thread runs Serve,
 * which polls a wake pipe and, once ready, the socket; Accept then verifies the peer, decodes one
 * message and calls the receiver. SendText writes the framing that Accept reads, so the two must
 * change together.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/debug_output.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace platform {

namespace {

// The lock file is not empty while an owner has it and is emptied when the
// owner gives it back: a taker that finds it not empty knows that the last
// owner ended without giving it back. The length alone marks it: a file
// that is all hole has no block to write or to free.
const off_t HELD_LENGTH = 1;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a vanished peer into a
// false result; without it SIGPIPE would end the process by default.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `size` bytes; false on end, error or time-out.
bool ReadAll(int fd, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = recv(fd, bytes, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The length must stay below the size of sun_path, so that the zeroed buffer keeps a terminator
// after the copy. Refusing an empty path is also how a failed InstanceSocketPath reaches Start and
// Connect.
bool FillAddress(const std::string& path, sockaddr_un* address) {
    if (path.empty() || path.size() >= sizeof(address->sun_path)) return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.data(), path.size());
    return true;
}

void Report(const std::string& text) { OutputDebugStringUtf8(text.c_str()); }

}  // namespace

// --- INSTANCE_LOCK ---

INSTANCE_LOCK::~INSTANCE_LOCK() { Close(); }

bool INSTANCE_LOCK::Open(const std::string& folder, const std::string& name) {
    Close();
    const std::string path = folder + "/" + name + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    return fd_ >= 0;
}

uint32_t INSTANCE_LOCK::TryTake() {
    if (fd_ < 0) return WAIT_FAILED;
    if (owned_) return WAIT_OBJECT_0;
    int result;
    do {
        result = flock(fd_, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    // flock belongs to the open file, not the process, so a second INSTANCE_LOCK on the same file
    // gets WAIT_TIMEOUT even within one process.
    if (result != 0) return errno == EWOULDBLOCK ? WAIT_TIMEOUT : WAIT_FAILED;
    owned_ = true;
    struct stat info;
    // The length must be read before ftruncate sets the new mark, which would hide the old one. A
    // length of 1 left by a crashed owner gives WAIT_ABANDONED_0, a length of 0 gives
    // WAIT_OBJECT_0.
    const bool abandoned = fstat(fd_, &info) == 0 && info.st_size > 0;
    if (ftruncate(fd_, HELD_LENGTH) != 0) {
        Report("INSTANCE_LOCK: cannot mark the lock file as held");
    }
    return abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
}

void INSTANCE_LOCK::Release() {
    if (fd_ < 0 || !owned_) return;
    // Cleared while the lock is still held. After the unlock, a new taker could see the old mark
    // and report an abandoned lock, or have its own mark erased.
    if (ftruncate(fd_, 0) != 0) Report("INSTANCE_LOCK: cannot clear the lock file");
    flock(fd_, LOCK_UN);
    owned_ = false;
}

void INSTANCE_LOCK::Close() {
    // Closing the file alone would free the lock but leave the mark, and the next taker would be
    // told it was abandoned.
    Release();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

std::string InstanceSocketPath(const std::string& folder, const std::string& name) {
    const std::string path = folder + "/" + name;
    sockaddr_un address;
    return FillAddress(path, &address) ? path : std::string();
}

// --- INSTANCE_LISTENER ---

INSTANCE_LISTENER* INSTANCE_LISTENER::Start(const std::string& folder, const std::string& name, RECEIVER receiver,
                                            READY ready, void* context) {
    sockaddr_un address;
    const std::string path = InstanceSocketPath(folder, name);
    if (!receiver || !FillAddress(path, &address)) {
        Report("INSTANCE_LISTENER: no socket path for '" + folder + "/" + name + "'");
        return nullptr;
    }
    INSTANCE_LISTENER* listener = new INSTANCE_LISTENER();
    listener->path_ = path;
    listener->receiver_ = receiver;
    listener->ready_ = ready;
    listener->context_ = context;
    listener->listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok = listener->listenFd_ >= 0 && pipe2(listener->wakeFd_, O_CLOEXEC) == 0;
    if (ok) {
        // Only the lock holder gets here, so a socket file left behind is
        // a dead instance's. Anything else of that name is not replaced.
        struct stat info;
        // lstat looks at the name itself, so a symbolic link to a socket is not taken for one.
        // Whatever is left in place makes the bind below fail.
        if (lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) unlink(path.c_str());
        // Made owner-only right after binding; a peer that connects before
        // that is still checked by its user.
        ok = bind(listener->listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Set only after a successful bind, so that deleting a half-built listener does not unlink
        // a file that it did not make.
        listener->bound_ = ok;
        if (!ok) Report("INSTANCE_LISTENER: cannot bind '" + path + "': " + std::strerror(errno));
    }
    ok = ok && chmod(path.c_str(), 0600) == 0 && listen(listener->listenFd_, 8) == 0;
    if (ok) {
        THREAD_OPTIONS options;
        options.name = "instance";
        // Started last: the thread reads the descriptors and callbacks without a lock, so they
        // must be set before it exists.
        listener->thread_ = CreateThread(&INSTANCE_LISTENER::ThreadEntry, listener, options, nullptr);
        ok = listener->thread_ != nullptr;
    }
    if (!ok) {
        delete listener;
        return nullptr;
    }
    return listener;
}

// Also cleans up after a failed Start, so each resource is tested before it is released. The
// thread is stopped first because Serve uses the descriptors closed below.
INSTANCE_LISTENER::~INSTANCE_LISTENER() {
    if (thread_) {
        // One byte makes the pipe readable, which ends the poll in Serve whether or not the
        // listener is ready.
        const char wake = 1;
        while (write(wakeFd_[1], &wake, 1) < 0 && errno == EINTR) {
        }
        if (!JoinThread(thread_, STOP_TIMEOUT_MS)) {
            Report("INSTANCE_LISTENER: the thread \"instance\" did not end");
        }
        CloseHandle(thread_);
    }
    if (listenFd_ >= 0) close(listenFd_);
    // Only the socket this listener made: never a file it did not replace.
    if (bound_) unlink(path_.c_str());
    for (int fd : wakeFd_) {
        if (fd >= 0) close(fd);
    }
}

uint32_t INSTANCE_LISTENER::GetRefusedCount() const { return refused_.load(); }

uint32_t INSTANCE_LISTENER::ThreadEntry(void* argument) {
    static_cast<INSTANCE_LISTENER*>(argument)->Serve();
    return 0;
}

void INSTANCE_LISTENER::Serve() {
    for (;;) {
        // While not ready only the stop is watched, with a look at
        // readiness every READY_POLL_MS.
        const bool ready = !ready_ || ready_(context_);
        pollfd fds[2] = {{wakeFd_[0], POLLIN, 0}, {listenFd_, POLLIN, 0}};
        // When not ready, only the pipe is passed and poll returns after READY_POLL_MS to ask
        // again. When ready, it sleeps until something happens. The unpassed socket entry keeps
        // its zero revents.
        const int events = poll(fds, ready ? 2 : 1, ready ? -1 : int(READY_POLL_MS));
        if (events < 0) {
            if (errno == EINTR) continue;
            Report(std::string("INSTANCE_LISTENER: poll failed: ") + std::strerror(errno));
            return;
        }
        // The stop is looked at before the socket, so waiting connections cannot delay the end of
        // the thread.
        if (fds[0].revents) return;
        if (!ready || !(fds[1].revents & POLLIN)) continue;
        const int connection = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        Accept(connection);
        close(connection);
    }
}

// Runs on the listening thread, so connections are served one at a time and a slow receiver holds
// up the next. Serve closes the descriptor afterwards.
void INSTANCE_LISTENER::Accept(int connection) {
    ucred peer;
    socklen_t size = sizeof peer;
    // The kernel supplies these credentials, so the peer cannot choose them. The test comes before
    // any byte is read, and a refused peer does not reach the receiver.
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer ||
        peer.uid != geteuid()) {
        refused_.fetch_add(1);
        Report("INSTANCE_LISTENER: a connection from another user was refused");
        return;
    }
    // Split into seconds and microseconds: 2000 ms gives 2 and 0.
    timeval timeout{RECEIVE_TIMEOUT_MS / 1000, (RECEIVE_TIMEOUT_MS % 1000) * 1000};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    unsigned char header[4];
    bool valid = ReadAll(connection, header, sizeof header);
    const uint32_t bytes = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                           uint32_t(header[3]) << 24;
    // The bound is tested before the buffer is sized, so a peer's count cannot force a huge
    // allocation. Zero is valid and gives the receiver a non-null text of length 0, unlike the
    // null of an invalid message.
    valid = valid && bytes <= MAX_TEXT_BYTES && bytes % 2 == 0;
    std::vector<unsigned char> data;
    if (valid) {
        data.resize(bytes);
        valid = ReadAll(connection, data.data(), bytes);
    }
    if (!valid) {
        receiver_(nullptr, 0, context_);
        return;
    }
    // One extra zero unit terminates the text and is not counted in the length passed on. The
    // buffer lives only until the receiver returns.
    std::vector<char16_t> text(bytes / 2 + 1, 0);
    // Low byte first: 0x3A then 0x26 gives 0x263A.
    for (size_t i = 0; i < bytes / 2; ++i) text[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
    receiver_(text.data(), bytes / 2, context_);
}

// --- INSTANCE_CONNECTION ---

INSTANCE_CONNECTION* INSTANCE_CONNECTION::Connect(const std::string& folder, const std::string& name) {
    sockaddr_un address;
    if (!FillAddress(InstanceSocketPath(folder, name), &address)) return nullptr;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // A socket file whose owner has died refuses the connection, so it counts as no instance.
    if (result != 0) {
        close(fd);
        return nullptr;
    }
    return new INSTANCE_CONNECTION(fd);
}

INSTANCE_CONNECTION::~INSTANCE_CONNECTION() { close(fd_); }

bool INSTANCE_CONNECTION::SendText(const char16_t* text, size_t length) {
    // Tested in units before the narrowing cast below: at most 32768 units, which is 65536 bytes.
    // A null text is accepted with length 0 and sends just the header.
    if (length > INSTANCE_LISTENER::MAX_TEXT_BYTES / 2 || (!text && length)) return false;
    const uint32_t bytes = static_cast<uint32_t>(length * 2);
    std::vector<unsigned char> data(4 + bytes);
    // Three units make 6 bytes of text, so the header is 06 00 00 00 and the whole message 10
    // bytes.
    for (int i = 0; i < 4; ++i) data[i] = static_cast<unsigned char>(bytes >> (8 * i));
    for (size_t i = 0; i < length; ++i) {
        data[4 + 2 * i] = static_cast<unsigned char>(text[i]);
        data[5 + 2 * i] = static_cast<unsigned char>(text[i] >> 8);
    }
    return WriteAll(fd_, data.data(), data.size());
}

}  // namespace platform
