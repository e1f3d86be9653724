// BLACKBOX_RING: the most recent allocation requests, kept for the crash
// log. Writers take no lock: two interlocked counters pick the slot to
// write and the slot to clear, and a slot being written is marked so that
// a reader never formats a half-written entry. The ring shows at most the
// last 511 entries, oldest first.
#pragma once

#include <cstdint>

// What an entry means: a static record naming its format text (the system's
// printf format, one 32-bit integer argument).
struct BLACKBOX_DESCRIPTOR {
    const char* format;
};

class BLACKBOX_RING {
public:
    static constexpr uint32_t SLOT_COUNT = 512;

    // Records one entry; while the ring is disabled the entry goes to a
    // scratch slot that no reader sees.
    static void Record(const BLACKBOX_DESCRIPTOR& descriptor, int32_t value);
    // Enabled at start.
    static void SetEnabled(bool enabled);

    typedef void (*ENTRY_VISITOR)(const BLACKBOX_DESCRIPTOR& descriptor, int32_t value, void* context);
    // Calls `visitor` for each complete entry, oldest first.
    static void ForEachEntry(ENTRY_VISITOR visitor, void* context);
};
