// The string library: the global table "string" of functions on 8-bit
// strings, which is also the __index of the strings' metatable, so that
// s:upper() finds string.upper.
#pragma once

#include "script/engine/core/lua_state.h"

// Registers "string" and gives strings their metatable; leaves the
// library table on the stack.
int LuaOpenStringLibrary(lua_State* L);

// Makes the library table on the stack top the __index of a new metatable
// of all 8-bit strings or all wide strings.
void LuaSetTextMetatable(lua_State* L, bool wide);
