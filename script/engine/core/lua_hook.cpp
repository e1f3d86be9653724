/*
 * Keeps the hook, its user value and its count in the lua_State, where removal resets them
 * together.
 */
#include "script/engine/core/lua_hook.h"

void LuaSetCountHook(lua_State* L, LuaCountHook hook, int32_t count, void* userValue) {
    if (hook == nullptr || count < 1) {
        hook = nullptr;
        count = 0;
        userValue = nullptr;
    }
    L->countHook = hook;
    L->countHookUserValue = userValue;
    L->hookCount = count;
    L->hookCountdown = count;
}

LuaCountHook LuaGetCountHook(lua_State* L) { return L->countHook; }

void* LuaGetCountHookUserValue(lua_State* L) { return L->countHookUserValue; }

void LuaRunCountHook(lua_State* L) {
    // Restarted before the check, so a missing or suspended hook also waits a full count before
    // the next call.
    L->hookCountdown = L->hookCount;
    if (L->countHook == nullptr || L->hooksSuspended != 0) return;
    const LuaHookSuspension suspension(L);
    L->countHook(L);
}
