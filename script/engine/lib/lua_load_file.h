// Loading a script file as a chunk, for native callers (any path) and for
// scripts (names inside the state's script folder only).
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdint>
#include <cstdio>
#include <string>

// The reader of one file: after a skipped first line it hands out one "\n"
// first, so that line numbers stay right.
struct LuaFileReaderState {
    int32_t extraLine;
    FILE* file;
    char block[512];
};
const char* LuaFileReader(lua_State* L, void* data, size_t* size);

// Loads the file (null: the standard input) under the chunk name "@name".
// A first line starting with '#' or '@' is skipped. A precompiled file
// (first byte ESC) is reopened in binary mode only when acceptPrecompiled
// is set; otherwise the load refuses it. Answers the status (6: the file
// could not be opened or read) with the function or the message pushed.
int32_t LuaLoadFile(lua_State* L, const char* fileName, bool acceptPrecompiled = false);
// Replaces the chunk name at nameIndex by "cannot <action> <name>:
// (unsupported)" (the name without its first character) and answers 6.
int32_t LuaFileError(lua_State* L, const char* action, int32_t nameIndex);

// The folder in which scripts' own file names are resolved (the host sets
// the program's folder). Without one, names resolve in the working folder.
void LuaSetScriptFolder(lua_State* L, const char* folder);
// The path of a file name that comes from a script, inside the script
// folder: '\' and '/' both separate; false for an absolute name, a drive or
// a ".." component.
bool LuaScriptFilePath(lua_State* L, const char* name, std::string* path);
// LuaLoadFile for a name that comes from a script: '\' and '/' both
// separate, and an absolute name, a drive or a ".." component is refused
// as "cannot open <name>: (unsupported)". Null reads the standard input.
int32_t LuaLoadScriptFile(lua_State* L, const char* name);
