/*
 * Orders texts by unsigned value: Utf32Compare goes unit by unit, SortedStringsFind halves a
 * sorted array with CompareBytes.
 */
#include "basic/text_compare.h"

#include <cstring>

int Utf32Compare(const char32_t* a, const char32_t* b) {
    if (!a || !b) return a ? 1 : (b ? -1 : 0);
    for (;; ++a, ++b) {
        const auto ca = static_cast<uint32_t>(*a);
        const auto cb = static_cast<uint32_t>(*b);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

namespace {

int CompareBytes(const CSTRING& entry, const CSTRING_REF& name) {
    const int32_t n = entry.GetLength();
    const int32_t m = name.length;
    const int32_t common = n < m ? n : m;
    if (common > 0) {
        const int c = std::memcmp(entry.GetText(), name.text, static_cast<size_t>(common));
        if (c != 0) return c;
    }
    // Equal over the common length, so the shorter text orders first, as "ab" before "abc".
    return n < m ? -1 : (n > m ? 1 : 0);
}

}  // namespace

SORTED_STRINGS_POSITION SortedStringsFind(const CSTRING* sorted, int32_t count, const CSTRING_REF& name) {
    int32_t low = 0;
    int32_t high = count;
    while (low < high) {
        // This form cannot overflow, as low + high could.
        const int32_t middle = low + (high - low) / 2;
        const int c = CompareBytes(sorted[middle], name);
        if (c == 0) return {middle, true};
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    // Here low equals high: the entries before it are smaller, so inserting there keeps the order.
    return {low, false};
}
