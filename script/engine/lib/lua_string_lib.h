// The string library: the global table "string" of functions on 8-bit
// strings, which is also the __index of the strings' metatable, so that
// s:upper() finds string.upper.
#pragma once

#include "script/engine/core/lua_state.h"

// Registers "string" and gives strings their metatable; leaves the
// library table on the stack.
int LuaOpenStringLibrary(lua_State* L);
