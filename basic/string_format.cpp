#include "basic/string_format.h"

#include "basic/format_engine.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr int32_t kFormatLimit = 4096;

// Renders into the stack buffer, then hands the text to the string through
// GetBuffer/ReleaseBuffer so that a unique block with room is reused. The
// arguments may point into the string's own text.
template <class S, class Ch>
void FormatInto(S& target, const Ch* format, va_list args) {
    Ch buffer[kFormatLimit + 1];
    buffer[0] = 0;
    buffer[kFormatLimit] = 0;
    const int rendered = FormatToBufferV(buffer, kFormatLimit + 1, format, args);
    int32_t n = 0;
    if (rendered < 0) {
        // The engine gave up: keep what it wrote.
        while (n < kFormatLimit && buffer[n] != 0) ++n;
    } else {
        n = rendered < kFormatLimit ? rendered : kFormatLimit;
    }
    if (n == 0) {
        target.Clear();
        return;
    }
    Ch* out = target.GetBuffer(n);
    std::memcpy(out, buffer, static_cast<size_t>(n) * sizeof(Ch));
    target.ReleaseBuffer(n);
}

}  // namespace

void CSTRING::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(*this, format, args);
    va_end(args);
}

void WSTRING::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatInto(*this, format, args);
    va_end(args);
}

CSTRING FormatString(const char* format, ...) {
    CSTRING result;
    va_list args;
    va_start(args, format);
    FormatInto(result, format, args);
    va_end(args);
    return result;
}

WSTRING FormatWString(const char16_t* format, ...) {
    WSTRING result;
    va_list args;
    va_start(args, format);
    FormatInto(result, format, args);
    va_end(args);
    return result;
}

CSTRING IntToString(int32_t value) { return FormatString("%d", value); }

WSTRING IntToWString(int32_t value) { return FormatWString(u"%d", value); }
