#include "services/shared/byte_span.h"

namespace {

bool IsSeparator(char ch, const char* separators, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (separators[i] == ch) return true;
    }
    return false;
}

}  // namespace

BYTE_SPAN BYTE_SPAN::Mid(int32_t start, uint32_t count) const {
    // The end wraps as a 32-bit value: a count of -1 from start 1 ends at 0,
    // which the length comparison below turns into "to the end".
    uint32_t end = uint32_t(start) + count;
    const uint32_t first = start < 0 ? 0 : uint32_t(start);
    if (length < end) end = length;
    // The address is formed without pointer arithmetic: it may lie past the
    // viewed text.
    const char* at = reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(text) + first);
    if (first >= length) return BYTE_SPAN{at, 0};
    const uint32_t rest = length - first;
    const uint32_t wanted = end - first;
    return BYTE_SPAN{at, rest < wanted ? rest : wanted};
}

void BYTE_SPAN_VECTOR::Add(const BYTE_SPAN& span) {
    if (items_.size() == items_.capacity()) items_.reserve(items_.capacity() + items_.capacity() / 2 + 2);
    items_.push_back(span);
}

void BYTE_SPAN_VECTOR::Free() { std::vector<BYTE_SPAN>().swap(items_); }

void SplitStringToSpans(BYTE_SPAN_VECTOR& out, const CSTRING& text, const char* separators, int32_t separatorCount,
                        bool keepEmpty) {
    out.Free();
    const int32_t length = text.GetLength();
    if (length == 0) return;
    if (separators == nullptr || separatorCount < 0) separatorCount = 0;
    const char* chars = text.GetText();
    int32_t i = 0;
    while (i < length) {
        if (IsSeparator(chars[i], separators, separatorCount)) {
            if (keepEmpty) out.Add(BYTE_SPAN{nullptr, 0});
            ++i;
            continue;
        }
        int32_t end = i + 1;
        while (end < length && !IsSeparator(chars[end], separators, separatorCount)) ++end;
        out.Add(BYTE_SPAN{chars + i, uint32_t(end - i)});
        i = end + 1;
    }
    if (keepEmpty && IsSeparator(chars[length - 1], separators, separatorCount)) out.Add(BYTE_SPAN{nullptr, 0});
}
