// A text buffer that builds an 8-bit string or a wide string piece by
// piece. Finished pieces wait on the script stack, so between set-up and
// LuaBufferPushResult the user leaves the stack above them alone, apart
// from pushing the one value it hands to LuaBufferAddValue.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <cstdint>

enum : int32_t { LUA_BUFFER_SIZE = 512 };  // bytes: 512 characters, or 256 wide ones

struct LuaBuffer {
    char* position;   // next free byte of data
    int32_t pieces;   // pieces pushed and not yet merged into one
    lua_State* state;
    alignas(char16_t) char data[LUA_BUFFER_SIZE];
    int32_t wide;     // 1: builds a wide string from 16-bit units
};

void LuaBufferInit(lua_State* L, LuaBuffer* buffer, bool wide);
// Appends bytes to an 8-bit buffer / units to a wide buffer.
void LuaBufferAddBytes(LuaBuffer* buffer, const char* bytes, size_t count);
void LuaBufferAddWideChars(LuaBuffer* buffer, const char16_t* units, size_t count);
// Appends the text of the top value (numbers as their text; a value
// without text of the buffer's kind adds nothing) and pops it.
void LuaBufferAddValue(LuaBuffer* buffer);
// Pushes the data area as one piece; answers whether it pushed one.
bool LuaBufferFlush(LuaBuffer* buffer);
// Joins the top pieces while the pieces below are not longer than the
// joined text (or too many wait).
void LuaBufferMergePieces(LuaBuffer* buffer);
// Leaves the finished text on the stack ("" or L"" when nothing was added).
void LuaBufferPushResult(LuaBuffer* buffer);
