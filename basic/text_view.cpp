/*
 * Builds views over text owned elsewhere, so the characters must outlive the view.
 */
#include "basic/text_view.h"

#include "basic/wide_runtime.h"

TEXT_VIEW::TEXT_VIEW(const char16_t* zeroTerminated)
    : text(zeroTerminated ? zeroTerminated : u""),
      length(zeroTerminated ? static_cast<int32_t>(wcslen16(zeroTerminated)) : 0) {}

TEXT_VIEW TEXT_VIEW::Left(int32_t n) const {
    if (n < 0) n = 0;
    return TEXT_VIEW(text, n < length ? n : length);
}

TEXT_VIEW TEXT_VIEW::Tail(int32_t i) const {
    if (i < 0) i = 0;
    // With length 5, Tail(7) is empty and points at text + 5.
    if (i >= length) return TEXT_VIEW(text + length, 0);
    return TEXT_VIEW(text + i, length - i);
}
