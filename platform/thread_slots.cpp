/*
 * Gives every thread its own pointer under a process-wide slot index. The slot counters are shared
 * and atomic, while values live in thread-local arrays and need no lock. Allocating and freeing
 * each raise a slot's counter by one, so freeing never has to visit other threads' values.
 */
#include "platform/thread_slots.h"

#include <atomic>

namespace platform {

namespace {

// Each slot's state counts its allocations: odd while allocated. A thread's
// value counts only when it was stored under the slot's current state.
std::atomic<uint32_t> slotState[TLS_SLOT_COUNT];

struct THREAD_VALUES {
    void* value[TLS_SLOT_COUNT];
    uint32_t state[TLS_SLOT_COUNT];
};

// Starts as zeros; 0 is even, so a thread that never stored matches no allocated slot.
thread_local THREAD_VALUES threadValues;

}  // namespace

uint32_t TlsAlloc() {
    for (uint32_t slot = 0; slot < TLS_SLOT_COUNT; ++slot) {
        uint32_t state = slotState[slot].load();
        // A failed exchange reloads `state`, so the loop ends once another thread has taken the
        // slot.
        while ((state & 1) == 0) {
            if (slotState[slot].compare_exchange_weak(state, state + 1)) return slot;
        }
    }
    return TLS_OUT_OF_INDEXES;
}

bool TlsFree(uint32_t slot) {
    if (slot >= TLS_SLOT_COUNT) return false;
    uint32_t state = slotState[slot].load();
    while (state & 1) {
        if (slotState[slot].compare_exchange_weak(state, state + 1)) return true;
    }
    return false;
}

void* TlsGetValue(uint32_t slot) {
    if (slot >= TLS_SLOT_COUNT) return nullptr;
    const uint32_t state = slotState[slot].load();
    // Stored under state 1, then freed (2) and allocated again (3): 1 no longer matches, so the
    // old pointer reads null.
    if ((state & 1) == 0 || threadValues.state[slot] != state) return nullptr;
    return threadValues.value[slot];
}

bool TlsSetValue(uint32_t slot, void* value) {
    if (slot >= TLS_SLOT_COUNT) return false;
    const uint32_t state = slotState[slot].load();
    if ((state & 1) == 0) return false;
    threadValues.value[slot] = value;
    threadValues.state[slot] = state;
    return true;
}

}  // namespace platform
