// Single instance: a lock file in the writable folder stands for the named
// instance mutex, and a UNIX socket in the same folder stands for the
// running instance's window. A second start connects to the socket ("the
// window is found") and hands its command line over; the running instance
// accepts it only from a peer of its own user.
//
// Texts on the socket: a 32-bit little-endian byte count, then that many
// bytes of UTF-16LE text. At most MAX_TEXT_BYTES.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handle.h"

namespace platform {

// The lock file "<folder>/<name>.lock". Owned while this object holds its
// lock; the lock goes with the process, so an owner that died leaves it
// free, and the next taker is told that it was abandoned.
class INSTANCE_LOCK {
public:
    INSTANCE_LOCK() = default;
    // Gives the lock back and closes the file.
    ~INSTANCE_LOCK();
    INSTANCE_LOCK(const INSTANCE_LOCK&) = delete;
    INSTANCE_LOCK& operator=(const INSTANCE_LOCK&) = delete;

    // Opens (or creates, for the owner only) the lock file; false when it
    // cannot be opened. The folder must exist. A lock file that is a
    // symbolic link is never followed: false with ELOOP.
    bool Open(const std::string& folder, const std::string& name);
    // Takes the lock without waiting: WAIT_OBJECT_0, WAIT_ABANDONED_0 when
    // the previous owner ended without giving it back, WAIT_TIMEOUT while
    // another holder has it, WAIT_FAILED when the file is not open. Taking
    // a lock already held by this object answers WAIT_OBJECT_0.
    uint32_t TryTake();
    // Gives the lock back; the file stays open.
    void Release();
    // Release, then close the file.
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool IsOwned() const { return owned_; }

private:
    int fd_ = -1;
    bool owned_ = false;
};

// The socket path "<folder>/<name>"; empty when it does not fit a UNIX
// socket address.
std::string InstanceSocketPath(const std::string& folder, const std::string& name);

// The running instance's side: a socket and the thread that accepts on it.
class INSTANCE_LISTENER {
public:
    static constexpr size_t MAX_TEXT_BYTES = 65536;
    // How long one connection may take to deliver its text.
    static constexpr int RECEIVE_TIMEOUT_MS = 2000;
    // How long the owner waits for the thread to end.
    static constexpr uint32_t STOP_TIMEOUT_MS = 5000;

    // One accepted hand-over from a peer of this user, on the listening
    // thread. `text` is null when the peer sent no valid text (too long,
    // cut short, an odd byte count); the connection still counts as a
    // request to show the window.
    typedef void (*RECEIVER)(const char16_t* text, size_t length, void* context);
    // Whether hand-overs can be taken now (the window exists). Until then
    // connections wait in the socket's queue; nothing they sent is lost.
    typedef bool (*READY)(void* context);
    static constexpr uint32_t READY_POLL_MS = 100;

    // Makes the socket (readable and writable by the owner only; a stale
    // socket file of that name is replaced: call this only while holding
    // the instance lock) and starts the thread "instance". `ready` null:
    // always ready. Null when the socket or the thread cannot be made.
    static INSTANCE_LISTENER* Start(const std::string& folder, const std::string& name, RECEIVER receiver,
                                    READY ready, void* context);
    // Stops the thread (it is woken, never killed), waits for it and
    // removes the socket file.
    ~INSTANCE_LISTENER();
    INSTANCE_LISTENER(const INSTANCE_LISTENER&) = delete;
    INSTANCE_LISTENER& operator=(const INSTANCE_LISTENER&) = delete;

    // Connections refused because the peer was another user (or could not
    // be identified).
    uint32_t GetRefusedCount() const;

private:
    INSTANCE_LISTENER() = default;
    static uint32_t ThreadEntry(void* argument);
    void Serve();
    void Accept(int connection);

    std::string path_;
    int listenFd_ = -1;
    bool bound_ = false;
    int wakeFd_[2] = {-1, -1};
    HANDLE thread_ = nullptr;
    RECEIVER receiver_ = nullptr;
    READY ready_ = nullptr;
    void* context_ = nullptr;
    std::atomic<uint32_t> refused_{0};
};

// The second start's side: a connection to the running instance.
class INSTANCE_CONNECTION {
public:
    // Connects to the instance's socket; null when no instance answers.
    static INSTANCE_CONNECTION* Connect(const std::string& folder, const std::string& name);
    ~INSTANCE_CONNECTION();
    INSTANCE_CONNECTION(const INSTANCE_CONNECTION&) = delete;
    INSTANCE_CONNECTION& operator=(const INSTANCE_CONNECTION&) = delete;

    // Sends `length` units of text; false when it is longer than
    // MAX_TEXT_BYTES or could not be written.
    bool SendText(const char16_t* text, size_t length);

private:
    explicit INSTANCE_CONNECTION(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace platform
