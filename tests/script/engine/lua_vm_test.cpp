// The virtual machine, calls and protected execution, run-time messages and
// the interface, through scripts run end to end.
#include "platform/handle.h"
#include "platform/thread.h"
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Values = std::vector<std::string>;

// Scripts run on the fixture's state L, and their results are compared as text. Host functions
// needed by a script are first stored as globals.
class LuaVm : public script_test::ScriptTest {
protected:
    void ExpectValues(const std::string& source, const Values& values) {
        const script_test::RunResult r = RunScript(source);
        EXPECT_EQ(r.status, 0) << source << ": " << r.message;
        EXPECT_EQ(r.values, values) << source;
    }
    // The chunk name shapes the position in a message: "=t" gives "t:1:", and "@test.lua" gives
    // "test.lua:1:".
    void ExpectError(const std::string& source, const std::string& message, const std::string& chunk = "=t") {
        const script_test::RunResult r = RunScript(source, chunk);
        EXPECT_EQ(r.status, LUA_STATUS_RUNTIME) << source;
        EXPECT_EQ(r.message, message) << source;
    }
    // Pops the top value into the global name.
    void SetGlobal(const char* name) { LuaSetField(L, LUA_GLOBALS_INDEX, name); }
    // Pushes a new table whose metatable has the field set to the top value
    // (popped).
    void PushTableWithHandler(const char* event) {
        // With the handler h on top the stack goes h, T, M, then h is copied into M under the
        // field. Setting the metatable leaves h, T, and removing h leaves T alone.
        LuaCreateTable(L, 0, 0);
        LuaCreateTable(L, 0, 1);
        LuaPushValue(L, -3);
        LuaSetField(L, -2, event);
        LuaSetMetatable(L, -2);
        LuaRemove(L, -2);
    }
};

TEST_F(LuaVm, ComputesWithThirtyTwoBitIntegers) {
    // Division truncates towards zero and the remainder takes the sign of the dividend: -7/2 is -3
    // and -7%2 is -1. Addition wraps, but a power that is too large stays at the largest number,
    // so 2^31 gives 2147483647.
    ExpectValues("return 7/2, -7/2, 7%-2, -7%2, 2^10, 2^-1, (-2)^3, 2147483647+1, 2^31",
                 {"3", "-3", "1", "-1", "1024", "0", "-8", "-2147483648", "2147483647"});
    // The same sums with locals, so that operands unknown to the compiler give the same results as
    // literals.
    ExpectValues("local a, b, c, d = 7, 2, -2, 31 return a/b, -a/b, a%c, -a%b, b^10, b^-1, c^3, 2147483647+(b-1), b^d",
                 {"3", "-3", "1", "-1", "1024", "0", "-8", "-2147483648", "2147483647"});
    // Arithmetic converts strings of both kinds to numbers; equality does not convert.
    ExpectValues("return \"10\"+1, L\"10\"+1, \"10\"+L\"5\", \"10\" == 10", {"11", "11", "15", "false"});
    ExpectError("return 1/0", "t:1: division by zero");
    ExpectError("local z = 0 return 5 % z", "t:1: division by zero");
    // The lowest number is built by subtraction, since 2147483648 itself is out of range. Its
    // quotient by -1 does not fit into 32 bits and raises, while the remainder is simply 0.
    ExpectError("local m = -2147483647 - 1 return m / -1", "t:1: division overflow");
    ExpectValues("local m = -2147483647 - 1 return m % -1", {"0"});
}

TEST_F(LuaVm, BitOperatorsTakeNumbersOnly) {
    // The right shift fills with zeros, so -1>>28 is 15. A shift by 32 gives 0 instead of wrapping
    // to a shift by 0, but a shift by 256 leaves the value unchanged.
    ExpectValues("return 1<<31, -1>>28, 1<<32, 1<<256, 5^^3, 6&3, 6|3", {"-2147483648", "15", "0", "1", "6", "2", "7"});
    ExpectValues("local a, b = 1, 31 return a<<b, -a>>28, a<<32, a<<256", {"-2147483648", "15", "0", "1"});
    // These fix the precedence. & binds tighter than +, so 4 + 2 & 3 is 4 + 2 = 6, but looser than
    // ^ and the unary minus, so 2 ^ 3 & 7 is 8 & 7 = 0. Shifts group from the left: 1 << 2 << 3 is
    // 4 << 3 = 32. & goes before |, giving 8 | 1 = 9.
    ExpectValues("return 4 + 2 & 3, 6 & 3 == 2, -4 & 7, 2 ^ 3 & 7, 3 & 2 ^ 2, 1 << 2 << 3, 12 & 10 | 1",
                 {"6", "true", "4", "0", "0", "32", "9"});
    // Unlike + above, the bit operators do not convert strings.
    ExpectError("local s = \"x\" return s & 1", "t:1: attempt to perform arithmetic on local 's' (a string value)");
    ExpectError("return \"1\" & 1", "t:1: attempt to perform arithmetic on a number value");
}

TEST_F(LuaVm, ZeroIsFalse) {
    // As 0 is false, "x and 1" stops at x and returns 0, and "x or 7" goes on to 7.
    ExpectValues("local x = 0 return not x, x and 1, x or 7", {"true", "0", "7"});
    ExpectValues("if 0 then return 1 else return 2 end", {"2"});
    // The empty string is true, unlike the number 0.
    ExpectValues("local s = \"\" if s then return 1 end return 2", {"1"});
    ExpectValues("local a, b = 1, 2 return a == b, a < b, a <= b, a > b, a >= b, a ~= b",
                 {"false", "true", "true", "false", "false", "true"});
}

TEST_F(LuaVm, ConcatenatesStringsAndWideStringsApart) {
    // A number joins either kind of string and takes on the kind of its neighbour.
    ExpectValues("return 1 .. 2, L\"x\" .. 1, 1 .. L\"x\", \"a\" .. \"b\" .. 3 .. \"\"", {"12", "L\"x1\"", "L\"1x\"", "ab3"});
    ExpectError("return \"a\" .. L\"b\"", "t:1: attempt to concatenate a wstring value");
    // The length of a wide string counts units, so the escape is one of three.
    ExpectValues("return #L\"a\\x263Ab\", #\"abc\", #{1, 2, 3}", {"3", "3", "3"});
    ExpectError("return \"a\" < L\"a\"", "t:1: attempt to compare string with wstring");
    ExpectError("return {} < {}", "t:1: attempt to compare two table values");
    ExpectValues("return \"a\" < \"b\", L\"b\" <= L\"a\"", {"true", "false"});
}

TEST_F(LuaVm, LoopsStayInTheThirtyTwoBitRange) {
    // Stepping past 2147483647 would wrap to the lowest number and the loop would never end, so
    // the end has to be noticed without relying on the next index. The following scripts check the
    // same at the lower limit.
    ExpectValues("local n = 0 for i = 2147483646, 2147483647 do n = n + 1 end return n", {"2"});
    ExpectValues("local m = -2147483647 - 1 local n = 0 for i = m + 1, m, -1 do n = n + 1 end return n", {"2"});
    ExpectValues("local m = -2147483647 - 1 local n = 0 for i = m, m do n = n + 1 end return n", {"1"});
    ExpectValues("local n = 0 for i = \"1\", \"3\" do n = n + i end return n", {"6"});
    // The running number records the order of the indices 10, 7, 4, 1 as pairs of digits.
    ExpectValues("local n = 0 for i = 10, 1, -3 do n = n * 100 + i end return n", {"10070401"});
    ExpectValues("local n = 0 for i = 3, 1 do n = n + 1 end return n", {"0"});
    ExpectError("for i = 1, nil do end", "t:1: 'for' limit must be a number");
    ExpectValues("local s = 0 local i = 0 while i < 10 do i = i + 1 if i % 2 == 0 then continue end s = s + i end return s",
                 {"25"});
    ExpectValues("local s = 0 for i = 1, 10 do if i % 2 == 0 then continue end s = s + i end return s", {"25"});
    // Here continue must go to the until condition, not back to the start of the body. Only i = 5
    // reaches the addition.
    ExpectValues("local i, s = 0, 0 repeat i = i + 1 if i < 5 then continue end s = s + i until i >= 5 return s",
                 {"5"});
}

TEST_F(LuaVm, ClosuresKeepTheirOwnCopiesPerIteration) {
    // Leaving the body through continue at i = 2 must detach j as a normal end does, or fs[2]
    // would see a later value.
    ExpectValues("local fs = {} for i = 1, 3 do local j = i * 10 fs[i] = function() return j end "
                 "if i == 2 then continue end end return fs[1](), fs[2](), fs[3]()",
                 {"10", "20", "30"});
    // A local declared first in a loop is nil again in the next iteration.
    ExpectValues("while true do local x if y then return x end x = 5 y = true end", {"nil"});
    ExpectValues("local function counter() local n = 0 return function() n = n + 1 return n end end "
                 "local c = counter() c() c() return c()",
                 {"3"});
}

TEST_F(LuaVm, CallsPassArgumentsAndResults) {
    ExpectValues("local function f(a, b, ...) local x, y = ... return a, b, x end return f(1)", {"1", "nil", "nil"});
    ExpectValues("local function f(...) return ... end return f(1, 2, 3)", {"1", "2", "3"});
    // A returned call replaces its caller, so a million of them need no deeper stack. The record
    // count below shows that records did not pile up.
    ExpectValues("local function f(n) if n == 0 then return \"done\" end return f(n - 1) end return f(1000000)",
                 {"done"});
    EXPECT_LT(L->callRecordCount, 100);
    // The addition still waits for the result, so this is no tail call and each level keeps its
    // record until the limit is reached.
    const script_test::RunResult overflow = RunScript("local function f() return 1 + f() end return f()");
    EXPECT_EQ(overflow.status, LUA_STATUS_RUNTIME);
    EXPECT_NE(overflow.message.find("stack overflow"), std::string::npos) << overflow.message;
    EXPECT_EQ(L->callRecordCount, LUA_MAX_CALL_RECORDS);
    ExpectValues("local t = {f = function(self, x) return self.v + x end, v = 5} return t:f(2)", {"7"});
}

int ReturnTrue(lua_State* L) {
    LuaPushBoolean(L, 1);
    return 1;
}
int ReturnFalse(lua_State* L) {
    LuaPushBoolean(L, 0);
    return 1;
}
int FirstArgumentType(lua_State* L) {
    LuaPushString(L, LuaTypeNames[LuaType(L, 1)]);
    return 1;
}
// LuaRunError raises and does not come back, so no result count follows.
int RaiseAgain(lua_State* L) { LuaRunError(L, "handler failed"); }

TEST_F(LuaVm, FollowsMetamethods) {
    // A chain of 99 __index tables ending in the value.
    LuaCreateTable(L, 0, 1);
    LuaPushNumber(L, 42);
    LuaSetField(L, -2, "x");
    // Each pass takes the table on top as the handler of a new one. The lookup then has 99 hops to
    // make, which must still be within the limit.
    for (int i = 0; i < 99; ++i) PushTableWithHandler("__index");
    SetGlobal("chain");
    ExpectValues("return chain.x", {"42"});

    LuaCreateTable(L, 0, 0);
    // The table is its own metatable and its own handler for both events, so following the
    // handlers never ends by itself. The hop limit has to turn this into an error.
    LuaPushValue(L, -1);
    LuaSetMetatable(L, -2);  // its own metatable
    LuaPushValue(L, -1);
    LuaSetField(L, -2, "__index");
    LuaPushValue(L, -1);
    LuaSetField(L, -2, "__newindex");
    SetGlobal("cycle");
    ExpectError("return cycle.x", "t:1: loop in gettable");
    ExpectError("cycle.x = 1", "t:1: loop in settable");

    // __eq only between two tables with the same handler.
    LuaPushCFunction(L, &ReturnTrue);
    PushTableWithHandler("__eq");
    SetGlobal("a");
    // Pushing the same C function again makes a second function object. That is why a and b do not
    // share a handler and compare unequal below.
    LuaPushCFunction(L, &ReturnTrue);
    PushTableWithHandler("__eq");
    SetGlobal("b");
    LuaPushCFunction(L, &ReturnFalse);
    PushTableWithHandler("__eq");
    SetGlobal("c");
    ExpectValues("return a == b, a == c, a == 1, a ~= b", {"false", "false", "false", "true"});
    LuaGetField(L, LUA_GLOBALS_INDEX, "a");
    LuaGetMetatable(L, -1);
    LuaGetField(L, LUA_GLOBALS_INDEX, "b");
    // The stack is a, its metatable, b; the insert moves the metatable above b, where the next
    // call expects it.
    LuaInsert(L, -2);
    LuaSetMetatable(L, -2);  // b shares a's metatable
    LuaPop(L, 2);
    ExpectValues("return a == b", {"true"});

    // __le falls back to not __lt(b, a); __call gets the called value first;
    // __concat gets a number left operand as text.
    LuaPushCFunction(L, &ReturnFalse);
    PushTableWithHandler("__lt");
    SetGlobal("o");
    // __lt answers false, so o < o is false and o <= o, its negation with the sides swapped, is
    // true.
    ExpectValues("return o <= o, o < o", {"true", "false"});
    LuaPushCFunction(L, &FirstArgumentType);
    PushTableWithHandler("__call");
    SetGlobal("callable");
    ExpectValues("return callable(5)", {"table"});
    LuaPushCFunction(L, &FirstArgumentType);
    PushTableWithHandler("__concat");
    SetGlobal("joined");
    // The handler reports the type of its first argument, which shows that the operands keep their
    // order.
    ExpectValues("return 1 .. joined, joined .. 1", {"string", "table"});
}

TEST_F(LuaVm, ErrorMessagesNameTheVariable) {
    // The call is on the second line of the script, and the message has to name that line.
    ExpectError("local x = 1\nf()", "test.lua:2: attempt to call global 'f' (a nil value)", "@test.lua");
    ExpectError("local t\nt.x = 1", "test.lua:2: attempt to index local 't' (a nil value)", "@test.lua");
    // A wide string used as a key is not named in the message and appears as '?'.
    ExpectError("local t = {} return t[L\"k\"].y", "t:1: attempt to index field '?' (a nil value)");
    ExpectError("local t = {} return t.a.b", "t:1: attempt to index field 'a' (a nil value)");
    ExpectError("local function f() return u.x end return f()", "t:1: attempt to index global 'u' (a nil value)");
    ExpectError("local u local function f() return u.x end return f()",
                "t:1: attempt to index upvalue 'u' (a nil value)");
    ExpectError("return #nil", "t:1: attempt to get length of a nil value");
    ExpectError("return {} .. \"\"", "t:1: attempt to concatenate a table value");
    ExpectError("return \"x\" < 1", "t:1: attempt to compare string with number");
}

int ReportLevels(lua_State* L) {
    LuaDebugRecord record{};
    std::string text;
    // Level 0 is this function itself, and the loop ends when no record exists for a level.
    for (int level = 0; LuaGetStack(L, level, &record); ++level) {
        LuaGetInfo(L, "Sl", &record);
        text += std::string(record.what) + " " + record.source + " " + record.shortSource + " " +
                std::to_string(record.currentLine) + ";";
    }
    LuaPushString(L, text.c_str());
    return 1;
}

TEST_F(LuaVm, TellsAboutCallLevels) {
    LuaPushCFunction(L, &ReportLevels);
    SetGlobal("report");
    ExpectValues("local function f()\nreturn report()\nend\nreturn (f())",
                 {"C =[C] [C] -1;lua =t t 2;main =t t 4;"});
}

TEST_F(LuaVm, ProtectedCallsRestoreTheState) {
    // A message handler that raises gives status 5.
    LuaPushCFunction(L, &RaiseAgain);
    // The message handler is passed by its stack index, so it must be below the function to be
    // called.
    const int32_t handler = LuaGetTop(L);
    ASSERT_EQ(LuaLoadString(L, "error_here()"), 0);
    // The call of an undefined global raises first, then the handler raises while dealing with
    // that error.
    EXPECT_EQ(LuaPCall(L, 0, 0, handler), LUA_STATUS_ERROR_HANDLING);
    EXPECT_EQ(script_test::ValueText(L->top - 1), "error in error handling");
    // The handler stays where it was with one message above it; the failed function is gone. The
    // depth and the handler index below must be back at 0 for later calls.
    EXPECT_EQ(LuaGetTop(L), handler + 1);
    EXPECT_EQ(L->hostCallDepth, 0);
    EXPECT_EQ(L->messageHandler, 0);
    LuaSetTop(L, 0);

    // An allocator that refuses gives status 4.
    ASSERT_EQ(LuaLoadString(L, "local t = {} for i = 1, 1000 do t[i] = {i} end"), 0);
    // The request to be refused is counted from now on, and the loop's tables need far more than
    // five.
    allocator_.FailRequest(allocator_.requests() + 5);
    EXPECT_EQ(LuaPCall(L, 0, 0, 0), LUA_STATUS_MEMORY);
    // Refusals are switched off before anything else needs memory.
    allocator_.FailRequest(0);
    EXPECT_EQ(script_test::ValueText(L->top - 1), "not enough memory");
    EXPECT_EQ(LuaGetTop(L), 1);
    LuaSetTop(L, 0);

    // A handler that returns a value replaces the message.
    LuaPushCFunction(L, &FirstArgumentType);
    ASSERT_EQ(LuaLoadString(L, "local x = nil + 1"), 0);
    EXPECT_EQ(LuaPCall(L, 0, 0, 1), LUA_STATUS_RUNTIME);
    // The handler returned the type name of the message it was given, and that took the message's
    // place.
    EXPECT_EQ(script_test::ValueText(L->top - 1), "string");
    LuaSetTop(L, 0);
}

int RecurseThroughIndex(lua_State* L) {
    // The lookup on the same table calls this handler again, so each level nests another host call
    // on the C stack until the limit raises.
    LuaGetTable(L, 1);  // the key is argument 2, on the top
    return 1;
}

TEST_F(LuaVm, NestedHostCallsEndInCStackOverflow) {
    LuaPushCFunction(L, &RecurseThroughIndex);
    PushTableWithHandler("__index");
    SetGlobal("deep");
    const script_test::RunResult r = RunScript("return deep.x");
    EXPECT_EQ(r.status, LUA_STATUS_RUNTIME);
    EXPECT_NE(r.message.find("C stack overflow"), std::string::npos) << r.message;
}

// The program's main thread has a 1 MB stack: 200 nested host calls must
// fit in it.
TEST_F(LuaVm, CStackOverflowFitsInTheMainThreadsStack) {
    LuaPushCFunction(L, &RecurseThroughIndex);
    PushTableWithHandler("__index");
    SetGlobal("deep");
    // Carries the state into the thread and the outcome back. The test does not touch the state
    // while the thread works, so one thread uses it at a time.
    struct Run {
        lua_State* L;
        int32_t status = -1;
        std::string message;
        static uint32_t Entry(void* data) {
            Run* run = static_cast<Run*>(data);
            // If loading fails, the status stays -1 and the check after the join fails.
            if (LuaLoadString(run->L, "return deep.x") == 0) run->status = LuaPCall(run->L, 0, 1, 0);
            // The text is copied out before the stack is cleared.
            run->message = script_test::ValueText(run->L->top - 1);
            LuaSetTop(run->L, 0);
            return 0;
        }
    } run;
    run.L = L;
    platform::THREAD_OPTIONS options;
    options.name = "lua_1mb";
    options.stackSize = 1024 * 1024;
    platform::HANDLE thread = platform::CreateThread(&Run::Entry, &run, options, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(platform::JoinThread(thread, 60000));
    platform::CloseHandle(thread);
    EXPECT_EQ(run.status, LUA_STATUS_RUNTIME);
    EXPECT_NE(run.message.find("C stack overflow"), std::string::npos) << run.message;
}

int NameOfCaller(lua_State* L) {
    LuaDebugRecord record{};
    // Level 0 is this function; the name describes how its caller reached it. The name can be
    // null, hence the dash.
    LuaGetStack(L, 0, &record);
    LuaGetInfo(L, "nu", &record);
    LuaPushFormatted(L, "%s %s %d", record.nameKind, record.name != nullptr ? record.name : "-", record.upvalueCount);
    return 1;
}

int TakesPointer(lua_State* L) {
    *static_cast<int*>(LuaToUserdata(L, 1)) += 1;
    // The pointer is used before raising, so the caller can tell that the function really ran.
    LuaPushString(L, "raised");
    LuaErrorMessage(L);
}

TEST_F(LuaVm, NamesCalledFunctionsAndRunsProtectedHostCalls) {
    LuaPushCFunction(L, &NameOfCaller);
    SetGlobal("who");
    ExpectValues("local t = {f = who} return who(), t.f(), t:f()", {"global who 0", "field f 0", "method f 0"});

    // A placeholder below the calls, so that the expected slot indices are not simply 1.
    const LuaStackSlot nil = LuaStackSlot::PushNil(L);
    EXPECT_EQ(nil.index, LuaGetTop(L));
    LuaPushCFunction(L, &FirstArgumentType);
    LuaPushNumber(L, 1);
    // One argument is pending, so the function lies just below it. The single result takes the
    // function's place, one above the nil.
    const LuaStackSlot first = LuaProtectedCallSlot(LuaPendingCall{L, 1}, 1, 0);
    EXPECT_EQ(first.index, nil.index + 1);
    EXPECT_STREQ(LuaToLString(L, first.index, nullptr), "number");
    ASSERT_EQ(LuaLoadString(L, "local x = {} .. 1"), 0);
    // On failure the slot holds the message in place of the result.
    const LuaStackSlot failed = LuaProtectedCallSlot(LuaPendingCall{L, 0}, 1, 0);
    EXPECT_STREQ(LuaToLString(L, failed.index, nullptr),
                 "[string \"local x = {} .. 1\"]:1: attempt to concatenate a table value");
    LuaSetTop(L, 0);

    int calls = 0;
    const int32_t top = LuaGetTop(L);
    EXPECT_EQ(LuaCPCall(L, &TakesPointer, &calls), LUA_STATUS_RUNTIME);
    EXPECT_EQ(calls, 1);
    // Nothing but the message is left on the stack after the failed call.
    EXPECT_EQ(LuaGetTop(L), top + 1);
    EXPECT_EQ(script_test::ValueText(L->top - 1), "raised");
    LuaSetTop(L, top);
}

int32_t AppendBytes(lua_State*, const void* bytes, size_t count, void* data) {
    // A chunk can arrive in several parts, so bytes are added to what is there. The 0 tells the
    // dump to go on.
    static_cast<std::string*>(data)->append(static_cast<const char*>(bytes), count);
    return 0;
}

TEST_F(LuaVm, PrecompiledChunksRunInEitherByteOrder) {
    // The indices add up to 1 + 2 + 3 = 6. f puts the length 3 in front of its arguments, so the
    // results are 3, 6, L"w1", 1 and 16.
    const char* source =
        "local t = {L\"w\", 'n', -5} local s = 0 for i, v in ipairs_like(t) do s = s + i end "
        "local function f(...) return #t, ... end return f(s, t[1] .. 1, 7 % -2, 1 << 4)";
    LuaPushCFunction(L, [](lua_State* S) -> int {
        // A generator for the generic for: (state, control) -> control + 1, state[control + 1]
        LuaPushCFunction(S, [](lua_State* T) -> int {
            const LuaNumber next = LuaToNumber(T, 2) + 1;
            // The new control value is returned first, followed by the element. At the first nil
            // element a single nil is returned, which ends the loop.
            LuaPushNumber(T, next);
            LuaRawGetInt(T, 1, next);
            if (LuaType(T, -1) == LUA_TAG_NIL) {
                LuaPushNil(T);
                return 1;
            }
            return 2;
        });
        // The generic for needs three values: the iterator pushed above, the table as state, and 0
        // as the first control value.
        LuaPushValue(S, 1);
        LuaPushNumber(S, 0);
        return 3;
    });
    SetGlobal("ipairs_like");
    const Values expected = {"3", "6", "L\"w1\"", "1", "16"};
    ExpectValues(source, expected);
    // This function stays at index 1 as the source of all four dumps.
    ASSERT_EQ(LuaLoadString(L, source), 0);
    for (char order : {'=', '>'}) {
        for (int32_t strip = 0; strip <= 1; ++strip) {
            std::string chunk;
            ASSERT_EQ(LuaChunkDump(L, &AppendBytes, &chunk, strip, order), 0);
            ASSERT_EQ(LuaLoadBuffer(L, chunk.data(), chunk.size(), "=chunk", true), 0);
            ASSERT_EQ(LuaPCall(L, 0, LUA_ALL_RESULTS, 0), 0);
            Values values;
            // The results start one above the base, since the dumped function lies at the base.
            for (LuaValue* v = L->base + 1; v < L->top; ++v) values.push_back(script_test::ResultText(v));
            EXPECT_EQ(values, expected) << order << strip;
            // Drops the results but keeps the function for the next dump.
            LuaSetTop(L, 1);
        }
    }
    LuaSetTop(L, 0);
}

int LinesAndFunction(lua_State* L) {
    LuaDebugRecord record{};
    // Level 1 is the script function that called this one.
    LuaGetStack(L, 1, &record);
    LuaGetInfo(L, "fL", &record);  // pushes the caller, then its lines
    int32_t count = 0;
    LuaPushNil(L);
    while (LuaNext(L, -2)) {
        ++count;
        // Pops the value and leaves the key, which the next step continues from.
        LuaPop(L, 1);
    }
    LuaPushNumber(L, count);
    // With the count on top, the lines are at -2 and the function is at -3.
    LuaPushNumber(L, LuaType(L, -3));
    return 2;
}

TEST_F(LuaVm, GetInfoPushesTheFunctionAndItsLines) {
    LuaPushCFunction(L, &LinesAndFunction);
    SetGlobal("lines");
    // Each of the three lines holds code, so three are counted.
    ExpectValues("local a = 1\nlocal b = 2\nreturn lines()", {"3", std::to_string(LUA_TAG_FUNCTION)});
}

int CheckFreshStack(lua_State* L) {
    const int32_t size = L->stackSize;
    // A C function starts with room for 20 more values without the stack growing, and a request
    // for 8001 is refused.
    LuaPushBoolean(L, LuaCheckStack(L, 20) && L->stackSize == size && !LuaCheckStack(L, 8001));
    return 1;
}

TEST_F(LuaVm, InterfaceConvertsAndIndexes) {
    LuaPushNumber(L, 1234);
    size_t length = 0;
    // The conversion changes the value on the stack itself, which is why its type is string
    // afterwards.
    EXPECT_STREQ(LuaToLString(L, -1, &length), "1234");
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(LuaType(L, -1), LUA_TAG_STRING);
    LuaPushNumber(L, 1234);
    // The length of a number is that of its text, four digits here.
    EXPECT_EQ(LuaObjectLength(L, -1), 4u);
    LuaPushWideString(L, u"w");
    // Neither kind of string is converted to the other; the result is null instead.
    EXPECT_EQ(LuaToLString(L, -1, &length), nullptr);
    LuaPushString(L, "s");
    EXPECT_EQ(LuaToWideLString(L, -1, &length), nullptr);
    LuaNewUserdata(L, 12);
    EXPECT_EQ(LuaObjectLength(L, -1), 12u);
    // An index above the top is allowed here and gives a type of its own, different from nil.
    EXPECT_EQ(LuaType(L, 100), LUA_NONE);
    // Joining no values pushes an empty string.
    LuaConcat(L, 0);
    EXPECT_STREQ(LuaToLString(L, -1, nullptr), "");
    LuaSetTop(L, 0);

    LuaPushCFunction(L, &CheckFreshStack);
    ASSERT_EQ(LuaPCall(L, 0, 1, 0), 0);
    EXPECT_TRUE(LuaToBoolean(L, -1));
    LuaSetTop(L, 0);

    // The metatable of one wide string is that of every wide string.
    LuaPushWideString(L, u"a");
    LuaCreateTable(L, 0, 0);
    LuaSetMetatable(L, -2);
    // This string never had a metatable set on it directly, yet it must report one.
    LuaPushWideString(L, u"other");
    EXPECT_TRUE(LuaGetMetatable(L, -1));
    LuaSetTop(L, 0);

    std::string message;
    // No function is running at this level, so there is no environment to replace and the call
    // must raise.
    EXPECT_EQ(Run([&] {
                  LuaCreateTable(L, 0, 0);
                  LuaReplace(L, LUA_ENVIRONMENT_INDEX);
              }, &message),
              LUA_STATUS_RUNTIME);
    EXPECT_EQ(message, "no calling environment");
    LuaSetTop(L, 0);
}

}  // namespace
