// The wide-string library: the global table "wstring" with the twins of
// the string functions on 16-bit units (wmatch and wgmatch for match and
// gmatch, a format with binary packing, no dump) and lualex, which expands
// backslash escapes. It is also the __index of the wide strings'
// metatable, so that ws:upper() finds wstring.upper.
#pragma once

#include "script/engine/core/lua_state.h"

// Registers "wstring" and gives wide strings their metatable; leaves the
// library table on the stack.
int LuaOpenWideStringLibrary(lua_State* L);
