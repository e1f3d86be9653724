// The system's own printf engine, for narrow and wide text.
//
// The system's format texts follow the conventions of the device's C
// runtime, not of glibc: in a narrow format "%s"/"%c" take narrow text and
// "%S", "%ls", "%C" wide text; in a wide format "%s"/"%c" take wide text and
// "%S" narrow text; "l" on an integer means 32 bits; "%I64d"/"%I64u" take
// 64-bit integers; the decimal point is always '.'. Such formats must never
// reach the C library's printf family, so every formatting path of the
// system ends here.
//
// Text arguments are passed as character pointers (const char* or
// const char16_t*); a null pointer prints "(null)".
#pragma once

#include <cstdarg>
#include <cstddef>

// Renders `format` with `args` into `out`, writing at most cap - 1
// characters and a terminator (nothing when cap is 0). Returns the length
// of the complete output, which may exceed cap - 1, or -1 for a format the
// engine cannot render.
int FormatToBufferV(char* out, size_t cap, const char* format, va_list args);
int FormatToBufferV(char16_t* out, size_t cap, const char16_t* format, va_list args);

int FormatToBuffer(char* out, size_t cap, const char* format, ...);
int FormatToBuffer(char16_t* out, size_t cap, const char16_t* format, ...);
