// The count hook: how often the interpreter calls it, an error raised from
// it, and where hooks are off.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct HOOK_RECORD {
    int32_t calls = 0;
    int32_t raiseAt = 0;  // the call that raises "stopped"; 0: none
};

void RecordingHook(lua_State* L) {
    HOOK_RECORD* record = static_cast<HOOK_RECORD*>(LuaGetCountHookUserValue(L));
    if (++record->calls == record->raiseAt) LuaRunError(L, "stopped");
}

class LuaHook : public script_test::LibraryTest {
protected:
    void Install(int32_t count) { LuaSetCountHook(L, &RecordingHook, count, &record_); }

    HOOK_RECORD record_;
};

const char kSum[] = "local n = 0 for i = 1, 1000 do n = n + i end return n";

TEST_F(LuaHook, ComesEveryCountInstructions) {
    Install(1);
    ExpectValues(kSum, {"500500"});
    const int32_t instructions = record_.calls;
    EXPECT_GT(instructions, 2000) << "an addition and a loop step per round";
    for (const int32_t count : {7, 1000}) {
        record_ = HOOK_RECORD();
        Install(count);
        ExpectValues(kSum, {"500500"});
        EXPECT_EQ(record_.calls, instructions / count) << count;
    }
    for (const int32_t count : {0, -1}) {
        Install(count);
        EXPECT_EQ(LuaGetCountHook(L), nullptr) << count;
    }
    record_ = HOOK_RECORD();
    LuaSetCountHook(L, nullptr, 1, &record_);
    ExpectValues(kSum, {"500500"});
    EXPECT_EQ(record_.calls, 0) << "removed";
}

// The error unwinds from the instruction about to run, with its line, and
// a pcall of the script catches it like any other.
TEST_F(LuaHook, AnErrorOfTheHookIsARunTimeErrorOfTheScript) {
    record_.raiseAt = 3;
    Install(1);
    ExpectError("local x = 1\nwhile true do x = x + 1 end", "t:2: stopped");
    record_ = HOOK_RECORD();
    record_.raiseAt = 50;
    Install(1);
    ExpectValues("local ok, e = pcall(function() while true do end end) return ok, e", {"false", "t:1: stopped"});
    EXPECT_GT(record_.calls, 50) << "the hook comes on after the error";
}

// A finalizer runs whenever the collector reaches it: the hook does not
// come while it runs.
TEST_F(LuaHook, HooksAreOffWhileAFinalizerRuns) {
    ExpectValues("local u = newproxy(true) getmetatable(u).__gc = function()\n"
                 "  local n = 0 for i = 1, 100 do n = n + i end finalized = n end",
                 {});
    Install(1);
    LuaGc(L, LUA_GC_COLLECT, 0);
    EXPECT_EQ(record_.calls, 0);
    LuaSetCountHook(L, nullptr, 0, nullptr);
    ExpectValues("return finalized", {"5050"});
}

}  // namespace
