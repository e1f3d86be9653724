// Creation of script function closures and of the upvalues they hold.
#pragma once

#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_table.h"

// A script closure of proto with upvalueCount empty upvalue slots and the
// environment table, on the object list; the caller fills the upvalues.
LuaScriptClosure* LuaScriptClosureCreate(lua_State* L, LuaProto* proto, int32_t upvalueCount, LuaTable* environment);

// A closed upvalue holding nil, on the object list.
LuaUpvalue* LuaUpvalueCreateClosed(lua_State* L);
