// printf-style formatting into CSTRING and WSTRING through the system's own
// engine (basic/format_engine.h describes the conversions).
//
// Output is rendered into a 4096-character stack buffer: longer output is
// cut to its first 4096 characters, empty output gives the shared empty
// string. Text arguments are character pointers (s.GetText()).
#pragma once

#include "basic/kvstring.h"

#include <cstdint>

CSTRING FormatString(const char* format, ...);
WSTRING FormatWString(const char16_t* format, ...);

// "%d" of value.
CSTRING IntToString(int32_t value);
WSTRING IntToWString(int32_t value);
