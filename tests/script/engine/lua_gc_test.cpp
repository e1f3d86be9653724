// The collector: control codes, pacing, reclaiming in bounded memory, weak
// tables, finalizers, barriers across incremental steps, and handles as roots.
#include "script/engine/core/lua_gc.h"
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// Calls of host finalizers, across states.
int g_hostFinalizerCalls = 0;

// setmetatable(t, mt) -> t
int SetMetatableFunction(lua_State* L) {
    // Cuts extra arguments and fills a missing mt with nil, so that mt is on top for
    // LuaSetMetatable, which pops it and leaves t as the result.
    LuaSetTop(L, 2);
    LuaSetMetatable(L, 1);
    return 1;
}
// collect(): a full collection.
int CollectFunction(lua_State* L) {
    LuaGcFullCollect(L);
    return 0;
}
// count(t): the entries of a table.
int CountFunction(lua_State* L) {
    int32_t n = 0;
    LuaPushNil(L);
    // LuaNext pops the key and pushes the next key and its value; popping the value alone keeps
    // the key for the following round. Entries cleared by the collector hold nil and are skipped.
    while (LuaNext(L, 1)) {
        ++n;
        LuaPop(L, 1);
    }
    LuaPushNumber(L, n);
    return 1;
}
// newud(mt, n): a userdata holding the number n, with metatable mt.
int NewUserdataFunction(lua_State* L) {
    const LuaNumber n = LuaToNumber(L, 2);
    *static_cast<LuaNumber*>(LuaNewUserdata(L, sizeof(LuaNumber))) = n;
    // The stack is mt, n, u; the copy of mt goes on top, LuaSetMetatable pops it, and u is left as
    // the result.
    LuaPushValue(L, 1);
    LuaSetMetatable(L, -2);
    return 1;
}
// udvalue(u): the number a userdata holds.
int UserdataValueFunction(lua_State* L) {
    LuaPushNumber(L, *static_cast<LuaNumber*>(LuaToUserdata(L, 1)));
    return 1;
}
// firstkey(t): some key of the table.
int FirstKeyFunction(lua_State* L) {
    LuaSetTop(L, 1);
    LuaPushNil(L);
    // Key and value are both returned; firstkey(t)[1] indexes the first, the key. An empty table
    // gives no result.
    return LuaNext(L, 1) ? 2 : 0;
}
// A host finalizer that counts its calls.
int CountingFinalizer(lua_State*) {
    ++g_hostFinalizerCalls;
    return 0;
}
// A host finalizer that fails.
int FailingFinalizer(lua_State* L) { LuaRunError(L, "boom"); }

class LuaGcTest : public script_test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // The counter belongs to the process so that it can be read after a state is closed, hence
        // the reset for each test.
        g_hostFinalizerCalls = 0;
        Register("setmetatable", &SetMetatableFunction);
        Register("collect", &CollectFunction);
        Register("count", &CountFunction);
        Register("newud", &NewUserdataFunction);
        Register("udvalue", &UserdataValueFunction);
        Register("firstkey", &FirstKeyFunction);
        Register("countingfinalizer", &CountingFinalizer);
        Register("failingfinalizer", &FailingFinalizer);
    }
    void Register(const char* name, LuaHostFunction function) {
        LuaPushCFunction(L, function);
        LuaSetField(L, LUA_GLOBALS_INDEX, name);
    }
    void ExpectValues(const std::string& source, const Values& values) {
        const script_test::RunResult r = RunScript(source);
        EXPECT_EQ(r.status, 0) << source << ": " << r.message;
        EXPECT_EQ(r.values, values) << source;
    }
    LuaGlobalState* G() { return L->global; }
    // A pause of 0 makes the threshold (estimate / 100) * 0 = 0, so the next cycle starts without
    // waiting, and the multiplier of 1 spreads a cycle over many small steps.
    void SmallSteps() {
        LuaGc(L, LUA_GC_SET_PAUSE, 0);
        LuaGc(L, LUA_GC_SET_STEP_MULTIPLIER, 1);
    }
    // Single steps until the collector reaches the phase.
    void StepUntilPhase(uint8_t phase) {
        // The bound turns a phase that does not come into a failure instead of a hang. The ASSERT
        // below leaves this helper, not the test that called it.
        for (int i = 0; i < 1000000 && G()->phase != phase; ++i) LuaGc(L, LUA_GC_STEP, 0);
        ASSERT_EQ(G()->phase, phase);
    }
};

TEST_F(LuaGcTest, ControlCodes) {
    // Counts give the bytes in use exactly, and they match the allocator.
    EXPECT_EQ(static_cast<uint32_t>(LuaGc(L, LUA_GC_COUNT_KB, 0)) * 1024 + LuaGc(L, LUA_GC_COUNT_BYTES, 0),
              G()->bytesInUse);
    EXPECT_EQ(G()->bytesInUse, allocator_.liveBytes());

    EXPECT_EQ(LuaGc(L, LUA_GC_SET_PAUSE, 150), 200);
    EXPECT_EQ(LuaGc(L, LUA_GC_SET_PAUSE, 200), 150);
    EXPECT_EQ(LuaGc(L, LUA_GC_SET_STEP_MULTIPLIER, 300), 200);
    EXPECT_EQ(LuaGc(L, LUA_GC_SET_STEP_MULTIPLIER, 200), 300);
    EXPECT_EQ(LuaGc(L, 8, 0), -1);
    EXPECT_EQ(LuaGc(L, -1, 0), -1);

    // Stopped: a megabyte of garbage tables runs no step.
    EXPECT_EQ(LuaGc(L, LUA_GC_STOP, 0), 0);
    const uint32_t before = G()->bytesInUse;
    // More than 1048576 bytes for 20000 tables means a little over 52 bytes for each, which a
    // running collector would have held down.
    ExpectValues("for i = 1, 20000 do local t = {i, i} end return 1", {"1"});
    EXPECT_GT(G()->bytesInUse - before, 1024u * 1024u);
    EXPECT_EQ(G()->phase, LUA_GC_PAUSE);
    // Stopping moves the threshold to 4294967293, a size bytesInUse does not reach here, so
    // allocation checks start no step.
    EXPECT_EQ(G()->threshold, 0xFFFFFFFDu);

    EXPECT_EQ(LuaGc(L, LUA_GC_RESTART, 0), 0);
    EXPECT_EQ(G()->threshold, G()->bytesInUse);

    // A full collection frees the garbage; a step call reports the end of a cycle.
    EXPECT_EQ(LuaGc(L, LUA_GC_COLLECT, 0), 0);
    EXPECT_LT(G()->bytesInUse, before + 4096);
    EXPECT_EQ(G()->bytesInUse, allocator_.liveBytes());
    EXPECT_EQ(LuaGc(L, LUA_GC_STEP, 1000), 1);
    EXPECT_EQ(G()->phase, LUA_GC_PAUSE);
}

TEST_F(LuaGcTest, ACycleStartsAtTwiceTheEstimateOfThePreviousOne) {
    LuaGcFullCollect(L);
    const uint32_t estimate = G()->estimate;
    // The division comes first and drops the remainder: an estimate of 12345 gives 123 * 200 =
    // 24600, not 24690.
    EXPECT_EQ(G()->threshold, (estimate / 100) * 200);
    LuaCreateTable(L, 0, 0);  // keeps the tables below
    while (G()->bytesInUse < G()->threshold) {
        ASSERT_EQ(G()->phase, LUA_GC_PAUSE);
        LuaCreateTable(L, 0, 0);
        LuaRawSetInt(L, -2, static_cast<int32_t>(LuaObjectLength(L, -2)) + 1);
    }
    // Passing the threshold starts nothing by itself. The next table creation finds bytesInUse at
    // or above it and begins the cycle.
    EXPECT_EQ(G()->phase, LUA_GC_PAUSE);
    LuaCreateTable(L, 0, 0);
    EXPECT_NE(G()->phase, LUA_GC_PAUSE);
    LuaSetTop(L, 0);
}

TEST_F(LuaGcTest, ScriptsThatDropWhatTheyMakeRunInBoundedMemory) {
    allocator_.PeakReset();
    // The remainders by 7 of 1 to 1000000 add up to 142857 * 21 + 1 = 2999998. The lengths of "s1"
    // to "s100000" run from 2 to 7, and their remainders by 3 give 9 * 2 + 900 * 1 + 9000 * 2 + 1
    // = 18919. Together that is 3018917.
    ExpectValues(
        "local n = 0\n"
        "for i = 1, 1000000 do local t = {i} n = n + t[1] % 7 end\n"
        "for i = 1, 100000 do local s = \"s\" .. i n = n + #s % 3 end\n"
        "return n",
        {"3018917"});
    // This is about one byte for each table made, so garbage has to be freed while the script
    // still runs.
    EXPECT_LE(allocator_.peakBytes(), 1024u * 1024u);
}

TEST_F(LuaGcTest, CollectionFreesWhatNoRootReaches) {
    ExpectValues("keep = {} for i = 1, 1000 do keep[i] = {i} end return #keep", {"1000"});
    LuaGcFullCollect(L);
    const size_t blocks = allocator_.liveBlocks();
    const uint32_t bytes = G()->bytesInUse;
    ExpectValues("keep = nil return 0", {"0"});
    LuaGcFullCollect(L);
    // The 1000 is added to the smaller side because the counts are unsigned and a difference could
    // wrap. Each inner table frees its header and also its array, hence the strict comparison of
    // the bytes.
    EXPECT_LE(allocator_.liveBlocks() + 1000, blocks);
    EXPECT_LT(G()->bytesInUse + 1000 * sizeof(LuaTable), bytes);
    EXPECT_EQ(G()->bytesInUse, allocator_.liveBytes());
}

TEST_F(LuaGcTest, WeakTablesLoseWhatOnlyTheyReach) {
    // In kv the tables have no other reference, so its 20 entries go. Byte strings count as values
    // and are not removed, so strings keeps 10 + 10 = 20 entries. Wide strings are collected like
    // objects: as value or as key they take their entry along, which leaves 0. In keys only the
    // entry of kept survives. In values both userdata are cleared, with or without a finalizer,
    // while kept stays because a local holds it.
    ExpectValues(
        "local kv = setmetatable({}, {__mode = \"kv\"})\n"
        "for i = 1, 10 do kv[i] = {} kv[{}] = {} end\n"
        "local strings = setmetatable({}, {__mode = \"kv\"})\n"
        "for i = 1, 10 do strings[i] = \"s\" .. i strings[\"k\" .. i] = \"v\" .. i end\n"
        "local wide = setmetatable({}, {__mode = \"kv\"})\n"
        "for i = 1, 10 do wide[i] = L\"w\" .. i wide[L\"k\" .. i] = 1 end\n"
        "local keys = setmetatable({}, {__mode = \"k\"})\n"
        "local kept = {}\n"
        "keys[{}] = 1 keys[kept] = 2\n"
        "local values = setmetatable({}, {__mode = \"v\"})\n"
        "values[1] = newud({__gc = function() end}, 1) values[2] = newud({}, 2) values[3] = kept\n"
        "collect()\n"
        "return count(kv), count(strings), strings[3], strings.k4, count(wide), count(keys), keys[kept],\n"
        "       values[1], values[2], values[3] == kept",
        {"0", "20", "s3", "v4", "0", "1", "2", "nil", "nil", "true"});
}

TEST_F(LuaGcTest, FinalizersRunNewestFirstAndOnlyOnce) {
    // The do block ends the scope of the three userdata, so collect() finds them unreachable. They
    // were made in the order 1, 2, 3 and are finalized as 3, 2, 1.
    ExpectValues(
        "order = {}\n"
        "local mt = {__gc = function(u) order[#order + 1] = udvalue(u) end}\n"
        "do local a, b, c = newud(mt, 1), newud(mt, 2), newud(mt, 3) end\n"
        "collect()\n"
        "return order[1], order[2], order[3], #order",
        {"3", "2", "1", "3"});
    // Resurrected by its finalizer: alive, and not finalized again.
    ExpectValues(
        "calls = 0\n"
        "do newud({__gc = function(u) saved = u calls = calls + 1 end}, 7) end\n"
        "collect() collect()\n"
        "local value = udvalue(saved)\n"
        "saved = nil collect() collect()\n"
        "return value, calls",
        {"7", "1"});
}

TEST_F(LuaGcTest, ClosingTheStateFinalizesReachableUserdata) {
    ExpectValues("held = newud({__gc = countingfinalizer}, 1) newud({__gc = countingfinalizer}, 2) return 0",
                 {"0"});
    LuaCloseState(L);
    L = nullptr;
    EXPECT_EQ(g_hostFinalizerCalls, 2);
}

TEST_F(LuaGcTest, AFailingFinalizerIsLoggedAndTheAllocatingCodeGoesOn) {
    test_support::LOG_CAPTURE log("lua");
    // Finalizers run newest first, so the failing one (2) comes between the counting ones (3 and
    // 1). A count of 2 therefore shows that the error did not keep the rest from running.
    ExpectValues(
        "local counting = {__gc = countingfinalizer}\n"
        "do newud(counting, 1) newud({__gc = failingfinalizer}, 2) newud(counting, 3) end\n"
        "return 0",
        {"0"});
    // Steps started by native allocations run the finalizers.
    const int32_t status = Run([this] {
        LuaGc(L, LUA_GC_RESTART, 0);
        for (int i = 0; i < 100000 && g_hostFinalizerCalls < 2; ++i) {
            LuaCreateTable(L, 4, 4);
            LuaPop(L, 1);
        }
    });
    EXPECT_EQ(status, LUA_STATUS_OK);
    EXPECT_EQ(g_hostFinalizerCalls, 2);
    EXPECT_EQ(log.Count("lua", 1, "error in finalizer: boom"), 1) << log.Dump();
    EXPECT_EQ(LuaGetTop(L), 0);
}

// Objects traversed (black) early in a cycle come to reference new ones;
// the barriers keep those alive until the cycle ends.
TEST_F(LuaGcTest, BarriersKeepNewObjectsLinkedIntoTraversedOnes) {
    // The later script makes three kinds of link to a new object: a table value in old, a table
    // key in keyed, and an upvalue that setup writes and getup reads.
    ExpectValues(
        "old = {} keyed = {}\n"
        "local up = {}\n"
        "function setup(v) up = v end\n"
        "function getup() return up end\n"
        "return 0",
        {"0"});
    // One object per step: propagate until everything old is black, then
    // let the script run with no step.
    LuaGc(L, LUA_GC_SET_STEP_MULTIPLIER, 1);
    StepUntilPhase(LUA_GC_PROPAGATE);
    while (G()->gray != nullptr) LuaGcStep(L);
    ASSERT_EQ(G()->phase, LUA_GC_PROPAGATE);
    // With the collector stopped, the allocations of the script cannot move the cycle on, so the
    // new links are made while the old objects are black and the atomic phase is still to come.
    LuaGc(L, LUA_GC_STOP, 0);
    ExpectValues(
        "for i = 1, 50 do old[i] = {\"n\" .. i} end\n"
        "keyed[{\"by key\"}] = true\n"
        "setup({\"in upvalue\"})\n"
        "return 0",
        {"0"});
    // The cycle ends: the atomic phase, then the sweep.
    StepUntilPhase(LUA_GC_PAUSE);
    ExpectValues("local n = 0 for i = 1, 50 do if old[i][1] == \"n\" .. i then n = n + 1 end end\n"
                 "return n, firstkey(keyed)[1], getup()[1]",
                 {"50", "by key", "in upvalue"});
}

TEST_F(LuaGcTest, ScriptsLinkingNewTablesIntoOldOnesGiveTheSameResultsWithSmallSteps) {
    // Each of the 200 tables has five slots that rounds overwrite in turn, so old tables keep
    // getting new ones while earlier ones become garbage. Rounds 46 to 50 remain at the end, which
    // makes total 200 * 240 = 48000 in both runs.
    const std::string source =
        "local old = {}\n"
        "for i = 1, 200 do old[i] = {} end\n"
        "local sum = 0\n"
        "for round = 1, 50 do\n"
        "  for i = 1, 200 do old[i][round % 5] = {round, \"r\" .. round} end\n"
        "  for i = 1, 200, 7 do sum = sum + old[i][round % 5][1] + #old[i][round % 5][2] end\n"
        "end\n"
        "local total = 0\n"
        "for i = 1, 200 do for k = 0, 4 do total = total + old[i][k][1] end end\n"
        "return sum, total";
    const script_test::RunResult defaults = RunScript(source);
    ASSERT_EQ(defaults.status, 0) << defaults.message;
    SmallSteps();
    const script_test::RunResult small = RunScript(source);
    EXPECT_EQ(small.status, 0) << small.message;
    EXPECT_EQ(small.values, defaults.values);
}

TEST_F(LuaGcTest, AnAttachedHandleIsARoot) {
    ExpectValues("return 0", {"0"});
    LuaAttachedHandle handle{};
    LuaCreateTable(L, 0, 0);
    LuaPushCFunction(L, &CountingFinalizer);
    LuaSetField(L, -2, "__gc");
    LuaNewUserdata(L, 4);
    LuaInsert(L, -2);
    LuaSetMetatable(L, -2);
    // The userdata is alone on the stack now, as LuaSetMetatable popped its metatable. Its value
    // and tag are copied before the pop below, after which the handle is the one reference left.
    const LuaValue* held = L->top - 1;
    handle.value = held->value;
    handle.tag = held->tag;
    handle.state = L;
    LuaAttachHandle(L, &handle);
    LuaPop(L, 1);
    for (int i = 0; i < 3; ++i) LuaGcFullCollect(L);
    EXPECT_EQ(g_hostFinalizerCalls, 0);
    LuaDetachHandle(&handle);
    LuaGcFullCollect(L);
    EXPECT_EQ(g_hostFinalizerCalls, 1);
}

int g_hookCalls = 0;
void CountingHook(lua_State* L) {
    ++g_hookCalls;
    // This function takes the markHandles slot, so it has to mark the attached objects itself
    // besides counting.
    LuaMarkAttachedObjects(L);
}

TEST_F(LuaGcTest, TheHandleHookRunsTwicePerCycle) {
    G()->markHandles = &CountingHook;
    g_hookCalls = 0;
    LuaGcFullCollect(L);
    EXPECT_EQ(g_hookCalls, 2);
    // Reset so that the second cycle shows its own 2 calls and not a sum of 4.
    g_hookCalls = 0;
    EXPECT_EQ(LuaGc(L, LUA_GC_STEP, 100000), 1);  // one more incremental cycle to its end
    EXPECT_EQ(g_hookCalls, 2);
}

}  // namespace
