/*
 * Keeps answers in a ring that Recall scans and Store overwrites oldest first. Recall must come
 * before Store, because only Recall adopts a new generation.
 */
#include "kvcore/implementation/cache_lookup_memo.h"

CACHE_LOOKUP_MEMO::CACHE_LOOKUP_MEMO() { Empty(); }

void CACHE_LOOKUP_MEMO::Empty() {
    for (ENTRY& entry : entries_) entry = ENTRY{0xFFFFFFFFu, 0xFFFFFFFFu, nullptr};
}

bool CACHE_LOOKUP_MEMO::Recall(uint32_t idLow, uint32_t idHigh, uint32_t generation, CACHEOBJ** result) {
    if (generation != generation_) {
        Empty();
        generation_ = generation;
        return false;
    }
    for (const ENTRY& entry : entries_) {
        if (entry.idLow == idLow && entry.idHigh == idHigh) {
            *result = entry.object;
            return true;
        }
    }
    return false;
}

void CACHE_LOOKUP_MEMO::Store(uint32_t idLow, uint32_t idHigh, CACHEOBJ* result) {
    // The position advances first, so the first answer goes to entry 1 and the fourth wraps round
    // to entry 0.
    position_ = (position_ + 1) % SIZE;
    entries_[position_] = ENTRY{idLow, idHigh, result};
}
