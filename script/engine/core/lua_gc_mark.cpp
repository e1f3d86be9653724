/*
 * Userdata and upvalues pass their references on at once, while tables, functions, prototypes and
 * threads are only queued on g->gray, which keeps the recursion shallow however deep the object
 * graph is.
 */
#include "script/engine/core/lua_gc_mark.h"

#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_table.h"

namespace {

void GrayToBlack(LuaGcHeader* o) { o->marks |= LUA_MARK_BLACK; }

void MarkTable(LuaGlobalState* g, LuaTable* t) {
    if (t != nullptr && LuaIsWhite(t)) LuaGcMarkObject(g, t);
}

}  // namespace

void LuaGcMarkObject(LuaGlobalState* g, LuaGcHeader* o) {
    o->marks &= static_cast<uint8_t>(~(LUA_MARK_WHITE0 | LUA_MARK_WHITE1));
    switch (o->tag) {
        case LUA_TAG_STRING:
        case LUA_TAG_WSTRING:
            return;  // no references
        case LUA_TAG_USERDATA: {
            LuaUserdata* u = static_cast<LuaUserdata*>(o);
            GrayToBlack(u);
            MarkTable(g, u->metatable);
            MarkTable(g, u->environment);
            return;
        }
        case LUA_TAG_UPVAL: {
            LuaUpvalue* uv = static_cast<LuaUpvalue*>(o);
            LuaGcMarkValue(g, uv->location);
            // An open upvalue stays gray, since the slot it points to lies outside it and can
            // still change; a closed one holds its own value and is finished.
            if (uv->location == &uv->closedValue) GrayToBlack(uv);
            return;
        }
        case LUA_TAG_FUNCTION:
            static_cast<LuaClosureHeader*>(o)->grayLink = g->gray;
            break;
        case LUA_TAG_TABLE:
            static_cast<LuaTable*>(o)->grayLink = g->gray;
            break;
        case LUA_TAG_PROTO:
            static_cast<LuaProto*>(o)->grayLink = g->gray;
            break;
        case LUA_TAG_THREAD:
            static_cast<lua_State*>(o)->grayLink = g->gray;
            break;
        default:
            return;
    }
    // Each queued type stored the old head in its own grayLink above, so this push loses nothing.
    g->gray = o;
}
