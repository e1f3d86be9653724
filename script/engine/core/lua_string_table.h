// The string table: every 8-bit string and wide string of a state is
// interned in it, so equal contents of one kind are one object.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <cstdint>

// Hash of n bytes / n 16-bit units: strings longer than 31 units hash
// every step-th unit counted from the end.
uint32_t LuaHashBytes(const char* bytes, size_t n);
uint32_t LuaHashUnits(const char16_t* units, size_t n);

// The object with that content, created when absent. Lengths at the limits
// raise "memory allocation error: block too big" before anything is read.
LuaString* LuaInternString(lua_State* L, const char* bytes, size_t length);
LuaString* LuaInternText(lua_State* L, const char* text);  // zero-terminated
// The interned string with those bytes, revived when the running
// collection found it dead; null when none exists (nothing is created).
LuaString* LuaFindString(lua_State* L, const char* bytes, size_t length);
LuaWideString* LuaInternWideString(lua_State* L, const char16_t* units, size_t length);

// Rehashes into newSize buckets (a power of two); nothing happens while
// the collector sweeps the string table.
void LuaResizeStringTable(lua_State* L, int32_t newSize);

// Frees a string or wide string and takes it off the count; the caller has
// unlinked it from its bucket.
void LuaFreeStringObject(lua_State* L, LuaGcHeader* object);

// Order of two strings: negative, zero or positive. Zero-terminated pieces
// compare in unsigned byte order (the C-locale order); a shorter string
// orders before a longer one with the same start. Wide strings compare by
// unit value.
int LuaCompareStrings(const LuaString* left, const LuaString* right);
int LuaCompareWideStrings(const LuaWideString* left, const LuaWideString* right);

// Marks an interned string fixed (never collected).
inline void LuaFixObject(LuaGcHeader* object) { object->marks |= LUA_MARK_FIXED; }
