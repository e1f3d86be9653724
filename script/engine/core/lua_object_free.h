// Freeing one collectable object of any kind (sweep and state close).
#pragma once

#include "script/engine/core/lua_state.h"

void LuaFreeObject(lua_State* L, LuaGcHeader* object);
