/*
 * Resizes the value stack and repairs the pointers into it, since the block may move.
 */
#include "script/engine/core/lua_stack.h"

#include "script/engine/core/lua_memory.h"

void LuaReallocStack(lua_State* L, int32_t usableSize) {
    const int32_t newSize = usableSize + LUA_EXTRA_STACK;
    LuaValue* old = L->stack;
    LuaValue* stack = LuaMemResizeVector(L, L->stack, static_cast<size_t>(L->stackSize),
                                         static_cast<size_t>(newSize), LUA_LIMIT_STACK_SLOTS);
    // Slots gained are set to nil; when shrinking, the loop does not run.
    for (int32_t i = L->stackSize; i < newSize; ++i) LuaSetNil(&stack[i]);
    L->stack = stack;
    L->stackSize = newSize;
    L->stackLast = stack + usableSize;
    // Move every pointer into the stack by the same distance.
    auto moved = [old, stack](LuaValue* p) { return stack + (p - old); };
    L->top = moved(L->top);
    L->base = moved(L->base);
    for (LuaCallRecord* ci = L->callRecords; ci <= L->currentCall; ++ci) {
        ci->base = moved(ci->base);
        ci->function = moved(ci->function);
        ci->top = moved(ci->top);
    }
    // Open upvalues point into the stack and must follow it. Closed ones point at their own value.
    for (LuaUpvalue* uv = L->openUpvalues; uv != nullptr; uv = static_cast<LuaUpvalue*>(uv->next)) {
        uv->location = moved(uv->location);
    }
}

void LuaGrowStack(lua_State* L, int32_t n) {
    // With 45 slots, a request for 10 gives 90 usable and 96 in total; a request for 100 gives 145
    // usable and 151 in total.
    if (n <= L->stackSize) {
        LuaReallocStack(L, 2 * L->stackSize);
    } else {
        LuaReallocStack(L, L->stackSize + n);
    }
}
