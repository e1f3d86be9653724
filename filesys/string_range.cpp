/*
 * Cuts a text into index ranges at separator characters and builds wide strings from
 * zero-terminated text. The ranges hold positions, not characters, so they only mean something
 * together with the text they were cut from.
 */
#include "filesys/string_range.h"

#include <cstring>

namespace {

bool IsOneOf(char16_t ch, const char16_t* separators, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (separators[i] == ch) return true;
    }
    return false;
}

void Append(std::vector<STRING_RANGE>& out, int32_t start, int32_t length) {
    // The array grows by half its capacity plus 2.
    if (out.size() == out.capacity()) out.reserve(out.capacity() + out.capacity() / 2 + 2);
    out.push_back(STRING_RANGE{start, length});
}

}  // namespace

void STRING_RANGE::SubRange(const STRING_RANGE& range, STRING_RANGE& out, int32_t offset) {
    if (offset < 0) offset = 0;
    // The start moves by the whole offset even past the end: {5, 3} with offset 4 gives {9, 0}.
    // Both fields of range are read before out's are overwritten, so range and out may be the same
    // object.
    const int32_t start = range.start + offset;
    out.start = start;
    out.length = offset >= range.length ? 0 : range.length - offset;
}

std::vector<STRING_RANGE>& SplitAt(std::vector<STRING_RANGE>& out, const WSTRING& text, const char16_t* separators,
                                   int32_t separatorCount, bool keepEmpty) {
    out.clear();
    const char16_t* chars = text.GetText();
    const int32_t length = text.GetLength();
    // Without separators no character matches and a non-empty text comes out as one range.
    if (!separators || separatorCount < 0) separatorCount = 0;
    int32_t i = 0;
    while (i < length) {
        // With keepEmpty "a,,b" gives {0,1}, {2,0}, {3,1}.
        if (IsOneOf(chars[i], separators, separatorCount)) {
            if (keepEmpty) Append(out, i, 0);
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < length && !IsOneOf(chars[end], separators, separatorCount)) ++end;
        Append(out, i, end - i);
        // Skips the separator that ended this range, so it gives no empty range of its own.
        i = end + 1;
    }
    return out;
}

WSTRING ConstructFromNarrowCStr(const char* text) {
    if (!text || !*text) return WSTRING();
    return WSTRING::ConstructFromNarrow(text, static_cast<int32_t>(std::strlen(text)));
}

WSTRING ConcatTextWString2(const char16_t* const& text, const WSTRING& s) {
    const char16_t* a = text ? text : u"";
    int32_t n = 0;
    while (a[n]) ++n;
    return WSTRING::ConstructConcat(a, n, s.GetText(), s.GetLength());
}
