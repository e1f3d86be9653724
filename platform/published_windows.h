// Windows of other programs. A window with a class and a title is published
// to the other programs of the same user as a UNIX socket in the shared
// window folder; FindWindow finds such windows when it finds none of its
// own, and a handle of one is answered by the calls below over that socket.
// A peer of another user is neither served nor found: both sides check the
// socket peer's user (SO_PEERCRED). A window's process is the socket peer's.
//
// Other programs can only ask a window to close (WM_CLOSE) and to come back
// (WM_PEER_CALL, run by DefWindowProc on the window's own thread), both put
// into the window's queue.
//
// One request per connection, one answer, then the publisher hangs up; the
// records are those of peer_window_messages.h.
#pragma once

#include <cstdint>
#include <string>

#include "platform/handle.h"
#include "platform/window_types.h"

namespace platform {

// The shared window folder; empty (the default) publishes and finds
// nothing. A folder that is missing is made (owner only); one that is a
// link, not a folder or another user's is not used.
void SetPublishedWindowFolder(const std::string& folder);
std::string GetPublishedWindowFolder();
// "$XDG_RUNTIME_DIR/kestrel-windows", empty without a runtime folder.
std::string DefaultPublishedWindowFolder();

// The calls another program may ask of a window (the wParam of
// WM_PEER_CALL; lParam is the show command of PEER_SHOW).
enum PEER_CALL : uint32_t {
    PEER_SHOW = 1,
    PEER_BRING_TO_TOP = 2,
    PEER_SET_FOREGROUND = 3,
    PEER_SET_FOCUS = 4,
    PEER_UPDATE = 5,
};
constexpr uint32_t WM_PEER_CALL = 0x03F0;

// --- For window.cpp and message_queue.cpp ---

// Publishes a window just made (nothing without a folder, a class or a
// title) and withdraws it when it goes.
void PublishWindow(uint32_t id, const std::u16string& className, const std::u16string& title);
void WithdrawWindow(uint32_t id);

// A published window of another process whose class and title match (null
// matches any; ASCII case ignored); null when none answers.
HWND FindPublishedWindow(const char16_t* className, const char16_t* title);
// A published window of another process that reports being the active one.
HWND FindFocusedPublishedWindow();
bool IsPublishedWindowHandle(HWND window);
// The id of the process that published the window (0 for none).
uint32_t PublishedWindowProcessId(HWND window);
// WM_CLOSE only; false for anything else or a window that does not answer.
bool PostToPublishedWindow(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
bool CallPublishedWindow(HWND window, PEER_CALL call, int32_t argument);

// The process behind a published window, opened while its socket still
// answers, so that the handle is that process even when the id is given to
// another one later (process.h). Null when the window no longer answers.
HANDLE OpenPublishedWindowProcess(HWND window);

}  // namespace platform
