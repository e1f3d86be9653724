// The operations on one stack position that native code uses.
#include "script/engine/lua_api.h"

#include "script/engine/core/lua_error.h"

#include <cstring>

namespace {

LuaValue* At(const LuaStackSlot& slot) { return slot.state->base + slot.index - 1; }

}  // namespace

bool LuaStackSlot::IsTable() const { return At(*this)->tag == LUA_TAG_TABLE; }
bool LuaStackSlot::IsNumber() const { return At(*this)->tag == LUA_TAG_NUMBER; }
bool LuaStackSlot::IsString() const {
    const int32_t tag = At(*this)->tag;
    return tag == LUA_TAG_STRING || tag == LUA_TAG_NUMBER;
}

const char* LuaStackSlot::ToCString() const {
    if (IsNumber()) LuaGcCheckStep(state);  // the conversion makes a string
    return LuaToLString(state, index, nullptr);
}

LuaStackSlot LuaStackSlot::PushLightUserdata(lua_State* L, void* pointer) {
    LuaPushLightUserdata(L, pointer);
    return Top(L);
}

LuaStackSlot LuaStackSlot::PushBoxedPointer(lua_State* L, void* pointer, const LuaAttachedHandle& metatable) {
    // Room for the box and, for a moment, its metatable, before anything is
    // written; beyond the engine's stack limit the push fails.
    if (!LuaCheckStack(L, 2)) LuaRunError(L, "stack overflow");
    void* payload = LuaNewUserdata(L, sizeof(void*));
    std::memcpy(payload, &pointer, sizeof(void*));
    if (metatable.tag == LUA_TAG_TABLE) {
        LuaValue mt;
        mt.value = metatable.value;
        mt.tag = LUA_TAG_TABLE;
        *L->top++ = mt;
        LuaSetMetatable(L, -2);
    }
    return Top(L);
}

LuaStackSlot LuaStackSlot::PushNewTable(lua_State* L, int32_t arraySize, int32_t hashSize) {
    LuaCreateTable(L, arraySize, hashSize);  // steps first when one is due
    return Top(L);
}

LuaStackSlot LuaStackSlot::PushCClosure(lua_State* L, LuaHostFunction function, int32_t n) {
    LuaPushCClosure(L, function, n);
    return Top(L);
}

LuaStackSlot LuaStackSlot::CreateTableField(const char* name) const {
    lua_State* L = state;
    LuaCreateTable(L, 0, 0);
    LuaPushValue(L, -1);
    LuaSetField(L, index, name);
    return Top(L);
}

void LuaStackSlot::SetMetatable() const { LuaSetMetatable(state, index); }

void LuaStackSlot::RestoreTop() const { LuaSetTop(state, index); }
