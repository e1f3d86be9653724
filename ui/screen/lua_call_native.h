// LuaCallNative: how scripts call a built-in function of the expression
// language. A built-in handed to a script becomes a closure of this
// function with two upvalues: the built-in and the host's variable class
// that converts the values.
#pragma once

class ILUA;
struct lua_State;

// Converts the script arguments into values, calls the built-in over them
// and pushes its results: their number.
int LuaCallNative(lua_State* L);

// Installs LuaCallNative as the host's bridge for built-in functions.
void InstallNativeCallBridge(ILUA& host);
// The same for the program's host, when one exists.
void InstallNativeCallBridge();
