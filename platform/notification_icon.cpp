/*
 * Both functions ignore their arguments and answer false at once.
 */
#include "platform/notification_icon.h"

namespace platform {

bool AddNotificationIcon(HWND, uint32_t, uint32_t) { return false; }

bool RemoveNotificationIcon(HWND, uint32_t) { return false; }

}  // namespace platform
