/*
 * Keeps recent entries in a fixed ring that several threads may write while another reads. Record
 * advances two counters that run a constant distance apart, clears the slot at the new start and
 * fills the one before the new end. ForEachEntry walks from start to end and skips slots whose
 * descriptor word is marked.
 */
#include "basic/blackbox_ring.h"

#include <atomic>

namespace {

// Descriptor word with bit 0 set: the slot holds no complete entry.
constexpr uintptr_t EMPTY_SLOT = ~uintptr_t(0);
// Bit 0 is free for the mark because a descriptor holds a pointer and is therefore aligned.
// EMPTY_SLOT has it set too, so one test covers both states.
constexpr uintptr_t BEING_WRITTEN = 1;

struct SLOT {
    std::atomic<uintptr_t> descriptor;
    std::atomic<int32_t> value;
};

struct RING {
    SLOT slots[BLACKBOX_RING::SLOT_COUNT];
    SLOT scratch;
    std::atomic<uint32_t> end{BLACKBOX_RING::SLOT_COUNT};
    std::atomic<uint32_t> start{1};
    std::atomic<uint32_t> enabled{1};

    RING() {
        for (SLOT& slot : slots) {
            slot.descriptor.store(EMPTY_SLOT, std::memory_order_relaxed);
            slot.value.store(-1, std::memory_order_relaxed);
        }
    }
};

// Constructed on first use and never destroyed: allocations may be
// recorded during static construction and destruction.
RING& Ring() {
    static RING* ring = new RING;
    return *ring;
}

}  // namespace

void BLACKBOX_RING::Record(const BLACKBOX_DESCRIPTOR& descriptor, int32_t value) {
    RING& ring = Ring();
    const uintptr_t word = reinterpret_cast<uintptr_t>(&descriptor);
    SLOT* slot = &ring.scratch;
    if (ring.enabled.load(std::memory_order_relaxed)) {
        const uint32_t end = ring.end.fetch_add(1) + 1;
        const uint32_t start = ring.start.fetch_add(1) + 1;
        // Clears the slot the next call will fill. The first call moves end to 513 and start to 2:
        // it clears slot 1 and writes slot 0.
        ring.slots[(start - 1) % SLOT_COUNT].descriptor.store(EMPTY_SLOT);
        slot = &ring.slots[(end - 1) % SLOT_COUNT];
    }
    // Mark, value, then clean word: this order lets a reader notice a write in progress.
    slot->descriptor.store(word | BEING_WRITTEN);
    slot->value.store(value);
    slot->descriptor.store(word);
}

void BLACKBOX_RING::SetEnabled(bool enabled) { Ring().enabled.store(enabled ? 1 : 0); }

void BLACKBOX_RING::ForEachEntry(ENTRY_VISITOR visitor, void* context) {
    RING& ring = Ring();
    const uint32_t end = ring.end.load();
    for (uint32_t i = ring.start.load(); i != end; ++i) {
        SLOT& slot = ring.slots[i % SLOT_COUNT];
        const uintptr_t word = slot.descriptor.load();
        if (word & BEING_WRITTEN) continue;
        const int32_t value = slot.value.load();
        if (slot.descriptor.load() != word) continue;  // rewritten meanwhile
        visitor(*reinterpret_cast<const BLACKBOX_DESCRIPTOR*>(word), value, context);
    }
}
