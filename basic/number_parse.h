// 64-bit number parsing of narrow and wide text.
//
// Leading white space, an optional sign, and in base 0 an "0x" (lower-case
// x only) or "0" prefix; the value accumulates with 64-bit wrapping and
// stops before a digit that would make it smaller (compared unsigned, or
// signed for StrToInt64Signed). `end`, when given, receives the position of
// the first character not consumed.
#pragma once

#include <cstdint>

int64_t StrToInt64(const char* text, const char** end, int base);
int64_t WcsToInt64(const char16_t* text, const char16_t** end, int base);
int64_t StrToInt64Signed(const char* text, const char** end, int base);
