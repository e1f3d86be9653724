// The window functions of window.h on the state of window_system.h.
#include "platform/window.h"

#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/display.h"
#include "platform/display_backend.h"
#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/published_windows.h"
#include "platform/thread.h"
#include "platform/utf8_text.h"
#include "platform/window_picture.h"
#include "platform/window_system.h"

namespace platform {

// The four places are special handle values that Reorder compares before it looks up a window, so
// they must never equal the handle of a real window. HWND_TOP is the null handle, so a null
// insertAfter means the top.
const HWND HWND_TOP = nullptr;
const HWND HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<uintptr_t>(1));
const HWND HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));

namespace {

// Sides and positions are clamped before they are added. The largest right or bottom edge is 32767
// + 16384 = 49151, far from overflowing int32_t.
constexpr int32_t MAX_SIDE = 16384;
constexpr int32_t MIN_POSITION = -32768;
constexpr int32_t MAX_POSITION = 32767;

// A negative side becomes 0, an empty window, rather than an error: -5 gives 0 and 20000 gives
// 16384.
int32_t ClampSide(int32_t side) {
    return std::min(std::max(side, 0), MAX_SIDE);
}

int32_t ClampPosition(int32_t position) {
    return std::min(std::max(position, MIN_POSITION), MAX_POSITION);
}

// With the kernel lock held.
std::shared_ptr<WINDOW_CLASS> FindClass(const char16_t* name) {
    // At most one entry can match, because RegisterClass refuses a name that is already taken. The
    // shared pointer lets a window hold on to its class entry.
    for (const auto& windowClass : TheWindowSystem().classes) {
        if (SameName(name, windowClass->name)) return windowClass;
    }
    return nullptr;
}

// A window's device context is its id recast as a handle. Nothing is allocated, so there is
// nothing to free, and IdOfDc turns it back.
HDC DcOfWindow(uint32_t id) {
    return reinterpret_cast<HDC>(static_cast<uintptr_t>(id));
}

uint32_t IdOfDc(HDC dc) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(dc);
    // A handle value wider than 32 bits cannot come from DcOfWindow. It gives 0, the id that
    // stands for no window in the active, focus and capture fields.
    return value <= UINT32_MAX ? static_cast<uint32_t>(value) : 0;
}

// With the kernel lock held, for the Show and Hide of ShowWindow and
// SetWindowPos.
void Show(WINDOW* window, DELIVERIES* deliveries) {
    // A window that is already visible gets no second WM_SHOWWINDOW and is not invalidated again.
    if (window->visible) return;
    window->visible = true;
    // Messages are only collected while the lock is held. The caller passes the list to Deliver
    // once the lock is released, in the order they were added.
    deliveries->push_back({window->id, WM_SHOWWINDOW, 1, 0});
    InvalidateWindow(window, nullptr, true);
}

void Hide(WINDOW* window, DELIVERIES* deliveries) {
    WINDOW_SYSTEM& system = TheWindowSystem();
    if (window->visible) {
        window->visible = false;
        deliveries->push_back({window->id, WM_SHOWWINDOW, 0, 0});
    }
    // Activation and capture are dropped even if the window was already hidden, so this stands
    // outside the visibility test.
    if (system.active == window->id) ChangeActivation(0, deliveries);
    if (system.capture == window->id) system.capture = 0;
}

// With the kernel lock held: the z-order part of SetWindowPos. Answers
// whether the window went to the bottom.
bool Reorder(WINDOW* window, HWND insertAfter) {
    WINDOW_SYSTEM& system = TheWindowSystem();
    // The front of the order is the top of the screen and the back is the bottom. Each live
    // window's id stands in it once, so a move takes the id out before putting it back.
    auto& order = system.order;
    const uint32_t id = window->id;
    if (insertAfter == HWND_TOP) {
        RaiseInOrder(id);
    } else if (insertAfter == HWND_BOTTOM) {
        // A window sent to the bottom also leaves the top-most band. The true answer tells
        // SetWindowPos not to activate it.
        window->topmost = false;
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
        order.push_back(id);
        return true;
    } else if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST) {
        // The flag changes before the raise, so that the window is raised within its new band.
        window->topmost = insertAfter == HWND_TOPMOST;
        RaiseInOrder(id);
    } else {
        WINDOW* above = LiveWindow(insertAfter);
        // A window that is gone, or the window itself, is no usable neighbour. The order then
        // stays as it is, while SetWindowPos carries on with its other steps.
        if (!above || above == window) return false;
        window->topmost = above->topmost;
        order.erase(std::remove(order.begin(), order.end(), id), order.end());
        // The neighbour is searched for after the erase, which may have shifted it. With the order
        // 5, 7, 9, placing 5 under 7 first leaves 7, 9 and then gives 7, 5, 9. The window has
        // taken over the neighbour's band above, so the bands stay unmixed.
        order.insert(std::find(order.begin(), order.end(), above->id) + 1, id);
    }
    return false;
}

}  // namespace

uint16_t RegisterClass(const WNDCLASS* windowClass) {
    if (!windowClass || !windowClass->wndProc || !windowClass->className || windowClass->className[0] == 0) {
        return 0;
    }
    KERNEL_LOCK lock;
    WINDOW_SYSTEM& system = TheWindowSystem();
    // 0 is the failure answer, so a counter standing at 0 cannot be given out as a class number
    // and refuses the registration too.
    if (FindClass(windowClass->className) || system.nextAtom == 0) return 0;
    auto entry = std::make_shared<WINDOW_CLASS>();
    entry->atom = system.nextAtom++;
    entry->name = windowClass->className;
    entry->procedure = windowClass->wndProc;
    entry->solidBackground = windowClass->solidBackground;
    entry->background = windowClass->background;
    system.classes.push_back(entry);
    return entry->atom;
}

bool UnregisterClass(const char16_t* className) {
    if (!className) return false;
    KERNEL_LOCK lock;
    auto& classes = TheWindowSystem().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (!SameName(className, (*it)->name)) continue;
        // CreateWindowEx counts this up and DestroyWindow counts it down only after WM_DESTROY has
        // been handled. A procedure that unregisters its class during the WM_DESTROY of its last
        // window therefore still gets false.
        if ((*it)->windows > 0) return false;
        classes.erase(it);
        return true;
    }
    return false;
}

HWND CreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height, HWND parent, void* param) {
    if (!className || parent) return nullptr;
    x = ClampPosition(x);
    y = ClampPosition(y);
    width = ClampSide(width);
    height = ClampSide(height);
    CurrentQueue();
    // This shared pointer keeps the WINDOW readable until the function returns, even if a
    // procedure called below destroys the window and its entry leaves the system.
    auto window = std::make_shared<WINDOW>();
    // The picture is sized without its mutex, because no other thread can reach the window before
    // it is entered in the system below.
    window->picture.Resize(width, height);
    HWND handle;
    {
        KERNEL_LOCK lock;
        WINDOW_SYSTEM& system = TheWindowSystem();
        window->windowClass = FindClass(className);
        // Nothing has been entered yet, so for an unknown class the new window simply goes away
        // with its pointer.
        if (!window->windowClass) return nullptr;
        window->id = system.nextWindowId++;
        window->threadId = GetCurrentThreadId();
        window->title = title ? title : u"";
        window->style = style;
        window->rect = {x, y, x + width, y + height};
        // The class count, the window table and the order change within one hold of the lock.
        // FindWindow and Reorder rely on the table and the order naming the same windows.
        ++window->windowClass->windows;
        system.windows[window->id] = window;
        RaiseInOrder(window->id);
        handle = HandleOfWindow(window->id);
    }
    // The structure holds the clamped position and size, and the caller's own title and class name
    // pointers, so the title may be null here. It lives on the stack: a procedure must not keep
    // its address after WM_CREATE.
    CREATESTRUCT create = {param, x, y, width, height, style, exStyle, title, className};
    if (CallProcedure(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        // A refused window goes through the full destruction, so its procedure still receives
        // WM_DESTROY after answering -1.
        DestroyWindow(handle);
        return nullptr;
    }
    // The procedure may have destroyed the window itself while handling WM_CREATE without
    // answering -1.
    if (!IsWindow(handle)) return nullptr;
    CallProcedure(handle, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height));
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOWNA);
    NotifyWindowChanged(window->id);
    PublishWindow(window->id, window->windowClass->name, window->title);
    return handle;
}

// Destruction takes the lock twice, with the procedure calls in between while it is free. The
// first part marks and deactivates the window, the second removes every trace of it from the
// system state.
bool DestroyWindow(HWND handle) {
    DELIVERIES deliveries;
    uint32_t id;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        // The destroying mark makes a nested call from the window's own handlers answer false, so
        // that the window is taken down once.
        if (!window || window->threadId != GetCurrentThreadId() || window->destroying) return false;
        window->destroying = true;
        id = window->id;
        // The flag is cleared directly rather than through Hide, so no WM_SHOWWINDOW is sent on
        // destruction.
        window->visible = false;
        WINDOW_SYSTEM& system = TheWindowSystem();
        if (system.active == id) ChangeActivation(0, &deliveries);
        if (system.capture == id) system.capture = 0;
    }
    // The deactivation messages go out while the window is still in the table, ahead of
    // WM_DESTROY.
    Deliver(deliveries);
    WithdrawWindow(id);
    CallProcedure(handle, WM_DESTROY, 0, 0);
    {
        KERNEL_LOCK lock;
        WINDOW_SYSTEM& system = TheWindowSystem();
        // The result needs no test for the end: the destroying mark let only this call get this
        // far, so the entry is still there.
        auto it = system.windows.find(id);
        WINDOW& window = *it->second;
        window.alive = false;
        --window.windowClass->windows;
        MESSAGE_QUEUE* queue = QueueOfThread(window.threadId);
        if (queue) {
            auto& posted = queue->posted_;
            // Messages and timers that name the handle go before the window does, so the queue
            // does not later hand out work for a window that is gone.
            posted.erase(std::remove_if(posted.begin(), posted.end(),
                                        [&](const POSTED_MESSAGE& p) { return p.msg.hwnd == handle; }),
                         posted.end());
            auto& timers = queue->timers_;
            timers.erase(std::remove_if(timers.begin(), timers.end(),
                                        [&](const MESSAGE_TIMER& t) { return t.window == handle; }),
                         timers.end());
        }
        // The reference taken above points into this entry, so the window must not be touched
        // after this line. The rest works on the saved id.
        system.windows.erase(it);
        system.order.erase(std::remove(system.order.begin(), system.order.end(), id), system.order.end());
        // Handlers that ran since the first part may have given the window focus, activation or
        // capture again. The fields are cleared once more, this time without messages.
        if (system.focus == id) system.focus = 0;
        if (system.active == id) system.active = 0;
        if (system.capture == id) system.capture = 0;
    }
    NotifyWindowDestroyed(id);
    return true;
}

bool IsWindow(HWND window) {
    KERNEL_LOCK lock;
    return LiveWindow(window) != nullptr;
}

LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_ACTIVATE:
        // Only while it is still the active window: a late notice must not
        // take activation back.
        if ((wParam & 0xFFFF) != WA_INACTIVE && GetForegroundWindow() == window) SetFocus(window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // The painting itself is empty. BeginPaint takes the invalid area and sends WM_ERASEBKGND,
        // which is what validates the window and fills its background.
        if (BeginPaint(window, &paint)) EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND: {
        COLORREF colour;
        {
            KERNEL_LOCK lock;
            WINDOW* w = LiveWindow(window);
            if (!w || !w->windowClass->solidBackground) return 0;
            // The colour is copied under the lock and the fill runs after its release. Answering 0
            // for a class without a background makes BeginPaint report that erasing is still to be
            // done.
            colour = w->windowClass->background;
        }
        return FillWindowPicture(window, nullptr, colour) ? 1 : 0;
    }
    case WM_NCACTIVATE:
        return 1;
    // This is the receiving end of CallPublishedWindow: wParam selects the operation and, for
    // PEER_SHOW, lParam carries the show command. The call then runs here as on any own window.
    case WM_PEER_CALL:
        switch (wParam) {
        case PEER_SHOW:
            return ShowWindow(window, int(lParam)) ? 1 : 0;
        case PEER_BRING_TO_TOP:
            return BringWindowToTop(window) ? 1 : 0;
        case PEER_SET_FOREGROUND:
            return SetForegroundWindow(window) ? 1 : 0;
        case PEER_SET_FOCUS:
            return SetFocus(window) ? 1 : 0;
        case PEER_UPDATE:
            return UpdateWindow(window) ? 1 : 0;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

bool ShowWindow(HWND handle, int command) {
    if (IsPublishedWindowHandle(handle)) return CallPublishedWindow(handle, PEER_SHOW, command);
    DELIVERIES deliveries;
    bool wasVisible;
    uint32_t id;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window) return false;
        // Read before the switch changes it, since the answer is the earlier visibility and not
        // the new one.
        wasVisible = window->visible;
        id = window->id;
        WINDOW_SYSTEM& system = TheWindowSystem();
        switch (command) {
        case SW_HIDE:
            Hide(window, &deliveries);
            break;
        case SW_SHOWNA:
        case SW_SHOWNOACTIVATE:
            Show(window, &deliveries);
            break;
        case SW_SHOW:
            // SW_SHOW leaves a minimised window minimised; only the two commands below restore it.
            Show(window, &deliveries);
            ChangeActivation(id, &deliveries);
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            Show(window, &deliveries);
            SetMinimized(window, false, &deliveries);
            ChangeActivation(id, &deliveries);
            break;
        case SW_MINIMIZE:
            // A hidden window becomes visible by being minimised, so WM_SHOWWINDOW precedes the
            // size message.
            Show(window, &deliveries);
            SetMinimized(window, true, &deliveries);
            if (system.active == id) ChangeActivation(0, &deliveries);
            break;
        default:
            return false;
        }
    }
    // The lock is free by now, so a procedure is not run while the system state is held. The
    // display hears of the change after the messages have gone out.
    Deliver(deliveries);
    NotifyWindowChanged(id);
    return wasVisible;
}

bool IsWindowVisible(HWND handle) {
    KERNEL_LOCK lock;
    WINDOW* window = LiveWindow(handle);
    return window && window->visible;
}

bool SetWindowCloaked(HWND handle, bool cloaked) {
    uint32_t id;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window) return false;
        // An unchanged state is a success, but the display is not notified again.
        if (window->cloaked == cloaked) return true;
        window->cloaked = cloaked;
        id = window->id;
    }
    NotifyWindowChanged(id);
    return true;
}

bool IsIconic(HWND handle) {
    KERNEL_LOCK lock;
    WINDOW* window = LiveWindow(handle);
    return window && window->minimized;
}

HWND FindWindow(const char16_t* className, const char16_t* title) {
    {
        KERNEL_LOCK lock;
        WINDOW_SYSTEM& system = TheWindowSystem();
        // The order runs from the top down, so of several matching windows the topmost is found.
        // Hidden windows are not skipped.
        for (uint32_t id : system.order) {
            const WINDOW& window = *system.windows.at(id);
            if (className && !SameName(className, window.windowClass->name)) continue;
            if (title && !SameName(title, window.title)) continue;
            return HandleOfWindow(id);
        }
    }
    return FindPublishedWindow(className, title);
}

bool BringWindowToTop(HWND handle) {
    if (IsPublishedWindowHandle(handle)) return CallPublishedWindow(handle, PEER_BRING_TO_TOP, 0);
    return SetForegroundWindow(handle);
}

bool SetForegroundWindow(HWND handle) {
    if (IsPublishedWindowHandle(handle)) return CallPublishedWindow(handle, PEER_SET_FOREGROUND, 0);
    DELIVERIES deliveries;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window) return false;
        RaiseInOrder(window->id);
        ChangeActivation(window->id, &deliveries);
    }
    Deliver(deliveries);
    return true;
}

HWND GetForegroundWindow() {
    KERNEL_LOCK lock;
    const uint32_t id = TheWindowSystem().active;
    return id ? HandleOfWindow(id) : nullptr;
}

HWND GetDesktopForegroundWindow() {
    if (HWND own = GetForegroundWindow()) return own;
    return FindFocusedPublishedWindow();
}

HWND SetFocus(HWND handle) {
    // The answer is null whatever happens, as the window that had the focus over there is not
    // known here.
    if (IsPublishedWindowHandle(handle)) {
        CallPublishedWindow(handle, PEER_SET_FOCUS, 0);
        return nullptr;
    }
    DELIVERIES deliveries;
    HWND previous;
    {
        KERNEL_LOCK lock;
        WINDOW_SYSTEM& system = TheWindowSystem();
        const uint32_t old = system.focus;
        // Saved before any change, because it is both the answer and the window named in
        // WM_SETFOCUS.
        previous = old ? HandleOfWindow(old) : nullptr;
        if (!handle) {
            if (old) {
                system.focus = 0;
                deliveries.push_back({old, WM_KILLFOCUS, 0, 0});
            }
        } else {
            WINDOW* window = LiveWindow(handle);
            if (!window) return nullptr;
            const uint32_t id = window->id;
            // Activation can itself take the focus from the old window, so the current focus is
            // read afresh below instead of using the saved id. If it has already been taken, no
            // second WM_KILLFOCUS is added, while WM_SETFOCUS still names the earlier holder.
            if (system.active != id) ChangeActivation(id, &deliveries);
            if (system.focus != id) {
                if (system.focus) deliveries.push_back({system.focus, WM_KILLFOCUS, reinterpret_cast<WPARAM>(handle), 0});
                system.focus = id;
                deliveries.push_back({id, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0});
            }
        }
    }
    Deliver(deliveries);
    return previous;
}

HWND GetFocus() {
    KERNEL_LOCK lock;
    const uint32_t id = TheWindowSystem().focus;
    return id ? HandleOfWindow(id) : nullptr;
}

HWND SetCapture(HWND handle) {
    KERNEL_LOCK lock;
    WINDOW_SYSTEM& system = TheWindowSystem();
    const uint32_t old = system.capture;
    WINDOW* window = LiveWindow(handle);
    // A handle that is not a live window leaves the capture where it is; the current holder is
    // still the answer.
    if (window) system.capture = window->id;
    return old ? HandleOfWindow(old) : nullptr;
}

bool ReleaseCapture() {
    KERNEL_LOCK lock;
    // The capture is dropped whichever window holds it, and the call succeeds even when none does.
    TheWindowSystem().capture = 0;
    return true;
}

HWND GetCapture() {
    KERNEL_LOCK lock;
    const uint32_t id = TheWindowSystem().capture;
    return id ? HandleOfWindow(id) : nullptr;
}

// The steps run in a fixed order: move, resize, reorder, show, hide, activate. Each uses the state
// left by the one before, and the messages collected on the way are delivered together at the end.
bool SetWindowPos(HWND handle, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags) {
    DELIVERIES deliveries;
    uint32_t id;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window) return false;
        id = window->id;
        if (!(flags & SWP_NOMOVE)) {
            // The size is derived from the rectangle, so it must be read before the corner moves.
            // Moving {10, 10, 110, 60} to (200, 50) keeps 100 by 50 and gives {200, 50, 300, 100}.
            const int32_t w = window->Width();
            const int32_t h = window->Height();
            window->rect.left = ClampPosition(x);
            window->rect.top = ClampPosition(y);
            window->rect.right = window->rect.left + w;
            window->rect.bottom = window->rect.top + h;
        }
        if (!(flags & SWP_NOSIZE)) {
            width = ClampSide(width);
            height = ClampSide(height);
            // The comparison uses the clamped size. Giving the current size again neither resets
            // the picture nor sends WM_SIZE.
            if (width != window->Width() || height != window->Height()) {
                window->rect.right = window->rect.left + width;
                window->rect.bottom = window->rect.top + height;
                {
                    // The picture's mutex is taken while the kernel lock is held. Code that needs
                    // both must take them in this order, or two threads could block each other.
                    std::lock_guard<std::mutex> picture(window->picture.mutex);
                    window->picture.Resize(width, height);
                }
                if (!window->minimized) deliveries.push_back({id, WM_SIZE, SIZE_RESTORED, MakeLParam(width, height)});
                // The old invalid area is dropped first, so that an area from a larger window is
                // not joined to the new one. What remains is the whole window at its new size.
                window->invalid = false;
                InvalidateWindow(window, nullptr, true);
            }
        }
        bool toBottom = false;
        if (!(flags & SWP_NOZORDER)) toBottom = Reorder(window, insertAfter);
        if (flags & SWP_SHOWWINDOW) Show(window, &deliveries);
        if (flags & SWP_HIDEWINDOW) Hide(window, &deliveries);
        // Visibility is tested after the show and hide steps: SWP_SHOWWINDOW can make the window
        // eligible for activation, and SWP_HIDEWINDOW rules it out.
        if (!(flags & SWP_NOACTIVATE) && !toBottom && window->visible) ChangeActivation(id, &deliveries);
    }
    Deliver(deliveries);
    NotifyWindowChanged(id);
    return true;
}

bool MoveWindow(HWND handle, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint) {
    // The null place would mean the top, but SWP_NOZORDER keeps it from being used.
    if (!SetWindowPos(handle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE)) return false;
    // A changed size has already invalidated the window, so `repaint` makes a difference only for
    // a move that keeps the size.
    if (repaint) InvalidateRect(handle, nullptr, true);
    return true;
}

bool GetWindowRect(HWND handle, RECT* rect) {
    if (!rect) return false;
    KERNEL_LOCK lock;
    WINDOW* window = LiveWindow(handle);
    if (!window) return false;
    *rect = window->rect;
    return true;
}

bool GetClientRect(HWND handle, RECT* rect) {
    if (!rect) return false;
    KERNEL_LOCK lock;
    WINDOW* window = LiveWindow(handle);
    if (!window) return false;
    *rect = {0, 0, window->Width(), window->Height()};
    return true;
}

int32_t GetSystemMetrics(int index) {
    int32_t width;
    int32_t height;
    GetScreenSize(&width, &height);
    switch (index) {
    case SM_CXSCREEN: return width;
    case SM_CYSCREEN: return height;
    default: return 0;
    }
}

uint32_t GetWindowThreadProcessId(HWND handle, uint32_t* processId) {
    if (IsPublishedWindowHandle(handle)) {
        const uint32_t peer = PublishedWindowProcessId(handle);
        if (processId) *processId = peer;
        return 0;
    }
    // Filled in before the lookup, so a handle that matches no window gives this process's id
    // together with thread 0.
    if (processId) *processId = static_cast<uint32_t>(getpid());
    KERNEL_LOCK lock;
    WINDOW* window = LiveWindow(handle);
    return window ? window->threadId : 0;
}

bool InvalidateRect(HWND handle, const RECT* rect, bool erase) {
    KERNEL_LOCK lock;
    WINDOW* window = LiveWindow(handle);
    if (!window) return false;
    InvalidateWindow(window, rect, erase);
    return true;
}

bool UpdateWindow(HWND handle) {
    if (IsPublishedWindowHandle(handle)) return CallPublishedWindow(handle, PEER_UPDATE, 0);
    bool paint;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window) return false;
        // The decision is made under the lock but the message is sent after it, since the handler
        // will normally call BeginPaint, which takes the lock itself. With nothing to paint the
        // answer is still true.
        paint = window->visible && !window->minimized && window->invalid;
    }
    if (paint) SendMessage(handle, WM_PAINT, 0, 0);
    return true;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint) {
    if (!paint) return nullptr;
    bool erase;
    HDC dc;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window) return nullptr;
        erase = window->erase;
        paint->paint = window->invalid ? window->invalidRect : RECT{0, 0, 0, 0};
        // The window is validated before WM_ERASEBKGND is sent. Anything the handler invalidates
        // stays pending for the next paint instead of being wiped out here.
        window->invalid = false;
        window->erase = false;
        dc = DcOfWindow(window->id);
    }
    paint->hdc = dc;
    // Without a pending erase no message is sent and the field is false. Otherwise it is true only
    // if the handler answered 0, leaving the erasing to the caller.
    paint->erase = erase && SendMessage(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
    return dc;
}

bool EndPaint(HWND handle, const PAINTSTRUCT* paint) {
    // BeginPaint has already validated the window, so this only checks that the device context and
    // the window belong together.
    return paint && handle && IdOfDc(paint->hdc) == IdOfWindow(handle);
}

HDC GetDC(HWND handle) {
    if (!handle) return GetScreenDC();
    KERNEL_LOCK lock;
    WINDOW* window = LiveWindow(handle);
    return window ? DcOfWindow(window->id) : nullptr;
}

int ReleaseDC(HWND handle, HDC dc) {
    if (!handle) return IsScreenDC(dc) ? 1 : 0;
    return handle && dc && IdOfDc(dc) == IdOfWindow(handle) ? 1 : 0;
}

HWND WindowFromDC(HDC dc) {
    KERNEL_LOCK lock;
    const HWND handle = HandleOfWindow(IdOfDc(dc));
    // A device context is just a number and can outlast its window, so the window must be looked
    // up before its handle is given back.
    return LiveWindow(handle) ? handle : nullptr;
}

HCURSOR LoadCursor(uint32_t id) {
    return id == IDC_ARROW ? reinterpret_cast<HCURSOR>(static_cast<uintptr_t>(IDC_ARROW)) : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR previous;
    {
        KERNEL_LOCK lock;
        previous = TheWindowSystem().cursor;
        TheWindowSystem().cursor = cursor;
    }
    // The display is told only of a real change, and after the lock is released.
    if (previous != cursor) NotifyCursorChanged();
    return previous;
}

HCURSOR GetCursor() {
    KERNEL_LOCK lock;
    return TheWindowSystem().cursor;
}

bool IsCursorShown() {
    return GetCursor() != nullptr;
}

bool SnapshotWindow(uint32_t id, WINDOW_SNAPSHOT* snapshot) {
    std::u16string title;
    {
        // All fields are copied under one hold of the lock, so they describe the same moment. The
        // title is converted to UTF-8 afterwards to keep that hold short. For a missing window the
        // snapshot is left untouched.
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(HandleOfWindow(id));
        if (!window) return false;
        title = window->title;
        snapshot->rect = window->rect;
        snapshot->visible = window->visible;
        snapshot->minimized = window->minimized;
        snapshot->topmost = window->topmost;
        snapshot->cloaked = window->cloaked;
    }
    snapshot->title = Utf16ToUtf8(title);
    return true;
}

}  // namespace platform

namespace platform {

std::vector<uint32_t> ListWindowIds() {
    KERNEL_LOCK lock;
    const auto& order = TheWindowSystem().order;
    // The stored order is reversed to run from the bottom window to the top one: 7, 5, 9 gives 9,
    // 5, 7. The list is a copy, so a window in it may be gone by the time it is used;
    // SnapshotWindow then answers false.
    return std::vector<uint32_t>(order.rbegin(), order.rend());
}

}  // namespace platform
