// LUA_CALL_TIME_LIMIT: the time limit of the calls that native code makes
// into a script state ("debug" / "lua_call_timeout_msec"). A call that has
// not returned when its time is up is stopped through the engine's count
// hook: the instruction it runs next raises "script call stopped after N
// ms" with its position, as any run-time error does, and so does every
// instruction after that until the call is back in native code, so a
// pcall in the script cannot hold on to it. The caller gets the error as
// the failure of its call and reports it as it reports any other.
//
// The outermost timed call of the state starts the clock; the calls that
// scripts make through native functions run on its time. Main thread only.
#pragma once

#include "platform/clock.h"
#include "script/engine/lua_api.h"

#include <cstdint>

class LUA_CALL_TIME_LIMIT {
public:
    using CLOCK = uint64_t (*)();
    // Instructions between two looks at the clock.
    static constexpr int32_t CHECK_INTERVAL = 10000;

    // Installs the count hook on the state; a limit of 0 or less installs
    // nothing and stops no call.
    LUA_CALL_TIME_LIMIT(lua_State* L, int32_t limitMs, CLOCK clock = &platform::GetTickCount64);
    // Removes the hook.
    ~LUA_CALL_TIME_LIMIT();
    LUA_CALL_TIME_LIMIT(const LUA_CALL_TIME_LIMIT&) = delete;
    LUA_CALL_TIME_LIMIT& operator=(const LUA_CALL_TIME_LIMIT&) = delete;

    int32_t GetLimit() const { return limitMs_; }
    // The limit installed on the state; null without one.
    static LUA_CALL_TIME_LIMIT* Of(lua_State* L);

private:
    friend class LUA_TIMED_CALL;
    static void Hook(lua_State* L);
    void Enter();
    void Leave();

    lua_State* state_;
    int32_t limitMs_;
    CLOCK clock_;
    int32_t depth_ = 0;       // timed calls running
    uint64_t start_ = 0;      // when the outermost began
    bool expired_ = false;    // every instruction raises until it returns
};

// Times one call from native code into the state while it lives: made
// around each protected call that runs script code on native code's
// behalf. Nothing on a state without a limit.
class LUA_TIMED_CALL {
public:
    explicit LUA_TIMED_CALL(lua_State* L);
    ~LUA_TIMED_CALL();
    LUA_TIMED_CALL(const LUA_TIMED_CALL&) = delete;
    LUA_TIMED_CALL& operator=(const LUA_TIMED_CALL&) = delete;

private:
    LUA_CALL_TIME_LIMIT* limit_;
};

// LuaPCall as one timed call.
int32_t LuaTimedPCall(lua_State* L, int32_t argumentCount, int32_t wantedResults, int32_t handlerIndex);
