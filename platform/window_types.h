// The types and numbers of the window layer: window, device-context and
// cursor handles, message parameters, the message record and the message
// numbers the system sends and handles.
#pragma once

#include <cstdint>

namespace platform {

struct WINDOW_TAG;
typedef WINDOW_TAG* HWND;  // nullptr is "no window"
struct DC_TAG;
typedef DC_TAG* HDC;
struct CURSOR_TAG;
typedef CURSOR_TAG* HCURSOR;  // nullptr is "no cursor" (hidden)

typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint32_t COLORREF;  // 0x00BBGGRR

typedef LRESULT (*WNDPROC)(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);
// Called by DispatchMessage for a WM_TIMER of a timer made with a procedure.
typedef void (*TIMERPROC)(HWND window, uint32_t message, uintptr_t id, uint32_t time);

struct POINT {
    int32_t x;
    int32_t y;
};

// Right and bottom are exclusive.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A queued message. `time` is the low 32 bits of the message clock when the
// message was posted (compare such values with TickDiff, clock.h); `pt` is
// the cursor position in screen coordinates at that moment.
struct MSG {
    HWND hwnd;
    uint32_t message;
    WPARAM wParam;
    LPARAM lParam;
    uint32_t time;
    POINT pt;
};

// The record of WM_COPYDATA (its lParam points at one): a kind chosen by the
// sender, a byte count and the data. Valid only during the send.
struct COPYDATASTRUCT {
    uintptr_t dwData;
    uint32_t cbData;
    const void* lpData;
};

// The record of WM_CREATE (its lParam points at one).
struct CREATESTRUCT {
    void* createParams;
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    uint32_t style;
    uint32_t exStyle;
    const char16_t* name;
    const char16_t* className;
};

// Two 16-bit halves in one parameter (coordinates, sizes), as the messages
// carry them.
inline LPARAM MakeLParam(int32_t low, int32_t high) {
    return static_cast<LPARAM>((static_cast<uint32_t>(low) & 0xFFFFu) | ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}
inline int16_t LowSigned(LPARAM value) {
    return static_cast<int16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}
inline int16_t HighSigned(LPARAM value) {
    return static_cast<int16_t>((static_cast<uint32_t>(value) >> 16) & 0xFFFFu);
}

// Message numbers.
constexpr uint32_t WM_NULL = 0x0000;
constexpr uint32_t WM_CREATE = 0x0001;
constexpr uint32_t WM_DESTROY = 0x0002;
constexpr uint32_t WM_SIZE = 0x0005;          // wParam SIZE_*, lParam width | height << 16
constexpr uint32_t WM_ACTIVATE = 0x0006;      // wParam WA_*, lParam the other window
constexpr uint32_t WM_SETFOCUS = 0x0007;      // wParam the window that lost the focus
constexpr uint32_t WM_KILLFOCUS = 0x0008;     // wParam the window that gets the focus
constexpr uint32_t WM_PAINT = 0x000F;
constexpr uint32_t WM_CLOSE = 0x0010;
constexpr uint32_t WM_QUIT = 0x0012;          // wParam the exit code
constexpr uint32_t WM_ERASEBKGND = 0x0014;    // wParam the device context
constexpr uint32_t WM_SHOWWINDOW = 0x0018;    // wParam 1 shown, 0 hidden
constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
constexpr uint32_t WM_SETCURSOR = 0x0020;     // wParam the window, lParam HTCLIENT | mouse message << 16
constexpr uint32_t WM_COPYDATA = 0x004A;      // lParam a COPYDATASTRUCT*
constexpr uint32_t WM_NOTIFY = 0x004E;
constexpr uint32_t WM_NCACTIVATE = 0x0086;    // wParam 1 active, 0 inactive
constexpr uint32_t WM_KEYDOWN = 0x0100;       // wParam virtual key, lParam KEY_* bits and repeat count
constexpr uint32_t WM_KEYUP = 0x0101;
constexpr uint32_t WM_CHAR = 0x0102;          // wParam UTF-16 character
constexpr uint32_t WM_TIMER = 0x0113;         // wParam timer id, lParam its TIMERPROC (or 0)
constexpr uint32_t WM_MOUSEMOVE = 0x0200;     // wParam MK_*, lParam client x | y << 16 (signed halves)
constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
constexpr uint32_t WM_LBUTTONUP = 0x0202;
constexpr uint32_t WM_LBUTTONDBLCLK = 0x0203;
constexpr uint32_t WM_MOUSEWHEEL = 0x020A;    // wParam MK_* | delta << 16, lParam screen x | y << 16
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_IME_SETCONTEXT = 0x0281;
constexpr uint32_t WM_HIBERNATE = 0x03FF;
constexpr uint32_t WM_USER = 0x0400;
constexpr uint32_t WM_APP = 0x8000;

// WM_SIZE kinds.
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;

// WM_ACTIVATE kinds.
constexpr WPARAM WA_INACTIVE = 0;
constexpr WPARAM WA_ACTIVE = 1;

// Hit-test code of WM_SETCURSOR: the pointer is over the window's area.
constexpr uint32_t HTCLIENT = 1;

// Mouse key flags in the wParam of mouse messages.
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;

// One notch of a wheel.
constexpr int32_t WHEEL_DELTA = 120;

// Bits of a key message's lParam (bits 0-15 are the repeat count).
constexpr uint32_t KEY_PREVIOUSLY_DOWN = 0x40000000u;
constexpr uint32_t KEY_RELEASED = 0x80000000u;

}  // namespace platform
