// The string library as scripts see it, after LuaOpenLibraries.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::RunResult;

using LuaStringLibrary = script_test::LibraryTest;

// Results are compared as text, in order. Positions count from 1 and the end is inclusive, so an
// empty match ends one before it starts: a start of 10 in 'abc' is cut to 4, just past the text,
// and gives 4 and 3. A fourth argument of 0 leaves pattern search on, although standard Lua counts
// 0 as true: with 0 the '.' matches the 'a' at 1, with 1 it is found literally at 2.
TEST_F(LuaStringLibrary, FindAndMatchResults) {
    // Backslashes are read twice, first by C++ and then by Lua, so '\\0' here is a zero byte in
    // the script. An empty capture yields a position: '()ll()' in 'hello' gives 3 and 5. A
    // frontier looks at the step between two characters, and the end of the text counts as a zero
    // byte, which is why '%f[%z]' matches 'ab' at 3 with end 2. The case with 32 captures is the
    // largest that works; 33 is among the errors further down.
    ExpectAll({
        {"return string.find('a.b', '.', 1, 0)", {"1", "1"}},
        {"return string.find('a.b', '.', 1, 1)", {"2", "2"}},
        {"return string.find('abc', '', 10)", {"4", "3"}},
        {"return string.find('key=val', '(%w+)=(%w+)')", {"1", "7", "key", "val"}},
        {"return string.match('  x', '^%s*(.-)$')", {"x"}},
        {"return string.match('hello', '()ll()')", {"3", "5"}},
        {"return string.find('THE (quick) fox', '%((%a+)%)')", {"5", "11", "quick"}},
        {"return string.match('[[x]]', '%b[]')", {"[[x]]"}},
        {"return string.find('THE', '%f[%a]%a+')", {"1", "3"}},
        {"return string.match('abab', '(ab)%1')", {"ab"}},
        {"return string.find('a+b', '+', 1, true)", {"2", "2"}},
        // Plain search without specials, negative and clamped starts.
        {"return string.find('abcabc', 'bc', 3)", {"5", "6"}},
        {"return string.find('abc', 'c', -1)", {"3", "3"}},
        {"return string.find('abc', 'a', -10)", {"1", "1"}},
        {"return string.find('abc', 'x')", {"nil"}},
        {"return string.find('a\\0b', '\\0b')", {"2", "3"}},
        // Anchors, '$' in the middle, shortest and longest runs.
        {"return string.find('abc', '^b')", {"nil"}},
        {"return string.find('abc', '^b', 2)", {"2", "2"}},
        {"return string.find('a$b', 'a$b')", {"1", "3"}},
        {"return string.match('abc', 'c$'), string.match('abc', 'b$')", {"c", "nil"}},
        {"return string.match('hello', '.-(l+)(.*)')", {"ll", "o"}},
        {"return string.find('aaa', 'a-', 2)", {"2", "1"}},
        {"return string.match('aaab', 'a*ab'), string.match('b', 'a+b')", {"aaab", "nil"}},
        {"return string.match('color colour', 'colou?r', 2)", {"colour"}},
        // Classes, complements and sets.
        {"return string.match('ab1', '%A'), string.match('a\\tb', '%c'), string.match('ab,c', '%p')",
         {"1", "\t", ","}},
        {"return string.match('abC', '%u'), string.match('ABc', '%l'), string.match('x 12', '%d+')",
         {"C", "c", "12"}},
        {"return string.match('g1F', '%x+'), string.match('a b', '%S+'), string.match('_a1', '%w+')",
         {"1F", "a", "a1"}},
        {"return #string.match('a\\0b', '%z'), string.match('a.b', '%.(.)')", {"1", "b"}},
        {"return string.match('a]b', '[]]'), string.match('x-y', '[a-]'), string.match('q^', '[^%a]')",
         {"]", "-", "^"}},
        {"return string.match('2b', '[a-c%d]+'), string.match('\\200', '[\\128-\\255]') == '\\200'", {"2b", "true"}},
        // Bytes above 127 are in no class.
        {"return string.match('\\233', '%a'), string.match('\\233', '%W') == '\\233'", {"nil", "true"}},
        {"return string.match('f(a(b)c)d', '%b()'), string.match('xy', '%bxy')", {"(a(b)c)", "xy"}},
        {"return string.find('THE (quick) fox', '%f[%a]%a+', 5)", {"6", "10"}},
        {"return string.find('ab', '%f[%z]')", {"3", "2"}},
        // A back-reference to a position is no text: no match.
        {"return string.match('aa', '()%1')", {"nil"}},
        {"return string.match('xAAy', '(A)%1')", {"A"}},
        {"return select('#', string.match('', string.rep('()', 32)))", {"32"}},
        {"return ('abc'):find('b')", {"2", "2"}},
        {"return string.match(12345, '3(4)')", {"4"}},
    });
}

// Negative positions count from the end, and ranges are cut to the text: 0 to 100 in 'hello' gives
// all of it, and a start past the end gives an empty string. string.byte of an empty string
// returns no value at all, which the empty list checks; that is different from returning nil.
TEST_F(LuaStringLibrary, SlicesAndBuilders) {
    // Upper and lower case change ASCII letters and leave bytes above 127 alone, so 233 and 201
    // come back as they went in. A repeat count of zero or less gives an empty string.
    ExpectAll({
        {"return string.sub('hello', -3)", {"llo"}},
        {"return string.sub('hello', 2, -2)", {"ell"}},
        {"return string.sub('hello', 0, 100)", {"hello"}},
        {"return string.sub('hello', 3, 2), string.sub('hello', -100, 1)", {"", "h"}},
        {"return string.byte('')", {}},
        {"return string.byte('ABC', 1, -1)", {"65", "66", "67"}},
        {"return string.byte('ABC'), string.byte('ABC', -1), string.byte('\\255')", {"65", "67", "255"}},
        {"return string.char(72, 105), string.char()", {"Hi", ""}},
        {"return string.len(123), string.len(''), string.len('a\\0b')", {"3", "0", "3"}},
        {"return string.rep('ab', 3), string.rep('x', 0), string.rep('x', -1)", {"ababab", "", ""}},
        {"return string.reverse('abc'), string.reverse('')", {"cba", ""}},
        {"return string.upper('a\\233'):byte(1, -1)", {"65", "233"}},
        {"return string.lower('ABC\\201'):byte(1, -1)", {"97", "98", "99", "201"}},
        {"return string.upper('mIxEd 1!'), string.lower('mIxEd 1!')", {"MIXED 1!", "mixed 1!"}},
        {"return ('x'):upper(), ('x'):rep(2), #string.rep('abc', 400)", {"X", "xx", "1200"}},
    });
    // In a method call the object is not counted as an argument: s:rep() reports its missing count
    // as #1, while string.sub('x') reports its missing start as #2. A wrong object gets the 'bad
    // self' message instead of an argument number. Wide strings are not converted to strings, but
    // numbers are, as string.len(123) shows above.
    ExpectErrors({
        {"string.char(256)", "t:1: bad argument #1 to 'char' (invalid value)"},
        {"string.char(65, -1)", "t:1: bad argument #2 to 'char' (invalid value)"},
        {"string.sub('x')", "t:1: bad argument #2 to 'sub' (number expected, got no value)"},
        {"local s = 'x' return s:rep()", "t:1: bad argument #1 to 'rep' (number expected, got no value)"},
        {"local t = {upper = string.upper} return t:upper()",
         "t:1: calling 'upper' on bad self (string expected, got table)"},
        {"string.len(L'x')", "t:1: bad argument #1 to 'len' (string expected, got wstring)"},
        {"string.byte({})", "t:1: bad argument #1 to 'byte' (string expected, got table)"},
    });
}

// Integer conversions work on 32 bits, so -1 prints as ffffffff with %x and as 4294967295 with %u.
// %c keeps the low byte, so 0x169 prints as 0x69, 'i', and code 0 adds nothing to the result.
// Numeric strings pass for %d and numbers pass for %s.
TEST_F(LuaStringLibrary, FormatConversions) {
    // The length cases are worked out by hand: '%99.99f' of 1 is '1.' plus 99 digits, 101
    // characters, more than the width asks for. '%-99d|' is 99 padded characters plus the bar,
    // 100. The last case has 600 + 1 + 600 = 1201 characters. The 50 repeats of 'a\\0' make
    // exactly 100 bytes, the shortest string that %s copies whole; a precision of 99 brings back
    // the stop at the zero byte and leaves 'a'.
    ExpectAll({
        {"return string.format('%5.2f', 3)", {" 3.00"}},
        {"return string.format('%x', -1)", {"ffffffff"}},
        {"return string.format('%c', 0)", {""}},
        {"return string.format('%c%c', 72, 0x169)", {"Hi"}},
        {"return string.format('%5c|%-3c|', 65, 66)", {"    A|B  |"}},
        {"return string.format('%o %X %#x %+d %05d %i %u', 8, 255, 255, 5, -42, 7, -1)",
         {"10 FF 0xff +5 -0042 7 4294967295"}},
        {"return string.format('%e|%g|%G|%.3f', 12345, 100000, 10000000, 1)",
         {"1.234500e+04|100000|1E+07|1.000"}},
        {"return string.format('%5s|%-5s|%.2s|%%', 'ab', 'cd', 'xyz')", {"   ab|cd   |xy|%"}},
        {"return string.format('%d %s', '12', 34)", {"12 34"}},
        {"return #string.format('%99.99f', 1), #string.format('%-99d|', 1)", {"101", "100"}},
        {"return string.format('a\\0b%d', 1) == 'a\\0b1'", {"true"}},
        // %s: up to a zero byte when short, whole when 100 bytes or more.
        {"return string.format('%s', 'abc\\0defghi')", {"abc"}},
        {"local s = string.rep('a\\0', 50) return string.format('%s', s) == s", {"true"}},
        {"local s = string.rep('a\\0', 50) return string.format('%.99s', s)", {"a"}},
        {"return string.format('%q', 'a\\nb\\r\\0') == '\"a\\\\\\nb\\\\r\\\\000\"'", {"true"}},
        {"return string.format('%q', 'say \"hi\\\\\"')", {"\"say \\\"hi\\\\\\\"\""}},
        {"return #string.format(string.rep('x', 600) .. '%d' .. string.rep('y', 600), 7)", {"1201"}},
    });
    // The format itself is argument 1, so the value missing for the second conversion is reported
    // as #3. There are five flag characters, and a run of six, as in '%-+ #0-d', is refused as
    // repeated. Width and precision may have two digits each, which makes 99 the largest and 100
    // an error. %s does not turn a table into text, it raises an error.
    ExpectErrors({
        {"string.format('%d')", "t:1: bad argument #2 to 'format' (no value)"},
        {"string.format(string.rep('x', 600) .. '%s%d', string.rep('y', 600))",
         "t:1: bad argument #3 to 'format' (no value)"},
        {"string.format('%-+ #0-d', 1)", "t:1: invalid format (repeated flags)"},
        {"string.format('%100d', 1)", "t:1: invalid format (width or precision too long)"},
        {"string.format('%.100d', 1)", "t:1: invalid format (width or precision too long)"},
        {"string.format('%y', 1)", "t:1: invalid option '%y' to 'format'"},
        {"string.format('%', 1)", "t:1: invalid option '%' to 'format'"},
        {"string.format('%d', 'x')", "t:1: bad argument #2 to 'format' (number expected, got string)"},
        {"string.format('%s', {})", "t:1: bad argument #2 to 'format' (string expected, got table)"},
    });
}

// The second result counts matches, not changes: when the function returns false or a table has no
// entry, the matched text stays but is still counted, so 'abc' with '%w' gives 3. A returned 0
// also keeps the text, while a returned 7 replaces it. Parentheses around a call cut it to one
// value, which is why some cases list the count only for the last call.
TEST_F(LuaStringLibrary, GsubReplacements) {
    // In a replacement string '%0' is the whole match, and so is '%1' when the pattern has no
    // captures. A '%' before a character that is not a digit yields that character, so '%x' gives
    // 'x', and a '%' at the very end yields a zero byte. An empty pattern matches before each
    // character and once at the end, four times in 'abc'. In the long case each of the 300 pairs
    // becomes ten 'x' and a 'b', 300 * 11 = 3300 characters.
    ExpectAll({
        {"return string.gsub('hello world', 'o', '0')", {"hell0 w0rld", "2"}},
        {"return string.gsub('abc', '%w', '%0%0')", {"aabbcc", "3"}},
        {"return string.gsub('abc', '^.', 'X')", {"Xbc", "1"}},
        {"return string.gsub('abc', '%w', function(c) return 0 end)", {"abc", "3"}},
        {"return string.gsub('abc', '%w', function(c) return false end)", {"abc", "3"}},
        {"return string.gsub('abc', 'b', {b = 'B'})", {"aBc", "1"}},
        {"return string.gsub('abc', '%w', {b = 'B'})", {"aBc", "3"}},
        {"local s, n = string.gsub('abc', 'b', 'x%') return s == 'ax\\0c', n", {"true", "1"}},
        {"return string.gsub('abc', '', '-')", {"-a-b-c-", "4"}},
        {"return string.gsub('hello world', '(o)', '[%1]', 1)", {"hell[o] world", "1"}},
        {"return string.gsub('aaa', 'a', 'b', 2)", {"bba", "2"}},
        {"return (string.gsub('abc', 'b', '%%')), string.gsub('abc', 'b', '%x')", {"a%c", "axc", "1"}},
        {"return string.gsub('abc', '()b', '%1')", {"a2c", "1"}},
        {"return string.gsub('abc', '%w', '%1')", {"abc", "3"}},
        {"return string.gsub('x = 1', '(%w+) = (%w+)', '%2 = %1')", {"1 = x", "1"}},
        {"return string.gsub('k=v', '(%w)=(%w)', function(a, b) return b .. a end)", {"vk", "1"}},
        {"return (string.gsub('abc', 'b', 5)), string.gsub('abc', 'b', function() return 7 end)",
         {"a5c", "a7c", "1"}},
        {"return (string.gsub('abc', 'b', {})), string.gsub(123, 2, 5)", {"abc", "153", "1"}},
        {"local s = string.gsub(string.rep('ab', 300), 'a', function() return string.rep('x', 10) end)\n"
         "return #s, s:sub(1, 12)",
         {"3300", "xxxxxxxxxxbx"}},
        {"local t = setmetatable({}, {__index = function(t, k) return k:upper() end})\n"
         "return string.gsub('ab', '%w', t)",
         {"AB", "2"}},
    });
    // The type of the replacement is checked before the search starts: 'x' does not occur in 'abc'
    // and true is still refused. What a function or table hands back is checked later, at the
    // match that uses it. An error raised inside the callback passes through unchanged, and level
    // 0 keeps the position out of its text.
    ExpectErrors({
        {"string.gsub('abc', 'b', true)", "t:1: bad argument #3 to 'gsub' (string/function/table expected)"},
        {"string.gsub('abc', 'x', true)", "t:1: bad argument #3 to 'gsub' (string/function/table expected)"},
        {"string.gsub('abc', '(b)', '%2')", "t:1: invalid capture index"},
        {"string.gsub('abc', 'b', function() return {} end)", "t:1: invalid replacement value (a table)"},
        {"string.gsub('abc', 'b', {b = true})", "t:1: invalid replacement value (a boolean)"},
        {"string.gsub('abc', 'b', function() error('inner', 0) end)", "inner"},
    });
}

// These errors come up while matching, when the bad part of the pattern is reached. An unclosed
// '(a' is noticed once the 'a' has matched and the pattern ends with the capture still open. A
// back-reference needs a finished capture, so '(a%1)' fails although capture 1 has been started.
TEST_F(LuaStringLibrary, PatternErrors) {
    // gmatch does not raise at its own call, so that case has to call the iterator once to get the
    // error. 300 opening parentheses hit the capture limit before the depth limit, hence the
    // different message from the 'a?' case. In the passing case after the list, 50 optional and 50
    // plain 'a' take all 100 characters, so the match runs from 1 to 100.
    ExpectErrors({
        {"string.find('a', '[a')", "t:1: malformed pattern (missing ']')"},
        {"string.find('a', '[a%')", "t:1: malformed pattern (missing ']')"},
        {"string.find('a', '%')", "t:1: malformed pattern (ends with '%')"},
        {"string.find('a', '%b(')", "t:1: unbalanced pattern"},
        {"string.find('a', '%b')", "t:1: unbalanced pattern"},
        {"string.find('', string.rep('()', 33))", "t:1: too many captures"},
        {"string.find('a', '%f')", "t:1: missing '[' after '%f' in pattern"},
        {"string.find('a', '%fa')", "t:1: missing '[' after '%f' in pattern"},
        {"string.match('a', ')')", "t:1: invalid pattern capture"},
        {"string.match('a', 'a)')", "t:1: invalid pattern capture"},
        {"string.find('a', '(a')", "t:1: unfinished capture"},
        {"string.match('aa', '%0')", "t:1: invalid capture index"},
        {"string.match('aa', '(a)%2')", "t:1: invalid capture index"},
        {"string.match('aa', '(a%1)')", "t:1: invalid capture index"},
        {"string.gmatch('a', '(a')()", "t:1: unfinished capture"},
        // Each '?' tries the rest of the pattern one level deeper.
        {"local a = string.rep('a', 300) return string.find(a, string.rep('a?', 300) .. a)",
         "t:1: pattern too complex"},
        {"string.find(string.rep('a', 300), string.rep('(', 300))", "t:1: too many captures"},
    });
    // Below the limit the same kind of pattern matches.
    ExpectValues("local a = string.rep('a', 50) return string.find(a .. a, string.rep('a?', 50) .. a)", {"1", "100"});
}

// In gmatch a leading '^' is an ordinary character and no anchor: '^a' finds nothing in 'abc' but
// finds the text '^a' in 'a^a'. Empty matches still move forward, so 'x*' on 'abc' matches four
// times, at positions 1 to 4, and then stops.
TEST_F(LuaStringLibrary, IteratorsAndMethods) {
    // A finished iterator returns no values, which select('#', f()) shows as 0. All strings share
    // one metatable whose __index is the string table; this is what makes calls such as
    // ('x'):upper() work.
    ExpectAll({
        {"local n = 0 for x in string.gmatch('abc', '^a') do n = n + 1 end return n", {"0"}},
        {"local r = {} for x in string.gmatch('a^a', '^a') do r[#r + 1] = x end return unpack(r)", {"^a"}},
        {"local r = {} for w in string.gmatch('one two', '%a+') do r[#r + 1] = w end return unpack(r)",
         {"one", "two"}},
        {"local r = {} for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do r[#r + 1] = k .. v end\n"
         "return unpack(r)",
         {"a1", "b2"}},
        {"local n = 0 for x in string.gmatch('abc', 'x*') do n = n + 1 end return n", {"4"}},
        {"local r = {} for p in string.gmatch('abc', '()') do r[#r + 1] = p end return unpack(r)",
         {"1", "2", "3", "4"}},
        {"local f = string.gmatch('ab', '%a') return f(), f(), select('#', f())", {"a", "b", "0"}},
        {"return getmetatable('').__index == string, getmetatable('x') == getmetatable('y')", {"true", "true"}},
    });
    // The old name string.gfind still exists, but calling it raises an error that names its
    // replacement.
    ExpectErrors({
        {"string.gfind('a', 'a')", "t:1: 'string.gfind' was renamed to 'string.gmatch'"},
        {"string.gmatch('a')", "t:1: bad argument #2 to 'gmatch' (string expected, got no value)"},
    });
}

TEST_F(LuaStringLibrary, DumpWritesLoadableChunks) {
    // The arguments after the function choose stripping and byte order. The seventh byte tells the
    // order apart: it is 00 for '>' and 1 for '<'. The order may also come second, as in
    // string.dump(f, '<').
    const RunResult r = RunScript(
        "local f = function(a) return 40 + (a or 2), 'x' end\n"
        "local d = string.dump(f, 1, '>')\n"
        "local t = {} for i = 1, 12 do t[i] = string.format('%02X', d:byte(i)) end\n"
        "return table.concat(t, ' '), d, string.dump(f, '<'):byte(7), string.dump(f, 'x'):byte(7),\n"
        "  string.dump(f, 0, 5):byte(7), #string.dump(f) > #d");
    ASSERT_EQ(r.status, 0) << r.message;
    // Stops here on a wrong count, since the lines below index up to values[5].
    ASSERT_EQ(r.values.size(), 6u);
    EXPECT_EQ(r.values[0], "1B 4C 75 61 51 00 00 04 04 04 04 01");
    EXPECT_EQ(r.values[2], "1");  // '<' little-endian
    EXPECT_EQ(r.values[3], "1");  // any other character: '=' order
    EXPECT_EQ(r.values[4], "1");
    EXPECT_EQ(r.values[5], "true");  // unstripped keeps the debug information

    const std::string& chunk = r.values[1];
    // The chunk holds zero bytes, so its size is passed along with the data. It was written in '>'
    // order, so the loader has to read that order back as well.
    ASSERT_EQ(LuaLoadBuffer(L, chunk.data(), chunk.size(), "=dumped", true), LUA_STATUS_OK);
    ASSERT_EQ(LuaPCall(L, 0, LUA_ALL_RESULTS, 0), LUA_STATUS_OK);
    ASSERT_EQ(LuaGetTop(L), 2);
    // The function is called without arguments, so a is nil and the result is 40 + 2 = 42.
    EXPECT_EQ(LuaToNumber(L, 1), 42);
    EXPECT_EQ(script_test::ValueText(L->base + 1), "x");
    // Empties the stack that the direct API calls filled before more scripts run on the same
    // state.
    LuaSetTop(L, 0);

    ExpectValues("return loadstring(string.dump(function() end))",
                 {"nil", "binary string: precompiled chunk not accepted"});
    // print is not written in Lua, so there is no code to dump. This message is a plain error,
    // while a value that is no function gets the argument message.
    ExpectErrors({
        {"string.dump(print)", "t:1: unable to dump given function"},
        {"string.dump('x')", "t:1: bad argument #1 to 'dump' (function expected, got string)"},
    });
}

// The 300 string constants make the dump long, and loading it back shows that no byte was lost or
// moved where the output was put together.
TEST_F(LuaStringLibrary, DumpOfALargeFunctionSpansBufferPieces) {
    std::string source = "local f = function() local t = {";
    for (int i = 0; i < 300; ++i) source += "'k" + std::to_string(i) + "',";
    source += "} return #t, t[300] end return string.dump(f, 1)";
    const RunResult r = RunScript(source);
    ASSERT_EQ(r.status, 0) << r.message;
    ASSERT_EQ(r.values.size(), 1u);
    const std::string& chunk = r.values[0];
    // Keeps the test meaningful: a short chunk would not exercise the joining of pieces.
    EXPECT_GT(chunk.size(), 2000u);
    ASSERT_EQ(LuaLoadBuffer(L, chunk.data(), chunk.size(), "=dumped", true), LUA_STATUS_OK);
    ASSERT_EQ(LuaPCall(L, 0, LUA_ALL_RESULTS, 0), LUA_STATUS_OK);
    ASSERT_EQ(LuaGetTop(L), 2);
    EXPECT_EQ(LuaToNumber(L, 1), 300);
    // The names count from 0 and the table from 1, so entry 300 is 'k299'. It is the last constant
    // of the list, so a chunk damaged near its end would show here.
    EXPECT_EQ(script_test::ValueText(L->base + 1), "k299");
    LuaSetTop(L, 0);
}

// The format engine with its format at another argument, as the value
// dumps call it.
TEST_F(LuaStringLibrary, FormatToBufferFromALaterArgument) {
    // Both strings live outside the protected function so that they can still be read after the
    // stack has been cleared.
    std::string message;
    std::string text;
    const int32_t status = Run(
        [&] {
            LuaPushString(L, "ignored");
            LuaPushString(L, "<%s|%3d>");
            LuaPushString(L, "v");
            LuaPushNumber(L, 7);
            LuaBuffer b;
            // 2 is the position of the format, and its values follow it: 'v' at 3 and 7 at 4.
            // Argument 1 must not show up in the result. The buffer may keep parts of its text on
            // the stack, so nothing else is pushed or popped until the result has been pushed.
            LuaFormatToBuffer(&b, L, 2);
            LuaBufferPushResult(&b);
            // The text is copied out before the stack is cleared, as nothing on the stack holds
            // the result string afterwards.
            text = script_test::ValueText(L->top - 1);
            LuaSetTop(L, 0);
        },
        &message);
    EXPECT_EQ(status, LUA_STATUS_OK) << message;
    EXPECT_EQ(text, "<v|  7>");
}

}  // namespace
