// Value dumps for scripts: readable, Lua-like text of values, tables and
// all globals, written to a file of the "debug" root (a leading '+'
// appends), collected into a text (":string"), or dropped ("@").
//
//     LuaDumpObject(":string", "t", {1, 2, x = 3})  --> the text
//     LuaDumpGlobals("globals.txt", true, -1, true)
//
// A table whose metatable has a function under "FormattedWrite" writes
// itself: the handler gets the running dump's writer and writes through
// LuaFilePrint and LuaFileIndent. A writer is accepted only while its dump
// runs. A table met again on the path being written is written as
// '!!!CYCLE!!!', one nested more than 200 deep as '!!!TOO DEEP!!!'. Main
// thread only.
#pragma once

#include "script/engine/lua_api.h"

// "LuaDumpGlobals" (target, sorted = true, maximum depth = -1, functions = false).
int LuaDumpGlobalsFunction(lua_State* L);
// "LuaDumpObject" and "LuaDumpFile" (target, key, value, sorted = true,
// depth = 0, maximum depth = -1, functions = false): the text for the
// target ":string", else nothing.
int LuaDumpObjectFunction(lua_State* L);
// "LuaFilePrint" (writer, format, ...): string.format of the rest, written
// to the running dump's writer.
int LuaFilePrint(lua_State* L);
// "LuaFileIndent" (writer, n): n tabs to the running dump's writer.
int LuaFileIndent(lua_State* L);
