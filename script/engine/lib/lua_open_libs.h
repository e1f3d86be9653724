// Opening the standard libraries of a new state in their fixed order.
#pragma once

#include "script/engine/core/lua_state.h"

// Opens every standard library; an error while opening travels to the
// caller (the host runs this as a protected host call).
void LuaOpenLibraries(lua_State* L);
