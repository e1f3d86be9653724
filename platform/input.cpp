/*
 * Turns key, pointer and window events into messages for the thread that owns the target window.
 * Under the kernel lock, a key or pointer event first updates the shared key or cursor state, then
 * a window is picked by capture, focus or position and the message is posted. Messages meant for a
 * window procedure directly are collected under the lock and delivered once it is released.
 */
#include "platform/input.h"

#include "platform/display_backend.h"
#include "platform/messages.h"
#include "platform/virtual_keys.h"
#include "platform/window.h"
#include "platform/window_system.h"

namespace platform {

namespace {

// With the kernel lock held: the top shown window under a screen point.
WINDOW* WindowAt(int32_t x, int32_t y) {
    // The order runs from the top window down, so the first hit wins. Right and bottom are
    // exclusive: a window from 0 to 240 contains x 239 but not 240.
    WINDOW_SYSTEM& system = TheWindowSystem();
    for (uint32_t id : system.order) {
        WINDOW* window = system.windows.at(id).get();
        if (!window->visible || window->minimized) continue;
        const RECT& r = window->rect;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return window;
    }
    return nullptr;
}

// With the kernel lock held.
WINDOW* LiveById(uint32_t id) {
    return id ? LiveWindow(HandleOfWindow(id)) : nullptr;
}

WPARAM MouseKeyFlags() {
    // Callers change this state first, so a press already carries MK_LBUTTON and its release no
    // longer does.
    const uint8_t* keys = TheWindowSystem().asyncKeys;
    WPARAM flags = 0;
    if (keys[VK_LBUTTON] & 0x80) flags |= MK_LBUTTON;
    if (keys[VK_SHIFT] & 0x80) flags |= MK_SHIFT;
    if (keys[VK_CONTROL] & 0x80) flags |= MK_CONTROL;
    return flags;
}

// With the kernel lock held: appends an input message to its window's
// queue, stamped like any posted message.
bool PostInput(WINDOW* window, uint32_t message, WPARAM wParam, LPARAM lParam, uint32_t kind) {
    // Without a queue the input is dropped. The kind matters later: it decides whether taking the
    // message moves the thread's key state.
    MESSAGE_QUEUE* queue = QueueOfThread(window->threadId);
    if (!queue) return false;
    MSG msg;
    msg.hwnd = HandleOfWindow(window->id);
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = static_cast<uint32_t>(MessageNow());
    msg.pt = TheWindowSystem().cursorPos;
    queue->Post(msg, kind);
    return true;
}

// A pointer message to the capture window, else to the window under the
// point; a press over a window (not captured) first tells it the pointer is
// there.
bool InjectPointer(uint32_t message, int32_t x, int32_t y) {
    DELIVERIES deliveries;
    bool taken;
    {
        KERNEL_LOCK lock;
        WINDOW_SYSTEM& system = TheWindowSystem();
        system.cursorPos = {x, y};
        if (message == WM_LBUTTONDOWN) system.asyncKeys[VK_LBUTTON] |= 0x80;
        if (message == WM_LBUTTONUP) system.asyncKeys[VK_LBUTTON] &= static_cast<uint8_t>(~0x80);
        WINDOW* window = LiveById(system.capture);
        const bool captured = window != nullptr;
        if (!window) window = WindowAt(x, y);
        if (!window) return false;
        if (!captured && message == WM_LBUTTONDOWN) {
            deliveries.push_back({window->id, WM_SETCURSOR, reinterpret_cast<WPARAM>(HandleOfWindow(window->id)),
                                  static_cast<LPARAM>(HTCLIENT | (message << 16))});
        }
        // With capture the point may lie outside the window: x 90 with the window's left edge at
        // 100 gives -10.
        const LPARAM client = MakeLParam(x - window->rect.left, y - window->rect.top);
        taken = PostInput(window, message, MouseKeyFlags(), client,
                          message == WM_MOUSEMOVE ? QS_MOUSEMOVE : QS_MOUSEBUTTON);
    }
    Deliver(deliveries);
    return taken;
}

}  // namespace

bool InjectKey(uint32_t virtualKey, bool down) {
    if (virtualKey == 0 || virtualKey > 0xFF) return false;
    KERNEL_LOCK lock;
    WINDOW_SYSTEM& system = TheWindowSystem();
    // The state changes even when no window has the focus and the message is dropped.
    uint8_t& state = system.asyncKeys[virtualKey];
    const bool wasDown = (state & 0x80) != 0;
    if (down) {
        state |= 0x80;
    } else {
        state &= static_cast<uint8_t>(~0x80);
    }
    WINDOW* window = LiveById(system.focus);
    if (!window) return false;
    uint32_t bits = 1;  // repeat count
    // A release reports the key as previously down; a press does so only when the key was already
    // held, which marks an auto-repeat.
    if (!down) bits |= KEY_PREVIOUSLY_DOWN | KEY_RELEASED;
    if (down && wasDown) bits |= KEY_PREVIOUSLY_DOWN;
    return PostInput(window, down ? WM_KEYDOWN : WM_KEYUP, virtualKey, static_cast<LPARAM>(bits), QS_KEY);
}

bool InjectMouseMove(int32_t x, int32_t y) {
    return InjectPointer(WM_MOUSEMOVE, x, y);
}

bool InjectMouseButton(bool down, int32_t x, int32_t y) {
    return InjectPointer(down ? WM_LBUTTONDOWN : WM_LBUTTONUP, x, y);
}

bool InjectMouseWheel(int32_t delta, int32_t x, int32_t y) {
    KERNEL_LOCK lock;
    WINDOW_SYSTEM& system = TheWindowSystem();
    system.cursorPos = {x, y};
    WINDOW* window = LiveById(system.focus);
    if (!window) window = WindowAt(x, y);
    if (!window) return false;
    // Clamping keeps the sign: 40000 becomes 32767 instead of wrapping to -25536. The 16-bit cast
    // below confines a negative delta to the high word, so -120 becomes 0xFF88 above the button
    // flags.
    const int32_t clamped = delta < -32768 ? -32768 : (delta > 32767 ? 32767 : delta);
    const WPARAM wParam = MouseKeyFlags() | (static_cast<WPARAM>(static_cast<uint16_t>(clamped)) << 16);
    return PostInput(window, WM_MOUSEWHEEL, wParam, MakeLParam(x, y), QS_MOUSEBUTTON);
}

bool InjectActivation(HWND window) {
    if (window) return SetForegroundWindow(window);
    DELIVERIES deliveries;
    {
        KERNEL_LOCK lock;
        ChangeActivation(0, &deliveries);
    }
    Deliver(deliveries);
    return true;
}

bool InjectMinimized(HWND handle, bool minimized) {
    DELIVERIES deliveries;
    uint32_t id;
    {
        KERNEL_LOCK lock;
        WINDOW* window = LiveWindow(handle);
        if (!window) return false;
        // The id is kept because the window may be gone once the lock is released and the
        // deliveries have run.
        id = window->id;
        SetMinimized(window, minimized, &deliveries);
    }
    Deliver(deliveries);
    NotifyWindowChanged(id);
    return true;
}

}  // namespace platform
