// Marking of reached objects: a white object turns gray and, when it has
// references of its own, joins the gray list for traversal.
#pragma once

#include "script/engine/core/lua_state.h"

inline bool LuaIsWhite(const LuaGcHeader* o) { return (o->marks & (LUA_MARK_WHITE0 | LUA_MARK_WHITE1)) != 0; }

void LuaGcMarkObject(LuaGlobalState* g, LuaGcHeader* o);
inline void LuaGcMarkValue(LuaGlobalState* g, const LuaValue* v) {
    if (LuaIsCollectable(v) && LuaIsWhite(v->value.object)) LuaGcMarkObject(g, v->value.object);
}
