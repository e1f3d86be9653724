// The support layer of host functions: argument checks with one set of
// messages, formatted errors with the script position, library
// registration, metatables in the registry and plain text replacement.
//
// Conventions of the library functions: an optional argument is absent when
// its index is above the stack top or its value is nil; a required argument
// of any type is missing only when its index is above the stack top
// ("value expected").
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <cstdint>

// Raises the argument error of the running host function; in a method call
// the self argument is not counted.
[[noreturn]] void LuaArgError(lua_State* L, int32_t argument, const char* extra);
// "%s expected, got %s" with the argument's type name or "no value".
[[noreturn]] void LuaArgTypeError(lua_State* L, int32_t argument, const char* expected);

// A string argument (a number is replaced by its text in place).
const char* LuaCheckString(lua_State* L, int32_t argument, size_t* length = nullptr);
// A wide-string argument (a number is replaced by its wide text in place);
// an 8-bit string is an argument error like any other value.
const char16_t* LuaCheckWideString(lua_State* L, int32_t argument, size_t* length = nullptr);
// A number, or a text that reads as one.
LuaNumber LuaCheckNumber(lua_State* L, int32_t argument);
inline LuaNumber LuaCheckInteger(lua_State* L, int32_t argument) { return LuaCheckNumber(L, argument); }
// The payload of a userdata whose metatable is registry[name].
void* LuaCheckUserdata(lua_State* L, int32_t argument, const char* name);
// The position of the argument in the null-terminated list (exact bytes);
// an absent argument takes the default when there is one.
int32_t LuaCheckOption(lua_State* L, int32_t argument, const char* defaultName, const char* const list[]);

// The inline conventions as helpers.
void LuaCheckAny(lua_State* L, int32_t argument);
void LuaCheckType(lua_State* L, int32_t argument, int32_t tag);
LuaNumber LuaOptInteger(lua_State* L, int32_t argument, LuaNumber defaultValue);
const char* LuaOptString(lua_State* L, int32_t argument, const char* defaultValue, size_t* length = nullptr);
bool LuaIsAbsent(lua_State* L, int32_t argument);

// Pushes "chunk:line: " of the function at the call level, or "" when there
// is no such level or it runs no script line.
void LuaPushWhere(lua_State* L, int32_t level);
// Raises the formatted message with the position of the caller of the
// running host function in front of it.
[[noreturn]] void LuaErrorFormatted(lua_State* L, const char* format, ...);
// Room for n more values in the running frame, else "stack overflow (%s)".
void LuaEnsureStack(lua_State* L, int32_t n, const char* message);

struct LuaLibraryEntry {
    const char* name;
    LuaHostFunction function;
};
// Stores the list's functions, each a host closure over the n upvalues the
// caller pushed, in the library table: with a name the table of that
// dotted name (found or created, recorded in registry._LOADED and left on
// the stack), without one the table just below the upvalues.
void LuaRegisterLibrary(lua_State* L, const char* libraryName, const LuaLibraryEntry* list, int32_t upvalueCount);
// Walks or creates the nested tables of the dotted name below the table at
// index; leaves the last one on the stack and answers null, or answers the
// rest of the name from a component that holds another value.
const char* LuaFindTable(lua_State* L, int32_t index, const char* name, int32_t sizeHint);
// registry[name]: 0 when it exists (pushed), else 1 with a new table stored and pushed.
int32_t LuaNewMetatable(lua_State* L, const char* name);
// Pushes the raw field of the value's metatable and answers 1, or answers 0.
int32_t LuaGetMetaField(lua_State* L, int32_t index, const char* field);
// Pushes the text with every occurrence of the (non-empty) pattern text
// replaced, and answers its characters.
const char* LuaReplaceAll(lua_State* L, const char* text, const char* pattern, const char* replacement);
