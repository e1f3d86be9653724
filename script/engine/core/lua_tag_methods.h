// Metatables and the handlers (metamethods) they hold.
#pragma once

#include "script/engine/core/lua_table.h"

// Events in the order of the global state's event names.
enum LuaEvent : int32_t {
    LUA_EVENT_INDEX, LUA_EVENT_NEWINDEX, LUA_EVENT_GC, LUA_EVENT_MODE, LUA_EVENT_EQ,
    LUA_EVENT_ADD, LUA_EVENT_SUB, LUA_EVENT_MUL, LUA_EVENT_DIV, LUA_EVENT_MOD, LUA_EVENT_POW,
    LUA_EVENT_UNM, LUA_EVENT_LEN, LUA_EVENT_LT, LUA_EVENT_LE, LUA_EVENT_CONCAT, LUA_EVENT_CALL,
};

// The metatable of a value: its own for tables and full userdata, else the
// per-type metatable of its tag; null when there is none.
LuaTable* LuaMetatableOf(lua_State* L, const LuaValue* v);

// The handler of one of the first five events in metatable mt, consulting
// and keeping its absence flags; null when absent.
const LuaValue* LuaFastHandler(lua_State* L, LuaTable* mt, LuaEvent event);

// The handler of a value for an event; the shared nil when there is none.
const LuaValue* LuaHandlerOf(lua_State* L, const LuaValue* v, LuaEvent event);
