/*
 * Holds the plain text functions as templates over a units type, which supplies the unit, the
 * argument check, the push and the buffer calls. The functions at the end fix that type,
 * NARROW_UNITS for bytes and WIDE_UNITS for 16-bit units, and so give the library tables ordinary
 * function pointers. Functions that build a new text init a LuaBuffer of the right width, add to
 * it and push it; Sub pushes a slice of its argument directly. Positions are 1-based and go
 * through LuaRelativePosition before they are clamped to the text.
 */
#include "script/engine/lib/lua_text_functions.h"

#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lib/lua_text_units.h"
#include "script/engine/lua_api.h"

#include <cstdint>

namespace {

template <typename Units>
int Len(lua_State* L) {
    size_t length = 0;
    Units::Check(L, 1, &length);
    LuaPushNumber(L, static_cast<LuaNumber>(length));
    return 1;
}

template <typename Units>
int Sub(lua_State* L) {
    size_t length = 0;
    const typename Units::Unit* s = Units::Check(L, 1, &length);
    // For "hello" and sub(-3), first is -3 + 6 = 3 and last, by default -1, is 5, so 3 units from
    // offset 2 are pushed: "llo".
    int64_t first = LuaRelativePosition(LuaCheckInteger(L, 2), length);
    int64_t last = LuaRelativePosition(LuaOptInteger(L, 3, -1), length);
    if (first < 1) first = 1;
    if (last > static_cast<int64_t>(length)) last = static_cast<int64_t>(length);
    if (first <= last) {
        Units::Push(L, s + first - 1, static_cast<size_t>(last - first + 1));
    } else {
        // An empty or reversed range gives an empty text, not nil.
        Units::Push(L, s, 0);
    }
    return 1;
}

template <typename Units>
int Byte(lua_State* L) {
    size_t length = 0;
    const typename Units::Unit* s = Units::Check(L, 1, &length);
    int64_t first = LuaRelativePosition(LuaOptInteger(L, 2, 1), length);
    // Without an end the range is the single unit at first. The end is copied before first is
    // clamped, so byte(s, 0) has last 0 and first 1 and returns nothing.
    int64_t last = LuaIsAbsent(L, 3) ? first : LuaRelativePosition(LuaCheckInteger(L, 3), length);
    if (first < 1) first = 1;
    if (last > static_cast<int64_t>(length)) last = static_cast<int64_t>(length);
    if (first > last) return 0;
    if (last == INT32_MAX) LuaErrorFormatted(L, "string slice too long");
    const int32_t count = static_cast<int32_t>(last - first + 1);
    // Each unit becomes a separate return value on the stack, so room for all of them must be made
    // before the first push.
    LuaEnsureStack(L, count, "string slice too long");
    for (int32_t i = 0; i < count; ++i) LuaPushNumber(L, LuaUnitCode(s[first - 1 + i]));
    return count;
}

template <typename Units>
int Char(lua_State* L) {
    const int32_t count = LuaGetTop(L);
    LuaBuffer b;
    LuaBufferInit(L, &b, Units::kWide);
    for (int32_t i = 1; i <= count; ++i) {
        const LuaNumber code = LuaCheckInteger(L, i);
        // Has to come before AddCode, which narrows the code to one unit: for bytes, 256 would
        // silently become 0.
        if (code < 0 || code > Units::kMaxCode) LuaArgError(L, i, "invalid value");
        Units::AddCode(&b, code);
    }
    LuaBufferPushResult(&b);
    return 1;
}

template <typename Units>
int Rep(lua_State* L) {
    size_t length = 0;
    const typename Units::Unit* s = Units::Check(L, 1, &length);
    LuaNumber n = LuaCheckInteger(L, 2);
    LuaBuffer b;
    LuaBufferInit(L, &b, Units::kWide);
    // A count of zero or below adds nothing and gives an empty text. The pointer s stays valid
    // while the buffer grows, because the argument is still on the stack.
    for (; n > 0; --n) Units::Add(&b, s, length);
    LuaBufferPushResult(&b);
    return 1;
}

template <typename Units>
int Reverse(lua_State* L) {
    size_t length = 0;
    const typename Units::Unit* s = Units::Check(L, 1, &length);
    // The remaining length doubles as the index of the next unit to copy: "abc" adds s[2], s[1],
    // s[0].
    LuaBuffer b;
    LuaBufferInit(L, &b, Units::kWide);
    while (length > 0) Units::Add(&b, s + --length, 1);
    LuaBufferPushResult(&b);
    return 1;
}

// Lower and upper share this loop, with the mapping fixed as a template argument. One unit is
// added for each unit read, so the length doesn't change.
template <typename Units, int32_t (*Map)(int32_t)>
int MapCase(lua_State* L) {
    size_t length = 0;
    const typename Units::Unit* s = Units::Check(L, 1, &length);
    LuaBuffer b;
    LuaBufferInit(L, &b, Units::kWide);
    // LuaUnitCode gives bytes as unsigned codes, so the byte 0xE9 reaches Map as 233 and not as a
    // negative number where char is signed.
    for (size_t i = 0; i < length; ++i) Units::AddCode(&b, Map(LuaUnitCode(s[i])));
    LuaBufferPushResult(&b);
    return 1;
}

}  // namespace

int LuaStringLen(lua_State* L) { return Len<NARROW_UNITS>(L); }
int LuaStringSub(lua_State* L) { return Sub<NARROW_UNITS>(L); }
int LuaStringByte(lua_State* L) { return Byte<NARROW_UNITS>(L); }
int LuaStringChar(lua_State* L) { return Char<NARROW_UNITS>(L); }
int LuaStringRep(lua_State* L) { return Rep<NARROW_UNITS>(L); }
int LuaStringReverse(lua_State* L) { return Reverse<NARROW_UNITS>(L); }
int LuaStringLower(lua_State* L) { return MapCase<NARROW_UNITS, &NARROW_UNITS::ToLower>(L); }
int LuaStringUpper(lua_State* L) { return MapCase<NARROW_UNITS, &NARROW_UNITS::ToUpper>(L); }

int LuaWideStringLen(lua_State* L) { return Len<WIDE_UNITS>(L); }
int LuaWideStringSub(lua_State* L) { return Sub<WIDE_UNITS>(L); }
int LuaWideStringByte(lua_State* L) { return Byte<WIDE_UNITS>(L); }
int LuaWideStringChar(lua_State* L) { return Char<WIDE_UNITS>(L); }
int LuaWideStringRep(lua_State* L) { return Rep<WIDE_UNITS>(L); }
int LuaWideStringReverse(lua_State* L) { return Reverse<WIDE_UNITS>(L); }
int LuaWideStringLower(lua_State* L) { return MapCase<WIDE_UNITS, &WIDE_UNITS::ToLower>(L); }
int LuaWideStringUpper(lua_State* L) { return MapCase<WIDE_UNITS, &WIDE_UNITS::ToUpper>(L); }
