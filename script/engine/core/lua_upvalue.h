// Open and closed upvalues.
#pragma once

#include "script/engine/core/lua_state.h"

// Closes every open upvalue of the thread at or above level: its value is
// copied into itself and it joins the object list.
void LuaCloseUpvalues(lua_State* L, LuaValue* level);
// Frees an upvalue object.
void LuaFreeUpvalue(lua_State* L, LuaUpvalue* upvalue);
