/*
 * Gives scripts the "bit" table. Its functions read their operands as unsigned 32-bit patterns,
 * combine them and push one result, a signed number except for the text of tohex. Working unsigned
 * keeps left shifts and inversion free of signed overflow. Nothing is kept between calls.
 */
#include "script/engine/lib/lua_bit_lib.h"

#include "script/engine/lib/lua_aux.h"
#include "script/engine/lua_api.h"

#include <cstdint>

namespace {

// The cast wraps modulo 2^32, so -1 becomes 0xFFFFFFFF.
uint32_t CheckPattern(lua_State* L, int32_t argument) { return static_cast<uint32_t>(LuaCheckNumber(L, argument)); }

int PushPattern(lua_State* L, uint32_t pattern) {
    LuaPushNumber(L, static_cast<LuaNumber>(pattern));
    return 1;
}

// The shift and rotation count: the low five bits.
uint32_t CheckCount(lua_State* L, int32_t argument) { return CheckPattern(L, argument) & 31u; }

// A count of 0 is answered apart, because the right shift would then be by 32, which is undefined
// for a 32-bit value. Callers keep n within 0 to 31.
uint32_t RotateLeft(uint32_t x, uint32_t n) { return n == 0 ? x : (x << n) | (x >> (32u - n)); }

int ToBit(lua_State* L) { return PushPattern(L, CheckPattern(L, 1)); }
int Not(lua_State* L) { return PushPattern(L, ~CheckPattern(L, 1)); }

// band, bor, bxor: argument 1 first, then the others from the last down.
template <typename Combine>
int Fold(lua_State* L, Combine combine) {
    uint32_t result = CheckPattern(L, 1);
    // With a single argument the loop does not run and the pattern comes back unchanged.
    for (int32_t i = LuaGetTop(L); i > 1; --i) result = combine(result, CheckPattern(L, i));
    return PushPattern(L, result);
}

int And(lua_State* L) {
    return Fold(L, [](uint32_t a, uint32_t b) { return a & b; });
}
int Or(lua_State* L) {
    return Fold(L, [](uint32_t a, uint32_t b) { return a | b; });
}
int Xor(lua_State* L) {
    return Fold(L, [](uint32_t a, uint32_t b) { return a ^ b; });
}

int ShiftLeft(lua_State* L) {
    const uint32_t x = CheckPattern(L, 1);
    return PushPattern(L, x << CheckCount(L, 2));
}

int ShiftRight(lua_State* L) {
    const uint32_t x = CheckPattern(L, 1);
    return PushPattern(L, x >> CheckCount(L, 2));
}

int ShiftRightArithmetic(lua_State* L) {
    const uint32_t x = CheckPattern(L, 1);
    const uint32_t n = CheckCount(L, 2);
    // The top n bits to fill with ones when bit 31 is set. For 0x80000000 and n = 4 the mask is
    // 0xF0000000, and joined with 0x08000000 it gives 0xF8000000.
    const uint32_t sign = (x & 0x80000000u) != 0 && n != 0 ? ~(0xFFFFFFFFu >> n) : 0;
    return PushPattern(L, (x >> n) | sign);
}

int RotateLeftBy(lua_State* L) {
    const uint32_t x = CheckPattern(L, 1);
    return PushPattern(L, RotateLeft(x, CheckCount(L, 2)));
}

int RotateRightBy(lua_State* L) {
    const uint32_t x = CheckPattern(L, 1);
    // Right by n equals left by 32 - n: 8 becomes 24. The mask turns the 32 of a zero count back
    // into 0, as RotateLeft needs.
    return PushPattern(L, RotateLeft(x, (32u - CheckCount(L, 2)) & 31u));
}

int SwapBytes(lua_State* L) {
    const uint32_t x = CheckPattern(L, 1);
    // 0x12345678 becomes 0x78563412.
    return PushPattern(L, (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24));
}

int ToHex(lua_State* L) {
    uint32_t x = CheckPattern(L, 1);
    int32_t count = LuaGetTop(L) < 2 ? 8 : LuaCheckNumber(L, 2);
    const char* digits = "0123456789abcdef";
    if (count < 0) {
        digits = "0123456789ABCDEF";
        // The most negative count has no positive twin: it stands for all eight digits.
        count = count == INT32_MIN ? 8 : -count;
    }
    // The cap keeps the writes below inside the eight bytes of text.
    if (count > 8) count = 8;
    char text[8];
    // Filled from the last digit backwards, so a short count keeps the low digits: 0x12345678 with
    // count 4 gives "5678". A count of 0 gives an empty string.
    for (int32_t i = count - 1; i >= 0; --i) {
        text[i] = digits[x & 15u];
        x >>= 4;
    }
    LuaPushLString(L, text, static_cast<size_t>(count));
    return 1;
}

const LuaLibraryEntry kBitFunctions[] = {
    {"tobit", &ToBit},
    {"bnot", &Not},
    {"band", &And},
    {"bor", &Or},
    {"bxor", &Xor},
    {"lshift", &ShiftLeft},
    {"rshift", &ShiftRight},
    {"arshift", &ShiftRightArithmetic},
    {"rol", &RotateLeftBy},
    {"ror", &RotateRightBy},
    {"bswap", &SwapBytes},
    {"tohex", &ToHex},
    {nullptr, nullptr},
};

}  // namespace

int LuaOpenBitLibrary(lua_State* L) {
    LuaRegisterLibrary(L, "bit", kBitFunctions, 0);
    return 1;
}
