// The table library: the global table "table" of list operations (concat,
// insert, remove, sort and their kin), reading and writing elements raw.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdint>

// Registers "table"; leaves the library table on the stack.
int LuaOpenTableLibrary(lua_State* L);

// Whether the value at index a is less than the one at index b: through
// the comparator at stack index 2 when there is one (the language's truth
// rule on its result), else the language's '<'.
bool LuaSortLess(lua_State* L, int32_t a, int32_t b);
// Sorts the elements lo..hi of the table at stack index 1 in place.
void LuaSortRange(lua_State* L, int32_t lo, int32_t hi);
