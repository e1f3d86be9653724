// The notification-area icon of a window. This system has no notification
// area: adding answers false and nothing is shown.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

// Would show an icon that reports clicks to `window` as `callbackMessage`
// (wParam the id, lParam the mouse message). False: there is no
// notification area.
bool AddNotificationIcon(HWND window, uint32_t id, uint32_t callbackMessage);
// Removes the icon; false when none was shown.
bool RemoveNotificationIcon(HWND window, uint32_t id);

}  // namespace platform
