/*
 * Cuts stepped slices out of narrow and wide texts through one shared template.
 */
#include "ui/description/expressions/text_slice.h"

#include <algorithm>

namespace {

template <typename TEXT, typename CHAR>
TEXT Slice(const CHAR* text, int32_t length, int32_t start, int32_t end, int32_t step) {
    TEXT result;
    if (text == nullptr || length <= 0 || step <= 0) return result;
    // Negative positions become 0 and do not count from the end of the text, so start -3 means the
    // first character.
    start = std::clamp(start, 0, length);
    end = std::clamp(end, 0, length);
    if (start >= end) return result;
    if (step == 1) {
        result.AppendChars(text + start, end - start);
        return result;
    }
    // The count is rounded up: from 1 to 8 with step 3 gives (7 + 2) / 3 = 3, the characters at 1,
    // 4 and 7.
    const int32_t taken = (end - start + step - 1) / step;
    result.ClearAndReserve(taken);
    for (int64_t i = start; i < end; i += step) result.AppendChar(text[i]);
    return result;
}

}  // namespace

CSTRING TextSlice(const char* text, int32_t length, int32_t start, int32_t end, int32_t step) {
    return Slice<CSTRING>(text, length, start, end, step);
}

WSTRING TextSlice(const char16_t* text, int32_t length, int32_t start, int32_t end, int32_t step) {
    return Slice<WSTRING>(text, length, start, end, step);
}

void EmptyCallback(int32_t& result) { result = 0; }
