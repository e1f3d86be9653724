// The math library as scripts see it, after LuaOpenLibraries.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LuaMathLibrary = script_test::LibraryTest;
using script_test::ErrorCase;
using script_test::ValueCase;

TEST_F(LuaMathLibrary, ResultsOnIntegers) {
    // Numbers are 32-bit integers, so pi is 3, pow(2, -1) is one half cut to 0, and random()
    // without arguments, a fraction below 1, gives 0. The least number is written -2147483647 - 1
    // because 2147483648 does not fit; its abs does not fit either and comes back unchanged. fmod
    // takes the sign of the dividend: -7 by 3 gives -1, 7 by -3 gives 1.
    const ValueCase cases[] = {
        {"return math.pi", {"3"}},
        {"return math.abs(-5), math.abs(7), math.abs(-2147483647 - 1), math.abs('-3')", {"5", "7", "-2147483648", "3"}},
        {"return math.fmod(-7, 3), math.fmod(7, -3), math.fmod(7, 7), math.fmod(L'9', '4')", {"-1", "1", "0", "1"}},
        {"return math.fmod(-2147483647 - 1, -1), math.fmod(5, -1)", {"0", "0"}},
        {"return math.max(3, 9, 9), math.max(5), math.max(-1, -7)", {"9", "5", "-1"}},
        {"return math.min(4, -2, 8), math.min(5), math.min(-2147483647 - 1, 2147483647)", {"-2", "5", "-2147483648"}},
        {"return math.pow(2, 10), math.pow(2, -1), math.pow(-2, 3), math.pow(7, 0)", {"1024", "0", "-8", "1"}},
        // Results beyond 32 bits saturate like the power operator.
        {"return math.pow(2, 31), math.pow(-3, 21), math.pow(0, -1), math.pow(2, 40) == 2 ^ 40",
         {"2147483647", "-2147483648", "2147483647", "true"}},
        {"return math.random(), math.random(1), math.random(5, 5)", {"0", "1", "5"}},
        {"return math.huge, math.floor, math.sqrt, math.sin", {"nil", "nil", "nil", "nil"}},
    };
    for (const ValueCase& c : cases) ExpectValues(c.source, c.values);
}

TEST_F(LuaMathLibrary, ErrorsAndArgumentChecks) {
    // A single argument to random is the upper bound of an interval from 1, so random(0) blames
    // #1, while random(2, 1) blames #2, the upper bound there. pow('x', {}) has two bad arguments
    // and reports the second. A missing argument reads "no value", a passed nil reads "nil".
    const ErrorCase cases[] = {
        {"math.fmod(1, 0)", "t:1: division by zero"},
        {"math.min()", "t:1: bad argument #1 to 'min' (number expected, got no value)"},
        {"math.max(1, 'x')", "t:1: bad argument #2 to 'max' (number expected, got string)"},
        {"math.pow('x', {})", "t:1: bad argument #2 to 'pow' (number expected, got table)"},
        {"math.abs(nil)", "t:1: bad argument #1 to 'abs' (number expected, got nil)"},
        {"math.random(0)", "t:1: bad argument #1 to 'random' (interval is empty)"},
        {"math.random(2, 1)", "t:1: bad argument #2 to 'random' (interval is empty)"},
        {"math.random(1, 2, 3)", "t:1: wrong number of arguments"},
        {"math.randomseed()", "t:1: bad argument #1 to 'randomseed' (number expected, got no value)"},
    };
    for (const ErrorCase& c : cases) ExpectError(c.source, c.message);
}

// The expected values follow from draw * 100 / 32768, cut to an integer, plus 1: 41 gives 0.13 and
// so 1, 18467 gives 56.36 and so 57, 6334 gives 19.33 and so 20, 26500 gives 80.87 and so 81.
TEST_F(LuaMathLibrary, RandomDrawsFromTheProgramsGenerator) {
    // Seed 1 gives 41, 18467, 6334 and 26500: scaled to 1..100.
    ExpectValues("math.randomseed(1) return math.random(100), math.random(100), math.random(100), math.random(100)",
                 {"1", "57", "20", "81"});
    // Seeding twice with 7 must repeat the same ten numbers. The distinct counter rules out a
    // generator that repeats by always giving one value.
    ExpectValues("math.randomseed(7) local a, distinct = {}, 0\n"
                 "for i = 1, 10 do a[i] = math.random(1000) if a[i] ~= a[1] then distinct = distinct + 1 end end\n"
                 "math.randomseed(7)\n"
                 "for i = 1, 10 do if math.random(1000) ~= a[i] then return 'differs at ' .. i end end\n"
                 "return distinct > 0",
                 {"true"});
}

TEST_F(LuaMathLibrary, RandomStaysInsideItsInterval) {
    // A value raises count only when first seen, so 6 means that all six came up. With about 1000
    // draws expected for each, a missing one points to the scaling.
    ExpectValues("local seen, count, bad = {}, 0, 0\n"
                 "for i = 1, 6000 do local r = math.random(6)\n"
                 "  if r < 1 or r > 6 then bad = bad + 1 elseif not seen[r] then seen[r] = true count = count + 1 end\n"
                 "end return count, bad",
                 {"6", "0"});
    // The interval has eleven values, so each end is expected some 270 times in 3000 draws; an
    // off-by-one at either end leaves its counter at 0. The widest interval further down has 2^32
    // values, a width that wraps to 0 in 32 bits, so only the result's type is checked.
    ExpectValues("local low, high = 0, 0\n"
                 "for i = 1, 3000 do local r = math.random(-5, 5)\n"
                 "  if r < -5 or r > 5 then return 'outside ' .. r end\n"
                 "  if r == -5 then low = low + 1 elseif r == 5 then high = high + 1 end\n"
                 "end return low > 0, high > 0",
                 {"true", "true"});
    // The widest interval wraps its width and never fails.
    ExpectValues("return type(math.random(-2147483647 - 1, 2147483647))", {"number"});
}

}  // namespace
