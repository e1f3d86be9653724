// Input entering the message queues. The display turns the keys, mouse and
// window events of the desktop into these calls; without a display (the
// tests, --headless) they are the only source of input. Any thread may call
// them. Each answers false when no window takes the input (it is dropped).
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

// A key went down (again while held: an auto-repeat, lParam bit
// KEY_PREVIOUSLY_DOWN) or up: WM_KEYDOWN or WM_KEYUP with the virtual key
// to the focus window. Updates GetAsyncKeyState at once, GetKeyState when
// the message is taken. Keys 0 and above 255 are refused.
bool InjectKey(uint32_t virtualKey, bool down);

// The pointer moved to (x, y) in screen coordinates: WM_SETCURSOR (sent)
// and WM_MOUSEMOVE with client coordinates to the capture window, else to
// the top shown window under the point.
bool InjectMouseMove(int32_t x, int32_t y);
// The left button went down or up at (x, y): as a move, with
// WM_LBUTTONDOWN or WM_LBUTTONUP.
bool InjectMouseButton(bool down, int32_t x, int32_t y);
// The wheel turned by `delta` (WHEEL_DELTA a notch, negative towards the
// user) with the pointer at (x, y): WM_MOUSEWHEEL to the focus window,
// else the window under the point; lParam carries screen coordinates.
bool InjectMouseWheel(int32_t delta, int32_t x, int32_t y);

// The desktop activated `window`, or (null) another program: the window
// becomes the foreground window, or no window of this program stays active
// and the focus is taken away.
bool InjectActivation(HWND window);
// The desktop minimised or restored the window (WM_SIZE, as ShowWindow
// does, without changing activation).
bool InjectMinimized(HWND window, bool minimized);

}  // namespace platform
