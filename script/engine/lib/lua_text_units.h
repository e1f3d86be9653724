// The two unit widths of the string libraries, for the code they share:
// how a unit reads as a code, its classes and case, how a text argument is
// checked and read, and how a text is pushed or added to a buffer.
// 8-bit strings use the C-locale classes of the lexer; wide strings the
// fixed Unicode classes of the base library.
#pragma once

#include "script/engine/core/lua_state.h"
#include "script/engine/lib/lua_buffer.h"

#include <cstddef>
#include <cstdint>

struct NARROW_UNITS {
    using Unit = char;
    static constexpr bool kWide = false;
    static constexpr int32_t kMaxCode = 0xFF;
    static int32_t Code(char u) { return static_cast<unsigned char>(u); }
    // Whether code c is in the class of the letter after '%' (an unknown
    // letter stands for itself; an upper-case letter complements).
    static bool InClass(int32_t c, int32_t classLetter);
    static bool IsDigit(int32_t c);
    static int32_t ToLower(int32_t c);
    static int32_t ToUpper(int32_t c);
    static const char* Check(lua_State* L, int32_t argument, size_t* length);
    static const char* Read(lua_State* L, int32_t index, size_t* length);
    static void Push(lua_State* L, const char* s, size_t length);
    static void Add(LuaBuffer* b, const char* s, size_t length);
    static void AddCode(LuaBuffer* b, int32_t code) {
        const char u = static_cast<char>(code);
        Add(b, &u, 1);
    }
};

struct WIDE_UNITS {
    using Unit = char16_t;
    static constexpr bool kWide = true;
    static constexpr int32_t kMaxCode = 0xFFFF;
    static int32_t Code(char16_t u) { return u; }
    static bool InClass(int32_t c, int32_t classLetter);
    static bool IsDigit(int32_t c);
    static int32_t ToLower(int32_t c);
    static int32_t ToUpper(int32_t c);
    static const char16_t* Check(lua_State* L, int32_t argument, size_t* length);
    static const char16_t* Read(lua_State* L, int32_t index, size_t* length);
    static void Push(lua_State* L, const char16_t* s, size_t length);
    static void Add(LuaBuffer* b, const char16_t* s, size_t length);
    static void AddCode(LuaBuffer* b, int32_t code) {
        const char16_t u = static_cast<char16_t>(code);
        Add(b, &u, 1);
    }
};

// The code of a unit of either width.
inline int32_t LuaUnitCode(char u) { return static_cast<unsigned char>(u); }
inline int32_t LuaUnitCode(char16_t u) { return u; }

// Whether the text holds one of the pattern specials "^$*+?.([%-".
bool LuaHasPatternSpecials(const char* s, size_t length);
bool LuaHasPatternSpecials(const char16_t* s, size_t length);

// A 1-based position; a negative one counts from the end (-1 is the last
// unit), and one before the start becomes 0.
inline int64_t LuaRelativePosition(int64_t position, size_t length) {
    if (position < 0) position += static_cast<int64_t>(length) + 1;
    return position >= 0 ? position : 0;
}
