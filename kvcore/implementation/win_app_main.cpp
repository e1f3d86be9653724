/*
 * Decides at start whether this process may run, and passes a later start's command line to the
 * main window. The check takes a lock file first; the owner then listens on a socket in the same
 * folder, while a process that fails to get the lock connects to that socket and sends its command
 * line. On the owner's side the received text goes through OnHandOver to the window as a message.
 * The folder must be set before the check, because lock and socket are both looked up in it.
 */
#include "kvcore/implementation/win_app_main.h"

#include <mutex>

#include "basic/debug_logger.h"
#include "kvcore/implementation/command_line.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/single_instance.h"
#include "platform/wait.h"
#include "platform/window.h"
#include "platform/messages.h"
#include "platform/writable_folder.h"

namespace {

void OnHandOver(const char16_t* text, size_t length, void*) { DeliverHandedOverCommandLine(text, length); }

// Hand-overs wait in the socket's queue until the window exists.
bool WindowExists(void*) { return platform::FindWindow(WIN_APP_MAIN::WINDOW_CLASS, nullptr) != nullptr; }

}  // namespace

WIN_APP_MAIN& WIN_APP_MAIN::Get() {
    static WIN_APP_MAIN record;
    return record;
}

WIN_APP_MAIN::WIN_APP_MAIN() = default;

WIN_APP_MAIN::~WIN_APP_MAIN() { ReleaseInstanceMutex(); }

std::string WIN_APP_MAIN::GetInstanceFolder() const {
    return folder_.empty() ? platform::GetWritableFolder() : folder_;
}

// The second attempt at the mutex covers an owner that ended during the wait: this process then
// takes over and the answer is false. If the mutex still cannot be had, the answer is true
// although no window was reached.
bool WIN_APP_MAIN::CheckSingleInstance() {
    if (TryOwnInstanceMutex()) return false;
    if (ShowRunningWindow()) return true;
    platform::Sleep(WINDOW_RETRY_MS);
    if (ShowRunningWindow()) return true;
    return !TryOwnInstanceMutex();
}

bool WIN_APP_MAIN::TryOwnInstanceMutex() {
    mutexIsLink_ = false;
    if (!instanceMutex_) {
        instanceMutex_.reset(new platform::INSTANCE_LOCK());
        if (!instanceMutex_->Open(GetInstanceFolder(), MUTEX_NAME)) {
            // Read straight after the failed Open, before another file call can replace the last
            // error.
            mutexIsLink_ = platform::IsLinkRefusal(platform::GetLastFileError());
            LOG(winmain, 1, "WIN_APP_MAIN::TryOwnInstanceMutex - cannot open the instance mutex in '%s'%s",
                GetInstanceFolder().c_str(), mutexIsLink_ ? ": its lock file is a symbolic link" : "");
            instanceMutex_.reset();
            return false;
        }
    }
    const uint32_t result = instanceMutex_->TryTake();
    if (result != platform::WAIT_OBJECT_0 && result != platform::WAIT_ABANDONED_0) {
        // Dropped when not obtained, so that a set instanceMutex_ means ownership and the next
        // attempt opens the file afresh.
        instanceMutex_.reset();
        return false;
    }
    if (result == platform::WAIT_ABANDONED_0) {
        LOG(winmain, 3, "WIN_APP_MAIN::TryOwnInstanceMutex - the last instance ended without releasing the mutex");
    }
    StartListener();
    return true;
}

void WIN_APP_MAIN::StartListener() {
    if (listener_) return;
    listener_.reset(platform::INSTANCE_LISTENER::Start(GetInstanceFolder(), WINDOW_CLASS_NARROW, &OnHandOver,
                                                       &WindowExists, nullptr));
    // The mutex stays owned without a socket; only hand-overs are lost.
    if (!listener_) {
        LOG(winmain, 1, "WIN_APP_MAIN - no hand-over socket: a second start cannot reach this instance");
    }
}

void WIN_APP_MAIN::ReleaseInstanceMutex() {
    // A termination signal may end the process from its own thread while
    // the main thread gives the mutex back.
    static std::mutex releasing;
    std::lock_guard<std::mutex> guard(releasing);
    // The listener goes before the mutex, so that the next owner does not find this process still
    // listening in the folder. A repeated call finds both pointers empty and does nothing.
    listener_.reset();
    instanceMutex_.reset();
}

bool WIN_APP_MAIN::ShowRunningWindow() {
    std::unique_ptr<platform::INSTANCE_CONNECTION> window(
        platform::INSTANCE_CONNECTION::Connect(GetInstanceFolder(), WINDOW_CLASS_NARROW));
    if (!window) return false;
    LOG(winmain, 3, "WIN_APP_MAIN::ShowRunningWindow() Window found, make it visible.");
    if (!COMMAND_LINE::SendCommandLine(window.get())) {
        LOG(winmain, 2, "WIN_APP_MAIN::ShowRunningWindow() the command line could not be handed over");
    }
    return true;
}

void DeliverHandedOverCommandLine(const char16_t* text, size_t length) {
    const platform::HWND window = platform::FindWindow(WIN_APP_MAIN::WINDOW_CLASS, nullptr);
    if (!window) {
        LOG(winmain, 2, "WIN_APP_MAIN - a second start found no main window; its command line is dropped");
        return;
    }
    platform::ShowWindow(window, platform::SW_RESTORE);
    platform::BringWindowToTop(window);
    platform::SetForegroundWindow(window);
    platform::SetFocus(window);
    if (!text) return;
    // The size is in bytes and counts the terminator, which length leaves out: 5 characters give
    // (5 + 1) * 2 = 12.
    const platform::COPYDATASTRUCT data{WIN_APP_MAIN::COMMAND_LINE_KIND, uint32_t((length + 1) * sizeof(char16_t)),
                                        text};
    platform::SendMessage(window, platform::WM_COPYDATA, 0, reinterpret_cast<platform::LPARAM>(&data));
}
