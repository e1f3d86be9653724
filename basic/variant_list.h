// VARIANT_LIST: the immutable shared block behind list and code variants
// (types 11 and 14).
//
// One heap allocation: the element count, the share count, then the
// elements, which the block owns. A block never changes once built; copies
// of a list variant share it. Share count 0 marks the static empty list,
// which is never counted or freed. Both counts are 32-bit.
#pragma once

#include "basic/variant.h"

#include <cstdint>

struct VARIANT_LIST {
    uint32_t count;
    uint32_t shares;

    VARIANT* GetItems() { return reinterpret_cast<VARIANT*>(this + 1); }
    const VARIANT* GetItems() const { return reinterpret_cast<const VARIANT*>(this + 1); }

    // The static empty list.
    static VARIANT_LIST* GetEmpty();
    // count 0 gives the static empty list; otherwise a new block with share
    // count 1 and count nil elements.
    static VARIANT_LIST* Allocate(uint32_t count);
    // One more share (none for the static list); at the largest count the
    // caller gets a private copy instead.
    VARIANT_LIST* Share();
    // One share less; the last one clears the elements and frees the block.
    void Release();
    // Element by element, then the shorter list first: -1, 0 or 1 (the
    // first non-zero element result as it is).
    static int Compare(const VARIANT_LIST* a, const VARIANT_LIST* b);
};

static_assert(sizeof(VARIANT_LIST) == 8, "the elements follow the two counts");
