// The message functions of messages.h on the queues of window_system.h.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard_layout.h"
#include "platform/messages.h"

#include "platform/published_windows.h"
#include "platform/thread.h"
#include "platform/virtual_keys.h"
#include "platform/wait.h"
#include "platform/window_system.h"

namespace platform {

namespace {

// Null selects GetTickCount64. A source may run on any thread that asks for the time, and with the
// kernel lock held, as in Peek, so it must not wait for a thread that needs that lock.
std::atomic<MESSAGE_CLOCK_SOURCE> g_clockSource{nullptr};

// SetTimer forces periods into this range: 1 becomes 10, 0xFFFFFFFF becomes 0x7FFFFFFF.
constexpr uint32_t MIN_TIMER_PERIOD = 10;
constexpr uint32_t MAX_TIMER_PERIOD = 0x7FFFFFFF;
// The longest single wait while a timer is pending, so that a clock that
// is moved by hand is looked at again.
constexpr uint64_t MAX_TIMER_SLICE = 0x7FFFFFFE;

// BAD_WINDOW is kept apart from NONE so that GetMessage can answer -1 at once instead of waiting.
enum class PEEK { FOUND, NONE, BAD_WINDOW };

// Reads the shared cursor position, so callers hold the kernel lock.
MSG MakeMsg(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    MSG msg;
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<uint32_t>(MessageNow());
    msg.pt = TheWindowSystem().cursorPos;
    return msg;
}

// With the kernel lock held: a filter window must be one of this thread's.
bool IsOwnFilterWindow(HWND window) {
    if (!window || window == ThreadMessagesOnly()) return true;
    WINDOW* w = LiveWindow(window);
    return w && w->threadId == GetCurrentThreadId();
}

// Taking input from the queue moves the thread's key state along.
void TrackKeyState(MESSAGE_QUEUE* queue, const POSTED_MESSAGE& posted) {
    // Only messages of an input kind count: a WM_KEYDOWN sent through PostMessage has the kind
    // QS_POSTMESSAGE and leaves the state alone.
    uint32_t key;
    bool down;
    if (posted.kind == QS_KEY && (posted.msg.message == WM_KEYDOWN || posted.msg.message == WM_KEYUP)) {
        key = static_cast<uint32_t>(posted.msg.wParam & 0xFF);
        down = posted.msg.message == WM_KEYDOWN;
    } else if (posted.kind == QS_MOUSEBUTTON &&
               (posted.msg.message == WM_LBUTTONDOWN || posted.msg.message == WM_LBUTTONUP)) {
        key = VK_LBUTTON;
        down = posted.msg.message == WM_LBUTTONDOWN;
    } else {
        return;
    }
    uint8_t& state = queue->keyState_[key];
    if (down) {
        // Bit 0x01 is the toggle and flips only on the change from up to down, not on
        // auto-repeats. From 0x00 a press gives 0x81, the release 0x01, the next press 0x80 and
        // its release 0x00.
        if (!(state & 0x80)) state ^= 0x01;
        state |= 0x80;
    } else {
        state &= static_cast<uint8_t>(~0x80);
    }
}

// Looks in a fixed order: posted messages, the quit flag, a window that needs painting, then
// timers. The last three are made on demand from flags and times, not stored as messages. Sent
// messages run first, before the lock is taken, since window procedures may call back into these
// functions.
PEEK Peek(MESSAGE_QUEUE* queue, MSG* msg, const MESSAGE_FILTER& filter, bool remove) {
    RunSentMessages(queue);
    KERNEL_LOCK lock;
    if (!IsOwnFilterWindow(filter.window)) return PEEK::BAD_WINDOW;
    for (auto it = queue->posted_.begin(); it != queue->posted_.end(); ++it) {
        if (!filter.Matches(it->msg.hwnd, it->msg.message)) continue;
        *msg = it->msg;
        if (remove) {
            TrackKeyState(queue, *it);
            queue->posted_.erase(it);
        }
        return PEEK::FOUND;
    }
    // Posted messages that pass the filter come before the quit, even those posted after
    // PostQuitMessage.
    if (queue->quit_ && filter.Matches(nullptr, WM_QUIT)) {
        *msg = MakeMsg(nullptr, WM_QUIT, static_cast<WPARAM>(queue->quitCode_), 0);
        if (remove) queue->quit_ = false;
        return PEEK::FOUND;
    }
    WINDOW_SYSTEM& system = TheWindowSystem();
    // Painting ignores `remove`: the window is reported again on each call while its invalid flag
    // stays set, and until then no timer is reached under the same filter.
    for (uint32_t id : system.order) {
        const WINDOW& window = *system.windows.at(id);
        if (window.threadId == queue->threadId_ && window.visible && !window.minimized && window.invalid &&
            filter.Matches(HandleOfWindow(id), WM_PAINT)) {
            *msg = MakeMsg(HandleOfWindow(id), WM_PAINT, 0, 0);
            return PEEK::FOUND;
        }
    }
    const uint64_t now = MessageNow();
    MESSAGE_TIMER* due = nullptr;
    for (MESSAGE_TIMER& timer : queue->timers_) {
        if (timer.due <= now && filter.Matches(timer.window, WM_TIMER) && (!due || timer.due < due->due)) {
            due = &timer;
        }
    }
    if (due) {
        *msg = MakeMsg(due->window, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->procedure));
        // Counts from now, not from the old due time, so missed periods are not made up: a timer
        // of 100 due at 1000 but taken at 1350 is next due at 1450.
        if (remove) due->due = now + due->period;
        return PEEK::FOUND;
    }
    return PEEK::NONE;
}

// The wait time until the next timer passing `filter`, capped by
// `timeoutMs`; with the kernel lock held.
uint32_t WaitSlice(MESSAGE_QUEUE* queue, const MESSAGE_FILTER& filter, uint32_t timeoutMs) {
    // UINT64_MAX means that no timer passes the filter, so the caller's timeout stands. A timer
    // due in 30 cuts a timeout of 100 to 30; one already due gives 0.
    const uint64_t due = queue->NextTimerDue(filter);
    if (due == UINT64_MAX) return timeoutMs;
    const uint64_t now = MessageNow();
    const uint64_t untilDue = due > now ? std::min(due - now, MAX_TIMER_SLICE) : 0;
    return timeoutMs == INFINITE ? static_cast<uint32_t>(untilDue)
                                 : static_cast<uint32_t>(std::min<uint64_t>(untilDue, timeoutMs));
}

}  // namespace

uint64_t MessageTickCount64() {
    const MESSAGE_CLOCK_SOURCE source = g_clockSource.load(std::memory_order_acquire);
    return source ? source() : GetTickCount64();
}

uint32_t MessageTickCount() {
    return static_cast<uint32_t>(MessageTickCount64());
}

uint64_t MessageNow() {
    return MessageTickCount64();
}

void SetMessageClockSource(MESSAGE_CLOCK_SOURCE source) {
    g_clockSource.store(source, std::memory_order_release);
}

HWND ThreadMessagesOnly() {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
}

const HWND HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xFFFF));

namespace {

constexpr uint32_t FIRST_REGISTERED_MESSAGE = 0xC000;
constexpr uint32_t LAST_REGISTERED_MESSAGE = 0xFFFF;

std::u16string FoldedName(const char16_t* name) {
    std::u16string folded(name);
    for (char16_t& c : folded) {
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
    }
    return folded;
}

// The windows that exist, top first, for a broadcast.
std::vector<HWND> BroadcastTargets() {
    // The handles are copied so that callers can post or send after the lock is released, while
    // windows come and go.
    std::vector<HWND> targets;
    KERNEL_LOCK lock;
    for (uint32_t id : TheWindowSystem().order) {
        HWND handle = HandleOfWindow(id);
        if (LiveWindow(handle)) targets.push_back(handle);
    }
    return targets;
}

}  // namespace

// Names are not erased, so the map's size is the next free offset: the first name gets 0xC000, the
// same name in other ASCII letter case gets 0xC000 again, and a second name gets 0xC001. After
// 16384 names the range is used up and the answer is 0.
uint32_t RegisterWindowMessage(const char16_t* name) {
    if (!name || !*name) return 0;
    static std::mutex lock;
    static std::map<std::u16string, uint32_t> numbers;
    std::lock_guard<std::mutex> hold(lock);
    const std::u16string key = FoldedName(name);
    auto found = numbers.find(key);
    if (found != numbers.end()) return found->second;
    const uint32_t next = FIRST_REGISTERED_MESSAGE + static_cast<uint32_t>(numbers.size());
    if (next > LAST_REGISTERED_MESSAGE) return 0;
    numbers.emplace(key, next);
    return next;
}

bool PostMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        // The answers of the single posts are dropped, so a broadcast succeeds even when no window
        // takes it.
        for (HWND target : BroadcastTargets()) PostMessage(target, message, wParam, lParam);
        return true;
    }
    if (!window) {
        MESSAGE_QUEUE* queue = CurrentQueue();
        KERNEL_LOCK lock;
        queue->Post(MakeMsg(nullptr, message, wParam, lParam), QS_POSTMESSAGE);
        return true;
    }
    if (IsPublishedWindowHandle(window)) return PostToPublishedWindow(window, message, wParam, lParam);
    KERNEL_LOCK lock;
    WINDOW* w = LiveWindow(window);
    if (!w) return false;
    MESSAGE_QUEUE* queue = QueueOfThread(w->threadId);
    if (!queue) return false;
    queue->Post(MakeMsg(window, message, wParam, lParam), QS_POSTMESSAGE);
    return true;
}

// The message has no window, so DispatchMessage has no window procedure to call for it; the
// receiving thread's loop must handle it.
bool PostThreadMessage(uint32_t threadId, uint32_t message, WPARAM wParam, LPARAM lParam) {
    KERNEL_LOCK lock;
    MESSAGE_QUEUE* queue = QueueOfThread(threadId);
    if (!queue) return false;
    queue->Post(MakeMsg(nullptr, message, wParam, lParam), QS_POSTMESSAGE);
    return true;
}

// A window of the calling thread gets a direct procedure call. For another thread's window, a
// reference-counted SENT_MESSAGE goes to that thread's queue, and this thread blocks without a
// time limit until it is answered.
LRESULT SendMessage(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (window == HWND_BROADCAST) {
        for (HWND target : BroadcastTargets()) SendMessage(target, message, wParam, lParam);
        return 0;
    }
    uint32_t owner;
    {
        KERNEL_LOCK lock;
        WINDOW* w = LiveWindow(window);
        if (!w) return 0;
        owner = w->threadId;
    }
    if (owner == GetCurrentThreadId()) return CallProcedure(window, message, wParam, lParam);

    MESSAGE_QUEUE* own = CurrentQueue();
    SENT_MESSAGE* sent = new SENT_MESSAGE(window, message, wParam, lParam);
    {
        KERNEL_LOCK lock;
        MESSAGE_QUEUE* target = QueueOfThread(owner);
        // The window or its thread may have gone since the lock was released, so both are looked
        // up again. Answering 0 here lets the wait below end, as the message was given to no
        // queue.
        if (target && LiveWindow(window)) {
            sent->AddRef();  // the target queue's reference
            target->Send(sent);
        } else {
            sent->Answer(0);
        }
    }
    // Waits for the answer, running what other threads send to this one
    // meanwhile (they may be waiting for this thread in turn).
    for (;;) {
        RunSentMessages(own);
        {
            // Set again in each round, because a procedure run by RunSentMessages may itself have
            // waited and changed the mask and filter.
            KERNEL_LOCK lock;
            own->waitMask_ = QS_SENDMESSAGE;
            own->waitFilter_ = MESSAGE_FILTER();
        }
        WAITABLE* object = sent;
        // Only the answer ends the loop; after another result the next round runs newly sent
        // messages first.
        if (WaitOnObjects(&object, 1, false, INFINITE, own) == WAIT_OBJECT_0) break;
    }
    LRESULT result;
    {
        KERNEL_LOCK lock;
        result = sent->Result();
    }
    sent->Release();
    return result;
}

bool PeekMessage(MSG* msg, HWND window, uint32_t first, uint32_t last, uint32_t flags) {
    // PM_NOYIELD is accepted but changes nothing. A filter window of another thread looks the same
    // to the caller as an empty queue.
    if (!msg || (flags & ~(PM_REMOVE | PM_NOYIELD)) != 0) return false;
    MESSAGE_FILTER filter;
    filter.window = window;
    filter.first = first;
    filter.last = last;
    return Peek(CurrentQueue(), msg, filter, (flags & PM_REMOVE) != 0) == PEEK::FOUND;
}

// Blocks until a message passes the filter. A caller's loop must tell three answers apart: 0 for
// WM_QUIT, 1 for other messages, and -1 for a null `msg` or a filter window that is not this
// thread's.
int GetMessage(MSG* msg, HWND window, uint32_t first, uint32_t last) {
    if (!msg) return -1;
    MESSAGE_QUEUE* queue = CurrentQueue();
    MESSAGE_FILTER filter;
    filter.window = window;
    filter.first = first;
    filter.last = last;
    for (;;) {
        const PEEK found = Peek(queue, msg, filter, true);
        if (found == PEEK::BAD_WINDOW) return -1;
        if (found == PEEK::FOUND) return msg->message == WM_QUIT ? 0 : 1;
        uint32_t slice;
        {
            KERNEL_LOCK lock;
            queue->waitMask_ = QS_ALLINPUT;
            queue->waitFilter_ = filter;
            slice = WaitSlice(queue, filter, INFINITE);
        }
        // The result is not needed: after a wake or a timeout Peek looks at everything again.
        WaitOnObjects(nullptr, 0, false, slice, queue);
    }
}

bool TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP)) return false;
    if (msg->message == WM_KEYUP) return true;
    MESSAGE_QUEUE* queue = CurrentQueue();
    KERNEL_LOCK lock;
    // This is the state as of the input already taken from the queue, so a Shift released since
    // then still shifts this key. Caps Lock counts by its toggle bit, Shift and Ctrl by their down
    // bits.
    const uint8_t* keys = queue->keyState_;
    const char16_t character = CharacterForKey(static_cast<uint32_t>(msg->wParam & 0xFF),
                                               (keys[VK_SHIFT] & 0x80) != 0, (keys[VK_CAPITAL] & 0x01) != 0,
                                               (keys[VK_CONTROL] & 0x80) != 0);
    if (character == 0) return true;
    if (msg->hwnd) {
        WINDOW* window = LiveWindow(msg->hwnd);
        if (!window || window->threadId != queue->threadId_) return true;
    }
    // The character comes next, ahead of what was queued after the key.
    MSG charMsg = *msg;
    charMsg.message = WM_CHAR;
    charMsg.wParam = character;
    // The kind QS_POSTMESSAGE keeps the character out of TrackKeyState.
    queue->posted_.push_front(POSTED_MESSAGE{charMsg, QS_POSTMESSAGE});
    queue->Wake();
    return true;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (msg->message == WM_TIMER && msg->lParam != 0) {
        // Only the procedure of a timer that exists is called, never an
        // address that merely came in a message.
        TIMERPROC procedure = nullptr;
        {
            KERNEL_LOCK lock;
            MESSAGE_QUEUE* queue = QueueOfThread(GetCurrentThreadId());
            if (queue) {
                for (const MESSAGE_TIMER& timer : queue->timers_) {
                    if (timer.window == msg->hwnd && timer.id == msg->wParam && timer.procedure &&
                        reinterpret_cast<LPARAM>(timer.procedure) == msg->lParam) {
                        procedure = timer.procedure;
                    }
                }
            }
        }
        // Called with the lock released, because a timer procedure may call SetTimer or KillTimer,
        // which take it.
        if (procedure) {
            procedure(msg->hwnd, WM_TIMER, msg->wParam, MessageTickCount());
            return 0;
        }
    }
    if (!msg->hwnd) return 0;
    return CallProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

// Sets a flag instead of queueing a message, so two calls before the quit is taken give one
// WM_QUIT with the later exit code.
void PostQuitMessage(int exitCode) {
    MESSAGE_QUEUE* queue = CurrentQueue();
    KERNEL_LOCK lock;
    queue->quit_ = true;
    queue->quitCode_ = exitCode;
    queue->Wake();
}

// Window and id together name a timer, and setting it again replaces its period, due time and
// procedure. Without a window, an id this thread already uses re-arms that timer; otherwise the
// given id is ignored and a new one is answered. The answer is 0 for a window that is not this
// thread's or a window timer with id 0.
uintptr_t SetTimer(HWND window, uintptr_t id, uint32_t periodMs, TIMERPROC procedure) {
    MESSAGE_QUEUE* queue = CurrentQueue();
    const uint32_t period = std::min(std::max(periodMs, MIN_TIMER_PERIOD), MAX_TIMER_PERIOD);
    KERNEL_LOCK lock;
    if (window) {
        WINDOW* w = LiveWindow(window);
        if (!w || w->threadId != queue->threadId_ || id == 0) return 0;
    }
    auto& timers = queue->timers_;
    auto existing = std::find_if(timers.begin(), timers.end(), [&](const MESSAGE_TIMER& t) {
        return t.window == window && t.id == id;
    });
    if (existing == timers.end() && !window) {
        // A new thread timer gets a new id.
        WINDOW_SYSTEM& system = TheWindowSystem();
        for (;;) {
            // The counter is shared between threads and may come round, so 0 and the ids of this
            // thread's existing thread timers are passed over.
            id = system.nextTimerId++;
            if (id == 0) continue;
            const bool used = std::any_of(timers.begin(), timers.end(), [&](const MESSAGE_TIMER& t) {
                return !t.window && t.id == id;
            });
            if (!used) break;
        }
    }
    const uint64_t due = MessageNow() + period;
    if (existing != timers.end()) {
        existing->period = period;
        existing->due = due;
        existing->procedure = procedure;
    } else {
        timers.push_back(MESSAGE_TIMER{window, id, period, due, procedure});
    }
    return id;
}

// Dropping the entry is enough, since Peek makes timer messages from this list on demand and
// leaves none in the queue.
bool KillTimer(HWND window, uintptr_t id) {
    MESSAGE_QUEUE* queue = CurrentQueue();
    KERNEL_LOCK lock;
    auto& timers = queue->timers_;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const MESSAGE_TIMER& t) {
        return t.window == window && t.id == id;
    });
    if (it == timers.end()) return false;
    timers.erase(it);
    return true;
}

uint32_t MsgWaitForMultipleObjectsEx(uint32_t count, const HANDLE* handles, uint32_t timeoutMs, uint32_t wakeMask,
                                     uint32_t flags) {
    if (flags != MWMO_INPUTAVAILABLE || count > MAXIMUM_WAIT_OBJECTS || (count > 0 && !handles)) return WAIT_FAILED;
    WAITABLE* objects[MAXIMUM_WAIT_OBJECTS];
    uint32_t referenced = 0;
    // `referenced` counts the successes, so the loop at the end releases just those: with a bad
    // second handle of three, one object is released and the answer is WAIT_FAILED.
    for (; referenced < count; ++referenced) {
        objects[referenced] = ReferenceHandle(handles[referenced]);
        if (!objects[referenced]) break;
    }
    uint32_t result = WAIT_FAILED;
    if (referenced == count) {
        MESSAGE_QUEUE* queue = CurrentQueue();
        // The timeout runs on GetTickCount64, while timers follow the message clock, which
        // SetMessageClockSource can replace.
        const uint64_t start = GetTickCount64();
        for (;;) {
            uint32_t slice = timeoutMs;
            if (timeoutMs != INFINITE) {
                const uint64_t passed = GetTickCount64() - start;
                slice = passed >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - passed);
            }
            // With 100 wanted and a timer due in 30, the slice becomes 30; its timeout differs
            // from `wanted`, so the loop goes on with about 70 left.
            const uint32_t wanted = slice;
            {
                KERNEL_LOCK lock;
                queue->waitMask_ = wakeMask;
                queue->waitFilter_ = MESSAGE_FILTER();
                if (wakeMask & QS_TIMER) slice = WaitSlice(queue, MESSAGE_FILTER(), slice);
            }
            result = WaitOnObjects(objects, count, false, slice, queue);
            // A slice cut short for a timer goes round again; the timer is
            // then due and the queue ready.
            if (result != WAIT_TIMEOUT || slice == wanted) break;
        }
    }
    for (uint32_t i = 0; i < referenced; ++i) objects[i]->Release();
    return result;
}

int16_t GetKeyState(uint32_t virtualKey) {
    if (virtualKey > 0xFF) return 0;
    MESSAGE_QUEUE* queue = CurrentQueue();
    KERNEL_LOCK lock;
    const uint8_t state = queue->keyState_[virtualKey];
    // A state of 0x81 gives 0x8001, which is negative as int16_t: the sign tells that the key is
    // down, bit 0 that it is toggled.
    return static_cast<int16_t>(static_cast<uint16_t>(((state & 0x80) ? 0x8000u : 0u) | (state & 0x01u)));
}

int16_t GetAsyncKeyState(uint32_t virtualKey) {
    if (virtualKey > 0xFF) return 0;
    KERNEL_LOCK lock;
    // This state is set as input is injected, ahead of the queued messages; only the down bit is
    // reported, not the toggle.
    return static_cast<int16_t>(static_cast<uint16_t>((TheWindowSystem().asyncKeys[virtualKey] & 0x80) ? 0x8000u : 0u));
}

}  // namespace platform
