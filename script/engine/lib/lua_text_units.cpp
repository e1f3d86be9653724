/*
 * Supplies the two units types that the shared text templates take as parameters. NARROW_UNITS
 * forwards to the LuaChar classification functions and the 8-bit string and buffer calls,
 * WIDE_UNITS to the 16-bit counterparts, so code written against one interface serves both widths.
 * The two InClass functions decide the class letters of patterns by the same scheme, and
 * HasSpecials tells whether a text contains a character with a pattern meaning.
 */
#include "script/engine/lib/lua_text_units.h"

#include "basic/wide_runtime.h"
#include "script/engine/core/lua_char_class.h"
#include "script/engine/lib/lua_aux.h"
#include "script/engine/lua_api.h"

namespace {

// Compared with units of both widths through a cast, so the characters here must stay within ASCII
// to mean the same in each.
const char kSpecials[] = "^$*+?.([%-";

template <typename Unit>
bool HasSpecials(const Unit* s, size_t length) {
    // Runs by length, not to a terminator, so text after an embedded zero is searched too. A zero
    // unit itself doesn't match, because the inner loop ends at the list's own zero.
    for (size_t i = 0; i < length; ++i) {
        for (const char* special = kSpecials; *special != 0; ++special) {
            if (s[i] == static_cast<Unit>(*special)) return true;
        }
    }
    return false;
}

}  // namespace

bool NARROW_UNITS::InClass(int32_t c, int32_t classLetter) {
    bool in;
    switch (LuaCharToLower(classLetter)) {
        case 'a': in = LuaCharIsAlpha(c); break;
        case 'c': in = LuaCharIsControl(c); break;
        case 'd': in = LuaCharIsDigit(c); break;
        case 'l': in = LuaCharIsLower(c); break;
        case 'p': in = LuaCharIsPunct(c); break;
        case 's': in = LuaCharIsSpace(c); break;
        case 'u': in = LuaCharIsUpper(c); break;
        case 'w': in = LuaCharIsAlnum(c); break;
        case 'x': in = LuaCharIsHexDigit(c); break;
        case 'z': in = c == 0; break;
        // Returns at once, past the complement below, and compares the letter as written: '.'
        // matches just a dot, and 'Q' matches 'Q' but not 'q'.
        default: return classLetter == c;
    }
    // For class letter 'D' the switch tests for a digit: '7' gives true and is turned into false,
    // 'k' gives false and is turned into true.
    return LuaCharIsUpper(classLetter) ? !in : in;
}

bool NARROW_UNITS::IsDigit(int32_t c) { return LuaCharIsDigit(c); }
int32_t NARROW_UNITS::ToLower(int32_t c) { return LuaCharToLower(c); }
int32_t NARROW_UNITS::ToUpper(int32_t c) { return LuaCharToUpper(c); }

const char* NARROW_UNITS::Check(lua_State* L, int32_t argument, size_t* length) {
    return LuaCheckString(L, argument, length);
}

// Unlike Check, which goes through the argument-checking call, Read uses the plain conversion at a
// stack index.
const char* NARROW_UNITS::Read(lua_State* L, int32_t index, size_t* length) { return LuaToLString(L, index, length); }

void NARROW_UNITS::Push(lua_State* L, const char* s, size_t length) { LuaPushLString(L, s, length); }

void NARROW_UNITS::Add(LuaBuffer* b, const char* s, size_t length) { LuaBufferAddBytes(b, s, length); }

bool WIDE_UNITS::InClass(int32_t c, int32_t classLetter) {
    // The classification functions take 16-bit units, so both codes are narrowed for them; the
    // zero test and the literal comparison use the codes as passed.
    const char16_t u = static_cast<char16_t>(c);
    const char16_t letter = static_cast<char16_t>(classLetter);
    bool in;
    switch (towlower16(letter)) {
        case u'a': in = iswalpha16(u); break;
        case u'c': in = iswcntrl16(u); break;
        case u'd': in = iswdigit16(u); break;
        case u'l': in = iswlower16(u); break;
        case u'p': in = iswpunct16(u); break;
        case u's': in = iswspace16(u); break;
        case u'u': in = iswupper16(u); break;
        case u'w': in = iswalnum16(u); break;
        case u'x': in = iswxdigit16(u); break;
        case u'z': in = c == 0; break;
        default: return classLetter == c;
    }
    return iswupper16(letter) ? !in : in;
}

bool WIDE_UNITS::IsDigit(int32_t c) { return iswdigit16(static_cast<char16_t>(c)); }
// The mapped unit widens back to int32_t, which gives both widths the same signature and lets
// either be the Map argument of the shared case function.
int32_t WIDE_UNITS::ToLower(int32_t c) { return towlower16(static_cast<char16_t>(c)); }
int32_t WIDE_UNITS::ToUpper(int32_t c) { return towupper16(static_cast<char16_t>(c)); }

const char16_t* WIDE_UNITS::Check(lua_State* L, int32_t argument, size_t* length) {
    return LuaCheckWideString(L, argument, length);
}

const char16_t* WIDE_UNITS::Read(lua_State* L, int32_t index, size_t* length) {
    return LuaToWideLString(L, index, length);
}

void WIDE_UNITS::Push(lua_State* L, const char16_t* s, size_t length) { LuaPushWideLString(L, s, length); }

void WIDE_UNITS::Add(LuaBuffer* b, const char16_t* s, size_t length) { LuaBufferAddWideChars(b, s, length); }

// These overloads are the outside access to the template, which is private to this source file.
bool LuaHasPatternSpecials(const char* s, size_t length) { return HasSpecials(s, length); }
bool LuaHasPatternSpecials(const char16_t* s, size_t length) { return HasSpecials(s, length); }
