// The searching functions of the string and wide-string libraries: find,
// match, gmatch and gsub on 8-bit strings, and their twins on wide strings
// (wstring.find, wmatch, wgmatch and gsub), one implementation for both.
#pragma once

#include "script/engine/core/lua_state.h"

int LuaStringFind(lua_State* L);
int LuaStringMatch(lua_State* L);
int LuaStringGmatch(lua_State* L);
int LuaStringGsub(lua_State* L);

int LuaWideStringFind(lua_State* L);
int LuaWideStringMatch(lua_State* L);
int LuaWideStringGmatch(lua_State* L);
int LuaWideStringGsub(lua_State* L);
