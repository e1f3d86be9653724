// Delayed calls: scheduling, the steps that run them, removal and the
// close of the schedule.
#include "platform/clock.h"
#include "script/bindings/lua_delayed_calls.h"
#include "script/bindings/lua_imp.h"
#include "tests/kvcore/director_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Runs the source; answers its first result as text ("nil" for none,
// "error: ..." when it failed).
std::string RunSource(lua_State* L, const std::string& source) {
    const int32_t top = LuaGetTop(L);
    int32_t status = LuaLoadBuffer(L, source.data(), source.size(), "=t");
    if (status == 0) status = LuaPCall(L, 0, 1, 0);
    std::string text = "nil";
    if (status != 0) {
        text = std::string("error: ") + LuaToLString(L, -1, nullptr);
    } else if (LuaType(L, -1) == LUA_TAG_NUMBER || LuaType(L, -1) == LUA_TAG_STRING) {
        text = LuaToLString(L, -1, nullptr);
    } else if (LuaType(L, -1) == LUA_TAG_BOOLEAN) {
        text = LuaToBoolean(L, -1) ? "true" : "false";
    }
    LuaSetTop(L, top);
    return text;
}

lua_State* NewStateWithLibraries() {
    lua_State* L = LuaNewState(&LuaHostAllocator, nullptr);
    if (L != nullptr && LuaCPCall(
                            L,
                            [](lua_State* state) {
                                LuaOpenLibraries(state);
                                return 0;
                            },
                            nullptr) != 0) {
        LuaCloseState(L);
        return nullptr;
    }
    return L;
}

class LuaDelayedCalls : public ::testing::Test {
protected:
    void SetUp() override {
        L = NewStateWithLibraries();
        ASSERT_NE(L, nullptr);
        calls_.reset(new LUA_DELAYED_CALLS(L));
    }
    void TearDown() override {
        calls_.reset();
        LuaCloseState(L);
    }

    std::string Run(const std::string& source) { return RunSource(L, source); }

    void Steps(int n) {
        for (int i = 0; i < n; ++i) calls_->Step();
        EXPECT_EQ(LuaGetTop(L), 0);
    }

    lua_State* L = nullptr;
    std::unique_ptr<LUA_DELAYED_CALLS> calls_;
};

// The identifiers come from one counter of the process, so the first one
// is seen only in a fresh process: the "threadsafe" style runs the body in
// a new run of this program.
TEST(LuaDelayedCallIds, TheFirstIdOfAProcessIsOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lua_State* L = NewStateWithLibraries();
            int first = -1;
            {
                LUA_DELAYED_CALLS calls(L);
                first = std::atoi(RunSource(L, "return doDelayed(3, function() end)").c_str());
            }
            LuaCloseState(L);
            std::exit(first == 1 ? 0 : 10 + first);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(LuaDelayedCalls, ACallRunsInTheStepOfItsDelay) {
    const int first = std::atoi(Run("n = 0 return doDelayed(3, function() n = n + 1 end)").c_str());
    EXPECT_GE(first, 1);
    EXPECT_EQ(Run("return doDelayed(-4, function() m = 1 end)"), std::to_string(first + 1));
    Steps(1);
    EXPECT_EQ(Run("return m"), "1");  // a negative delay: the first step
    Steps(1);
    EXPECT_EQ(Run("return n"), "0");
    Steps(1);
    EXPECT_EQ(Run("return n"), "1");
    EXPECT_TRUE(calls_->IsEmpty());
    Steps(3);
    EXPECT_EQ(Run("return n"), "1");
    // Numeric texts are delays too; anything else is 0 and runs at once.
    EXPECT_EQ(Run("k = 0 doDelayed('2', function() k = k + 1 end) doDelayed({}, function() k = k + 10 end) return k"),
              "10");
    Steps(2);
    EXPECT_EQ(Run("return k"), "11");
}

TEST_F(LuaDelayedCalls, ZeroDelayRunsAtOnceAndErrorsAreDropped) {
    EXPECT_EQ(Run("v = 0 local r = doDelayed(0, function() v = v + 1 end) return r + v * 10"), "10");
    EXPECT_EQ(Run("return doDelayed(0, function() error('x') end)"), "0");
    Run("order = '' doDelayed(1, function() error('dropped') end) doDelayed(1, function() order = order .. 'b' end)");
    Steps(1);
    EXPECT_EQ(Run("return order"), "b");
    EXPECT_TRUE(calls_->IsEmpty());
    // Not callable: fails silently when its time comes.
    EXPECT_NE(Run("return doDelayed(1, 5)"), "nil");
    EXPECT_NE(Run("return doDelayed(1)"), "nil");
    Steps(1);
    EXPECT_TRUE(calls_->IsEmpty());
}

TEST_F(LuaDelayedCalls, RepeatingCallsAndTheirArguments) {
    Run("r, once = 0, 0 doDelayed(1, function() r = r + 1 end, true)\n"
        "doDelayed(1, function() once = once + 1 end, true, 'a fourth argument')");
    Steps(4);
    EXPECT_EQ(Run("return r"), "4");
    EXPECT_EQ(Run("return once"), "1");
    Run("p = 0 doDelayed(2, function() p = p + 1 end, 1) doDelayed(1, function() p = p + 100 end, 0)");
    Steps(4);
    EXPECT_EQ(Run("return p"), "102");
}

TEST_F(LuaDelayedCalls, SourceTextsAreCompiledOnceScheduled) {
    Run("x = 1 doDelayed(2, 'x = x + 1')");
    Steps(1);
    EXPECT_EQ(Run("return x"), "1");
    Steps(1);
    EXPECT_EQ(Run("return x"), "2");
    // A text that does not compile raises nothing and is removed when due.
    EXPECT_NE(Run("return doDelayed(2, 'x = = 1')"), "nil");
    EXPECT_FALSE(calls_->IsEmpty());
    Steps(2);
    EXPECT_TRUE(calls_->IsEmpty());
    EXPECT_EQ(Run("return doDelayed(0, 'x = 10')"), "0");
    EXPECT_EQ(Run("return x"), "10");
}

TEST_F(LuaDelayedCalls, KillAndReplaceRemoveByIdentifier) {
    EXPECT_EQ(Run("return killDelayed(123456)"), "nil");
    EXPECT_EQ(Run("return select('#', killDelayed())"), "1");
    Run("hits = '' id = doDelayed(1, function() hits = hits .. 'a' end) killDelayed(id)");
    Steps(1);
    EXPECT_EQ(Run("return hits"), "");
    Run("id = doDelayed(1, function() hits = hits .. 'old' end)\n"
        "newId = replaceDelayed(id, 2, function() hits = hits .. 'new' end)");
    EXPECT_EQ(Run("return newId == id + 1"), "true");
    Steps(2);
    EXPECT_EQ(Run("return hits"), "new");
    // A text as id removes nothing.
    Run("hits = '' id = doDelayed(1, function() hits = hits .. 'kept' end) replaceDelayed(tostring(id), 1, 'hits = "
        "hits .. \"+\"')");
    Steps(1);
    EXPECT_EQ(Run("return hits"), "kept+");
}

TEST_F(LuaDelayedCalls, FunctionsThatChangeTheSchedule) {
    Run("again = 0 local function f() again = again + 1 if again < 3 then doDelayed(2, f) end end doDelayed(1, f)");
    Steps(10);
    EXPECT_EQ(Run("return again"), "3");
    Run("stops = 0 local id id = doDelayed(1, function() stops = stops + 1 if stops == 2 then killDelayed(id) end end, "
        "true)");
    Steps(5);
    EXPECT_EQ(Run("return stops"), "2");
    EXPECT_TRUE(calls_->IsEmpty());
}

// A function that schedules itself again runs once per step, after its new
// delay, however short: before, a delay of 1 ran it again within the same
// step, and a function polling the clock that way held the main thread.
TEST_F(LuaDelayedCalls, ACallScheduledByADelayedCallWaitsForTheNextStep) {
    const struct {
        int delay;
        const char* runsAfterSteps;  // the value of `runs` after each of four steps
    } cases[] = {{1, "1234"}, {2, "1122"}, {-1, "1234"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        Run("runs = 0 local function again() runs = runs + 1 if runs < 9 then doDelayed(" + std::to_string(c.delay) +
            ", again) end end doDelayed(1, again)");
        std::string seen;
        for (int step = 0; step < 4; ++step) {
            Steps(1);
            seen += Run("return runs");
        }
        EXPECT_EQ(seen, c.runsAfterSteps);
        Run("runs = 9");
        Steps(3);
    }
}

TEST_F(LuaDelayedCalls, NothingRunsOrIsScheduledAfterCloseSignal) {
    Run("late = 0 doDelayed(1, function() late = 1 end)");
    calls_->OnCloseSignal();
    EXPECT_TRUE(calls_->IsEmpty());
    Steps(2);
    EXPECT_EQ(Run("return late"), "0");
    EXPECT_EQ(
        Run("return select('#', doDelayed(1, print)), select('#', replaceDelayed(1, 0, function() late = 2 end))"),
        "0");
    EXPECT_EQ(Run("return late"), "0");
    EXPECT_EQ(Run("return killDelayed(1)"), "nil");
}

TEST_F(LuaDelayedCalls, TickCountIsTheClocksLowWord) {
    const int32_t before = static_cast<int32_t>(platform::GetTickCount());
    const int32_t seen = std::atoi(Run("return getTickCount()").c_str());
    const int32_t after = static_cast<int32_t>(platform::GetTickCount());
    EXPECT_LE(static_cast<uint32_t>(seen - before), static_cast<uint32_t>(after - before));
}

// With the program director: CloseSignal ends the schedule, and a schedule
// destroyed before it leaves nothing registered.
class LuaDelayedCallsWithDirector : public director_test::DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        L = NewStateWithLibraries();
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override {
        if (L != nullptr) LuaCloseState(L);
        DirectorTest::TearDown();
    }
    lua_State* L = nullptr;
};

TEST_F(LuaDelayedCallsWithDirector, CloseSignalDropsEveryPendingCall) {
    LUA_DELAYED_CALLS calls(L);
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    EXPECT_NE(RunSource(L, "return doDelayed(5, function() ran = 1 end)"), "nil");
    EXPECT_FALSE(calls.IsEmpty());
    director_->RequestClose(0, 1);
    ASSERT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
    EXPECT_TRUE(calls.IsEmpty());
    EXPECT_EQ(RunSource(L, "return select('#', doDelayed(1, function() ran = 2 end))"), "0");
    for (int i = 0; i < 6; ++i) calls.Step();
    EXPECT_EQ(RunSource(L, "return ran"), "nil");
}

TEST_F(LuaDelayedCallsWithDirector, AScheduleGoneBeforeCloseSignalIsNotCalled) {
    {
        LUA_DELAYED_CALLS calls(L);
        RunSource(L, "doDelayed(5, function() end)");
    }
    director_->Start();
    ASSERT_TRUE(PumpToPhase(PHASE_RUNNING));
    director_->RequestClose(0, 1);
    EXPECT_TRUE(PumpToPhase(PHASE_CAN_DESTROY));
}

}  // namespace
