/*
 * Finds a value's metatable and looks up event handlers in it by interned name, with
 * LuaFastHandler remembering misses in the metatable's absence flags.
 */
#include "script/engine/core/lua_tag_methods.h"

LuaTable* LuaMetatableOf(lua_State* L, const LuaValue* v) {
    switch (v->tag) {
        case LUA_TAG_TABLE:
            return LuaAsTable(v)->metatable;
        case LUA_TAG_USERDATA:
            return static_cast<LuaUserdata*>(v->value.object)->metatable;
        default:
            return v->tag >= 0 && v->tag < LUA_TYPE_METATABLE_COUNT ? L->global->typeMetatables[v->tag] : nullptr;
    }
}

const LuaValue* LuaFastHandler(lua_State* L, LuaTable* mt, LuaEvent event) {
    if (mt == nullptr) return nullptr;
    if ((mt->absenceFlags & (1u << event)) != 0) return nullptr;
    const LuaValue* handler = LuaTableGetString(mt, L->global->eventNames[event]);
    if (LuaIsNil(handler)) {
        // Later calls skip the lookup until LuaTableSet on this metatable clears the flags. They
        // have 8 bits, so event must be below 8.
        mt->absenceFlags = static_cast<uint8_t>(mt->absenceFlags | (1u << event));
        return nullptr;
    }
    return handler;
}

const LuaValue* LuaHandlerOf(lua_State* L, const LuaValue* v, LuaEvent event) {
    LuaTable* mt = LuaMetatableOf(L, v);
    if (mt == nullptr) return &LuaNilValue;
    return LuaTableGetString(mt, L->global->eventNames[event]);
}
