// The format engines of the string and wide-string libraries: the format
// text at argument formatIndex, formatted with the arguments after it, is
// appended to the buffer, which they set up (8-bit or wide) and leave
// unfinished for the caller. Each item goes through the system's own printf
// engine with at most 5 flags, 2 width and 2 precision digits.
#pragma once

#include "script/engine/core/lua_state.h"
#include "script/engine/lib/lua_buffer.h"

#include <cstdint>

// Conversions c d i o u x X e E f g G (integers; the floating ones format
// the integer's value), q (quoted) and s.
void LuaFormatToBuffer(LuaBuffer* buffer, lua_State* L, int32_t formatIndex);
// The same conversions on a wide format and wide texts, and %b followed by
// b, w, d, f or F: the integer packed little-endian, two bytes to a unit.
void LuaWideFormatToBuffer(LuaBuffer* buffer, lua_State* L, int32_t formatIndex);
