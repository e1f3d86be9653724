// Waits on handles: one, or up to 64 at a time (any or all), with a time-out
// in milliseconds, answering with the Windows-style result codes.
#pragma once

#include <cstdint>

#include "platform/handle.h"

namespace platform {

constexpr uint32_t INFINITE = 0xFFFFFFFFu;
constexpr uint32_t MAXIMUM_WAIT_OBJECTS = 64;

constexpr uint32_t WAIT_OBJECT_0 = 0;
constexpr uint32_t WAIT_ABANDONED_0 = 0x80;  // + i: a mutex whose owner ended without releasing it
constexpr uint32_t WAIT_TIMEOUT = 258;
constexpr uint32_t WAIT_FAILED = 0xFFFFFFFFu;

// WAIT_OBJECT_0 when the object is signalled (and then taken: an auto-reset
// event resets, a mutex becomes owned), WAIT_ABANDONED_0 for an abandoned
// mutex, WAIT_TIMEOUT after `timeoutMs` (INFINITE waits forever, 0 polls),
// WAIT_FAILED for an invalid handle.
uint32_t WaitForSingleObject(HANDLE handle, uint32_t timeoutMs);

// Wait-any: WAIT_OBJECT_0 + i for the lowest signalled index i.
// Wait-all: WAIT_OBJECT_0 once all are signalled at the same moment, all are
// taken together (WAIT_ABANDONED_0 + i when handle i was an abandoned mutex).
// WAIT_FAILED for 0 or more than 64 handles, an invalid handle, or the same
// object twice in a wait-all.
uint32_t WaitForMultipleObjects(uint32_t count, const HANDLE* handles, bool waitAll, uint32_t timeoutMs);

}  // namespace platform
