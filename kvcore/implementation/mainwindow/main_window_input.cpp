// The main window's input: the reactor's mouse messages as touch and wheel
// events, and the key messages as keyboard events, with the Windows keys,
// F3 and F6 handled first when double-key management is on.
#include "basic/debug_logger.h"
#include "kvcore/implementation/application/kvapplication.h"
#include "kvcore/implementation/mainwindow/main_window.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/igpstmc_logger.h"
#include "kvcore/interface/igui.h"
#include "platform/messages.h"
#include "platform/window.h"

using namespace platform;

namespace {

constexpr uint32_t VK_LWIN = 0x5B;
constexpr uint32_t VK_RWIN = 0x5C;
constexpr uint32_t VK_F3 = 0x72;
constexpr uint32_t VK_F6 = 0x75;
constexpr const char16_t* TASK_BAR_CLASS = u"HHTaskBar";
// The keys whose states double-key management keeps, in state order: the
// two Windows keys, 0x5E, F6 and the application buttons 0xC1 to 0xC6.
constexpr uint32_t TRACKED_KEYS[10] = {0x5B, 0x5C, 0x5E, 0x75, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};
// The keys a left-Windows-key press forgets and whose use since then keeps
// its release from switching full screen.
constexpr uint32_t APPLICATION_BUTTONS[7] = {0x5E, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};
// A press stores 0x100 and a release adds 1, so a key pressed and let go reads 0x101. A state
// stays nonzero after the release until FilterKeyMessage sets it to 0, which is how a key's use
// can still be seen later.
constexpr uint16_t KEY_STATE_DOWN = 0x100;
constexpr uint16_t KEY_STATE_UP = 1;
// 1/120 in single precision: one wheel notch.
constexpr float WHEEL_NOTCH_FACTOR = 1.0f / 120.0f;
constexpr uint32_t FIRST_MOUSE_MESSAGE = 0x200;
constexpr uint32_t LAST_MOUSE_MESSAGE = 0x20A;

}  // namespace

// --- Touch ---

void MAINWINDOW_IMP::FireTouch(LPARAM position, uint32_t time, uint8_t kind) {
    // Both halves are read as signed numbers, because a captured mouse can be left of or above the
    // window and then has negative coordinates.
    int32_t x = LowSigned(position);
    int32_t y = HighSigned(position);
    // Converts both values in place; without a GUI the window coordinates go out as they are.
    if (gui_) gui_->ScreenToGui(&x, &y);
    TOUCH_INPUT input;
    input.x = static_cast<int16_t>(x);
    input.y = static_cast<int16_t>(y);
    input.time = time;
    input.kind = kind;
    TOUCH_EVENT::Fire(touchSignal_, &input);
}

void MAINWINDOW_IMP::OnButtonDown(const MSG& message) {
    LogInput(message);
    // The first press after the left Windows key left full screen brings full screen back, even
    // when the press itself becomes no touch below.
    if (fullScreenLeftByKey_) {
        if (gui_) gui_->SetFullScreen(true);
        fullScreenLeftByKey_ = false;
    }
    SetPointerDown(true);
    // A second button pressed during a touch starts no second one. The process-wide flag is
    // already set by then, and OnButtonUp clears it on both of its paths.
    if (!IsApplicationFocused() || pointerDown_) return;
    pointerDown_ = true;
    // With the mouse captured, moves and the release still arrive when the pointer leaves the
    // window.
    SetCapture(window_);
    FireTouch(message.lParam, message.time, TOUCH_KIND_PRESS);
}

void MAINWINDOW_IMP::OnMouseMove(const MSG& message) {
    LogInput(message);
    if (!pointerDown_) return;
    MSG next;
    // Only looks at the queue and removes nothing. With three moves waiting, the first two are
    // dropped and the third is fired. A queued button message also counts, so the last move before
    // a release can be dropped; the flag set here lets OnButtonUp make up for it.
    if (PeekMessage(&next, window_, FIRST_MOUSE_MESSAGE, LAST_MOUSE_MESSAGE, PM_NOREMOVE)) {
        SetMovePending(true);
        return;
    }
    FireTouch(message.lParam, message.time, TOUCH_KIND_MOVE);
}

void MAINWINDOW_IMP::OnButtonUp(const MSG& message) {
    LogInput(message);
    if (!IsApplicationFocused() || !pointerDown_) {
        // Also without a delivered press: a release ends the touch, so a
        // press taken while inactive does not hold back repaints.
        SetPointerDown(false);
        return;
    }
    pointerDown_ = false;
    int32_t x = LowSigned(message.lParam);
    int32_t y = HighSigned(message.lParam);
    if (gui_) gui_->ScreenToGui(&x, &y);
    // Both converted coordinates must be below 10: a release at (9, 9) asks for a screenshot, one
    // at (10, 9) does not.
    if (saveScreenOnClick_ && x < 10 && y < 10) {
        SCREENSHOT_REQUEST request;
        SCREENSHOT_REQUEST_EVENT::Fire(SCREENSHOT_REQUEST_EVENT::GetSignal(GetGlobalEventServer()), &request);
    }
    // Some move of this touch was dropped, so a move to the release position goes out first.
    // Listeners then see the touch arrive there before it ends.
    if (IsMovePending()) {
        FireTouch(message.lParam, message.time, TOUCH_KIND_MOVE);
        SetMovePending(false);
    }
    // Cleared before the release is fired, so a listener that repaints in response is not held
    // back by a touch that is already over.
    SetPointerDown(false);
    ReleaseCapture();
    FireTouch(message.lParam, message.time, TOUCH_KIND_RELEASE);
}

void MAINWINDOW_IMP::OnWheel(const MSG& message) {
    WHEEL_INPUT wheel;
    // The high half of wParam is the signed wheel distance: 120 gives 1.0, -240 gives -2.0 and 60
    // gives half a notch.
    wheel.notches = static_cast<float>(HighSigned(static_cast<LPARAM>(message.wParam))) * WHEEL_NOTCH_FACTOR;
    wheel.time = message.time;
    WHEEL_EVENT::Fire(wheelSignal_, &wheel);
}

// --- Keys ---

LRESULT MAINWINDOW_IMP::Do_WM_KEYDOWN(const MSG& message) {
    const uint32_t key = static_cast<uint32_t>(message.wParam);
    const uint32_t lParam = static_cast<uint32_t>(message.lParam);
    LOG(main, 3, "Do_WM_KEYDOWN %i %i", key, lParam);
    LogInput(message);
    KEYDOWN_EVENT_RECORD record;
    record.virtualKey = key;
    // The repeat count is the low 16 bits: an lParam of 0x001E0003 gives 3. The other bits stay
    // available in record.lParam.
    record.repeatCount = lParam & 0xFFFF;
    record.lParam = lParam;
    record.printable = IsPrintableVirtualKey(key) ? 1 : 0;
    // The event carries a pointer to this record, not a copy, so a listener's mark in "handled"
    // can be read back after Fire. The record lives on the stack; a listener must not keep its
    // address.
    KEYDOWN_EVENT_RECORD* payload = &record;
    OS_KEYBOARD_KEYDOWN_EVENT::Fire(OS_KEYBOARD_KEYDOWN_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    return record.handled ? 0 : 1;
}

LRESULT MAINWINDOW_IMP::Do_WM_KEYUP(const MSG& message) {
    const uint32_t key = static_cast<uint32_t>(message.wParam);
    const uint32_t lParam = static_cast<uint32_t>(message.lParam);
    LOG(main, 3, "Do_WM_KEYUP %i %i", key, lParam);
    LogInput(message);
    KEYUP_EVENT_RECORD record;
    record.virtualKey = key;
    record.lParam = lParam;
    record.printable = IsPrintableVirtualKey(key) ? 1 : 0;
    KEYUP_EVENT_RECORD* payload = &record;
    OS_KEYBOARD_KEYUP_EVENT::Fire(OS_KEYBOARD_KEYUP_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    return record.handled ? 0 : 1;
}

LRESULT MAINWINDOW_IMP::Do_WM_CHAR(const MSG& message) {
    LogInput(message);
    CHAR_EVENT_RECORD record;
    record.character = static_cast<uint32_t>(message.wParam);
    CHAR_EVENT_RECORD* payload = &record;
    OS_KEYBOARD_CHAR_EVENT::Fire(OS_KEYBOARD_CHAR_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    return record.handled ? 0 : 1;
}

uint16_t* MAINWINDOW_IMP::KeyState(uint32_t virtualKey) {
    // The position in TRACKED_KEYS is also the index of the state, so both arrays must keep the
    // same length and order: 0x75 is entry 3 and uses keyStates_[3]. A key not listed, such as F3,
    // gives null; callers that use the result unchecked may pass listed keys only.
    for (size_t i = 0; i < sizeof(TRACKED_KEYS) / sizeof(TRACKED_KEYS[0]); ++i) {
        if (TRACKED_KEYS[i] == virtualKey) return &keyStates_[i];
    }
    return nullptr;
}

bool MAINWINDOW_IMP::AnyApplicationButtonPressed() {
    for (uint32_t key : APPLICATION_BUTTONS) {
        // Nonzero covers a button still held (0x100) as well as one already released (0x101). The
        // unchecked access relies on each application button also being in TRACKED_KEYS.
        if (*KeyState(key) != 0) return true;
    }
    return false;
}

void MAINWINDOW_IMP::PostKeyPair(HWND target, uint32_t virtualKey) {
    // A missing window (the task bar does not exist on this system) gets
    // nothing; the main window itself is not sent its own key again.
    if (!target || target == window_) return;
    PostMessage(target, WM_KEYDOWN, virtualKey, 0);
    PostMessage(target, WM_KEYUP, virtualKey, 0);
}

bool MAINWINDOW_IMP::FilterKeyMessage(const MSG& message) {
    if (!doubleKeyManage_) return true;
    // Anything other than WM_KEYDOWN is treated as a release from here on.
    const bool down = message.message == WM_KEYDOWN;
    const uint32_t key = static_cast<uint32_t>(message.wParam);
    LOG(main, 3, "KEY:%s wParam=0x%x,lParam=0x%x", down ? "WM_KEYDOWN" : "WM_KEYUP", key,
        static_cast<uint32_t>(message.lParam));

    uint16_t* state = KeyState(key);
    if (down) {
        // A press overwrites the state, so a repeated press starts again at 0x100, while a release
        // only adds its bit.
        if (state) *state = KEY_STATE_DOWN;
        if (key == VK_LWIN) {
            for (uint32_t button : APPLICATION_BUTTONS) *KeyState(button) = 0;
        } else if (key == VK_RWIN) {
            *KeyState(VK_F6) = 0;
        }
    } else if (state) {
        *state |= KEY_STATE_UP;
    }

    if (key == VK_LWIN) {
        // Both messages of the left Windows key are swallowed, and the work waits for the release.
        // If an application button was used since the press, the key was part of a combination and
        // full screen stays as it is.
        if (down || AnyApplicationButtonPressed()) return false;
        // Null when there is no such window. The posts and the focus change are then skipped, but
        // full screen still switches.
        const HWND taskBar = FindWindow(TASK_BAR_CLASS, nullptr);
        PostKeyPair(taskBar, VK_LWIN);
        // The flag makes the key a toggle: one release leaves full screen and hands the focus to
        // the task bar, the next returns. OnButtonDown clears it too, so after a click the key
        // leaves full screen again.
        if (!fullScreenLeftByKey_) {
            LOG(main, 3, "PreMapKeyDoubleCodes calls SetFullScreen(FALSE)");
            if (gui_) gui_->SetFullScreen(false);
            fullScreenLeftByKey_ = true;
            if (taskBar) SetFocus(taskBar);
            PostKeyPair(taskBar, VK_LWIN);
            fullScreenDone_ = false;
        } else {
            LOG(main, 3, "PreMapKeyDoubleCodes calls SetFullScreen(TRUE)");
            if (gui_) gui_->SetFullScreen(true);
            fullScreenDone_ = true;
            fullScreenLeftByKey_ = false;
        }
        *state = 0;
        // Listeners have seen neither message of this key so far, so they get a press and a
        // release now. Both are copies of the release message and carry its lParam and time.
        MSG delivered = message;
        delivered.message = WM_KEYDOWN;
        Do_WM_KEYDOWN(delivered);
        delivered.message = WM_KEYUP;
        Do_WM_KEYUP(delivered);
        return false;
    }
    // Right Windows key, then F6: the right key's state is still nonzero after its release, so
    // both F6 messages are swallowed. The F6 release clears that state, and the next F6 on its own
    // passes on.
    if (key == VK_F6 && *KeyState(VK_RWIN) != 0) {
        if (!down) *KeyState(VK_RWIN) = 0;
        return false;
    }
    // Only the press is taken; the release of F3 passes on. The flag for leaving by key is not set
    // here, so a later click does not restore full screen.
    if (key == VK_F3 && down) {
        PostKeyPair(GetFocus(), VK_F3);
        PostKeyPair(FindWindow(TASK_BAR_CLASS, nullptr), VK_F3);
        if (gui_) gui_->SetFullScreen(false);
        fullScreenDone_ = false;
        return false;
    }
    return true;
}
