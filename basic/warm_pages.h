// Pages the heap decommits, kept committed for a while: a run freed and
// taken again (a size-class page that empties and fills, an image plane
// freed by one decode and taken by the next) is then neither committed
// again by a system call nor faulted in afresh. Up to a bound: beyond it,
// and for a range larger than the bound, the oldest pages are decommitted
// for real. Pages taken back hold what was left in them, not zeros.
//
// The heap hands its pages back one run at a time, mostly single pages of
// size classes scattered over its segments, so there are slots for many
// ranges: with few of them, threads emptying and filling pages of many
// classes evict warm pages long before the bound is reached, and every
// real decommit of a process with several threads running stops the other
// processors to flush their address translations.
//
// Thread-safe: one lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/critical_section.h"

class WARM_PAGES {
public:
    // Decommits for real: inaccessible, contents dropped.
    using DECOMMIT = bool (*)(void* address, size_t bytes);

    static constexpr size_t DEFAULT_BOUND_BYTES = size_t(8) << 20;
    static constexpr uint32_t RANGE_SLOTS = 1024;

    explicit WARM_PAGES(DECOMMIT decommit, size_t boundBytes = DEFAULT_BOUND_BYTES);
    WARM_PAGES(const WARM_PAGES&) = delete;
    WARM_PAGES& operator=(const WARM_PAGES&) = delete;

    // Hands back committed pages (page-aligned). False only when a real
    // decommit the call made failed.
    bool Decommit(void* address, size_t bytes);
    // True when every page of the range is kept here: it is committed and
    // the caller has nothing to do. Otherwise the caller commits the range;
    // the kept part is no longer kept either way.
    bool TakeBack(void* address, size_t bytes);
    // Forgets kept pages of a range about to be released.
    void Forget(void* address, size_t bytes);

    size_t KeptBytes();

private:
    struct RANGE {
        char* begin;
        char* end;
    };
    // Removes [begin, end) from the kept ranges; answers the bytes removed.
    size_t RemoveLocked(char* begin, char* end);
    void EraseLocked(uint32_t index);
    bool EvictOldestLocked();

    DECOMMIT decommit_;
    size_t boundBytes_;
    platform::CRITICAL_SECTION lock_;
    RANGE ranges_[RANGE_SLOTS];  // oldest first
    uint32_t count_ = 0;
    size_t keptBytes_ = 0;
};
