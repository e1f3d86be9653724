// Windows: top-level windows of registered classes, owned by the thread
// that creates them, with a window procedure that receives their messages.
// There are no child windows and no menus. One window at a time is the
// foreground (active) window, one has the keyboard focus and one may hold
// the mouse capture. Focus and activation changes send their messages to
// the windows concerned: directly on the window's own thread, queued ahead
// of posted messages on another (without waiting).
//
// With a display (display.h) a shown window appears as a window of the
// desktop; without one everything below works the same with no picture
// on screen.
//
// Windows of other programs of the same user (published_windows.h) are
// found by FindWindow when no own window matches; ShowWindow,
// BringWindowToTop, SetForegroundWindow, SetFocus and UpdateWindow on one
// are put into its queue and run there, and GetWindowThreadProcessId gives
// its process (thread 0). Any other call fails on them.
//
// Windows that do not exist on this system (the task bar "HHTaskBar", the
// input panel "SipWndClass") are simply not found.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

// Window styles.
constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t WS_VISIBLE = 0x10000000u;

// ShowWindow commands.
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 13;

// SetWindowPos flags.
constexpr uint32_t SWP_NOSIZE = 0x0001;
constexpr uint32_t SWP_NOMOVE = 0x0002;
constexpr uint32_t SWP_NOZORDER = 0x0004;
constexpr uint32_t SWP_NOACTIVATE = 0x0010;
constexpr uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr uint32_t SWP_HIDEWINDOW = 0x0080;

// SetWindowPos places: on top (of its band), at the bottom (leaving the
// top-most band), into the top-most band, out of it.
extern const HWND HWND_TOP;
extern const HWND HWND_BOTTOM;
extern const HWND HWND_TOPMOST;
extern const HWND HWND_NOTOPMOST;

// GetSystemMetrics indexes.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// The standard arrow cursor (LoadCursor).
constexpr uint32_t IDC_ARROW = 0x7F00;

struct WNDCLASS {
    WNDPROC wndProc = nullptr;
    const char16_t* className = nullptr;
    // DefWindowProc answers WM_ERASEBKGND by filling the window's picture
    // with this colour.
    bool solidBackground = false;
    COLORREF background = 0;
};

// Registers a class; answers its number (never 0), 0 when the name is
// empty, the procedure null or the name taken. Names compare without
// regard to ASCII case.
uint16_t RegisterClass(const WNDCLASS* windowClass);
// False while windows of the class exist, or when there is no such class.
bool UnregisterClass(const char16_t* className);

// Positions are clamped to -32768..32767 and sizes to 0..16384.

// Creates a window of a registered class at (x, y) with the size given,
// owned by the calling thread, and sends it
// WM_CREATE (lParam a CREATESTRUCT*, `param` as its createParams; -1 from
// the procedure refuses the creation) and WM_SIZE. WS_VISIBLE shows it
// (WM_SHOWWINDOW, and a WM_PAINT to come) without activating it. Null for
// an unknown class, a parent (there are no child windows), or a refused
// creation.
HWND CreateWindowEx(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int32_t x,
                    int32_t y, int32_t width, int32_t height, HWND parent, void* param);
// Hides and deactivates the window, sends it WM_DESTROY, then removes it
// with its timers and the messages posted to it. Only on the window's own
// thread; false otherwise or for a window that does not exist.
bool DestroyWindow(HWND window);
bool IsWindow(HWND window);

// The default handling of a message: WM_CLOSE destroys the window,
// WM_ACTIVATE to active gives it the focus, WM_PAINT validates it,
// WM_ERASEBKGND fills it with the class background (answers 1, or 0
// without one), WM_NCACTIVATE answers 1; everything else answers 0.
LRESULT DefWindowProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam);

// SW_HIDE hides (deactivating the window when it was active); SW_SHOW,
// SW_SHOWNORMAL and SW_RESTORE show and activate, SW_SHOWNA and
// SW_SHOWNOACTIVATE show only; SW_MINIMIZE minimises (WM_SIZE with
// SIZE_MINIMIZED, deactivated); SW_RESTORE and SW_SHOWNORMAL restore a
// minimised window (WM_SIZE with SIZE_RESTORED). Answers whether the window
// was visible before; false for an unknown command or window.
bool ShowWindow(HWND window, int command);
bool IsWindowVisible(HWND window);
// A cloaked window is shown and painted as far as the program sees
// (IsWindowVisible, its picture), but the display keeps it off the desktop
// until it is uncloaked: a window appears with a picture drawn, never
// black. False for a window that does not exist.
bool SetWindowCloaked(HWND window, bool cloaked);
bool IsIconic(HWND window);  // minimised

// The first window, from the top of the window order, whose class name and
// title match (null matches any; both compare without regard to ASCII case);
// else the first published window of another program that matches.
HWND FindWindow(const char16_t* className, const char16_t* title);

// Moves the window to the top of its band and activates it.
bool BringWindowToTop(HWND window);
// Activates the window (WM_NCACTIVATE and WM_ACTIVATE to the window that
// loses and the one that gains activation; the one that loses also loses
// the focus) and moves it to the top of its band.
bool SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
// The window in front of the user: this program's active window, else a
// published window of another program that reports being active there.
HWND GetDesktopForegroundWindow();

// Gives the keyboard focus to `window` (activating it first when it is not
// active), or takes it from every window (null). WM_KILLFOCUS goes to the
// window that loses it, WM_SETFOCUS to the one that gains it. Answers the
// window that had the focus; null for a window that does not exist.
HWND SetFocus(HWND window);
HWND GetFocus();

// Mouse input goes to the capture window, wherever the pointer is, until
// ReleaseCapture. Answers the previous capture window.
HWND SetCapture(HWND window);
bool ReleaseCapture();
HWND GetCapture();

// Places, sizes and orders the window (flags SWP_*). `insertAfter` is
// HWND_TOP, HWND_BOTTOM, HWND_TOPMOST, HWND_NOTOPMOST or a window to place
// it under. A size change sends WM_SIZE and invalidates the whole window
// (its picture starts black). The window is activated unless SWP_NOACTIVATE
// is given or it goes to the bottom.
bool SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height,
                  uint32_t flags);
bool MoveWindow(HWND window, int32_t x, int32_t y, int32_t width, int32_t height, bool repaint);
// In screen coordinates.
bool GetWindowRect(HWND window, RECT* rect);
// {0, 0, width, height}: a window has no frame.
bool GetClientRect(HWND window, RECT* rect);

// SM_CXSCREEN and SM_CYSCREEN: the screen size of the display (display.h);
// 0 for other indexes.
int32_t GetSystemMetrics(int index);

// The thread that owns the window (0 for none); `processId` (may be null)
// gets this process's id, or the publishing process's for a window of
// another program.
uint32_t GetWindowThreadProcessId(HWND window, uint32_t* processId);

// Adds `rect` (null: the whole window) to the window's invalid area; with
// `erase` the next BeginPaint sends WM_ERASEBKGND first.
bool InvalidateRect(HWND window, const RECT* rect, bool erase);
// Sends WM_PAINT at once when the window is shown and has an invalid area.
bool UpdateWindow(HWND window);

struct PAINTSTRUCT {
    HDC hdc;
    bool erase;  // true when the background still needs erasing
    RECT paint;  // the invalid area
};

// Starts painting: sends WM_ERASEBKGND when an erase is pending, fills
// `paint` with the invalid area and validates the window. Null for a window
// that does not exist.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
bool EndPaint(HWND window, const PAINTSTRUCT* paint);

// A device context for drawing on the window (gdi.h): at the window's place
// on the screen memory, which its picture then shows (window_picture.h).
// GetDC of null answers the screen's device context. Device contexts need
// no resources: ReleaseDC only checks the pair.
HDC GetDC(HWND window);
// 1 when `dc` belongs to `window`, else 0.
int ReleaseDC(HWND window, HDC dc);
// The window a device context belongs to (null when it is gone).
HWND WindowFromDC(HDC dc);

// The arrow cursor for IDC_ARROW, null for anything else.
HCURSOR LoadCursor(uint32_t id);
// Shows `cursor` over the program's windows (null hides the pointer);
// answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

}  // namespace platform
