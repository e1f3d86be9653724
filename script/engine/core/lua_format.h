// The formatted-text push that builds the engine's messages.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdarg>

// Pushes the interned text of format with args and answers its bytes.
// Conversions: %% a percent sign; %c the character of an int (0 gives the
// empty text); %d and %f a 32-bit integer in decimal; %p a pointer as the
// system's printf writes it; %s a zero-terminated text, "(null)" for null;
// any other character after % is kept with its percent sign.
const char* LuaPushVFormatted(lua_State* L, const char* format, va_list args);
const char* LuaPushFormattedRaw(lua_State* L, const char* format, ...);
