/*
 * Tracks pages that were handed back but are still committed, as an array of address ranges with
 * the oldest first. Decommit appends a range after evicting from the front until it fits; TakeBack
 * and Forget cut ranges out again. The methods ending in Locked rely on the caller holding lock_.
 * Between calls the ranges never overlap and keptBytes_ is their total length.
 */
#include "basic/warm_pages.h"

#include <cstring>

WARM_PAGES::WARM_PAGES(DECOMMIT decommit, size_t boundBytes) : decommit_(decommit), boundBytes_(boundBytes) {}

void WARM_PAGES::EraseLocked(uint32_t index) {
    std::memmove(&ranges_[index], &ranges_[index + 1], (count_ - index - 1) * sizeof(RANGE));
    --count_;
}

bool WARM_PAGES::EvictOldestLocked() {
    const RANGE oldest = ranges_[0];
    EraseLocked(0);
    keptBytes_ -= size_t(oldest.end - oldest.begin);
    return decommit_(oldest.begin, size_t(oldest.end - oldest.begin));
}

size_t WARM_PAGES::RemoveLocked(char* begin, char* end) {
    size_t removed = 0;
    for (uint32_t i = 0; i < count_;) {
        RANGE& range = ranges_[i];
        if (range.end <= begin || range.begin >= end) {
            ++i;
            continue;
        }
        const RANGE before = {range.begin, begin};
        const RANGE after = {end, range.end};
        // The overlap runs from the later begin to the earlier end: a range [2, 6) and a request
        // [4, 8) share 2.
        removed += size_t((range.end < end ? range.end : end) - (range.begin > begin ? range.begin : begin));
        if (before.begin < before.end && after.begin < after.end) {
            // The range is cut in two: the part after it takes a slot of
            // its own, or leaves for real when there is none.
            range.end = begin;
            if (count_ < RANGE_SLOTS) {
                // Cutting [4, 6) out of [0, 10) leaves [0, 4) and [6, 10). The second part goes
                // right behind the first, so both keep their age.
                std::memmove(&ranges_[i + 2], &ranges_[i + 1], (count_ - i - 1) * sizeof(RANGE));
                ranges_[i + 1] = after;
                ++count_;
            } else {
                keptBytes_ -= size_t(after.end - after.begin);
                decommit_(after.begin, size_t(after.end - after.begin));
            }
            // A request strictly inside one range meets no other, so stepping over the next slot
            // misses nothing even when no part was inserted.
            i += 2;
        } else if (before.begin < before.end) {
            range.end = begin;
            ++i;
        } else if (after.begin < after.end) {
            range.begin = end;
            ++i;
        } else {
            EraseLocked(i);
        }
    }
    keptBytes_ -= removed;
    return removed;
}

bool WARM_PAGES::Decommit(void* address, size_t bytes) {
    char* begin = static_cast<char*>(address);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // Pages already kept are taken out first, so they are not counted twice and count as newest
    // again.
    RemoveLocked(begin, begin + bytes);
    if (bytes > boundBytes_) return decommit_(address, bytes);
    // Eviction goes on after a failure, which is only remembered in ok. The loop ends because the
    // new range alone fits the bound.
    bool ok = true;
    while (count_ > 0 && (count_ == RANGE_SLOTS || keptBytes_ + bytes > boundBytes_)) ok = EvictOldestLocked() && ok;
    ranges_[count_++] = RANGE{begin, begin + bytes};
    keptBytes_ += bytes;
    return ok;
}

bool WARM_PAGES::TakeBack(void* address, size_t bytes) {
    char* begin = static_cast<char*>(address);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // As the ranges are disjoint, the sum equals the request only if each byte was kept, even when
    // spread over several ranges.
    return count_ > 0 && RemoveLocked(begin, begin + bytes) == bytes;
}

void WARM_PAGES::Forget(void* address, size_t bytes) {
    char* begin = static_cast<char*>(address);
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    RemoveLocked(begin, begin + bytes);
}

size_t WARM_PAGES::KeptBytes() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    return keptBytes_;
}
