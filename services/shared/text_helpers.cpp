/*
 * Converts, orders and aligns small values without keeping any state; the name order rests on
 * texts that carry their length in the byte before them.
 */
#include "services/shared/text_helpers.h"

#include <cstring>

namespace {

// Through unsigned char, a stored length of 200 stays 200 where plain char is signed.
uint32_t CountedLength(const char* text) {
    return text != nullptr ? static_cast<unsigned char>(text[-1]) : 0;
}

}  // namespace

CSTRING NarrowWString(const WSTRING& text) { return text.ToNarrow(); }

bool NamePairLess(const NAME_PAIR_KEY& a, const NAME_PAIR_KEY& b) {
    const uint32_t lengthA = CountedLength(a.text);
    const uint32_t lengthB = CountedLength(b.text);
    const uint32_t shorter = lengthA < lengthB ? lengthA : lengthB;
    // With a shorter length of 0 memcmp is skipped, as a text may then be null.
    const int order = shorter > 0 ? std::memcmp(a.text, b.text, shorter) : 0;
    if (order != 0) return order < 0;
    if (lengthA != lengthB) return lengthA < lengthB;
    return a.number < b.number;
}

void AddAlignOffset(int32_t& value, int32_t space, int32_t extent, int32_t kind) {
    if (space == extent) return;
    if (kind == 1) {
        // For space 10 and extent 13 this adds -1, as -3 / 2 drops the fraction.
        value += (space - extent) / 2;
    } else if (kind == 2) {
        value += space - extent;
    }
}

void SwapHalfWords(int16_t pair[2], uint32_t word) {
    pair[0] = int16_t(uint16_t(word >> 16));
    pair[1] = int16_t(uint16_t(word & 0xFFFF));
}
