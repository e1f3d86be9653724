/*
 * Allocates script closures and closed upvalues, sets their fields and then puts them on the
 * object list, where the collector finds them.
 */
#include "script/engine/core/lua_closure.h"

#include "script/engine/core/lua_memory.h"

LuaScriptClosure* LuaScriptClosureCreate(lua_State* L, LuaProto* proto, int32_t upvalueCount, LuaTable* environment) {
    LuaScriptClosure* c = static_cast<LuaScriptClosure*>(
        LuaMemRealloc(L, nullptr, 0, LuaScriptClosureSize(static_cast<size_t>(upvalueCount))));
    c->kind = 0;
    c->upvalueCount = static_cast<uint8_t>(upvalueCount);
    c->grayLink = nullptr;
    c->environment = environment;
    c->proto = proto;
    // The collector skips null slots, so a closure can be traversed before its upvalues are
    // filled.
    for (int32_t i = 0; i < upvalueCount; ++i) c->Upvalues()[i] = nullptr;
    LuaLinkObject(L, c, LUA_TAG_FUNCTION);
    return c;
}

LuaUpvalue* LuaUpvalueCreateClosed(lua_State* L) {
    LuaUpvalue* uv = static_cast<LuaUpvalue*>(LuaMemRealloc(L, nullptr, 0, sizeof(LuaUpvalue)));
    LuaSetNil(&uv->closedValue);
    // The location points into the object itself, so a closed upvalue must stay at its address.
    uv->location = &uv->closedValue;
    LuaLinkObject(L, uv, LUA_TAG_UPVAL);
    return uv;
}
