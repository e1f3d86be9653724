// The bit library: operations on the 32-bit two's-complement pattern of a
// number, each answering the resulting pattern as a signed number.
#pragma once

#include "script/engine/core/lua_state.h"

// Registers the "bit" table and answers it (one result).
int LuaOpenBitLibrary(lua_State* L);
