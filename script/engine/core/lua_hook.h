// The count hook: a host function that the interpreter calls every n
// instructions it runs, as the count hook of the reference language's
// debug interface does. Hosts use it to stop scripts that run too long.
//
// The hook may raise an error (LuaRunError): it unwinds from the
// instruction that was about to run, with that instruction's position,
// like any run-time error of it. It must not run script code. Hooks are
// off while a hook or a finalizer runs.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstdint>

// Installs the hook, called every count instructions from now on; a null
// hook or a count below 1 removes it. One hook per thread.
void LuaSetCountHook(lua_State* L, LuaCountHook hook, int32_t count, void* userValue);
LuaCountHook LuaGetCountHook(lua_State* L);
void* LuaGetCountHookUserValue(lua_State* L);

// The interpreter's step when the countdown ran out: starts the next
// count and calls the hook unless hooks are suspended.
void LuaRunCountHook(lua_State* L);

// Hooks are off while one lives; the previous setting comes back when it
// goes, also when an error unwinds through it.
class LuaHookSuspension {
public:
    explicit LuaHookSuspension(lua_State* L) : L_(L), previous_(L->hooksSuspended) { L->hooksSuspended = 1; }
    ~LuaHookSuspension() { L_->hooksSuspended = previous_; }
    LuaHookSuspension(const LuaHookSuspension&) = delete;
    LuaHookSuspension& operator=(const LuaHookSuspension&) = delete;

private:
    lua_State* L_;
    uint8_t previous_;
};
