// Small comparisons: 32-bit texts and binary search in sorted narrow texts.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

// -1, 0 or 1 by unsigned character value of two zero-terminated 32-bit
// texts. Null is smaller than any text (two nulls are equal); a text that
// is a prefix of the other is smaller.
int Utf32Compare(const char32_t* a, const char32_t* b);

struct SORTED_STRINGS_POSITION {
    int32_t index;  // of a matching entry, or where the name would be inserted
    bool found;
};

// Binary search of name in count texts sorted by unsigned byte order.
SORTED_STRINGS_POSITION SortedStringsFind(const CSTRING* sorted, int32_t count, const CSTRING_REF& name);
