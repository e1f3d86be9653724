// The math library, cut down to integer numbers: fmod, abs, max, min, pow,
// random and randomseed, and pi as the number 3.
#pragma once

#include "script/engine/core/lua_state.h"

// Registers the "math" table and answers it (one result).
int LuaOpenMathLibrary(lua_State* L);
