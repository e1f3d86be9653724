// The scripting host: its state and globals, ticks, calls into scripts,
// conversions, error reports, the script stack and its script functions.
#include "basic/atom_table.h"
#include "basic/fatal_exit.h"
#include "basic/property_object.h"
#include "kvcore/implementation/app_folder.h"
#include "kvcore/implementation/crash_log.h"
#include "script/bindings/lua_imp.h"
#include "script/bindings/lua_var_class.h"
#include "script/bindings/scoped_variant.h"
#include "script/engine/lib/lua_base_lib.h"
#include "script/engine/core/lua_gc.h"
#include "tests/config/core_services_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using test_support::LOG_CAPTURE;

class RECORDING_SINK : public LUA_ERROR_SINK {
public:
    // Builds its own strings from both pointers, so the reports can be read after the call that
    // made them has ended.
    void Report(const char* first, const char* second) override { reports.emplace_back(first, second); }
    std::vector<std::pair<std::string, std::string>> reports;
};

// Each test gets a fresh host without services around it. There is no TearDown: host_ ends with
// the fixture, or earlier in tests that reset it to watch the host's end, after which L must not
// be used.
class LuaHost : public ::testing::Test {
protected:
    void SetUp() override {
        host_.reset(new LUA_IMP());
        // The state belongs to the host and is only borrowed here.
        L = host_->GetState();
        ASSERT_NE(L, nullptr);
    }

    // Runs the source through DoBuffer; answers the first result as text.
    std::string Run(const std::string& source, const char* chunkName = "=t") {
        // The length is passed, so the source need not be free of zero bytes. A failed run leaves
        // nothing on the stack, which is why this path returns without clearing it.
        if (!host_->DoBuffer(source.c_str(), static_cast<int32_t>(source.size()), chunkName, true, nullptr)) {
            return "failed";
        }
        std::string text = "nil";
        // "nil" stands for no result, for nil and for values without a text form such as booleans
        // and tables; sources that want to see a boolean must convert it first.
        if (LuaGetTop(L) > 0 && LuaToLString(L, 1, nullptr) != nullptr) text = LuaToLString(L, 1, nullptr);
        // DoBuffer leaves all results of the chunk on the stack, and CallFunction refuses to work
        // on a frame that is not empty.
        LuaSetTop(L, 0);
        return text;
    }

    LuaObject Global(const char* name) { return LuaObject::Globals(L).GetField(name); }

    std::unique_ptr<LUA_IMP> host_;
    lua_State* L = nullptr;
};

TEST_F(LuaHost, GlobalsOfTheHostAndItsEnd) {
    for (const char* name : {"LOG", "_ALERT", "ASSERT", "debug_log", "dofile", "myDoFile", "indexedFormat", "doDelayed",
                             "replaceDelayed", "killDelayed", "getTickCount", "print", "require",
                             "LuaDumpGlobals", "LuaDumpObject", "LuaDumpFile"}) {
        EXPECT_TRUE(Global(name).IsFunction()) << name;
    }
    for (const char* name : {"package", "table", "string", "math", "wstring", "bit"}) {
        EXPECT_TRUE(Global(name).IsTable()) << name;
    }
    EXPECT_EQ(Run("return type(tostring) .. type(pcall)"), "functionfunction") << "the base library";
    // Checks that _ALERT accepts a number among its arguments and returns no value at all, not
    // even nil.
    EXPECT_EQ(Run("return select('#', _ALERT(5, 'x'))"), "0");
    // The capture has to start before the reset, because the line is written while the host is
    // destroyed.
    LOG_CAPTURE log("lua");
    host_.reset();
    EXPECT_EQ(log.Count("lua", 3, "Lua state destroyed"), 1) << log.Dump();
}

TEST_F(LuaHost, TicksPaceTheCollectorAndStepTheDelayedCalls) {
    LuaGlobalState* g = L->global;
    const uint32_t untouched = 0xFFFFFFF0u;
    // A marker: a collector step writes a new threshold, so the planted value survives only if no
    // step ran. Being far above the bytes in use, it also keeps allocations from starting a step
    // themselves.
    g->threshold = untouched;
    host_->Tick(24);
    EXPECT_EQ(g->threshold, untouched) << "24 ticks do no collector work";
    host_->Tick(1);
    EXPECT_NE(g->threshold, untouched) << "the 25th tick runs a step";
    // 60 ticks: two portions of 25, 10 kept.
    g->threshold = untouched;
    host_->Tick(60);
    EXPECT_NE(g->threshold, untouched);
    // The marker is planted again because the last step overwrote it. The 10 ticks kept from 60
    // plus these 14 make 24, one short of a portion; the single tick after them completes it.
    g->threshold = untouched;
    host_->Tick(14);
    EXPECT_EQ(g->threshold, untouched);
    host_->Tick(1);
    EXPECT_NE(g->threshold, untouched);

    Run("runs = 0 doDelayed(1, function() runs = runs + 1 end, true)");
    // Delayed calls advance once per tick and not once per portion of 25: five ticks run the
    // repeating call five times, though no collector portion is complete.
    host_->Tick(5);
    EXPECT_EQ(Run("return runs"), "5");
}

// With a step multiplier of 1 a collector step marks one object; once the
// array "junk" is marked, the objects waiting to be marked are its 2,000
// empty tables, so the number of marked objects counts the steps. n portions
// of 25 ticks charge n x 25,600 bytes of debt, worked off at 1,024 bytes a
// step after the first.
TEST_F(LuaHost, TicksChargeTheCollectorByThePortion) {
    // The tables are empty, so marking one of them puts no further object in the waiting list;
    // that keeps the rate at one object per step.
    Run("junk = {} for i = 1, 2000 do junk[i] = {} end");
    LuaGlobalState* g = L->global;
    // A bare pointer to the collector's header of the table; the global keeps the table alive
    // while the test looks at its mark.
    const LuaGcHeader* junk = Global("junk").GetValue().value.object;
    // A full collection ends any cycle under way, so the marking below starts from the beginning.
    LuaGc(L, LUA_GC_COLLECT, 0);
    LuaGc(L, LUA_GC_SET_STEP_MULTIPLIER, 1);
    // The largest charge in this test is 2 x 25,600 = 51,200 bytes; the memory in use has to be
    // well above it.
    ASSERT_GT(g->bytesInUse, 2u * 51200u);
    while (!LuaIsBlack(junk)) {
        // A step adds the bytes in use beyond the threshold to its debt. Making both equal leaves
        // no such excess, so the manual steps don't build up debt by that route.
        g->threshold = g->bytesInUse;
        LuaGcStep(L);
        // Returning to the pause would mean that the cycle passed without junk seen black; the
        // test then stops here instead of looping on.
        ASSERT_NE(g->phase, LUA_GC_PAUSE);
    }
    // Walks the list of all objects and counts the black ones. Only the difference of two counts
    // is meaningful, since objects marked before the measurement are in it too.
    auto marked = [g] {
        int32_t count = 0;
        for (const LuaGcHeader* o = g->objectList; o != nullptr; o = o->next) count += LuaIsBlack(o) ? 1 : 0;
        return count;
    };
    // Debt left by the manual steps would add work to the first tick and spoil the exact counts.
    g->debt = 0;
    int32_t before = marked();
    host_->Tick(25);
    EXPECT_EQ(marked() - before, 26) << "25,600 bytes: the first step and 25 more";
    before = marked();
    host_->Tick(60);
    // Both portions are charged in one go: 51,200 / 1,024 = 50 steps after the first. Charged one
    // after the other they would give 26 + 26 = 52.
    EXPECT_EQ(marked() - before, 51) << "51,200 bytes: the first step and 50 more";
    before = marked();
    host_->Tick(14);
    EXPECT_EQ(marked(), before) << "10 ticks kept, 24 in all";
    host_->Tick(1);
    EXPECT_EQ(marked() - before, 26);
    // The counts hold only while marking is under way: 26 + 51 + 26 = 103 steps use up a small
    // part of the 2,000 waiting tables.
    EXPECT_NE(g->phase, LUA_GC_PAUSE);
}

TEST_F(LuaHost, CallFunctionOnAnEmptyFrameOnly) {
    // boom stands on the second line of the chunk, which gives the "t:2:" in the error expected
    // further down.
    Run("function add(a, b) return a + b, 'two' end\nfunction boom() error('boom') end", "=t");
    const LuaObject add = Global("add");
    std::vector<LuaObject> arguments(2);
    arguments[0].SetInteger(L, 2);
    arguments[1].SetInteger(L, 3);
    std::vector<LuaObject> results;
    ASSERT_TRUE(host_->CallFunction(add, arguments, results));
    // The call collects however many values the function returns; the caller need not size the
    // vector.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].GetInteger(), 5);
    EXPECT_TRUE(results[1].IsString());
    EXPECT_EQ(LuaGetTop(L), 0);

    LOG_CAPTURE log("lua");
    // One stray value makes the frame non-empty. The call is refused before the function runs, and
    // the value stays, so the test removes it itself.
    LuaPushNumber(L, 1);
    EXPECT_FALSE(host_->CallFunction(add, arguments, results));
    EXPECT_EQ(log.Count("lua", 1, "call with empty lua stack otherwise stack corruption will occur"), 1);
    LuaSetTop(L, 0);

    // A script could call this table through __call, but CallFunction accepts real functions only
    // and doesn't look at the metatable.
    Run("callable = setmetatable({}, {__call = function() return 1 end})");
    EXPECT_FALSE(host_->CallFunction(Global("callable"), {}, results));
    EXPECT_EQ(log.Count("lua", 1, "LuaObject is not lua function"), 1);

    EXPECT_FALSE(host_->CallFunction(Global("boom"), {}, results));
    EXPECT_EQ(log.Count("lua", 1, "error when calling lua function : t:2: boom"), 1) << log.Dump();
    // The two values date from the first call: neither the refusals nor the script error touched
    // the vector.
    EXPECT_EQ(results.size(), 2u) << "a failed call leaves the results as they were";
    EXPECT_EQ(LuaGetTop(L), 0);
}

TEST_F(LuaHost, ConversionsThroughHandlers) {
    // The handlers cover the ways a conversion can end: two results, one basic result, and one
    // result that is itself a table. The __assign handlers store the value in got, so the test can
    // see that they ran.
    Run("two = setmetatable({}, {__tobasictype = function() return 1, 2 end})\n"
        "one = setmetatable({}, {__tobasictype = function() return 7 end})\n"
        "tab = setmetatable({}, {__tobasictype = function() return {} end})\n"
        "function assigner(answer) return setmetatable({}, {__assign = function(t, v) t.got = v return answer end}) "
        "end\n"
        "silent = setmetatable({}, {__assign = function(t, v) t.got = v end})");
    LuaObject out;
    // A marker that none of the handlers returns; it must survive the three failed conversions.
    out.SetInteger(L, -1);
    // A conversion needs exactly one result of a basic type. "two" returns one too many, "tab"
    // returns a table, and "silent" has no __tobasictype.
    EXPECT_FALSE(host_->ToBasicType(Global("two"), out));
    EXPECT_FALSE(host_->ToBasicType(Global("tab"), out));
    EXPECT_FALSE(host_->ToBasicType(Global("silent"), out));
    EXPECT_EQ(out.GetInteger(), -1);
    EXPECT_TRUE(host_->ToBasicType(Global("one"), out));
    EXPECT_EQ(out.GetInteger(), 7);
    LuaObject text;
    text.SetString(L, "t");
    // A string is basic already and is passed on as it is, without a handler.
    EXPECT_TRUE(host_->ToBasicType(text, out));
    EXPECT_TRUE(out.IsString());
    EXPECT_TRUE(host_->IsBasicConvertible(text));
    // This question looks at the value's own type only: "one" is refused here although ToBasicType
    // converts it through its handler.
    EXPECT_FALSE(host_->IsBasicConvertible(Global("one")));

    LuaObject value;
    value.SetInteger(L, 9);
    // A handler that returns nothing has accepted the value. This differs from returning nil,
    // which counts as a refusal in the cases below.
    EXPECT_TRUE(host_->AssignValue(value, Global("silent")));
    EXPECT_EQ(Global("silent").GetField("got").GetInteger(), 9);
    // When there is an answer, only the boolean true accepts. The values 1 and 'yes' are refused
    // although Lua treats them as true in a condition.
    const struct {
        const char* answer;
        bool assigned;
    } cases[] = {{"true", true}, {"false", false}, {"nil", false}, {"1", false}, {"'yes'", false}};
    for (const auto& c : cases) {
        Run(std::string("target = assigner(") + c.answer + ")");
        EXPECT_EQ(host_->AssignValue(value, Global("target")), c.assigned) << c.answer;
    }
    EXPECT_FALSE(host_->AssignValue(value, value)) << "a number is no target";
    EXPECT_FALSE(host_->AssignValue(value, Global("one"))) << "no __assign";
}

TEST_F(LuaHost, TypeNamesAndTextsByScript) {
    // newproxy() makes a full userdata. "none" is left undefined on purpose, so that reading it
    // gives nil.
    Run("w = L'x' t = {} f = print n = 3 b = true u = newproxy()");
    CSTRING name;
    const std::pair<const char*, const char*> cases[] = {{"w", "wstring"}, {"t", "table"},   {"f", "function"},
                                                         {"n", "number"},  {"b", "boolean"}, {"u", "userdata"},
                                                         {"none", "nil"}};
    for (const auto& c : cases) EXPECT_STREQ(host_->GetTypeName(name, Global(c.first)).GetText(), c.second) << c.first;
    LuaObject light;
    // Only the address is used. The name must differ from "userdata", a distinction that the
    // script function type() doesn't make.
    LuaPushLightUserdata(L, &name);
    light.AssignSlot(LuaStackSlot::Top(L));
    LuaSetTop(L, 0);
    EXPECT_STREQ(host_->GetTypeName(name, light).GetText(), "light userdata");

    CSTRING text;
    EXPECT_TRUE(host_->ToStringByLua(Global("n"), text));
    EXPECT_STREQ(text.GetText(), "3");
    EXPECT_TRUE(host_->ToDebugStringByLua(Global("n"), text)) << "the value types' todebugstring";
    EXPECT_STREQ(text.GetText(), "todebugstring -> tostring : 3");
    // The function is looked up as a global at the time of the call, so scripts can remove or
    // replace it while the host runs.
    Run("todebugstring = nil");
    // Shows that a failed conversion leaves the caller's text alone instead of emptying it.
    text.AssignCStr("kept");
    EXPECT_FALSE(host_->ToDebugStringByLua(Global("n"), text)) << "no todebugstring global";
    EXPECT_STREQ(text.GetText(), "kept");
    Run("todebugstring = function(v) return 'dbg ' .. tostring(v) end");
    EXPECT_TRUE(host_->ToDebugStringByLua(Global("b"), text));
    EXPECT_STREQ(text.GetText(), "dbg true");
}

TEST_F(LuaHost, LoadErrorsGoToTheSinkAndTheLog) {
    RECORDING_SINK sink;
    // The host keeps a pointer to this local and outlives the test body, so the sink has to be
    // taken out again below.
    host_->SetErrorSink(&sink);
    LOG_CAPTURE log("lua");
    EXPECT_EQ(Run("x = = 1", "=s"), "failed");
    ASSERT_EQ(sink.reports.size(), 1u);
    // The sink gets the heading and the message apart; the log line joins the two with ": ".
    EXPECT_EQ(sink.reports[0].first, "Error loading Lua script");
    EXPECT_EQ(sink.reports[0].second, "s:1: unexpected symbol near '='");
    EXPECT_EQ(log.Count("lua", 1, "Error loading Lua script: s:1: unexpected symbol near '='"), 1) << log.Dump();
    EXPECT_EQ(log.Lines().size(), 1u) << log.Dump();
    // Level 0 keeps the position out of the message. An error raised while the chunk runs is
    // reported under the same heading as one that prevents it from compiling.
    EXPECT_EQ(Run("error('late', 0)"), "failed");
    EXPECT_EQ(sink.reports.back().second, "late");
    EXPECT_EQ(LuaGetTop(L), 0);

    // Without a sink and without error logging only the load line remains.
    host_->SetErrorSink(nullptr);
    log.Clear();
    // With neither a sink nor error logging this leaves no trace, so the comparison below finds
    // just the line from the failed run.
    host_->ReportError("quiet");
    EXPECT_EQ(Run("error('again', 0)"), "failed");
    EXPECT_EQ(log.Texts(), std::vector<std::string>{"Error loading Lua script: again"});
}

TEST_F(LuaHost, DoBufferRunsInAnEnvironmentAndRefusesPrecompiledText) {
    LuaObject environment;
    environment.SetNewTable(L, 0, 0);
    const char source[] = "x = 1 return 5, 6";
    // A length of -1 makes DoBuffer find the end of the text itself, which works only for text
    // that ends at its first zero byte.
    ASSERT_TRUE(host_->DoBuffer(source, -1, "=env", true, &environment));
    EXPECT_EQ(LuaGetTop(L), 2) << "the results stay for the caller";
    LuaSetTop(L, 0);
    // The assignment to an undeclared name went into the given table, and the state's own globals
    // stay as they were.
    EXPECT_EQ(environment.GetField("x").GetInteger(), 1);
    EXPECT_TRUE(Global("x").IsNil());
    LOG_CAPTURE log("lua");
    const char precompiled[] = "\x1bLuaQ\x00\x01\x04";
    // The bytes contain a zero, so the length must be given; minus 1 leaves out the terminator
    // that the literal adds.
    EXPECT_FALSE(host_->DoBuffer(precompiled, sizeof precompiled - 1, "=bin", true, nullptr));
    EXPECT_EQ(log.Count("Error loading Lua script: "), 1) << log.Dump();
    EXPECT_EQ(LuaGetTop(L), 0);
}

// A function called by a script gets nothing but the state, so it passes the trace to the test
// through this global.
std::string g_traceInsideCall;
int RecordTrace(lua_State*) {
    char buffer[4096];
    // GetLuaStackTrace returns the number of characters written, which gives the string its exact
    // length.
    g_traceInsideCall.assign(buffer, GetLuaStackTrace(buffer, sizeof buffer));
    return 0;
}

TEST_F(LuaHost, StackTraceHasFifteenLinesOnTheHostsThreadOnly) {
    char buffer[4096];
    // No script is running here, so all levels are empty; the lines are still written.
    const std::string outside(buffer, GetLuaStackTrace(buffer, sizeof buffer));
    std::string expected;
    // Indexes below 10 get a leading space so that the columns line up: "[ 9]", then "[10]".
    for (int i = 0; i < 15; ++i)
        expected += std::string("\nLua stack[") + (i < 10 ? " " : "") + std::to_string(i) + "] : ";
    EXPECT_EQ(outside, expected);

    LuaPushCFunction(L, &RecordTrace);
    LuaSetField(L, LUA_GLOBALS_INDEX, "trace");
    Run("local function f()\n trace()\nend\nf()", "=t");
    // Searching backwards from position 0 can match only at the start, so this tests the beginning
    // of the trace and leaves the remaining levels open.
    EXPECT_EQ(g_traceInsideCall.rfind("\nLua stack[ 0] : \nLua stack[ 1] : t:2: \nLua stack[ 2] : t:4: ", 0), 0u)
        << g_traceInsideCall;

    // Starts at a value other than the expected 0, so the assignment in the thread is what gets
    // tested.
    size_t onOtherThread = 99;
    std::thread other([&] { onOtherThread = GetLuaStackTrace(buffer, sizeof buffer); });
    other.join();
    EXPECT_EQ(onOtherThread, 0u);
    // The buffer still held the first trace; the refused call has to end it at the front, or a
    // caller would print the old text.
    EXPECT_STREQ(buffer, "");
    // A small buffer is cut, never overrun.
    char small[20];
    // 20 bytes hold 19 characters and the terminator; the result counts the characters written,
    // not the length of the full trace.
    EXPECT_EQ(GetLuaStackTrace(small, sizeof small), 19u);
}

TEST_F(LuaHost, TheCrashLogShowsTheScriptStackWhileTheHostLives) {
    testing_support::TempDir dir;
    const std::string path = dir.file("crash.txt");
    SetCrashLogPath(path.c_str());
    // The path and the writer are process-wide, so the previous writer is kept and put back at the
    // end for the tests that follow.
    const CRASH_LOG_WRITER previous = SetCrashLogWriter(&DumpCrashLog);
    WriteCrashLog(nullptr);
    // Its length is needed later: the second log is appended to the same file, and the search for
    // a second heading starts behind this part.
    const std::string withHost = testing_support::ReadFile(path);
    host_.reset();
    WriteCrashLog(nullptr);
    // Restored before the expectations, so a failed one can't leave the other tests with this
    // writer.
    SetCrashLogWriter(previous);
    SetCrashLogPath(nullptr);
    const std::string both = testing_support::ReadFile(path);
    const std::string heading = "--------------------- LUA stack ----------------------\n\n\nLua stack[ 0] : ";
    EXPECT_NE(withHost.find(heading), std::string::npos) << withHost;
    EXPECT_EQ(both.find(heading, withHost.size()), std::string::npos) << "no section without a host";
}

TEST_F(LuaHost, AssertAndDebugLog) {
    // Takes no channel name, because the messages below also go to the channels "ch" and "ch2".
    LOG_CAPTURE log;
    // The number 0 fails the assertion although Lua treats it as true. The arguments after the
    // condition form the message, joined by line breaks: 'a' and 5 give "a\n5".
    Run("ASSERT(0, 'a', 5) ASSERT('') ASSERT(1, 'no') ASSERT() ASSERT(false)");
    EXPECT_EQ(log.Count("lua", 1, "ASSERT failed: a\n5"), 1) << log.Dump();
    EXPECT_EQ(log.Count("ASSERT failed"), 2) << log.Dump();
    log.Clear();
    // Nine calls give six lines. Level 3 and channel "lua" are the defaults; a number first sets
    // the level. The first text names a channel only if a number comes with the message, on either
    // side of it: ('ch', 'm4', 4) logs to "ch", while ('x', 'm3') stays on "lua". Three texts, a
    // table or numbers alone log nothing.
    Run("debug_log('m1') debug_log(2, 'm2') debug_log('x', 'm3') debug_log('ch', 'm4', 4) debug_log('ch2', 5, 'm5')\n"
        "debug_log('a', 'b', 'c') debug_log({}) debug_log(L'w\\x263A') debug_log(1, 2, 3) -- a number is no message");
    const std::vector<test_support::LOGGED> lines = log.Lines();
    std::vector<std::string> seen;
    for (const auto& line : lines) seen.push_back(line.channel + "/" + std::to_string(line.level) + "/" + line.text);
    // The order of the lines is compared too. The wide text arrives as UTF-8: the character 0x263A
    // becomes the three bytes E2 98 BA.
    EXPECT_EQ(seen, (std::vector<std::string>{"lua/3/m1", "lua/2/m2", "lua/3/m3", "ch/4/m4", "ch2/5/m5",
                                              "lua/3/w\xE2\x98\xBA"}));
}

// Script finalizers still run while the state closes, after the bindings
// are gone: what they call of a binding answers nothing and changes nothing.
TEST_F(LuaHost, FinalizersRunAtTheEndReachNoBinding) {
    // The test keeps its own reference through the end of the host, so the object can still be
    // examined afterwards.
    PROPERTY_OBJECT* object = new PROPERTY_OBJECT(5);
    // Properties are looked up by this number; interning the name up front lets the test ask for
    // the same property that the script tries to set.
    const uint32_t name = GetGlobalAtomTable()->Intern("SetAtTheEnd", true);
    LuaObject wrapper;
    host_->GetVarClass()->WrapObject(wrapper, object, false, true);
    wrapper.Push();
    LuaSetField(L, LUA_GLOBALS_INDEX, "x");
    // The global now holds the value. wrapper is still in scope when the host goes, so it lets go
    // of the state's value first.
    wrapper.Detach();
    std::u16string printed;
    // The finalizer runs while the state closes, when no result can be fetched from it, so its
    // print is caught here. The string must outlive the host, which is destroyed within this test.
    LuaSetDebugOutput(
        L, [](void* user, const char16_t* text) { *static_cast<std::u16string*>(user) += text; }, &printed);
    // The chunk keeps a regular expression, a property setter and a function in locals for the
    // finalizer to use later. The global keep holds the proxy until the state closes; otherwise an
    // ordinary collection could run the finalizer while the bindings still work.
    EXPECT_EQ(Run("local re, set, tuple = REGEXP.new(L'a'), x.SetAtTheEnd, var.tuple "
                  "local p = newproxy(true) "
                  "getmetatable(p).__gc = function() "
                  "  local n = {select('#', REGEXP.new(L'b')), select('#', re:find(L'a')), select('#', tuple(1)), "
                  "             select('#', var.iter({})), select('#', set(x, 1))} "
                  "  print(towstring('at the end ' .. table.concat(n, ' '))) "
                  "end "
                  "keep = p return 1"),
              "1");
    host_.reset();
    // Five zeros for five calls: each returned no value, and none raised an error, which would
    // have kept the line from being printed.
    EXPECT_NE(printed.find(u"at the end 0 0 0 0 0"), std::u16string::npos) << std::string(printed.begin(), printed.end());
    SCOPED_VARIANT value;
    // The finalizer's attempt to set the property did not reach the object.
    EXPECT_FALSE(object->GetProperty(name, value));
    // Only the test's reference is left, so the wrapper gave its own back when the host ended; the
    // Release below frees the object.
    EXPECT_EQ(object->GetRefCount(), 1u);
    object->Release();
}

TEST_F(LuaHost, IndexedFormatTakesArgumentsByPosition) {
    // A missing argument, a wrong type or an unsupported conversion gives an empty text for that
    // item, while a bad format or no argument at all gives false. Items without a position stay as
    // written, "%%" included. Precision comes before width: %1$-12.3d turns 1 into 001 and pads it
    // with nine spaces to 12. Three-digit widths still work, as 5 digits and 118 spaces make 123;
    // longer ones give nothing.
    const std::pair<const char*, std::string> cases[] = {
        {"indexedFormat('%2$s-%1$d', 7, 'a')", "a-7"},
        {"indexedFormat('%1$d%%', 5)", "5%%"},
        {"indexedFormat('%3$d', 1)", ""},
        {"indexedFormat('%1$s', 5)", ""},
        {"indexedFormat('%1$*d', 5)", ""},
        {"indexedFormat('%1$ld|%1$hx|%1$05d', 255)", "255|ff|00255"},
        {"indexedFormat('%1$c', 65)", ""},
        {"indexedFormat('%1$f', 1)", ""},
        {"indexedFormat('[%1$-12.3d]', 1)", "[001         ]"},
        {"indexedFormat('[%1$-1234567.12d]', 1)", "[]"},
        {"tostring(indexedFormat(L'[%1$-12345.5d]', 1))", "[]"},
        {"tostring(indexedFormat(L'[%1$-123.5d]', 1))", "[00001" + std::string(118, ' ') + "]"},
        {"indexedFormat('%d and %1$d', 4)", "%d and 4"},
        {"indexedFormat('%2$s', 'a', L'w')", ""},
        {"tostring(indexedFormat(L'%1$s=%2$d', L'k', 3))", "k=3"},
        {"type(indexedFormat(L'%1$s', L'x'))", "wstring"},
        {"tostring(indexedFormat(L'%1$s', 'narrow'))", ""},
        {"indexedFormat('%1$s')", "false"},
        {"indexedFormat({}, 1)", "false"},
    };
    for (const auto& c : cases) {
        // Run reads a boolean as "nil", so the chunk turns one into text first; this is how
        // "false" can be told from an empty result.
        const std::string source =
            std::string("local r = ") + c.first + " return type(r) == 'boolean' and tostring(r) or r";
        EXPECT_EQ(Run(source), c.second) << c.first;
    }
}

class LuaHostService : public config_test::CORE_SERVICES_TEST {};

TEST_F(LuaHostService, TheFirstLookupCreatesTheOneHost) {
    CreateRepository();
    AcquireCoreServices();
    // A fatal assertion inside a helper leaves only that helper, so the test has to stop here
    // itself.
    ASSERT_FALSE(HasFatalFailure());
    testing_support::TempDir folder;
    // The dot in require 'lib.m' becomes a folder separator, which leads to this file.
    testing_support::WriteFile(folder.file("lib/m.lua"), "return 'from the program folder'");
    // Set before the first lookup, since that lookup creates the host.
    SetAppFolder(CSTRING::ConstructCopy(folder.path().c_str()));
    SERVICE_OBJECT* first = repository_->GetService(ILUA::NAME());
    SERVICE_OBJECT* second = repository_->GetService(ILUA::NAME());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    ILUA* host = static_cast<ILUA*>(first);
    // The lookup gives the interface; the cast confirms which class stands behind it.
    ASSERT_NE(dynamic_cast<LUA_IMP*>(host), nullptr);
    const char source[] = "return require 'lib.m'";
    ASSERT_TRUE(host->DoBuffer(source, -1, "=t", true, nullptr));
    EXPECT_STREQ(LuaToLString(host->GetState(), -1, nullptr), "from the program folder");
    LuaSetTop(host->GetState(), 0);
    // Each lookup is paired with one release, although both returned the same pointer.
    repository_->ReleaseService(ILUA::NAME(), second);
    repository_->ReleaseService(ILUA::NAME(), first);
    // The folder is a process-wide setting and must not keep naming a directory that is removed
    // with this test.
    SetAppFolder(CSTRING());
    // The capture starts after both releases and still sees the line, so releasing the service
    // does not end the host; destroying the repository does.
    LOG_CAPTURE log("lua");
    DestroyRepository();
    EXPECT_EQ(log.Count("lua", 3, "Lua state destroyed"), 1) << log.Dump();
}

TEST_F(LuaHostService, WithoutASinkErrorsAreLoggedWithTheTrace) {
    CreateRepository();
    AcquireCoreServices();
    ASSERT_FALSE(HasFatalFailure());
    // The setting is in place before the host below is created and reports its first error.
    AddConfigText("[debug]\nlua_error_logging=1\n", 10);
    {
        // The inner block ends the host before the repository that provides its configuration is
        // destroyed.
        LUA_IMP host;
        LOG_CAPTURE log("lua");
        const char source[] = "error('bad', 0)";
        EXPECT_FALSE(host.DoBuffer(source, -1, "=t", true, nullptr));
        EXPECT_EQ(log.Count("lua", 1, "Error loading Lua script: bad [\nLua stack[ 0] : "), 1) << log.Dump();
        // The same error is logged twice: once with the trace in brackets, checked above, and once
        // as the plain load line. Both contain this text, hence 2.
        EXPECT_EQ(log.Count("lua", 1, "Error loading Lua script: bad"), 2) << log.Dump();
    }
    DestroyRepository();
}

}  // namespace
