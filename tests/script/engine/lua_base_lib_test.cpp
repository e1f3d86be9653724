// The base library as scripts see it, after LuaOpenLibraries.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lua_base_lib_test {

namespace {

using script_test::RunResult;

// Opens the libraries for each test and adds the host function LuaBaseLog as the global LOG, so
// scripts can call it beside print.
class LuaBaseLibrary : public script_test::ScriptTest {
protected:
    void SetUp() override {
        // The base set-up goes first because the calls after it work on the script state.
        ScriptTest::SetUp();
        OpenLibraries();
        LuaPushCFunction(L, &LuaBaseLog);
        LuaSetField(L, LUA_GLOBALS_INDEX, "LOG");
    }
};

// A chunk with the text it should fail with. The text is either a raised error or, for refused
// files, the second result of loadfile.
struct ErrorCase {
    const char* source;
    const char* message;
};

// Most texts start with the chunk name and line, here "t:1:". In a method call the object is not
// counted: o:get() passes o as the first argument of rawget, so the missing second one is reported
// as #1. When the object itself is the wrong type, as in u:f(), the text speaks of a bad self.
TEST_F(LuaBaseLibrary, ArgumentChecksRaiseTheirMessages) {
    const ErrorCase cases[] = {
        {"tonumber('10', 99)", "t:1: bad argument #2 to 'tonumber' (base out of range)"},
        {"setmetatable(1, nil)", "t:1: bad argument #1 to 'setmetatable' (table expected, got number)"},
        {"rawget()", "t:1: bad argument #1 to 'rawget' (table expected, got no value)"},
        {"local o = {get = rawget}\no:get()", "t:2: bad argument #1 to 'get' (value expected)"},
        {"local u = newproxy(true) getmetatable(u).__index = {f = next} u:f()",
         "t:1: calling 'f' on bad self (table expected, got userdata)"},
        {"collectgarbage('COUNT')", "t:1: bad argument #1 to 'collectgarbage' (invalid option 'COUNT')"},
        {"setmetatable({}, 1)", "t:1: bad argument #2 to 'setmetatable' (nil or table expected)"},
        {"setmetatable({})", "t:1: bad argument #2 to 'setmetatable' (nil or table expected)"},
        {"newproxy({})", "t:1: bad argument #1 to 'newproxy' (boolean or proxy expected)"},
        {"assert(0)", "t:1: assertion failed!"},
        {"assert(false)", "t:1: assertion failed!"},
        {"assert(nil, {})", "t:1: bad argument #2 to 'assert' (string expected, got table)"},
        {"assert(nil, 'why')", "t:1: why"},
        {"error('m', 0)", "m"},
        {"error('m')", "t:1: m"},
        {"local function f() error('deep', 2) end\nf()", "t:2: deep"},
        {"select(0)", "t:1: bad argument #1 to 'select' (index out of range)"},
        {"select(-3, 'a')", "t:1: bad argument #1 to 'select' (index out of range)"},
        {"unpack({}, 1, 10000)", "t:1: too many results to unpack"},
        {"getfenv(-1)", "t:1: bad argument #1 to 'getfenv' (level must be non-negative)"},
        {"getfenv(50)", "t:1: bad argument #1 to 'getfenv' (invalid level)"},
        {"setfenv(print, {})", "t:1: 'setfenv' cannot change environment of given object"},
        {"setfenv(1)", "t:1: bad argument #2 to 'setfenv' (table expected, got no value)"},
        {"setmetatable(setmetatable({}, {__metatable = 1}), {})", "t:1: cannot change a protected metatable"},
        {"print(setmetatable({}, {__tostring = function() return {} end}))",
         "t:1: 'tostring' must return a string to 'print'"},
        {"towstring = function() return true end print(L'x')", "t:1: 'towstring' must return a wstring to 'print'"},
        {"LOG(setmetatable({}, {__tostring = function() return {} end}))",
         "t:1: `tostring' must return a string to `print'"},
        {"tonumber()", "t:1: bad argument #1 to 'tonumber' (value expected)"},
        {"ipairs(1)", "t:1: bad argument #1 to 'ipairs' (table expected, got number)"},
        {"local f = ipairs({}) f({}, 'x')", "t:1: bad argument #2 to 'f' (number expected, got string)"},
    };
    // The cases share one state, so the one that replaces the global towstring leaves it replaced
    // for those after it. Put a new case that needs the real towstring before that one.
    for (const ErrorCase& c : cases) ExpectError(c.source, c.message);
}

// Position text is added to narrow strings only. A wide string stays wide, a table comes back as
// the same object, and error without an argument gives nil.
TEST_F(LuaBaseLibrary, ErrorValuesOtherThanTextsKeepTheirForm) {
    ExpectValues("return pcall(error, L'w')", {"false", "L\"w\""});
    ExpectValues("local t = {} local ok, e = pcall(error, t) return ok, e == t", {"false", "true"});
    ExpectValues("return pcall(error)", {"false", "nil"});
    // The handler's result replaces the error value, so 'x' arrives as 'x!'. In the next case
    // nothing fails, so print is not called as handler and the results follow true.
    ExpectValues("return xpcall(function() error('x', 0) end, function(m) return m .. '!' end)", {"false", "x!"});
    ExpectValues("return xpcall(function() return 1, 2 end, print)", {"true", "1", "2"});
}

TEST_F(LuaBaseLibrary, AssertSelectAndUnpackResults) {
    // A passing assert returns its arguments. The number 0 does not pass here, as the assert(0)
    // case above shows.
    ExpectValues("return assert(1, 2)", {"1", "2"});
    ExpectValues("return select('#')", {"0"});
    ExpectValues("return select('#', nil, nil)", {"2"});
    // Negative positions count from the end, so -1 picks 'b'. A position past the last argument
    // gives no values, while 0 or one before the first raises an error.
    ExpectValues("return select(-1, 'a', 'b')", {"b"});
    ExpectValues("return select(5, 'a')", {});
    ExpectValues("return select(2, 'a', 'b', 'c')", {"b", "c"});
    ExpectValues("return unpack({1, 2, 3}, 2)", {"2", "3"});
    ExpectValues("return unpack({1, 2, 3}, 3, 2)", {});
    // The range is followed literally, even outside the list: indexes 0 to 3 give four results,
    // with nil for 0 and 3. A range whose end lies before its start gives none.
    ExpectValues("return unpack({1, 2}, 0, 3)", {"nil", "1", "2", "nil"});
}

TEST_F(LuaBaseLibrary, ConversionsBetweenTextKinds) {
    // Narrowing keeps the low byte of each unit: 0x263A becomes 0x3A, which is ':'.
    ExpectValues("local s = tostring(L'A\\x263A') return type(s), #s, s == 'A:'", {"string", "2", "true"});
    // '\200' is a decimal escape for byte 0xC8. Widening must treat it as unsigned; sign extension
    // would give 0xFFC8 instead.
    ExpectValues("local w = towstring('\\200') return type(w), #w, w == L'\\xC8'", {"wstring", "1", "true"});
    ExpectValues("return towstring(nil), towstring(true), towstring(false), towstring(-12)",
                 {"L\"nil\"", "L\"true\"", "L\"false\"", "L\"-12\""});
    ExpectValues("return tostring(nil), tostring(false), tostring(7), tostring('s')", {"nil", "false", "7", "s"});
    ExpectValues("return type(L''), type(1), type(newproxy()), type(print)",
                 {"wstring", "number", "userdata", "function"});
    // The metamethod's result is passed on as it is, so tostring can return a number and towstring
    // a narrow string. The check for a text is made by print.
    ExpectValues("return tostring(setmetatable({}, {__tostring = function() return 5 end}))", {"5"});
    ExpectValues("return towstring(setmetatable({}, {__towstring = function() return 'n' end}))", {"n"});

    // The text after "table: " differs between runs, so only the prefix and the presence of
    // something behind its 7 characters are checked.
    const RunResult table = RunScript("local t = {} return tostring(t), towstring(t) == towstring(tostring(t))");
    ASSERT_EQ(table.values.size(), 2u);
    EXPECT_EQ(table.values[0].rfind("table: ", 0), 0u) << table.values[0];
    EXPECT_GT(table.values[0].size(), 7u);
    EXPECT_EQ(table.values[1], "true");
}

TEST_F(LuaBaseLibrary, ToNumberInBaseTenAndOtherBases) {
    // Without a base, a 0x prefix, outer blanks and wide text are accepted, while a fraction such
    // as '1.5' gives nil.
    ExpectValues("return tonumber('0x1F'), tonumber('1.5'), tonumber(' 12 '), tonumber({}), tonumber(L'42')",
                 {"31", "nil", "12", "nil", "42"});
    // With a base, the digits form an unsigned 32-bit value that is then read as signed: ffffffff
    // is 4294967295 and comes out as -1. The digit 8 does not exist in base 8, so that text gives
    // nil.
    ExpectValues("return tonumber('ffffffff', 16), tonumber('ff', 16), tonumber('8', 8), tonumber('0x10', 16)",
                 {"-1", "255", "nil", "16"});
    // Outer blanks are allowed, and 101 in base 2 is 4 + 1 = 5. Letters count on from 10, so z is
    // 35, the last digit of base 36. A text without digits or with a stray character behind them
    // gives nil.
    ExpectValues("return tonumber(' 101 ', 2), tonumber('', 2), tonumber('z', 36), tonumber('1x', 10)",
                 {"5", "nil", "35", "nil"});
    // Beyond 32 bits the largest value, as on the 32-bit targets.
    ExpectValues("return tonumber('100000000', 16), tonumber('-5', 16), tonumber('-100000000', 16)",
                 {"-1", "-5", "-1"});
}

TEST_F(LuaBaseLibrary, IterationWithAndWithoutMetamethods) {
    // ipairs stops at the first nil, so the 4 behind the gap is not counted and n is 2. The
    // iterator marks its end with one nil rather than with no result, hence the 1.
    ExpectValues("local n = 0 for i, v in ipairs({1, 2, nil, 4}) do n = n + 1 end\n"
                 "local f, t, i = ipairs({}) return n, i, select('#', f(t, 0))",
                 {"2", "0", "1"});
    // The metamethod supplies the iterator, the state 10 and the start key 0. The loop sees k = 1,
    // 2, 3 with s = 10 each time, so the sum is 6 + 30 = 36.
    ExpectValues("local t = setmetatable({}, {__pairs = function(t)\n"
                 "  return function(s, k) if k < 3 then return k + 1, s end end, 10, 0 end})\n"
                 "local sum = 0 for k, s in pairs(t) do sum = sum + k + s end return sum",
                 {"36"});
    // ipairs takes over whatever its metamethod returns, here next over {5}, so the loop meets one
    // entry with the value 5.
    ExpectValues("local t = setmetatable({}, {__ipairs = function(t) return next, {5}, nil end})\n"
                 "local n = 0 for k, v in ipairs(t) do n = n + v end return n",
                 {"5"});
    ExpectValues("local n = 0 for k, v in pairs({a = 1, b = 2, 3}) do n = n + v end return n", {"6"});
    // rawset returns its table, which is why the result can be indexed at once.
    ExpectValues("return next({}), rawequal(next, next), rawget({5}, 1), rawset({}, 1, 2)[1]", {"nil", "true", "5", "2"});
}

TEST_F(LuaBaseLibrary, EnvironmentsAndMetatables) {
    ExpectValues("return getfenv(0) == _G, getfenv() == _G, getfenv(print) == _G", {"true", "true", "true"});
    // setfenv returns the function it changed. The x in f is then looked up in e, which gives 9
    // although no global x exists.
    ExpectValues("local f = function() return x end local e = {x = 9}\n"
                 "return setfenv(f, e) == f, f(), getfenv(f) == e",
                 {"true", "9", "true"});
    // Level 0 replaces the globals of the thread and returns nothing. The running chunk keeps its
    // own environment, so rawequal and getfenv still resolve. Chunks loaded later see the empty t,
    // so cases that need library names belong above this one.
    ExpectValues("local t = {} local n = select('#', setfenv(0, t)) return n, rawequal(getfenv(0), t)", {"0", "true"});
    // The thread's globals changed: a new chunk sees t.
    ExpectValues("return _VERSION", {"nil"});
    ExpectValues("", {});
}

TEST_F(LuaBaseLibrary, MetatableProtectionAndProxies) {
    // A __metatable field is returned in place of the real metatable.
    ExpectValues("local t = setmetatable({}, {__metatable = 'locked'}) return getmetatable(t)", {"locked"});
    ExpectValues("return getmetatable(1), getmetatable({})", {"nil", "nil"});
    // A proxy made from another one shares its metatable. The number 0 acts like false here and
    // gives a proxy without a metatable.
    ExpectValues("local p = newproxy(true) local q = newproxy(p)\n"
                 "return getmetatable(p) ~= nil, getmetatable(p) == getmetatable(q), getmetatable(newproxy(0))",
                 {"true", "true", "nil"});
    // A proxy without a metatable cannot serve as a model, since there is nothing to share.
    ExpectError("newproxy(newproxy())", "t:1: bad argument #1 to 'newproxy' (boolean or proxy expected)");
}

// Narrow strings and numbers produce no piece at all, and no separator or line end is written
// between the wide ones.
TEST_F(LuaBaseLibrary, PrintWritesOnlyWideTextsInPieces) {
    ExpectValues("print(L'a', 'b', 5, L'c')", {});
    EXPECT_EQ(debugPieces_, (std::vector<std::u16string>{u"a", u"c"}));

    // The recorded pieces add up over scripts, so they are cleared before each new comparison.
    debugPieces_.clear();
    // One piece carries at most 511 units, so 600 units arrive as 511 + 89.
    ExpectValues("local s = L'' for i = 1, 600 do s = s .. L'x' end print(s)", {});
    ASSERT_EQ(debugPieces_.size(), 2u);
    EXPECT_EQ(debugPieces_[0], std::u16string(511, u'x'));
    EXPECT_EQ(debugPieces_[1], std::u16string(89, u'x'));

    debugPieces_.clear();
    // A wide text ends at its first zero unit, so "cd" is not written.
    ExpectValues("print(L'ab\\0cd', 7)", {});
    EXPECT_EQ(debugPieces_, (std::vector<std::u16string>{u"ab"}));

    debugPieces_.clear();
    ExpectValues("LOG('x', 5, L'y')", {});
    EXPECT_EQ(debugPieces_, (std::vector<std::u16string>{u"y"}));
}

TEST_F(LuaBaseLibrary, LoadingFromTextsAndReaders) {
    // Byte 27 at the start marks a precompiled chunk, and loadstring does not accept those.
    ExpectValues("return loadstring('\\27Lua')", {"nil", "binary string: precompiled chunk not accepted"});
    ExpectValues("return loadstring('return 2 +', '=s')", {"nil", "s:1: unexpected symbol near '<eof>'"});
    ExpectValues("return loadstring('return ...', '=s')(4)", {"4"});
    // The reader is called until it returns nil, here on the third call, and its pieces are joined
    // to "return 1".
    ExpectValues("local parts = {'return ', '1'} local i = 0\n"
                 "return load(function() i = i + 1 return parts[i] end)()",
                 {"1"});
    // An empty string ends the input just as nil does, and a number counts as its text.
    ExpectValues("local parts = {'return ', 2, ''} local i = 0\n"
                 "return load(function() i = i + 1 return parts[i] end)()",
                 {"2"});
    // Failures inside the reader come back as nil and a message; a first argument that is not a
    // function raises an error instead.
    ExpectValues("return load(function() return {} end)", {"nil", "t:1: reader function must return a string"});
    ExpectValues("return load(function() error('r', 0) end)", {"nil", "r"});
    ExpectError("load('x')", "t:1: bad argument #1 to 'load' (function expected, got string)");
}

TEST_F(LuaBaseLibrary, FilesFromScriptsStayInTheScriptFolder) {
    testing_support::TempDir folder;
    testing_support::WriteFile(folder.file("sub/mod.lua"), "return 7, ...");
    testing_support::WriteFile(folder.file("bad.lua"), "#!first line\nlocal a = 1\nlocal = 2\n");
    LuaSetScriptFolder(L, folder.path().c_str());

    // dofile passes no arguments, so the "..." in the file adds nothing. The function from
    // loadfile gets the 8 and returns it after the 7. Slash and backslash both work as separators.
    ExpectValues("return dofile('sub/mod.lua')", {"7"});
    ExpectValues("return loadfile('sub\\\\mod.lua')(8)", {"7", "8"});
    const RunResult bad = RunScript("return loadfile('bad.lua')");
    ASSERT_EQ(bad.values.size(), 2u);
    EXPECT_NE(bad.values[1].find("bad.lua:3:"), std::string::npos) << bad.values[1];

    // Absolute names, drive prefixes and paths that climb out with ".." are refused with the text
    // used for a file that cannot be opened, quoting the name as the script gave it.
    const ErrorCase refused[] = {
        {"return loadfile('/x.lua')", "cannot open /x.lua: (unsupported)"},
        {"return loadfile('../x.lua')", "cannot open ../x.lua: (unsupported)"},
        {"return loadfile('sub\\\\..\\\\..\\\\x.lua')", "cannot open sub\\..\\..\\x.lua: (unsupported)"},
        {"return loadfile('C:x.lua')", "cannot open C:x.lua: (unsupported)"},
        {"return loadfile('\\\\x.lua')", "cannot open \\x.lua: (unsupported)"},
    };
    for (const ErrorCase& c : refused) ExpectValues(c.source, {"nil", c.message});
    // dofile raises the same message that loadfile returns, without a script position in front.
    ExpectError("dofile('/x.lua')", "cannot open /x.lua: (unsupported)");
    // A relative name is looked up in the script folder, so the message for a missing file shows
    // the full path and not the name alone.
    const RunResult missing = RunScript("return loadfile('none.lua')");
    ASSERT_EQ(missing.values.size(), 2u);
    EXPECT_EQ(missing.values[1], "cannot open " + folder.file("none.lua") + ": (unsupported)");
}

TEST_F(LuaBaseLibrary, GlobalsAfterOpening) {
    ExpectValues("return _VERSION, _G._G == _G, io, os, debug, coroutine",
                 {"Lua 5.1", "true", "nil", "nil", "nil", "nil"});
    // count is in whole kilobytes and countb is the remainder in bytes, hence the range 0 to 1023.
    ExpectValues("local b = collectgarbage('countb') return collectgarbage('count') == gcinfo(), b >= 0 and b <= 1023",
                 {"true", "true"});
    ExpectValues("return collectgarbage(), collectgarbage('collect')", {"0", "0"});
    // setpause returns the former value: first the initial 200, then the 150 just set. The second
    // call also puts the old pause back.
    ExpectValues("local before = collectgarbage('setpause', 150) return before, collectgarbage('setpause', before)",
                 {"200", "150"});
    // Whether one step finishes a collection cycle depends on the heap, so only the type of the
    // result is checked.
    ExpectValues("return type(collectgarbage('step', 100000))", {"boolean"});
    LuaGetField(L, LUA_REGISTRY_INDEX, "_LOADED");
    LuaGetField(L, -1, "_G");
    EXPECT_TRUE(LuaRawEqual(L, -1, LUA_GLOBALS_INDEX));
    LuaPop(L, 2);
}

}  // namespace

}  // namespace lua_base_lib_test
