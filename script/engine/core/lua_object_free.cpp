/*
 * Releases a collectable object by the tag in its header. Closures and full userdata are single
 * blocks freed here directly; the other kinds go to the module that manages them.
 */
#include "script/engine/core/lua_object_free.h"

#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"
#include "script/engine/core/lua_upvalue.h"

void LuaFreeObject(lua_State* L, LuaGcHeader* object) {
    switch (object->tag) {
        case LUA_TAG_STRING:
        case LUA_TAG_WSTRING:
            LuaFreeStringObject(L, object);
            break;
        case LUA_TAG_TABLE:
            LuaTableFree(L, static_cast<LuaTable*>(object));
            break;
        case LUA_TAG_FUNCTION: {
            LuaClosureHeader* closure = static_cast<LuaClosureHeader*>(object);
            // The block size is worked out again from the closure's kind and upvalue count, so
            // both must still hold their creation values. The prototype and upvalues it points to
            // are objects of their own and stay.
            LuaMemFree(L, closure,
                       closure->kind == 1 ? LuaCClosureSize(closure->upvalueCount)
                                          : LuaScriptClosureSize(closure->upvalueCount));
            break;
        }
        case LUA_TAG_USERDATA:
            // The payload lies in the same block, so one release covers both.
            LuaMemFree(L, object, LuaUserdataSize(static_cast<LuaUserdata*>(object)->length));
            break;
        case LUA_TAG_PROTO:
            LuaProtoFree(L, static_cast<LuaProto*>(object));
            break;
        case LUA_TAG_UPVAL:
            LuaFreeUpvalue(L, static_cast<LuaUpvalue*>(object));
            break;
        default:
            break;  // the main thread is freed with the state block
    }
}
