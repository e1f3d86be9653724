// Raising script errors and catching them in protected runs.
//
// A script error is a C++ exception (LuaScriptError) carrying the status.
// LuaThrow throws it and only LuaRunProtected catches it, so destructors of
// every native frame in between run. Native code in between uses RAII and
// never swallows it. Without a protected run the thread is reset, the panic
// function runs and the program ends through FatalExit(1).
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdarg>
#include <cstdint>

// Status codes of loads and protected runs.
enum : int32_t {
    LUA_STATUS_OK = 0,
    LUA_STATUS_RUNTIME = 2,
    LUA_STATUS_SYNTAX = 3,
    LUA_STATUS_MEMORY = 4,
    LUA_STATUS_ERROR_HANDLING = 5,
    LUA_STATUS_FILE = 6,
};

// The one exception type of script errors.
struct LuaScriptError {
    int32_t status;
};

// One per active protected run, chained from the thread, innermost first.
struct LuaErrorCatcher {
    LuaErrorCatcher* previous;
    int32_t status;
};

typedef void (*LuaProtectedBody)(lua_State* L, void* userValue);

// Runs body under a new catcher; answers 0 or the status it raised.
int32_t LuaRunProtected(lua_State* L, LuaProtectedBody body, void* userValue);

// Raises status; never returns.
[[noreturn]] void LuaThrow(lua_State* L, int32_t status);

// Formats the message (LuaPushVFormatted), puts the position of the
// running script function in front of it, passes it through the message
// handler and raises it as a run-time error (status 2).
[[noreturn]] void LuaRunError(lua_State* L, const char* format, ...);

// Stores the error value of status at slot and sets the top just above it:
// 4 "not enough memory", 5 "error in error handling", 2 and 3 the value on
// the top of the stack.
void LuaSetErrorObject(lua_State* L, int32_t status, LuaValue* slot);

// Shrinks a call-record array that overflowed past the normal limit back to
// it, when fewer records are in use.
void LuaRestoreCallLimit(lua_State* L);
