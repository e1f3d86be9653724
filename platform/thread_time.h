// The processor time the calling thread spent in user mode, in 100-ns
// units. Tests install a source of their own, as they do for the clock.
#pragma once

#include <cstdint>

namespace platform {

// False when the operating system cannot tell (then *userTime is untouched).
bool GetThreadUserTime(uint64_t* userTime);

typedef bool (*THREAD_USER_TIME_SOURCE)(uint64_t* userTime);
// Installs a source; null restores the operating system's figure.
void SetThreadUserTimeSource(THREAD_USER_TIME_SOURCE source);

}  // namespace platform
