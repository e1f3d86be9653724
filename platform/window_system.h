// The state behind windows and message queues. Not for use above
// platform/: other folders see messages.h, window.h, window_picture.h,
// input.h and display.h.
//
// Everything here is guarded by the kernel lock (waitable.h), so a queue can
// be waited on beside handles and a window's owner and state are read in one
// step. Window procedures, the display and picture copies run without it.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/plane_pages.h"
#include "platform/waitable.h"
#include "platform/window_types.h"

namespace platform {

struct WINDOW_CLASS {
    uint16_t atom = 0;
    std::u16string name;
    WNDPROC procedure = nullptr;
    bool solidBackground = false;
    COLORREF background = 0;
    int32_t windows = 0;  // windows of the class that exist
};

// A window's picture, guarded by its own lock: copies into it are large and
// must not hold the kernel lock.
struct WINDOW_PICTURE {
    std::mutex mutex;
    int32_t width = 0;
    int32_t height = 0;
    // Rows top down; empty while the picture is all black, so a window
    // that nothing draws into holds no pixels.
    PLANE_PAGES pixels;

    // With `mutex` held: a black picture of the new size.
    void Resize(int32_t newWidth, int32_t newHeight);
    // With `mutex` held: the pixels to draw into, made black when empty.
    uint16_t* Pixels();
};

struct WINDOW {
    uint32_t id = 0;
    uint32_t threadId = 0;
    std::shared_ptr<WINDOW_CLASS> windowClass;
    std::u16string title;
    uint32_t style = 0;
    RECT rect = {0, 0, 0, 0};
    bool alive = true;
    bool destroying = false;
    bool visible = false;
    bool minimized = false;
    bool topmost = false;
    bool cloaked = false;
    bool invalid = false;
    bool erase = false;
    RECT invalidRect = {0, 0, 0, 0};
    WINDOW_PICTURE picture;

    int32_t Width() const { return rect.right - rect.left; }
    int32_t Height() const { return rect.bottom - rect.top; }
};
typedef std::shared_ptr<WINDOW> WINDOW_PTR;

HWND HandleOfWindow(uint32_t id);
uint32_t IdOfWindow(HWND window);

// Which queued messages a look or a wait is about.
struct MESSAGE_FILTER {
    HWND window = nullptr;  // null: any; ThreadMessagesOnly(): none
    uint32_t first = 0;
    uint32_t last = 0;

    bool Matches(HWND hwnd, uint32_t message) const;
};

// A message sent from another thread. Waitable: signalled once answered.
class SENT_MESSAGE : public WAITABLE {
public:
    SENT_MESSAGE(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam)
        : window_(window), message_(message), wParam_(wParam), lParam_(lParam) {}

    bool IsReady(uint32_t) const override { return answered_; }

    // With the kernel lock held.
    void Answer(LRESULT result);
    LRESULT Result() const { return result_; }

    const HWND window_;
    const uint32_t message_;
    const WPARAM wParam_;
    const LPARAM lParam_;

private:
    bool answered_ = false;
    LRESULT result_ = 0;
};

struct POSTED_MESSAGE {
    MSG msg;
    uint32_t kind;  // the QS_* bit it wakes
};

struct MESSAGE_TIMER {
    HWND window;
    uintptr_t id;
    uint32_t period;
    uint64_t due;
    TIMERPROC procedure;
};

// A thread's message queue. Only its thread waits on it; it is ready when
// it holds a message of the wait mask that passes the wait filter, which
// the thread sets before each wait.
class MESSAGE_QUEUE : public WAITABLE {
public:
    explicit MESSAGE_QUEUE(uint32_t threadId) : threadId_(threadId) {}

    bool IsReady(uint32_t threadId) const override;

    // The rest with the kernel lock held.
    bool HasMessage(uint32_t mask, const MESSAGE_FILTER& filter, uint64_t now) const;
    // The earliest due time of a timer passing the filter; UINT64_MAX for none.
    uint64_t NextTimerDue(const MESSAGE_FILTER& filter) const;
    void Post(const MSG& msg, uint32_t kind);
    void Send(SENT_MESSAGE* message);  // takes a reference of the caller
    void Wake() { WakeWaiters(); }
    // The thread ended: answers the senders with 0, drops everything else
    // and hands back the sent messages, which the caller releases once the
    // kernel lock is free.
    std::deque<SENT_MESSAGE*> Close();

    const uint32_t threadId_;
    bool alive_ = true;
    std::deque<POSTED_MESSAGE> posted_;
    std::deque<SENT_MESSAGE*> sent_;
    bool quit_ = false;
    int quitCode_ = 0;
    std::vector<MESSAGE_TIMER> timers_;
    uint8_t keyState_[256] = {};  // 0x80 down, 0x01 toggled
    uint32_t waitMask_ = 0;
    MESSAGE_FILTER waitFilter_;
};

struct WINDOW_SYSTEM {
    std::vector<std::shared_ptr<WINDOW_CLASS>> classes;
    uint16_t nextAtom = 0xC000;
    std::map<uint32_t, WINDOW_PTR> windows;
    std::vector<uint32_t> order;  // window ids, top first; top-most ones lead
    uint32_t nextWindowId = 0x10000;
    uintptr_t nextTimerId = 0x100;
    std::map<uint32_t, MESSAGE_QUEUE*> queues;
    uint32_t focus = 0;
    uint32_t active = 0;
    uint32_t capture = 0;
    POINT cursorPos = {0, 0};
    uint8_t asyncKeys[256] = {};  // 0x80 down
    HCURSOR cursor = reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(0x7F00));  // the arrow
};

// With the kernel lock held.
WINDOW_SYSTEM& TheWindowSystem();
// The live window of a handle, or null.
WINDOW* LiveWindow(HWND window);
WINDOW_PTR LiveWindowPtr(HWND window);
MESSAGE_QUEUE* QueueOfThread(uint32_t threadId);
// Moves the window to the top of its band.
void RaiseInOrder(uint32_t id);

// The calling thread's queue, made on first use; it lives until the thread
// ends. Takes the kernel lock itself.
MESSAGE_QUEUE* CurrentQueue();

// A message for a window, delivered after the kernel lock is released: on
// the window's own thread by a direct call, to another thread queued as a
// sent message nobody waits for.
struct DELIVERY {
    uint32_t window;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
};
typedef std::vector<DELIVERY> DELIVERIES;
void Deliver(const DELIVERIES& deliveries);

// Calls the window's procedure when the window lives and belongs to the
// calling thread; else 0. Without the kernel lock.
LRESULT CallProcedure(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// Runs the messages other threads sent to `queue` (the caller's own).
void RunSentMessages(MESSAGE_QUEUE* queue);

// With the kernel lock held: moves activation to `id` (0: none) and
// collects the messages that tell it; the window losing activation loses
// the focus too.
void ChangeActivation(uint32_t id, DELIVERIES* deliveries);
// With the kernel lock held: adds a rectangle (null: all) to the invalid
// area and wakes the owner.
void InvalidateWindow(WINDOW* window, const RECT* rect, bool erase);
// With the kernel lock held: (un)minimises and collects WM_SIZE; the
// caller handles activation.
void SetMinimized(WINDOW* window, bool minimized, DELIVERIES* deliveries);

// The message clock (messages.h) for code under the kernel lock.
uint64_t MessageNow();

// Whether a window class name or title is `other`, ASCII letters in either
// case.
bool SameName(const char16_t* name, const std::u16string& other);

}  // namespace platform
