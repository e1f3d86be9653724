// The package library: require and module, and the package table with
// the four searchers, the search paths and the loaded and preload tables.
//
// Script modules are found through backslash-separated templates, each
// file name resolved inside the state's script folder like loadfile.
// Native modules can be found as files but are never loaded: every attempt
// reports that dynamic libraries are not enabled.
#pragma once

#include "script/engine/core/lua_state.h"

// Opens the library (called by the library opener with the name
// "package"): the package table, also the environment of the searchers,
// require and module; answers the table (one result).
int LuaOpenPackageLibrary(lua_State* L);

// Tries the templates of the environment's field ("path" or "cpath") with
// the name's dots turned into backslashes. Pushes the first file name that
// opens and answers it; else pushes the "no file" lines of every name
// tried and answers null.
const char* LuaFindModuleFile(lua_State* L, const char* name, const char* field);
// Pushes and answers the entry function name of a native module:
// "luaopen_" and the name after its first hyphen, dots as underscores.
const char* LuaModuleEntryName(lua_State* L, const char* name);
