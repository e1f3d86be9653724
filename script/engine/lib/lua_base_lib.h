// The base library: the global functions every script sees, print and LOG
// writing wide text to the debug output, and the debug-output sink.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>

// Opens the base library (called with the empty name): _G, the base
// functions, _VERSION and newproxy over its proxy registry.
int LuaOpenBaseLibrary(lua_State* L);

// The function behind the script global "LOG", which the host installs:
// like print, but an 8-bit string is taken as its own text.
int LuaBaseLog(lua_State* L);

// Replaces the debug output of print and LOG for this state (null: the
// platform's debugger output again).
void LuaSetDebugOutput(lua_State* L, LuaDebugOutputSink sink, void* userValue);
// Writes the units up to the first zero in pieces of at most 511 units,
// each passed zero-terminated.
void LuaWriteDebugOutput(lua_State* L, const char16_t* units, size_t count);
