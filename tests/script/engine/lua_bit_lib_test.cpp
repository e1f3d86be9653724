// The bit library as scripts see it, after LuaOpenLibraries.
#include "script/engine/lua_api.h"
#include "tests/script/engine/script_runner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using LuaBitLibrary = script_test::LibraryTest;
using script_test::ErrorCase;
using script_test::ValueCase;

// Results are signed 32-bit numbers, so bnot(0) is -1 and lshift(1, 31) is -2147483648. Shift
// counts use only their low five bits: 36 acts as 4, which turns 256 into 16, 32 acts as 0, and -1
// acts as 31. arshift copies the sign bit, while rshift fills with zeros.
TEST_F(LuaBitLibrary, OperationsOnThePattern) {
    // The second argument of tohex is the number of digits, at most 8, taken from the low end: 2
    // gives "78". A negative count asks for capitals, so 255 with -4 gives "00FF". The smallest
    // integer has no positive counterpart in 32 bits and still has to give 8 digits.
    const ValueCase cases[] = {
        {"return bit.tobit('0x10'), bit.tobit(L'12'), bit.tobit(-7)", {"16", "12", "-7"}},
        {"return bit.bnot(0), bit.bnot(-1), bit.bnot(5)", {"-1", "0", "-6"}},
        {"return bit.band(0xF0, 0x3C), bit.bor(1, 2, 4), bit.bxor(7, 2), bit.bxor(1, 1, 1)", {"48", "7", "5", "1"}},
        {"return bit.band(5), bit.bor(-2147483647 - 1), bit.band(-1, 0x7FFFFFFF)", {"5", "-2147483648", "2147483647"}},
        {"return bit.rshift(-1, 28), bit.rshift(-1, 0), bit.rshift(256, 36)", {"15", "-1", "16"}},
        {"return bit.arshift(-16, 2), bit.arshift(-1, 31), bit.arshift(0x40000000, 30), bit.arshift(-8, 0)",
         {"-4", "-1", "1", "-8"}},
        {"return bit.lshift(1, 31), bit.lshift(1, 32), bit.lshift(1, -1), bit.lshift(3, 4)",
         {"-2147483648", "1", "-2147483648", "48"}},
        {"local x = 0x12345678 return bit.rol(x, 8), bit.ror(x, 8), bit.rol(x, 0), bit.bswap(x)",
         {"878082066", "2014458966", "305419896", "2018915346"}},
        {"local x = 0x12345678 return bit.ror(x, 40) == bit.ror(x, 8), bit.rol(x, -8) == bit.ror(x, 8), bit.ror(x, 0)",
         {"true", "true", "305419896"}},
        {"local x = 0x12345678 return bit.tohex(x), bit.tohex(x, 2), bit.tohex(x, 20), bit.tohex(x, 0)",
         {"12345678", "78", "12345678", ""}},
        {"return bit.tohex(-1), bit.tohex(255, -4), bit.tohex(255, -2147483647 - 1), bit.tohex(0xABC, -9)",
         {"ffffffff", "00FF", "000000FF", "00000ABC"}},
    };
    for (const ValueCase& c : cases) ExpectValues(c.source, c.values);
}

// Argument 1 is checked first and the others from the last back to the second. That is why band(1,
// 'x', {}) names #3 although #2 is wrong too, while bxor({}, 'x') names #1. For tohex an explicit
// nil is an error and does not count as a missing digit count.
TEST_F(LuaBitLibrary, ArgumentsAreCheckedInTheirOrder) {
    const ErrorCase cases[] = {
        {"bit.band(1, 'x', {})", "t:1: bad argument #3 to 'band' (number expected, got table)"},
        {"bit.bor(1, 'x', 2)", "t:1: bad argument #2 to 'bor' (number expected, got string)"},
        {"bit.bxor({}, 'x')", "t:1: bad argument #1 to 'bxor' (number expected, got table)"},
        {"bit.lshift('a', {})", "t:1: bad argument #1 to 'lshift' (number expected, got string)"},
        {"bit.rol(1)", "t:1: bad argument #2 to 'rol' (number expected, got no value)"},
        {"bit.bnot()", "t:1: bad argument #1 to 'bnot' (number expected, got no value)"},
        {"bit.tohex(1, nil)", "t:1: bad argument #2 to 'tohex' (number expected, got nil)"},
    };
    for (const ErrorCase& c : cases) ExpectError(c.source, c.message);
}

}  // namespace
