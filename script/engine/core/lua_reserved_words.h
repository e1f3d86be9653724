// The reserved words of the language, interned and fixed when a state
// opens; a reserved word's string carries its number 1-22.
#pragma once

#include "script/engine/core/lua_state.h"

enum { LUA_RESERVED_WORD_COUNT = 22 };

// In order of their numbers 1-22 (token codes 257-278).
extern const char* const LuaReservedWords[LUA_RESERVED_WORD_COUNT];

// Interns each reserved word, fixes it and stores its number.
void LuaLexInit(lua_State* L);
