// The time limit of calls from native code into scripts: on a clock the
// scripts advance themselves, and in the scripting host, whose calls an
// endless loop no longer holds.
#include "script/bindings/lua_call_time_limit.h"
#include "script/bindings/lua_imp.h"
#include "tests/config/core_services_test_support.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using test_support::LOG_CAPTURE;

// The time the scripts see: advance(ms) moves it on.
uint64_t g_now = 0;
uint64_t FakeClock() { return g_now; }

int Advance(lua_State* L) {
    g_now += uint64_t(LuaToNumber(L, 1));
    return 0;
}

// inner(f): calls f as a timed call of its own, as native code that a
// script called would.
int Inner(lua_State* L) {
    LuaPushValue(L, 1);
    if (LuaTimedPCall(L, 0, 0, 0) != LUA_STATUS_OK) LuaPop(L, 1);
    return 0;
}

// A state with the standard libraries and a limit of 100 ms on the fake
// clock.
class CallTimeLimit : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1000;
        L = LuaNewState(&LuaHostAllocator, nullptr);
        ASSERT_NE(L, nullptr);
        LuaOpenLibraries(L);
        LuaPushCFunction(L, &Advance);
        LuaSetField(L, LUA_GLOBALS_INDEX, "advance");
        LuaPushCFunction(L, &Inner);
        LuaSetField(L, LUA_GLOBALS_INDEX, "inner");
        LuaSetTop(L, 0);
        limit_.reset(new LUA_CALL_TIME_LIMIT(L, 100, &FakeClock));
    }
    void TearDown() override {
        limit_.reset();
        if (L != nullptr) LuaCloseState(L);
    }

    // Runs the source as one timed call: "ok", or its error message.
    std::string Run(const std::string& source) {
        if (LuaLoadBuffer(L, source.data(), source.size(), "=t") != LUA_STATUS_OK) return "does not compile";
        const int32_t status = LuaTimedPCall(L, 0, 0, 0);
        const std::string result = status == LUA_STATUS_OK ? "ok" : LuaToLString(L, -1, nullptr);
        LuaSetTop(L, 0);
        return result;
    }

    lua_State* L = nullptr;
    std::unique_ptr<LUA_CALL_TIME_LIMIT> limit_;
};

// The loops run more instructions than one check interval, so the clock
// is looked at after each advance.
TEST_F(CallTimeLimit, ACallIsStoppedOnceItsTimeIsUpAndTheNextOneStartsAfresh) {
    const std::string loop = " for i = 1, 30000 do end";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"advance(99)" + loop, "ok"},
        {"advance(100)" + loop, "t:1: script call stopped after 100 ms"},
        {"advance(50)" + loop, "ok"},
        {"local n = 0\nwhile true do n = n + 1 if n == 20000 then advance(100) end end",
         "t:2: script call stopped after 100 ms"},
        {"advance(60) inner(function() advance(60) end)" + loop, "t:1: script call stopped after 100 ms"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.first), c.second) << c.first;
}

// Once the time is up every instruction raises until the call is back in
// native code: a pcall in the script cannot hold on to the call.
TEST_F(CallTimeLimit, APcallInTheScriptCannotHoldOn) {
    EXPECT_EQ(Run("advance(100) while true do pcall(function() while true do end end) after = true end"),
              "t:1: script call stopped after 100 ms");
    EXPECT_EQ(Run("assert(after == nil) return 1"), "ok") << "nothing ran after the first stop";
}

TEST_F(CallTimeLimit, ALimitOfZeroStopsNothing) {
    limit_.reset(new LUA_CALL_TIME_LIMIT(L, 0, &FakeClock));
    EXPECT_EQ(LUA_CALL_TIME_LIMIT::Of(L), nullptr);
    EXPECT_EQ(Run("advance(100000) for i = 1, 30000 do end"), "ok");
}

// The host: "debug" / "lua_call_timeout_msec" on the wall clock.
class HostCallTimeLimit : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
    }
    void TearDown() override { DestroyRepository(); }

    // The limit of a host made with the configuration text.
    int32_t LimitWith(const std::string& config) {
        DestroyRepository();
        CreateRepository();
        AcquireCoreServices();
        if (!config.empty()) AddConfigText(config, 10);
        LUA_IMP host;
        const LUA_CALL_TIME_LIMIT* limit = LUA_CALL_TIME_LIMIT::Of(host.GetState());
        return limit != nullptr ? limit->GetLimit() : 0;
    }
};

TEST_F(HostCallTimeLimit, TheSettingGivesTheLimit) {
    EXPECT_EQ(LimitWith(""), 5000) << "the default";
    EXPECT_EQ(LimitWith("[debug]\nlua_call_timeout_msec=250\n"), 250);
    EXPECT_EQ(LimitWith("[debug]\nlua_call_timeout_msec=0\n"), 0) << "no limit";
    EXPECT_EQ(LimitWith("[debug]\nlua_call_timeout_msec=-5\n"), 0) << "no limit";
}

// An endless loop in a chunk, a called function or a delayed call is
// stopped after 100 ms with the error each entry reports for any script
// error, and the host runs the next script as before.
TEST_F(HostCallTimeLimit, EndlessLoopsAreStoppedAndReported) {
    ASSERT_FALSE(HasFatalFailure());
    AddConfigText("[debug]\nlua_call_timeout_msec=100\n", 10);
    LUA_IMP host;
    lua_State* L = host.GetState();
    LOG_CAPTURE log("lua");

    const char loop[] = "local n = 0\nwhile true do n = n + 1 end";
    EXPECT_FALSE(host.DoBuffer(loop, -1, "=loop", true, nullptr));
    EXPECT_EQ(log.Count("lua", 1, "Error loading Lua script: loop:2: script call stopped after 100 ms"), 1)
        << log.Dump();

    ASSERT_TRUE(host.DoBuffer("function spin() while true do end end", -1, "=t", true, nullptr));
    LuaSetTop(L, 0);
    std::vector<LuaObject> results(1);
    EXPECT_FALSE(host.CallFunction(LuaObject::Globals(L).GetField("spin"), {}, results));
    EXPECT_EQ(results.size(), 1u);
    EXPECT_EQ(log.Count("lua", 1, "error when calling lua function : t:1: script call stopped after 100 ms"), 1)
        << log.Dump();

    ASSERT_TRUE(host.DoBuffer("doDelayed(1, spin)", -1, "=t", true, nullptr));
    LuaSetTop(L, 0);
    host.Tick(1);  // the delayed call is stopped; its error is dropped as any other

    ASSERT_TRUE(host.DoBuffer("return 7", -1, "=t", true, nullptr));
    EXPECT_EQ(LuaToNumber(L, -1), 7);
    LuaSetTop(L, 0);
}

}  // namespace
