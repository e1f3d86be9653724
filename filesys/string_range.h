// Ranges of text and the small text constructors the file helpers use.
//
// They would be members of WSTRING; they live here, beside their users,
// as free functions under the same names.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/kvstring.h"

// A part of a text: {start, length} in characters.
struct STRING_RANGE {
    int32_t start;
    int32_t length;

    // out = the range without its first offset characters: start + offset,
    // length - offset, or length 0 when the offset is at or past the
    // length. A negative offset counts as 0.
    static void SubRange(const STRING_RANGE& range, STRING_RANGE& out, int32_t offset);
};

// Replaces out by the ranges of text between the separator characters
// (the first separatorCount of separators). A separator at the scan
// position gives an empty range only with keepEmpty; a trailing separator
// never does. An empty text gives no range. Answers out.
std::vector<STRING_RANGE>& SplitAt(std::vector<STRING_RANGE>& out, const WSTRING& text, const char16_t* separators,
                                   int32_t separatorCount, bool keepEmpty);

// One 16-bit character per byte of the zero-terminated narrow text, the
// byte zero-extended (no code page); null or empty gives the empty string.
WSTRING ConstructFromNarrowCStr(const char* text);

// The zero-terminated wide text followed by s (null counts as empty).
WSTRING ConcatTextWString2(const char16_t* const& text, const WSTRING& s);
