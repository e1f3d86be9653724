// The kernel's millisecond clock: 64-bit and monotonic, so deadlines never
// wrap. Timers, loops and thread time-outs read it; tests replace its
// source with a clock they advance themselves.
#pragma once

#include <cstdint>

#include "kvcore/slots.h"

// Milliseconds from the installed source, else from the platform clock.
uint64_t KernelTickCount64();
