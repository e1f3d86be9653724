// Small text and number helpers that services, loaders and UI elements
// share: narrowing of wide text, the order of keyed names, alignment
// offsets and the split of a word into its halves.
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

// The low 8 bits of every character (no code page: a character beyond the
// first 256 loses its high byte); the same length as the input.
CSTRING NarrowWString(const WSTRING& text);

// A key of a name table: a counted narrow text and a number. `text` points
// at the first character; the text's length is the byte stored just before
// it. A null text counts as empty.
struct NAME_PAIR_KEY {
    const char* text;
    uint32_t number;
};

// a before b: the texts by unsigned bytes, a text before every longer text
// it begins; equal texts by their numbers.
bool NamePairLess(const NAME_PAIR_KEY& a, const NAME_PAIR_KEY& b);

// Alignment of an extent in a space: kind 1 (centre) adds (space - extent)
// / 2, truncated toward zero; kind 2 (end) adds space - extent; nothing for
// other kinds or when space equals extent.
void AddAlignOffset(int32_t& value, int32_t space, int32_t extent, int32_t kind);

// pair[0] = the high 16 bits of word, pair[1] = the low 16 bits.
void SwapHalfWords(int16_t pair[2], uint32_t word);
