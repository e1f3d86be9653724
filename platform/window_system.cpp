/*
 * Keeps the windows, their stacking order and the per-thread message queues, and moves messages
 * between threads. State changes happen under the kernel lock and gather the messages they cause
 * in a DELIVERIES list; Deliver then runs them with the lock free, calling procedures directly or
 * queueing to the owning thread, where RunSentMessages picks them up. Queues store posted and sent
 * messages, while paint and timer readiness is worked out from window flags and due times. When a
 * thread ends, its queue and windows are taken out together.
 */
#include "platform/window_system.h"

#include <algorithm>
#include <cstring>

#include "platform/display_backend.h"
#include "platform/messages.h"
#include "platform/thread.h"

namespace platform {

namespace {

// Never destroyed: threads may still end while the process runs its exit
// handlers.
WINDOW_SYSTEM& System() {
    static WINDOW_SYSTEM* system = new WINDOW_SYSTEM;
    return *system;
}

// Closes the thread's queue when the thread ends: its windows go with it
// (no messages: their thread runs no more code), senders get 0.
struct QUEUE_HOLDER {
    // Stays null in a thread that never calls CurrentQueue, and the destructor then does nothing.
    MESSAGE_QUEUE* queue = nullptr;

    ~QUEUE_HOLDER() {
        if (!queue) return;
        std::vector<uint32_t> gone;
        std::deque<SENT_MESSAGE*> sent;
        {
            KERNEL_LOCK lock;
            WINDOW_SYSTEM& system = System();
            // Unregistering and closing share one lock hold, so no sender can find the queue after
            // its messages were answered.
            system.queues.erase(queue->threadId_);
            sent = queue->Close();
            for (auto it = system.windows.begin(); it != system.windows.end();) {
                WINDOW& window = *it->second;
                if (window.threadId != queue->threadId_) {
                    ++it;
                    continue;
                }
                // Holders of a WINDOW_PTR may keep the object beyond its removal from the map, so
                // the flag marks it dead for them.
                window.alive = false;
                --window.windowClass->windows;
                gone.push_back(window.id);
                it = system.windows.erase(it);
            }
            // The order list must lose these ids before the lock is released: HasMessage and
            // RaiseInOrder look its entries up with at(), which throws for a missing window.
            for (uint32_t id : gone) {
                system.order.erase(std::remove(system.order.begin(), system.order.end(), id), system.order.end());
                if (system.focus == id) system.focus = 0;
                if (system.active == id) system.active = 0;
                if (system.capture == id) system.capture = 0;
            }
        }
        for (SENT_MESSAGE* message : sent) message->Release();
        for (uint32_t id : gone) NotifyWindowDestroyed(id);
        queue->Release();
    }
};

thread_local QUEUE_HOLDER t_queue;

bool IsEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

}  // namespace

void WINDOW_PICTURE::Resize(int32_t newWidth, int32_t newHeight) {
    width = newWidth;
    height = newHeight;
    // Old contents are not carried over; the next Pixels call makes pages for the new size.
    pixels = PLANE_PAGES();
}

uint16_t* WINDOW_PICTURE::Pixels() {
    // Two bytes per pixel, multiplied as size_t so that large sizes do not overflow 32-bit
    // arithmetic.
    if (pixels.Empty()) pixels = PLANE_PAGES(static_cast<size_t>(width) * static_cast<size_t>(height) * 2);
    return pixels.As<uint16_t>();
}

HWND HandleOfWindow(uint32_t id) {
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(id));
}

uint32_t IdOfWindow(HWND window) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(window);
    // A wider value becomes 0, which the lookups reject; plain truncation could hit the id of
    // another window.
    return value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

// Window and number range must both pass. A range of 0 to 0 lets every number through, while
// 0x0100 to 0x0102 passes WM_KEYDOWN, WM_KEYUP and WM_CHAR.
bool MESSAGE_FILTER::Matches(HWND hwnd, uint32_t message) const {
    if (window == ThreadMessagesOnly()) {
        if (hwnd) return false;
    } else if (window && hwnd != window) {
        return false;
    }
    if (first == 0 && last == 0) return true;
    return message >= first && message <= last;
}

void SENT_MESSAGE::Answer(LRESULT result) {
    // The result is stored before the wake, so a woken sender finds it in place.
    result_ = result;
    answered_ = true;
    WakeWaiters();
}

// Judges by the mask and filter stored before the wait, so a stale pair would make the thread wake
// for the wrong messages.
bool MESSAGE_QUEUE::IsReady(uint32_t) const {
    return HasMessage(waitMask_, waitFilter_, MessageNow());
}

bool MESSAGE_QUEUE::HasMessage(uint32_t mask, const MESSAGE_FILTER& filter, uint64_t now) const {
    // Sent messages skip the filter: a thread waiting for one window's messages still has to
    // answer its senders.
    if ((mask & QS_SENDMESSAGE) && !sent_.empty()) return true;
    for (const POSTED_MESSAGE& posted : posted_) {
        if ((posted.kind & mask) && filter.Matches(posted.msg.hwnd, posted.msg.message)) return true;
    }
    // WM_QUIT has no window, so a filter for a particular window hides it, as does a number range
    // without 0x0012.
    if (quit_ && (mask & QS_POSTMESSAGE) && filter.Matches(nullptr, WM_QUIT)) return true;
    // No paint message is stored. An invalid, visible, unminimised window of this thread counts as
    // one until its invalid flag is cleared.
    if (mask & QS_PAINT) {
        const WINDOW_SYSTEM& system = System();
        for (uint32_t id : system.order) {
            const WINDOW& window = *system.windows.at(id);
            if (window.threadId == threadId_ && window.visible && !window.minimized && window.invalid &&
                filter.Matches(HandleOfWindow(id), WM_PAINT)) {
                return true;
            }
        }
    }
    if (mask & QS_TIMER) {
        for (const MESSAGE_TIMER& timer : timers_) {
            if (timer.due <= now && filter.Matches(timer.window, WM_TIMER)) return true;
        }
    }
    return false;
}

// An overdue timer yields a time already past, so callers must not assume the result lies ahead of
// now.
uint64_t MESSAGE_QUEUE::NextTimerDue(const MESSAGE_FILTER& filter) const {
    uint64_t next = UINT64_MAX;
    for (const MESSAGE_TIMER& timer : timers_) {
        if (filter.Matches(timer.window, WM_TIMER)) next = std::min(next, timer.due);
    }
    return next;
}

void MESSAGE_QUEUE::Post(const MSG& msg, uint32_t kind) {
    posted_.push_back(POSTED_MESSAGE{msg, kind});
    WakeWaiters();
}

void MESSAGE_QUEUE::Send(SENT_MESSAGE* message) {
    sent_.push_back(message);
    WakeWaiters();
}

// Once alive_ is false, QueueOfThread no longer returns this queue. The swap empties sent_ while
// the messages stay reachable for the caller's release.
std::deque<SENT_MESSAGE*> MESSAGE_QUEUE::Close() {
    alive_ = false;
    std::deque<SENT_MESSAGE*> sent;
    sent.swap(sent_);
    for (SENT_MESSAGE* message : sent) message->Answer(0);
    posted_.clear();
    timers_.clear();
    quit_ = false;
    return sent;
}

WINDOW_SYSTEM& TheWindowSystem() {
    return System();
}

// The raw pointer holds only while the kernel lock is held; use LiveWindowPtr to keep the window
// beyond that.
WINDOW* LiveWindow(HWND window) {
    const uint32_t id = IdOfWindow(window);
    if (id == 0) return nullptr;
    WINDOW_SYSTEM& system = System();
    auto it = system.windows.find(id);
    return it != system.windows.end() && it->second->alive ? it->second.get() : nullptr;
}

WINDOW_PTR LiveWindowPtr(HWND window) {
    const uint32_t id = IdOfWindow(window);
    if (id == 0) return nullptr;
    WINDOW_SYSTEM& system = System();
    auto it = system.windows.find(id);
    return it != system.windows.end() && it->second->alive ? it->second : nullptr;
}

MESSAGE_QUEUE* QueueOfThread(uint32_t threadId) {
    WINDOW_SYSTEM& system = System();
    auto it = system.queues.find(threadId);
    return it != system.queues.end() && it->second->alive_ ? it->second : nullptr;
}

// With top-most windows 1 and 2 ahead of 3 and 4, raising 4 gives 1, 2, 4, 3, and raising 2 gives
// 2, 1, 3, 4. The id must be in the window map.
void RaiseInOrder(uint32_t id) {
    WINDOW_SYSTEM& system = System();
    auto& order = system.order;
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    const bool topmost = system.windows.at(id)->topmost;
    auto place = order.begin();
    if (!topmost) {
        while (place != order.end() && system.windows.at(*place)->topmost) ++place;
    }
    order.insert(place, id);
}

// The thread-local pointer needs no lock, but the shared map does. The holder's destructor later
// unregisters the queue and releases it.
MESSAGE_QUEUE* CurrentQueue() {
    if (t_queue.queue) return t_queue.queue;
    MESSAGE_QUEUE* queue = new MESSAGE_QUEUE(GetCurrentThreadId());
    {
        KERNEL_LOCK lock;
        System().queues[queue->threadId_] = queue;
    }
    t_queue.queue = queue;
    return queue;
}

void Deliver(const DELIVERIES& deliveries) {
    const uint32_t self = GetCurrentThreadId();
    for (const DELIVERY& d : deliveries) {
        const HWND handle = HandleOfWindow(d.window);
        {
            KERNEL_LOCK lock;
            // Looked up afresh for each entry, because a procedure called for an earlier one may
            // have destroyed this window.
            WINDOW* window = LiveWindow(handle);
            if (!window) continue;
            if (window->threadId != self) {
                MESSAGE_QUEUE* queue = QueueOfThread(window->threadId);
                // The queue takes over the new message's reference; RunSentMessages or the closing
                // of the queue releases it.
                if (queue) queue->Send(new SENT_MESSAGE(handle, d.message, d.wParam, d.lParam));
                continue;
            }
        }
        CallProcedure(handle, d.message, d.wParam, d.lParam);
    }
}

LRESULT CallProcedure(HWND handle, uint32_t message, WPARAM wParam, LPARAM lParam) {
    WNDPROC procedure = nullptr;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window || window->threadId != GetCurrentThreadId()) return 0;
        // Copied out under the lock and called without it, since the procedure may take the lock
        // itself or run for long.
        procedure = window->windowClass->procedure;
    }
    return procedure(handle, message, wParam, lParam);
}

void RunSentMessages(MESSAGE_QUEUE* queue) {
    for (;;) {
        SENT_MESSAGE* message;
        {
            KERNEL_LOCK lock;
            if (queue->sent_.empty()) return;
            message = queue->sent_.front();
            // Removed before the call, so a procedure that runs sent messages again does not meet
            // this one twice.
            queue->sent_.pop_front();
        }
        // If the window has died meanwhile this gives 0, and the sender is still answered.
        const LRESULT result = CallProcedure(message->window_, message->message_, message->wParam_, message->lParam_);
        {
            KERNEL_LOCK lock;
            message->Answer(result);
        }
        message->Release();
    }
}

// Going from 5 to 7 tells 5 first, with 7 as the other window, then raises 7 and tells it. Focus
// is taken from 5 if it had it, but not given to 7. A nonzero id must name an existing window.
void ChangeActivation(uint32_t id, DELIVERIES* deliveries) {
    WINDOW_SYSTEM& system = System();
    if (system.active == id) return;
    const uint32_t old = system.active;
    system.active = id;
    if (old != 0) {
        deliveries->push_back({old, WM_NCACTIVATE, 0, 0});
        deliveries->push_back({old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(HandleOfWindow(id))});
        if (system.focus == old) {
            system.focus = 0;
            deliveries->push_back({old, WM_KILLFOCUS, 0, 0});
        }
    }
    if (id != 0) {
        RaiseInOrder(id);
        deliveries->push_back({id, WM_NCACTIVATE, 1, 0});
        deliveries->push_back({id, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(HandleOfWindow(old))});
    }
}

void InvalidateWindow(WINDOW* window, const RECT* rect, bool erase) {
    RECT area = {0, 0, window->Width(), window->Height()};
    if (rect) {
        area.left = std::max(area.left, rect->left);
        area.top = std::max(area.top, rect->top);
        area.right = std::min(area.right, rect->right);
        area.bottom = std::min(area.bottom, rect->bottom);
    }
    // A rectangle wholly outside the window changes nothing, not even the erase flag.
    if (IsEmpty(area)) return;
    if (!window->invalid) {
        window->invalidRect = area;
        window->invalid = true;
    } else {
        // Grows to the bounding box: 0,0,10,10 joined with 20,20,30,30 becomes 0,0,30,30,
        // including the untouched gap.
        RECT& r = window->invalidRect;
        r.left = std::min(r.left, area.left);
        r.top = std::min(r.top, area.top);
        r.right = std::max(r.right, area.right);
        r.bottom = std::max(r.bottom, area.bottom);
    }
    // Once asked for, erasing stays pending even if later calls do not want it.
    window->erase = window->erase || erase;
    MESSAGE_QUEUE* queue = QueueOfThread(window->threadId);
    if (queue) queue->Wake();
}

void SetMinimized(WINDOW* window, bool minimized, DELIVERIES* deliveries) {
    if (window->minimized == minimized) return;
    window->minimized = minimized;
    if (minimized) {
        deliveries->push_back({window->id, WM_SIZE, SIZE_MINIMIZED, 0});
    } else {
        // A 240 by 320 window sends 0x014000F0, width in the low half.
        deliveries->push_back({window->id, WM_SIZE, SIZE_RESTORED, MakeLParam(window->Width(), window->Height())});
        // Paint is held back while a window is minimised, so the whole area is marked for
        // redrawing on return.
        InvalidateWindow(window, nullptr, true);
    }
}

// The name must be non-null and end in a zero. Letters outside A to Z compare exactly.
bool SameName(const char16_t* name, const std::u16string& other) {
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    size_t i = 0;
    for (; name[i] != 0 && i < other.size(); ++i) {
        if (fold(name[i]) != fold(other[i])) return false;
    }
    // Both must end together: "abc" against "abcd" stops at 3 with a character left over, so they
    // differ.
    return name[i] == 0 && i == other.size();
}

}  // namespace platform
