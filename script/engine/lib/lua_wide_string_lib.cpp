/*
 * Builds the global "wstring" table, the 16-bit counterpart of "string", and makes it the __index
 * of wide strings. Most entries are the wide versions of the shared text and pattern functions.
 * Written here are format, which wraps the wide format engine, and lualex, which expands backslash
 * escapes in one pass from a wide text into a wide buffer.
 */
#include "script/engine/lib/lua_wide_string_lib.h"

#include "basic/wide_runtime.h"
#include "script/engine/core/lua_char_class.h"
#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lib/lua_pattern_functions.h"
#include "script/engine/lib/lua_string_format.h"
#include "script/engine/lib/lua_string_lib.h"
#include "script/engine/lib/lua_text_functions.h"
#include "script/engine/lua_api.h"

namespace {

int Format(lua_State* L) {
    LuaBuffer b;
    LuaWideFormatToBuffer(&b, L, 1);
    LuaBufferPushResult(&b);
    return 1;
}

int Gfind(lua_State* L) { LuaErrorFormatted(L, "'string.gfind' was renamed to 'string.wgmatch'"); }

// Keeps the low 16 bits of the code; the buffer must have been set up as wide.
void AddUnit(LuaBuffer* b, int32_t code) {
    const char16_t unit = static_cast<char16_t>(code);
    LuaBufferAddWideChars(b, &unit, 1);
}

// The unit of the escape letter after a backslash, or -1.
int32_t ControlCode(char16_t letter) {
    switch (letter) {
        case u'a': return 7;
        case u'b': return 8;
        case u'f': return 12;
        case u'n': return 10;
        case u'r': return 13;
        case u't': return 9;
        case u'v': return 11;
        default: return -1;
    }
}

// lualex(ws, longHex): the text with its backslash escapes expanded:
// control letters, \x with up to 2 (or, with longHex, 4) hexadecimal
// digits, up to 3 decimal digits (kept to 16 bits), any other unit itself.
// A backslash that ends the text is kept.
int Lualex(lua_State* L) {
    size_t length = 0;
    const char16_t* s = LuaCheckWideString(L, 1, &length);
    const size_t maxHexDigits = LuaCheckInteger(L, 2) != 0 ? 4 : 2;
    LuaBuffer b;
    LuaBufferInit(L, &b, true);
    size_t i = 0;
    // At the top of each round i is the next unread unit, and each branch moves it on or ends the
    // loop.
    while (i < length) {
        if (s[i] != u'\\') {
            AddUnit(&b, s[i++]);
            continue;
        }
        // Must come before the read of s[i + 1], which would lie beyond the text's length.
        if (i + 1 == length) {
            AddUnit(&b, u'\\');
            break;
        }
        const char16_t escaped = s[i + 1];
        // Skips the backslash and the letter together, so the branches below start at whatever
        // follows them.
        i += 2;
        if (ControlCode(escaped) >= 0) {
            AddUnit(&b, ControlCode(escaped));
        } else if (escaped == u'x') {
            // Without a hexadecimal digit the escape gives a plain x, and the unit after it is
            // handled by the next round: \xg becomes xg.
            if (i == length || !LuaCharIsHexDigit(s[i])) {
                AddUnit(&b, u'x');
                continue;
            }
            int32_t value = 0;
            // With \x41B the 2-digit limit gives 4 * 16 + 1 = 65 and leaves B as ordinary text;
            // the 4-digit limit takes all three for 65 * 16 + 11 = 1051. Four digits reach 0xFFFF
            // at most, which still fits a unit.
            for (size_t n = 0; n < maxHexDigits && i < length && LuaCharIsHexDigit(s[i]); ++n, ++i) {
                value = value * 16 + LuaHexDigitValue(s[i]);
            }
            AddUnit(&b, value);
        } else if (iswdigit16(escaped)) {
            int32_t value = escaped - 48;
            // Counts from 1 because the first digit is already in value. \0651 goes 0, 6, 65 and
            // stops, so the last 1 stays ordinary text.
            for (size_t n = 1; n < 3 && i < length && iswdigit16(s[i]); ++n, ++i) {
                value = (value * 10 + (s[i] - 48)) & 0xFFFF;
            }
            AddUnit(&b, value);
        } else {
            // This is how an escaped backslash or quote comes out as the bare character.
            AddUnit(&b, escaped);
        }
    }
    LuaBufferPushResult(&b);
    return 1;
}

// Matching is registered as wmatch and wgmatch, where the "string" table has match and gmatch, so
// method calls on wide strings need those names.
const LuaLibraryEntry kWideStringFunctions[] = {
    {"byte", &LuaWideStringByte},
    {"char", &LuaWideStringChar},
    {"find", &LuaWideStringFind},
    {"format", &Format},
    {"gfind", &Gfind},
    {"wgmatch", &LuaWideStringGmatch},
    {"gsub", &LuaWideStringGsub},
    {"len", &LuaWideStringLen},
    {"lower", &LuaWideStringLower},
    {"wmatch", &LuaWideStringMatch},
    {"rep", &LuaWideStringRep},
    {"reverse", &LuaWideStringReverse},
    {"sub", &LuaWideStringSub},
    {"upper", &LuaWideStringUpper},
    {"lualex", &Lualex},
    {nullptr, nullptr},
};

}  // namespace

int LuaOpenWideStringLibrary(lua_State* L) {
    LuaRegisterLibrary(L, "wstring", kWideStringFunctions, 0);
    // Relies on the registration just above having left the library table on the stack top, and
    // leaves it there as the one result.
    LuaSetTextMetatable(L, true);
    return 1;
}
