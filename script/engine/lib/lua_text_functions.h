// The plain text functions of the string library and their twins in the
// wide-string library (units instead of bytes), one implementation for
// both: len, sub, byte, char, rep, reverse, lower and upper.
#pragma once

#include "script/engine/core/lua_state.h"

int LuaStringLen(lua_State* L);
int LuaStringSub(lua_State* L);
int LuaStringByte(lua_State* L);
int LuaStringChar(lua_State* L);
int LuaStringRep(lua_State* L);
int LuaStringReverse(lua_State* L);
int LuaStringLower(lua_State* L);
int LuaStringUpper(lua_State* L);

int LuaWideStringLen(lua_State* L);
int LuaWideStringSub(lua_State* L);
int LuaWideStringByte(lua_State* L);
int LuaWideStringChar(lua_State* L);
int LuaWideStringRep(lua_State* L);
int LuaWideStringReverse(lua_State* L);
int LuaWideStringLower(lua_State* L);
int LuaWideStringUpper(lua_State* L);
