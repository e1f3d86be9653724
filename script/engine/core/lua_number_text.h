// Conversions between numbers and texts.
//
// Numbers are 32-bit signed integers. Text reads as a number when all of it
// is a decimal integer (saturating at the 32-bit limits) or a base-16 one
// (with an optional 0x prefix, taken as 32 bits), with optional white space
// around it; fractions and exponents are not numbers. White space is the
// C-locale set (space, \t, \n, \v, \f, \r), whatever the process locale.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>

// True and the number when the whole zero-terminated text reads as one.
bool LuaTextToNumber(const char* text, LuaNumber* out);
bool LuaWideTextToNumber(const char16_t* text, LuaNumber* out);

// Writes the decimal text of n ("%d") with a terminating zero into out
// (at least 12 characters) and answers its length.
size_t LuaNumberToText(LuaNumber n, char* out);

// Replace a number value in place by the interned (wide) string of its
// decimal text; false and unchanged for any other value.
bool LuaVmNumberToString(lua_State* L, LuaValue* v);
bool LuaVmNumberToWideString(lua_State* L, LuaValue* v);

// A number as it is; a string or wide string that reads as a number written
// into scratch, which is answered; null for anything else.
const LuaValue* LuaVmToNumber(const LuaValue* v, LuaValue* scratch);
