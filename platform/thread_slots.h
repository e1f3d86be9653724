// Thread-local slots: a process-wide index names one pointer-sized value per
// thread. A newly allocated slot reads null on every thread, also where an
// earlier slot of the same index held a value.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint32_t TLS_SLOT_COUNT = 64;
constexpr uint32_t TLS_OUT_OF_INDEXES = 0xFFFFFFFFu;

// A free slot index, or TLS_OUT_OF_INDEXES when all are taken.
uint32_t TlsAlloc();
// False when the slot is not allocated.
bool TlsFree(uint32_t slot);
// The calling thread's value; null when never set or the slot is not allocated.
void* TlsGetValue(uint32_t slot);
// False when the slot is not allocated.
bool TlsSetValue(uint32_t slot, void* value);

}  // namespace platform
