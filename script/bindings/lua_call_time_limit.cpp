/*
 * Stops script calls that outlast a limit by raising an error from the engine's count hook. A
 * LUA_TIMED_CALL finds the limit through the hook's user value and brackets the call with Enter
 * and Leave, whose depth count lets the outermost call alone start the clock. Once time is up the
 * hook interval drops to 1, until the outermost Leave restores it.
 */
#include "script/bindings/lua_call_time_limit.h"

LUA_CALL_TIME_LIMIT::LUA_CALL_TIME_LIMIT(lua_State* L, int32_t limitMs, CLOCK clock)
    : state_(L), limitMs_(limitMs > 0 ? limitMs : 0), clock_(clock) {
    if (state_ != nullptr && limitMs_ > 0) LuaSetCountHook(state_, &Hook, CHECK_INTERVAL, this);
}

LUA_CALL_TIME_LIMIT::~LUA_CALL_TIME_LIMIT() {
    // A hook that other code has installed since stays in place.
    if (state_ != nullptr && Of(state_) == this) LuaSetCountHook(state_, nullptr, 0, nullptr);
}

LUA_CALL_TIME_LIMIT* LUA_CALL_TIME_LIMIT::Of(lua_State* L) {
    if (L == nullptr || LuaGetCountHook(L) != &Hook) return nullptr;
    return static_cast<LUA_CALL_TIME_LIMIT*>(LuaGetCountHookUserValue(L));
}

void LUA_CALL_TIME_LIMIT::Hook(lua_State* L) {
    LUA_CALL_TIME_LIMIT* self = Of(L);
    if (self == nullptr || self->depth_ == 0) return;
    if (!self->expired_) {
        // With a limit of 500, a call at 499 ms runs on and one at 500 ms expires.
        if (self->clock_() - self->start_ < uint64_t(self->limitMs_)) return;
        self->expired_ = true;
        LuaSetCountHook(L, &Hook, 1, self);
    }
    LuaRunError(L, "script call stopped after %d ms", self->limitMs_);
}

void LUA_CALL_TIME_LIMIT::Enter() {
    if (depth_++ > 0) return;
    start_ = clock_();
    expired_ = false;
}

void LUA_CALL_TIME_LIMIT::Leave() {
    if (--depth_ > 0 || !expired_) return;
    expired_ = false;
    LuaSetCountHook(state_, &Hook, CHECK_INTERVAL, this);
}

LUA_TIMED_CALL::LUA_TIMED_CALL(lua_State* L) : limit_(LUA_CALL_TIME_LIMIT::Of(L)) {
    if (limit_ != nullptr) limit_->Enter();
}

LUA_TIMED_CALL::~LUA_TIMED_CALL() {
    if (limit_ != nullptr) limit_->Leave();
}

int32_t LuaTimedPCall(lua_State* L, int32_t argumentCount, int32_t wantedResults, int32_t handlerIndex) {
    const LUA_TIMED_CALL timed(L);
    return LuaPCall(L, argumentCount, wantedResults, handlerIndex);
}
