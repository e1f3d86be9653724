/*
 * Detaches captured variables from a thread's stack before their slots are reused, and frees
 * upvalue objects.
 */
#include "script/engine/core/lua_upvalue.h"

#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_memory.h"

void LuaCloseUpvalues(lua_State* L, LuaValue* level) {
    LuaUpvalue* uv;
    // Stopping at the first lower slot works only while the list runs from the highest stack
    // address down.
    while ((uv = L->openUpvalues) != nullptr && uv->location >= level) {
        L->openUpvalues = static_cast<LuaUpvalue*>(uv->next);
        if (LuaGcIsDead(L->global, uv)) {
            LuaFreeUpvalue(L, uv);  // no closure reaches it any more
            continue;
        }
        // Off the global list of open upvalues, then closed over its value.
        uv->open.next->open.previous = uv->open.previous;
        uv->open.previous->open.next = uv->open.next;
        // The copy reads through location, so it must come before location is redirected.
        uv->closedValue = *uv->location;
        uv->location = &uv->closedValue;
        LuaGcLinkClosedUpvalue(L, uv);
    }
}

void LuaFreeUpvalue(lua_State* L, LuaUpvalue* upvalue) {
    // Only an open upvalue still has list links to undo.
    if (upvalue->location != &upvalue->closedValue) {
        upvalue->open.next->open.previous = upvalue->open.previous;
        upvalue->open.previous->open.next = upvalue->open.next;
    }
    LuaMemFree(L, upvalue, sizeof(LuaUpvalue));
}
