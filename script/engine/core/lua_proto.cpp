/*
 * Creates and releases function prototypes. A new one starts with no arrays, and its counts later
 * tell the release how large each array is.
 */
#include "script/engine/core/lua_proto.h"

#include "script/engine/core/lua_memory.h"

LuaProto* LuaProtoCreate(lua_State* L) {
    LuaProto* p = static_cast<LuaProto*>(LuaMemRealloc(L, nullptr, 0, sizeof(LuaProto)));
    p->constants = nullptr;
    p->code = nullptr;
    p->protos = nullptr;
    p->lineInfo = nullptr;
    p->localVars = nullptr;
    p->upvalueNames = nullptr;
    p->source = nullptr;
    p->upvalueNameCount = 0;
    p->constantCount = 0;
    p->codeCount = 0;
    p->lineInfoCount = 0;
    p->protoCount = 0;
    p->localVarCount = 0;
    p->lineDefined = 0;
    p->lastLineDefined = 0;
    p->grayLink = nullptr;
    p->upvalueCount = 0;
    p->parameterCount = 0;
    p->varargFlags = 0;
    p->maxStackSize = 0;
    // Linked last, so the object list never holds a prototype with unset fields.
    LuaLinkObject(L, p, LUA_TAG_PROTO);
    return p;
}

void LuaProtoFree(lua_State* L, LuaProto* p) {
    // Each count must equal the allocated length of its array, since it is passed on as the size
    // being released.
    LuaMemFreeVector(L, p->code, static_cast<size_t>(p->codeCount));
    LuaMemFreeVector(L, p->protos, static_cast<size_t>(p->protoCount));
    LuaMemFreeVector(L, p->constants, static_cast<size_t>(p->constantCount));
    LuaMemFreeVector(L, p->lineInfo, static_cast<size_t>(p->lineInfoCount));
    LuaMemFreeVector(L, p->localVars, static_cast<size_t>(p->localVarCount));
    LuaMemFreeVector(L, p->upvalueNames, static_cast<size_t>(p->upvalueNameCount));
    // The record goes last because the lines above read its pointers and counts.
    LuaMemFree(L, p, sizeof(LuaProto));
}
