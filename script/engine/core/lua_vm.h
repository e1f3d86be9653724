// The virtual machine: runs compiled script functions, and the operations
// with metamethods that the interface and the libraries share.
#pragma once

#include "script/engine/core/lua_state.h"
#include "script/engine/core/lua_tag_methods.h"

#include <cstdint>

// Runs from the running call record until the call that entered returns;
// nested counts the script calls entered without recursion.
void LuaVmExecute(lua_State* L, int32_t nested);

// t[key] into result, with __index chains.
void LuaVmGetTable(lua_State* L, const LuaValue* t, const LuaValue* key, LuaValue* result);
// t[key] = value, with __newindex chains.
void LuaVmSetTable(lua_State* L, const LuaValue* t, const LuaValue* key, const LuaValue* value);
// == for two values of the same tag.
bool LuaVmEqual(lua_State* L, const LuaValue* a, const LuaValue* b);
bool LuaVmLessThan(lua_State* L, const LuaValue* a, const LuaValue* b);
bool LuaVmLessEqual(lua_State* L, const LuaValue* a, const LuaValue* b);
// Arithmetic (events ADD to UNM) with coercion and metamethods.
void LuaVmArith(lua_State* L, LuaValue* result, const LuaValue* b, const LuaValue* c, LuaEvent event);
// Concatenates count (>= 2) registers ending at last into the first of them.
void LuaVmConcat(lua_State* L, int32_t count, int32_t last);
// The length operator into result.
void LuaVmLength(lua_State* L, LuaValue* result, const LuaValue* v);

// Numbers add and subtract as 32-bit words, wrapping around.
inline LuaNumber LuaWrapAdd(LuaNumber a, LuaNumber b) {
    return static_cast<LuaNumber>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline LuaNumber LuaWrapSub(LuaNumber a, LuaNumber b) {
    return static_cast<LuaNumber>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Arithmetic on two numbers with the engine's rules (division by zero and
// overflow raise); event ADD to UNM.
LuaNumber LuaVmArithNumbers(lua_State* L, LuaEvent event, LuaNumber a, LuaNumber b);
// Power in double precision, truncated toward zero, saturating at the
// 32-bit limits; 0 for a result that is no number.
LuaNumber LuaVmPower(LuaNumber a, LuaNumber b);
