// What the program runs on: the platform-type and OEM texts the original
// system asked the window system for, and the operating-system version.
// Linux has no platform type and no OEM text; a hook stands in for the
// platform-type answer (tests, a port to a device that has one).
#pragma once

#include <cstdint>
#include <string>

#include "platform/slots.h"

namespace platform {

// The platform-type text ("PocketPC", "SmartPhone" ...); false when the
// system gives none, as Linux does unless a hook is installed.
bool GetPlatformTypeText(std::u16string* text);
// The OEM information text; empty on Linux.
bool GetOemInfoText(std::u16string* text);
// The kernel's release numbers from uname ("6.1.0-17" gives 6 and 1);
// false (both 0) when they cannot be read.
bool GetOsVersion(uint32_t* major, uint32_t* minor);

}  // namespace platform
