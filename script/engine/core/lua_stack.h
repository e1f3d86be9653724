// The value stack: growth and the plain pushes the engine itself uses.
#pragma once

#include "script/engine/core/lua_state.h"

// Reallocates the stack to usableSize + 6 slots and moves every pointer
// into it (thread, call records, open upvalues).
void LuaReallocStack(lua_State* L, int32_t usableSize);
// Grows the stack for n more slots: twice its size when n fits in it, else
// its size plus n.
void LuaGrowStack(lua_State* L, int32_t n);
// Makes sure n slots are free above the top.
inline void LuaEnsureStack(lua_State* L, int32_t n) {
    if (reinterpret_cast<char*>(L->stackLast) - reinterpret_cast<char*>(L->top) <=
        static_cast<ptrdiff_t>(n) * static_cast<ptrdiff_t>(sizeof(LuaValue))) {
        LuaGrowStack(L, n);
    }
}
// Pushes a value slot; the caller has made room.
inline void LuaPushValue(lua_State* L, const LuaValue* v) {
    *L->top = *v;
    ++L->top;
}
