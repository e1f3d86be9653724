// The wide-string library as scripts see it, after LuaOpenLibraries.
// U(w) in the scripts returns the units of a wide string as numbers.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using script_test::ErrorCase;
using script_test::ValueCase;

// Kept on the first line, so that error positions stay at line 1.
const char kUnits[] = "local function U(w) return wstring.byte(w, 1, -1) end ";

// The two helpers hide those of LibraryTest, which are not virtual, so the tests of this class get
// the versions that put kUnits in front of the source. With the base versions U would be
// undefined.
class LuaWideStringLibrary : public script_test::LibraryTest {
protected:
    // Results are compared as texts, and ValueText narrows wide units to char. A row that must
    // tell 0x263A from 0x3A returns U(...) instead, whose number 9786 keeps the full unit.
    void ExpectAll(const std::vector<ValueCase>& cases) {
        for (const ValueCase& c : cases) ExpectValues(std::string(kUnits) + c.source, c.values);
    }

    // ExpectError compares the whole message, so a row spells out the position too: t is the
    // default chunk name of RunScript.
    void ExpectErrors(const std::vector<ErrorCase>& cases) {
        for (const ErrorCase& c : cases) ExpectError(std::string(kUnits) + c.source, c.message);
    }
};

// A call that is not last in a return list gives one value, the last gives all of its values:
// U(wstring.char(8364)), U(wstring.char(65, 0xFFFF)) answers 8364, 65, 65535. A number is taken as
// its decimal text, so len(12) is 2. In sub, positions 0 and 100 on five units are cut to the
// bounds of the text.
TEST_F(LuaWideStringLibrary, TextFunctionsOnUnits) {
    ExpectAll({
        {"return wstring.len(L'abc'), wstring.len(L''), wstring.len(12)", {"3", "0", "2"}},
        {"return wstring.byte(L'a\\x263A', 1, 2)", {"97", "9786"}},
        {"return U(wstring.char(8364)), U(wstring.char(65, 0xFFFF))", {"8364", "65", "65535"}},
        {"return U(wstring.upper(L'\\xe9')), U(wstring.lower(L'\\xc9')), U(wstring.upper(L'a\\x436'))",
         {"201", "233", "65", "1046"}},
        {"return (L'x'):upper(), ('x'):upper(), (L'AbC'):lower()", {"L\"X\"", "X", "L\"abc\""}},
        {"return wstring.sub(L'hello', -3), wstring.sub(L'hello', 2, -2), wstring.sub(L'hello', 0, 100)",
         {"L\"llo\"", "L\"ell\"", "L\"hello\""}},
        {"return wstring.rep(L'ab', 3), wstring.rep(L'x', 0), U(wstring.reverse(L'a\\x263Ab'))",
         {"L\"ababab\"", "L\"\"", "98", "9786", "97"}},
        {"return select('#', wstring.byte(L'')), select('#', wstring.byte(L'abc', 3, 2))", {"0", "0"}},
        {"return getmetatable(L'').__index == wstring, getmetatable('').__index == string", {"true", "true"}},
    });
    // A unit has to fit 16 bits, so 65536 and -1 fail on either side of the range. A byte string
    // is refused where a wide one is needed, although a number is converted.
    ExpectErrors({
        {"wstring.char(65536)", "t:1: bad argument #1 to 'char' (invalid value)"},
        {"wstring.char(-1)", "t:1: bad argument #1 to 'char' (invalid value)"},
        {"wstring.len('x')", "t:1: bad argument #1 to 'len' (wstring expected, got string)"},
        {"wstring.upper()", "t:1: bad argument #1 to 'upper' (wstring expected, got no value)"},
        {"local t = {upper = wstring.upper} return t:upper()",
         "t:1: calling 'upper' on bad self (wstring expected, got table)"},
    });
}

// find answers the first and last unit of the match, counted from 1, then the captures. An empty
// match ends one before its start: a start of 10 in L'abc' is cut to 4, giving 4 and 3. The plain
// flag takes the number 0 as false, so the dot is a pattern and matches at 1 instead of 2. A
// leading ^ is no anchor in wgmatch, whose loop then gets nothing.
TEST_F(LuaWideStringLibrary, SearchingOnUnits) {
    ExpectAll({
        {"return wstring.wmatch(L'abab', L'(ab)%1')", {"L\"ab\""}},
        {"return U(wstring.wmatch(L'\\xe9t\\xe9 1', L'%a+'))", {"233", "116", "233"}},
        {"return wstring.find(L'a\\x263Ab', L'b'), wstring.find(L'a.b', L'.', 1, 1)", {"3", "2", "2"}},
        {"return wstring.find(L'a.b', L'.', 1, 0)", {"1", "1"}},
        {"return wstring.find(L'abc', L'', 10)", {"4", "3"}},
        {"return wstring.find(L'key=val', L'(%w+)=(%w+)')", {"1", "7", "L\"key\"", "L\"val\""}},
        {"return wstring.wmatch(L'hello', L'()ll()')", {"3", "5"}},
        // A back-reference to two units matches only when both repeat.
        {"return wstring.wmatch(L'\\x263A\\x263B\\x263A\\x263B', L'(..)%1') ~= nil,\n"
         "  wstring.wmatch(L'\\x263A\\x263B\\x263A\\x263C', L'(..)%1')",
         {"true", "nil"}},
        // Classes beyond ASCII, their complements, ranges of 16-bit units.
        {"return U(wstring.wmatch(L'a\\xc9', L'%u')), U(wstring.wmatch(L'\\xc9\\xe9', L'%l')),\n"
         "  U(wstring.wmatch(L'a\\x20AC', L'%p')), U(wstring.wmatch(L'\\xe9!', L'%A'))",
         {"201", "233", "8364", "33"}},
        {"return U(wstring.wmatch(L'x\\x4E2D', L'[\\x4E00-\\x9FFF]+')), wstring.wmatch(L'\\xD800', L'%a')",
         {"20013", "nil"}},
        {"return wstring.wmatch(L'[[x]]', L'%b[]'), wstring.find(L'THE', L'%f[%a]%a+')", {"L\"[[x]]\"", "1", "3"}},
        {"local r = {} for w in wstring.wgmatch(L'one two', L'%a+') do r[#r + 1] = w end return unpack(r)",
         {"L\"one\"", "L\"two\""}},
        {"local n = 0 for w in wstring.wgmatch(L'abc', L'^a') do n = n + 1 end return n", {"0"}},
    });
    // The last row has 300 optional items before 300 required ones, which leaves the matcher a
    // great many choices to go back over; it gives up with an error instead.
    ExpectErrors({
        {"wstring.find(L'abc', 'b')", "t:1: bad argument #2 to 'find' (wstring expected, got string)"},
        {"wstring.find(L'a', L'[a')", "t:1: malformed pattern (missing ']')"},
        {"wstring.wmatch(L'a', L'%')", "t:1: malformed pattern (ends with '%')"},
        {"wstring.wmatch(L'a', L'(a')", "t:1: unfinished capture"},
        {"wstring.wmatch(L'a', L'%1')", "t:1: invalid capture index"},
        {"wstring.gfind(L'a')", "t:1: 'string.gfind' was renamed to 'string.wgmatch'"},
        {"local a = wstring.rep(L'a', 300) return wstring.find(a, wstring.rep(L'a?', 300) .. a)",
         "t:1: pattern too complex"},
    });
}

// A function or table that gives nothing for a match keeps the matched text and the match still
// counts; a 0 from a function does the same, hence L'abc' with 3. The type of the replacement
// matters once there is a match, so true passes with L'z' but not with L'b' below.
TEST_F(LuaWideStringLibrary, GsubReplacements) {
    ExpectAll({
        {"return wstring.gsub(L'abc', L'z', true)", {"L\"abc\"", "0"}},
        {"return wstring.gsub(L'abc', L'(b)', L'[%1]')", {"L\"a[b]c\"", "1"}},
        {"return wstring.gsub(L'abc', L'b', 'x')", {"L\"axc\"", "1"}},
        {"return U((wstring.gsub(L'abc', L'(b)', '<%1\\233>')))", {"97", "60", "98", "233", "62", "99"}},
        {"return wstring.gsub(L'abc', L'%w', L'%0%0')", {"L\"aabbcc\"", "3"}},
        {"return wstring.gsub(L'abc', L'()b', L'%1'), wstring.gsub(L'abc', L'b', 5)", {"L\"a2c\"", "L\"a5c\"", "1"}},
        {"return wstring.gsub(L'abc', L'%w', function(c) return 0 end)", {"L\"abc\"", "3"}},
        {"return U((wstring.gsub(L'abc', L'%w', function(c) if c == L'b' then return L'\\x263A' end end)))",
         {"97", "9786", "99"}},
        {"local t = {} t[L'b'] = L'B' return wstring.gsub(L'abc', L'%w', t)", {"L\"aBc\"", "3"}},
        {"local s, n = wstring.gsub(L'abc', L'b', L'x%') return s == L'ax\\0c', n", {"true", "1"}},
        {"return wstring.gsub(L'hello world', L'o', L'0', 1)", {"L\"hell0 world\"", "1"}},
    });
    // A byte string may be the replacement itself, as 'x' is above, but the same 'x' coming from a
    // function or a table is an error.
    ExpectErrors({
        {"wstring.gsub(L'abc', L'b', true)", "t:1: bad argument #3 to 'gsub' (string/wstring/function/table expected)"},
        {"wstring.gsub(L'abc', L'b', function() return 'x' end)", "t:1: invalid replacement value (a string)"},
        {"local t = {} t[L'b'] = 'x' wstring.gsub(L'abc', L'b', t)", "t:1: invalid replacement value (a string)"},
        {"wstring.gsub(L'abc', L'(b)', L'%2')", "t:1: invalid capture index"},
    });
}

// The wider %b conversions write as many units as the value has bytes and fill the first half, low
// unit first: %bd of -2 gives 65534, 65535, 0, 0. %bw keeps 16 bits, so 74565, which is 0x12345,
// gives 0x2345 or 9029. %bz uses up its argument and writes nothing. %s stops at the zero unit in
// L'ab\0cd', yet the text of 100 units passes whole.
TEST_F(LuaWideStringLibrary, FormatConversionsAndPacking) {
    ExpectAll({
        {"return wstring.format(L'%5.2f', 3)", {"L\" 3.00\""}},
        {"return U(wstring.format(L'%c', 233)), U(wstring.format(L'%c', 8364)), wstring.len(wstring.format(L'%c', 0))",
         {"233", "172", "0"}},
        {"return U(wstring.format(L'%bd', 1))", {"1", "0", "0", "0"}},
        {"return U(wstring.format(L'%bb', 511))", {"255"}},
        {"return U(wstring.format(L'%bw', 74565))", {"9029", "0"}},
        {"return U(wstring.format(L'%bf', 1))", {"0", "16256", "0", "0"}},
        {"return U(wstring.format(L'%bF', 1))", {"0", "0", "0", "16368", "0", "0", "0", "0"}},
        {"return U(wstring.format(L'%bd', -2))", {"65534", "65535", "0", "0"}},
        {"return U(wstring.format(L'<%-5bz|%d>', 1, 2))", {"60", "124", "50", "62"}},
        {"return U(wstring.format(L'%q', L'a\\rb'))", {"34", "97", "92", "114", "98", "34"}},
        {"return wstring.format(L'%q', L'a\\n\\0\"') == L'\"a\\\\\\n\\\\000\\\\\"\"'", {"true"}},
        {"return wstring.format(L'%x|%5s|%-3d|%%|%s', -1, L'ab', 7, 12)", {"L\"ffffffff|   ab|7  |%|12\""}},
        {"return wstring.format(L'%s', L'ab\\0cd'), wstring.format(L'%.1s', L'\\x263Ax') == L'\\x263A'",
         {"L\"ab\"", "true"}},
        {"local s = wstring.rep(L'a\\0', 50) return wstring.format(L'%s', s) == s", {"true"}},
        {"return wstring.len(wstring.format(wstring.rep(L'x', 600) .. L'%d', 1))", {"601"}},
    });
    // Unit 0x164 has the letter d, 0x64, as its low byte; it must not pass for %d, though the
    // message shows it narrowed. The row with two texts of 600 units has much output behind it
    // when its number is missing, and still has to name argument #3.
    ExpectErrors({
        {"wstring.format(L'%1$d', 1)", "t:1: obsolete `format' option (d$)"},
        {"wstring.format(L'%y', 1)", "t:1: invalid option '%y' to 'format'"},
        {"wstring.format(L'%\\x164', 1)", "t:1: invalid option '%d' to 'format'"},
        {"wstring.format(L'%d')", "t:1: bad argument #2 to 'format' (number expected, got no value)"},
        {"wstring.format(L'%s')", "t:1: bad argument #2 to 'format' (wstring expected, got no value)"},
        {"wstring.format(L'%s', 'x')", "t:1: bad argument #2 to 'format' (wstring expected, got string)"},
        {"wstring.format(wstring.rep(L'x', 600) .. L'%s%d', wstring.rep(L'y', 600))",
         "t:1: bad argument #3 to 'format' (number expected, got no value)"},
        {"wstring.format(L'%-+ #0-d', 1)", "t:1: invalid format (repeated flags)"},
        {"wstring.format(L'%100d', 1)", "t:1: invalid format (width or precision too long)"},
        {"wstring.format('%d', 1)", "t:1: bad argument #1 to 'format' (wstring expected, got string)"},
    });
}

// C++ and the script each undo one layer of escapes, so four backslashes here are one for lualex.
// Its second argument sets how many hex digits \x takes, at most two for 0 and four for 1: \x2030
// is a space and 30, or the one unit 8240. A decimal escape takes up to three digits and may pass
// 255, so \99999 is 999, 9, 9.
TEST_F(LuaWideStringLibrary, LualexExpandsEscapes) {
    ExpectAll({
        {"return wstring.lualex(L'\\\\65B', 0)", {"L\"AB\""}},
        {"return wstring.lualex(L'\\\\x41B', 0)", {"L\"AB\""}},
        {"return U(wstring.lualex(L'\\\\x2030', 1))", {"8240"}},
        {"return wstring.lualex(L'\\\\x2030', 0)", {"L\" 30\""}},
        {"return U(wstring.lualex(L'\\\\300', 0))", {"300"}},
        {"return wstring.lualex(L'\\\\q', 0), wstring.lualex(L'\\\\xg', 0)", {"L\"q\"", "L\"xg\""}},
        {"return wstring.lualex(L'a\\\\', 0) == L'a\\\\'", {"true"}},
        {"return U(wstring.lualex(L'\\\\a\\\\b\\\\f\\\\n\\\\r\\\\t\\\\v\\\\\\\\\\\\\"', 0))",
         {"7", "8", "12", "10", "13", "9", "11", "92", "34"}},
        {"return U(wstring.lualex(L'\\\\x', 1)), U(wstring.lualex(L'\\\\xFFFFF', 1))", {"120", "65535", "70"}},
        {"return U(wstring.lualex(L'\\\\N', 0)), U(wstring.lualex(L'\\\\99999', 0))", {"78", "999", "57", "57"}},
    });
    // The second argument has no default; leaving it out is an error.
    ExpectErrors({
        {"wstring.lualex(L'x')", "t:1: bad argument #2 to 'lualex' (number expected, got no value)"},
        {"wstring.lualex('x', 0)", "t:1: bad argument #1 to 'lualex' (wstring expected, got string)"},
    });
}

}  // namespace
