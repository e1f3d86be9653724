// The table library as scripts see it, after LuaOpenLibraries.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LuaTableLibrary = script_test::LibraryTest;

// A script line that fills t with n pseudo-random numbers from 0 to 65536.
std::string RandomList(int n) {
    return "local t = {} local x = 7 for i = 1, " + std::to_string(n) +
           " do x = (x * 75 + 74) % 65537 t[i] = x end\n";
}

// Each entry pairs a script with the texts of the values it must return. select('#', ...) counts
// results, which tells returning nothing apart from returning nil.
TEST_F(LuaTableLibrary, ListOperations) {
    // The number 0 passed as separator becomes text, so {1, 2} joins to "102"; 600 + 2 + 600
    // characters give 1202. Inserting at 5 in a list of two shifts nothing and leaves 3 and 4 nil.
    // Results are evaluated from left to right: table.remove(t) takes 3, #t is then 2, and
    // removing position 1 moves 2 down. A callback's 0 or false ends foreach just as any other
    // non-nil value does, although both count as false in a condition.
    ExpectAll({
        {"return table.concat({1, 2, 3}, ', ')", {"1, 2, 3"}},
        {"local t = {1, 2, 3} return table.concat(t, ',', 3, 2)", {""}},
        {"return table.concat({'a', 'b', 'c'}, '-', 2), table.concat({}), table.concat({'x'}, 5)", {"b-c", "", "x"}},
        {"return table.concat({1, 2}, 0), #table.concat({string.rep('x', 600), string.rep('y', 600)}, '--')",
         {"102", "1202"}},
        {"local t = {'a', 'b'} table.insert(t, 1, 'x') return unpack(t)", {"x", "a", "b"}},
        {"local t = {'a'} table.insert(t, 'b') table.insert(t, 3, 'c') return unpack(t)", {"a", "b", "c"}},
        {"local t = {'a', 'b'} table.insert(t, 5, 'z') return t[1], t[2], t[3], t[4], t[5]",
         {"a", "b", "nil", "nil", "z"}},
        {"return select('#', table.remove({}))", {"0"}},
        {"local t = {1, 2} return select('#', table.remove(t, 0)), t[1], t[2]", {"0", "1", "2"}},
        {"local t = {1, 2, 3} return table.remove(t), #t, table.remove(t, 1), t[1], t[2]", {"3", "2", "1", "2", "nil"}},
        {"return table.maxn({[10] = 1, [2] = 1, x = 1}), table.maxn({[-3] = 1}), table.maxn({})", {"10", "0", "0"}},
        {"return table.getn({1, 2, 3}), table.getn({})", {"3", "0"}},
        {"local n = 0 local r = table.foreach({1, 2, 3}, function(k, v) n = n + 1 return 0 end) return r, n",
         {"0", "1"}},
        {"local n = 0 local r = table.foreach({1, 2, 3}, function(k, v) n = n + 1 return false end) return r, n",
         {"false", "1"}},
        {"local s = 0 return select('#', table.foreach({a = 1, b = 2}, function(k, v) s = s + v end)), s",
         {"0", "3"}},
        {"return table.foreachi({10, 20, 30}, function(i, v) if v == 20 then return i end end)", {"2"}},
        // Elements are read and written raw.
        {"local t = setmetatable({}, {__index = function() return 'x' end}) return table.concat(t), #t", {"", "0"}},
        {"local n = 0 local t = setmetatable({}, {__newindex = function() n = n + 1 end})\n"
         "table.insert(t, 'a') table.insert(t, 1, 'b') return n, rawget(t, 1), rawget(t, 2)",
         {"0", "b", "a"}},
    });
}

// The expected texts start with "t:1:", the chunk name and line of the failing call.
TEST_F(LuaTableLibrary, ListOperationErrors) {
    // Some entries fix the order of the checks. concat(nil, {}) complains about the separator
    // before it looks at the table, and setn checks its table before it reports being obsolete. A
    // missing argument is reported as "no value", not as nil. For insert, position 1 is the lowest
    // accepted, and anything but two or three arguments is refused.
    ExpectErrors({
        {"table.concat({L'x'})", "t:1: invalid value (wstring) at index 1 in table for 'concat'"},
        {"table.concat({1, {}})", "t:1: invalid value (table) at index 2 in table for 'concat'"},
        {"table.concat(nil, {})", "t:1: bad argument #2 to 'concat' (string expected, got table)"},
        {"table.insert({}, 0, 'z')", "t:1: bad argument #2 to 'insert' (position out of bounds)"},
        {"table.insert({}, -2000000000, 'z')", "t:1: bad argument #2 to 'insert' (position out of bounds)"},
        {"table.insert({})", "t:1: wrong number of arguments to 'insert'"},
        {"table.insert({}, 1, 2, 3)", "t:1: wrong number of arguments to 'insert'"},
        {"table.insert(1, 2)", "t:1: bad argument #1 to 'insert' (table expected, got number)"},
        {"table.setn({}, 1)", "t:1: 'setn' is obsolete"},
        {"table.setn(1)", "t:1: bad argument #1 to 'setn' (table expected, got number)"},
        {"table.foreach({})", "t:1: bad argument #2 to 'foreach' (function expected, got no value)"},
        {"table.getn()", "t:1: bad argument #1 to 'getn' (table expected, got no value)"},
    });
    // A refused position moves nothing.
    ExpectValues("local t = {'a', 'b'} pcall(table.insert, t, 0, 'z') return #t, t[0], t[1], t[2]",
                 {"2", "nil", "a", "b"});
}

// Long lists exercise the general sorting steps; the short ones after them pin down equal
// elements, odd comparison results and empty input.
TEST_F(LuaTableLibrary, SortOrders) {
    // Order alone would not notice an element lost or written twice, so the sum before and after
    // is compared too. It is at most 1000 * 65536 = 65536000 and cannot overflow. A failing script
    // returns the index of the bad pair, which then shows up in the test output.
    const std::string ascending = RandomList(1000) +
                                  "local sum = 0 for i = 1, #t do sum = sum + t[i] end table.sort(t)\n"
                                  "local after = 0 for i = 1, #t do after = after + t[i] end\n"
                                  "for i = 2, #t do if t[i - 1] > t[i] then return 'unordered at', i end end\n"
                                  "return #t, after == sum";
    ExpectValues(ascending, {"1000", "true"});
    // The function answers whether a goes before b, so a > b sorts downwards.
    const std::string descending = RandomList(1000) +
                                   "table.sort(t, function(a, b) return a > b end)\n"
                                   "for i = 2, #t do if t[i - 1] < t[i] then return 'unordered at', i end end\n"
                                   "return #t";
    ExpectValues(descending, {"1000"});
    // A result of 0 counts as false, so no element goes before another and {3, 1, 2} stays as it
    // is. Wide strings sort by unit value: B is 0x42, a is 0x61, b is 0x62, then 0x263A. An
    // explicit nil selects the default order.
    ExpectAll({
        {"local t = {3, 1, 2} table.sort(t, function(a, b) return 0 end) return unpack(t)", {"3", "1", "2"}},
        {"local t = {'b', 'c', 'a'} table.sort(t) return unpack(t)", {"a", "b", "c"}},
        {"local t = {L'b', L'\\x263A', L'a', L'B'} table.sort(t)\n"
         "return t[1] == L'B', t[2] == L'a', t[3] == L'b', t[4] == L'\\x263A'",
         {"true", "true", "true", "true"}},
        {"local t = {2, 1} table.sort(t, nil) return unpack(t)", {"1", "2"}},
        {"local t = {} table.sort(t) local u = {5} table.sort(u) return #t, u[1]", {"0", "5"}},
        {"local t = {3, 3, 1, 3, 1} table.sort(t) return unpack(t)", {"1", "1", "3", "3", "3"}},
    });
    // A function that puts every element before every other, itself included, has to end in an
    // error. An error raised inside the function comes out unchanged, here without a position
    // because of level 0. The function argument is checked even when the list is empty.
    ExpectErrors({
        {"table.sort({1, 2, 3, 4}, function(a, b) return true end)", "t:1: invalid order function for sorting"},
        {"table.sort({1, 2, 3, 4, 5, 6, 7, 8}, function(a, b) return 1 end)", "t:1: invalid order function for sorting"},
        {"table.sort({3, 2, 1}, function(a, b) error('cmp', 0) end)", "cmp"},
        {"table.sort({}, 1)", "t:1: bad argument #2 to 'sort' (function expected, got number)"},
    });
    // Three elements are ordered by the first steps alone, so an
    // inconsistent order cannot run past them.
    ExpectValues("local t = {1, 2, 3} table.sort(t, function(a, b) return true end) return #t", {"3"});
}

}  // namespace
