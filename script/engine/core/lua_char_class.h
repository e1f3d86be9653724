// Character classes of the C locale for the characters 0-255, whatever the
// process locale; anything outside 0-255 (end of input -1, 16-bit units)
// is in no class.
#pragma once

#include <cstdint>

inline bool LuaCharIsDigit(int32_t c) { return c >= '0' && c <= '9'; }
inline bool LuaCharIsAlpha(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool LuaCharIsAlnum(int32_t c) { return LuaCharIsAlpha(c) || LuaCharIsDigit(c); }
inline bool LuaCharIsHexDigit(int32_t c) {
    return LuaCharIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
inline int32_t LuaHexDigitValue(int32_t c) {
    return LuaCharIsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}
inline bool LuaCharIsSpace(int32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool LuaCharIsControl(int32_t c) { return (c >= 0 && c < 32) || c == 127; }
inline bool LuaCharIsLower(int32_t c) { return c >= 'a' && c <= 'z'; }
inline bool LuaCharIsUpper(int32_t c) { return c >= 'A' && c <= 'Z'; }
// Printable characters other than space, letters and digits.
inline bool LuaCharIsPunct(int32_t c) { return c > ' ' && c < 127 && !LuaCharIsAlnum(c); }
inline int32_t LuaCharToLower(int32_t c) { return LuaCharIsUpper(c) ? c + ('a' - 'A') : c; }
inline int32_t LuaCharToUpper(int32_t c) { return LuaCharIsLower(c) ? c - ('a' - 'A') : c; }
