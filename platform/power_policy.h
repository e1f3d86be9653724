// The system's power-policy notification (the application-button press
// and its kin). This system has no power-policy manager: the notification
// is absent and every call answers false.
#pragma once

#include <cstdint>

namespace platform {

// Notification codes.
constexpr uint32_t PPN_APPBUTTONPRESSED = 6;

// False: nothing on this system receives the notification.
bool PowerPolicyNotify(uint32_t code, uint32_t value);

}  // namespace platform
