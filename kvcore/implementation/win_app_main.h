// WIN_APP_MAIN: the process's own record (its exit code and the instance
// mutex) and the single-instance check.
//
// The instance mutex "Mergebox" is a lock file in the writable folder; the
// running instance's window (class "mergebox.class") is reached through a
// socket of that name in the same folder. A second start connects to it,
// which counts as finding the window, hands over its command line and
// ends. The running instance restores and raises its window and passes the
// command line to it as a WM_COPYDATA of kind 6.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class INSTANCE_LISTENER;
class INSTANCE_LOCK;
}  // namespace platform

class WIN_APP_MAIN {
public:
    static constexpr const char* MUTEX_NAME = "Mergebox";
    static constexpr const char16_t* WINDOW_CLASS = u"mergebox.class";
    static constexpr const char* WINDOW_CLASS_NARROW = "mergebox.class";
    // The copy-data kind of a handed-over command line.
    static constexpr uintptr_t COMMAND_LINE_KIND = 6;
    // How long a second start waits for the running instance's window.
    static constexpr uint32_t WINDOW_RETRY_MS = 2000;

    // The process's record. Its exit handler releases the instance mutex.
    static WIN_APP_MAIN& Get();

    WIN_APP_MAIN();
    // Releases the mutex and stops the hand-over socket.
    ~WIN_APP_MAIN();
    WIN_APP_MAIN(const WIN_APP_MAIN&) = delete;
    WIN_APP_MAIN& operator=(const WIN_APP_MAIN&) = delete;

    // True when this instance must end: another one runs (its window was
    // found and got this command line, or it holds the mutex and shows no
    // window even after WINDOW_RETRY_MS).
    bool CheckSingleInstance();
    // True when the running instance's window was found; it then got this
    // process's command line. Logs "WIN_APP_MAIN::ShowRunningWindow() Window
    // found, make it visible." on "winmain".
    bool ShowRunningWindow();
    // True when this instance now owns the mutex (also when its last owner
    // ended without releasing it); it then takes hand-overs.
    bool TryOwnInstanceMutex();
    // Gives the mutex back and stops taking hand-overs.
    void ReleaseInstanceMutex();
    // True when the last TryOwnInstanceMutex found the lock file to be a
    // symbolic link, which is never followed: the folder cannot be used.
    bool InstanceMutexIsLink() const { return mutexIsLink_; }

    // The folder of the lock file and the socket; the writable folder
    // until set.
    void SetInstanceFolder(const std::string& folder) { folder_ = folder; }
    std::string GetInstanceFolder() const;

    int32_t exitCode = 0;

private:
    // Starts taking hand-overs.
    void StartListener();

    std::unique_ptr<platform::INSTANCE_LOCK> instanceMutex_;
    std::unique_ptr<platform::INSTANCE_LISTENER> listener_;
    std::string folder_;
    bool mutexIsLink_ = false;
};

// The running instance's side of a hand-over, on the socket's thread:
// restores and raises the main window and sends it the text as a
// WM_COPYDATA of kind 6 (with its terminator). `text` null: only the
// window. Nothing without a window.
void DeliverHandedOverCommandLine(const char16_t* text, size_t length);
