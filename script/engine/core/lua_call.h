// Calls: starting and ending script and host calls, nested and protected
// calls, the call-record array, and the open upvalues of the stack.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdint>

enum : int32_t {
    LUA_ALL_RESULTS = -1,
    LUA_MAX_HOST_CALLS = 200,       // "C stack overflow" at this depth
    LUA_HOST_CALLS_HARD_LIMIT = 225,  // status 5 from here
};

// What LuaPreCall started.
enum LuaPreCallResult : int32_t {
    LUA_PRECALL_SCRIPT = 0,  // a script frame is pushed; the interpreter runs it
    LUA_PRECALL_HOST = 1,    // a host function ran and its results are in place
};

LuaPreCallResult LuaPreCall(lua_State* L, LuaValue* function, int32_t wantedResults);
// Ends the running call: moves its results (from firstResult to the top)
// to its function slot. Answers whether a fixed number was wanted.
bool LuaPostCall(lua_State* L, LuaValue* firstResult);

// Unprotected call of the function in the slot with the values above it.
void LuaCall(lua_State* L, LuaValue* function, int32_t wantedResults);
// Protected call of the function below the top argumentCount values;
// handlerIndex is 0 (none) or the interface index of the message handler.
// On error the error value replaces the function and its arguments.
int32_t LuaPCall(lua_State* L, int32_t argumentCount, int32_t wantedResults, int32_t handlerIndex);

// The open upvalue of the slot, created when absent.
LuaUpvalue* LuaFindUpvalue(lua_State* L, LuaValue* slot);

// Raises the top value as a run-time error after the message handler.
[[noreturn]] void LuaErrorMessage(lua_State* L);

// A new call record above the running one.
LuaCallRecord* LuaNextCallRecord(lua_State* L);
