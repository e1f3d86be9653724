// The log line of a script function that a native caller called and that
// raised: "error when calling lua function : <message>" on the channel
// "lua" at level 1, whoever called it.
#pragma once

#include <cstdint>

struct lua_State;

// Logs the error value at the stack index; its text when it is a string,
// else the empty text. The stack is left as it was.
void LogScriptCallError(lua_State* L, int32_t index);
