/*
 * Gives scripts the "math" table for integer numbers. Modulo and power are left to the virtual
 * machine's own arithmetic, so they agree with the script operators. Sums and negations that could
 * overflow go through unsigned arithmetic and wrap. The random functions share the program's
 * pseudo-random generator, so seeding it from a script affects other users of that generator.
 */
#include "script/engine/lib/lua_math_lib.h"

#include "basic/pseudo_random.h"
#include "script/engine/core/lua_vm.h"
#include "script/engine/lib/lua_aux.h"
#include "script/engine/lua_api.h"

#include <cmath>
#include <cstdint>

namespace {

// Wrapping 32-bit sum, the way the engine's numbers add.
LuaNumber WrappingAdd(LuaNumber a, LuaNumber b) {
    return static_cast<LuaNumber>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int Fmod(lua_State* L) {
    const LuaNumber a = LuaCheckNumber(L, 1);
    const LuaNumber b = LuaCheckNumber(L, 2);
    // Checked ahead of the arithmetic, so a zero divisor raises this message.
    if (b == 0) LuaErrorFormatted(L, "%s", "division by zero");
    LuaPushNumber(L, LuaVmArithNumbers(L, LUA_EVENT_MOD, a, b));
    return 1;
}

int Abs(lua_State* L) {
    const LuaNumber x = LuaCheckNumber(L, 1);
    // The most negative number has no positive twin and stays as it is.
    LuaPushNumber(L, x < 0 ? static_cast<LuaNumber>(0u - static_cast<uint32_t>(x)) : x);
    return 1;
}

// max and min: the argument that wins every comparison, checked in order.
int Extreme(lua_State* L, bool largest) {
    const int32_t count = LuaGetTop(L);
    LuaNumber best = LuaCheckNumber(L, 1);
    for (int32_t i = 2; i <= count; ++i) {
        const LuaNumber x = LuaCheckNumber(L, i);
        // The comparison is strict: for max, the arguments 3, 9, 5 leave best at 3, then 9, then
        // 9.
        if (largest ? x > best : x < best) best = x;
    }
    LuaPushNumber(L, best);
    return 1;
}

int Max(lua_State* L) { return Extreme(L, true); }
int Min(lua_State* L) { return Extreme(L, false); }

int Pow(lua_State* L) {
    const LuaNumber y = LuaCheckNumber(L, 2);
    const LuaNumber x = LuaCheckNumber(L, 1);
    LuaPushNumber(L, LuaVmPower(x, y));
    return 1;
}

int Random(lua_State* L) {
    // The remainder is below PSEUDO_RANDOM_MAX, which keeps u below 1. The number is drawn before
    // the arguments are looked at, so a call that raises an error uses one up too.
    const double u = (NextPseudoRandom() % PSEUDO_RANDOM_MAX) * (1.0 / PSEUDO_RANDOM_MAX);
    switch (LuaGetTop(L)) {
        case 0:
            // The conversion drops the fraction, so a call without arguments answers 0.
            LuaPushNumber(L, static_cast<LuaNumber>(u));
            return 1;
        case 1: {
            const LuaNumber m = LuaCheckInteger(L, 1);
            if (m < 1) LuaArgError(L, 1, "interval is empty");
            // The floor lies in 0 to m - 1 and the 1 shifts it to 1 to m: with m = 6 and u = 0.5
            // the answer is 4.
            LuaPushNumber(L, static_cast<LuaNumber>(std::floor(u * m)) + 1);
            return 1;
        }
        case 2: {
            const LuaNumber m = LuaCheckInteger(L, 1);
            const LuaNumber n = LuaCheckInteger(L, 2);
            if (m > n) LuaArgError(L, 2, "interval is empty");
            const LuaNumber width = static_cast<LuaNumber>(static_cast<uint32_t>(n) - static_cast<uint32_t>(m) + 1u);
            // For 5 and 8 the width is 4; u = 0.5 gives 2, and adding 5 answers 7.
            LuaPushNumber(L, WrappingAdd(static_cast<LuaNumber>(std::floor(u * width)), m));
            return 1;
        }
        default:
            LuaErrorFormatted(L, "%s", "wrong number of arguments");
    }
}

int RandomSeed(lua_State* L) {
    SeedPseudoRandom(static_cast<uint32_t>(LuaCheckInteger(L, 1)));
    return 0;
}

const LuaLibraryEntry kMathFunctions[] = {
    {"fmod", &Fmod},     {"abs", &Abs},
    {"max", &Max},       {"min", &Min},
    {"pow", &Pow},       {"random", &Random},
    {"randomseed", &RandomSeed},
    {nullptr, nullptr},
};

}  // namespace

int LuaOpenMathLibrary(lua_State* L) {
    LuaRegisterLibrary(L, "math", kMathFunctions, 0);
    LuaPushNumber(L, 3);
    LuaSetField(L, -2, "pi");
    return 1;
}
