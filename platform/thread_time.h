// The processor time the calling thread spent in user mode, in 100-ns
// units. Tests install a source of their own, as they do for the clock.
#pragma once

#include <cstdint>

#include "platform/slots.h"

namespace platform {

// False when the operating system cannot tell (then *userTime is untouched).
bool GetThreadUserTime(uint64_t* userTime);

}  // namespace platform
