// Script functions run later, counted in the scheduler's logic ticks:
// the globals doDelayed, replaceDelayed, killDelayed and getTickCount.
//
// The host advances the schedule one step per logic tick. When the program
// director reaches CloseSignal every pending call is dropped and nothing
// new is scheduled. Errors of delayed functions are dropped: they neither
// reach a report nor stop the schedule. Main thread only.
#pragma once

#include "kvcore/interface/callback_holder.h"
#include "script/bindings/lua_object.h"

#include <cstdint>
#include <memory>
#include <vector>

struct DELAYED_CALL {
    int32_t repeat;     // non-zero: runs every period
    int32_t id;         // from one process-wide counter, never reused
    int32_t period;     // ticks
    int32_t remaining;  // ticks until the next call
    LuaObject function;
    // Scheduled by a call of the step that is running: it counts from the
    // next step on.
    bool addedInStep = false;
};

class LUA_DELAYED_CALLS {
public:
    // Stores the four functions in the state's globals and registers for
    // CloseSignal with the program director when there is one.
    explicit LUA_DELAYED_CALLS(lua_State* L);
    ~LUA_DELAYED_CALLS();
    LUA_DELAYED_CALLS(const LUA_DELAYED_CALLS&) = delete;
    LUA_DELAYED_CALLS& operator=(const LUA_DELAYED_CALLS&) = delete;

    // One tick: every entry counts down; due ones are called in list order.
    // Entries that the called functions schedule wait for the next step, so
    // a function that schedules itself again with a delay of 1 runs once per
    // step instead of again and again within one.
    void Step();
    bool IsEmpty() const { return entries_.empty(); }
    // Drops every entry; from now on nothing is scheduled.
    void OnCloseSignal();

private:
    static int DoDelayedFunction(void* object, lua_State* L);
    static int ReplaceDelayedFunction(void* object, lua_State* L);
    static int KillDelayedFunction(void* object, lua_State* L);
    static int GetTickCountFunction(void* object, lua_State* L);

    // doDelayed with the first `skip` arguments left out.
    int DoDelayed(lua_State* L, int32_t skip);
    void Remove(int32_t id);

    lua_State* state_;
    bool closed_ = false;
    bool stepping_ = false;
    std::vector<std::unique_ptr<DELAYED_CALL>> entries_;
    CALLBACK_HOLDER closeSignal_;
};
