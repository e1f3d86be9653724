// The incremental collector: tri-colour mark and sweep in small steps
// interleaved with script execution, with weak tables, finalizers of
// userdata ("__gc") and the write barriers that keep marking sound.
#pragma once

#include "script/engine/core/lua_gc_mark.h"
#include "script/engine/core/lua_table.h"

#include <cstdint>

// One incremental step, paid for by the bytes allocated since the last.
void LuaGcStep(lua_State* L);
// A complete cycle; the finalizers it separates run before it returns.
void LuaGcFullCollect(lua_State* L);

// Control codes of LuaGc.
enum : int32_t {
    LUA_GC_STOP = 0,
    LUA_GC_RESTART = 1,
    LUA_GC_COLLECT = 2,
    LUA_GC_COUNT_KB = 3,
    LUA_GC_COUNT_BYTES = 4,
    LUA_GC_STEP = 5,
    LUA_GC_SET_PAUSE = 6,
    LUA_GC_SET_STEP_MULTIPLIER = 7,
};
// Controls the collector (codes above); -1 for an unknown code.
int32_t LuaGc(lua_State* L, int32_t what, int32_t data);

// Runs a step when the bytes in use have reached the threshold.
inline void LuaGcCheckStep(lua_State* L) {
    if (L->global->bytesInUse >= L->global->threshold) LuaGcStep(L);
}

inline bool LuaIsBlack(const LuaGcHeader* o) { return (o->marks & LUA_MARK_BLACK) != 0; }

// A black object comes to reference a white one (outside tables).
void LuaGcBarrier(lua_State* L, LuaGcHeader* black, LuaGcHeader* white);
// A white key or value was stored into a black table: the table turns gray
// again and is traversed once more in the atomic phase.
void LuaGcTableBackBarrier(lua_State* L, LuaTable* t);

inline void LuaGcObjectBarrier(lua_State* L, LuaGcHeader* parent, LuaGcHeader* child) {
    if (child != nullptr && LuaIsWhite(child) && LuaIsBlack(parent)) LuaGcBarrier(L, parent, child);
}
inline void LuaGcValueBarrier(lua_State* L, LuaGcHeader* parent, const LuaValue* v) {
    if (LuaIsCollectable(v)) LuaGcObjectBarrier(L, parent, v->value.object);
}
inline void LuaGcTableBarrier(lua_State* L, LuaTable* t, const LuaValue* v) {
    if (LuaIsCollectable(v) && LuaIsWhite(v->value.object) && LuaIsBlack(t)) LuaGcTableBackBarrier(L, t);
}
inline void LuaGcTableObjectBarrier(lua_State* L, LuaTable* t, LuaGcHeader* o) {
    if (o != nullptr && LuaIsWhite(o) && LuaIsBlack(t)) LuaGcTableBackBarrier(L, t);
}

// A closed upvalue joins the object list, coloured so that its new value
// stays reachable.
void LuaGcLinkClosedUpvalue(lua_State* L, LuaUpvalue* uv);
// True when the object carries the white of the current sweep's dead.
bool LuaGcIsDead(const LuaGlobalState* g, const LuaGcHeader* o);

// For closing: moves every userdata with a "__gc" handler to the
// to-be-finalized list, reached or not, then runs the pending finalizers.
void LuaGcSeparateAllFinalizable(lua_State* L);
// Runs every pending finalizer, each in its own protected call.
void LuaGcCallAllFinalizers(lua_State* L);
