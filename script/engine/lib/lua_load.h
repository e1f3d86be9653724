// The chunk loaders: turn a memory block, an 8-bit text or a 16-bit text
// into a function on the stack. All end in the protected parse, which
// reads 16-bit source after the byte-order mark FF FE and a precompiled
// chunk when the first byte is ESC (0x1B).
//
// Precompiled chunks carry code that is run as it is, so they are refused
// unless the caller passes acceptPrecompiled: only the host's own
// compiled-chunk cache, precompiled files of the program's own folder and
// tests do. Every accepted chunk passes the code verifier.
//
// Each loader answers a status (0, 3 syntax error, 4 out of memory; 2 for
// the compiler's array limits) and leaves exactly one new value on the
// stack: the function, or the error message.
#pragma once

#include "script/engine/compiler/lua_chunk_stream.h"

#include <cstddef>
#include <cstdint>

// The reader of one memory block: the whole block on the first call, then
// the end of the stream.
struct LuaMemoryBlock {
    const char* bytes;
    size_t size;
};
const char* LuaMemoryReader(lua_State* L, void* data, size_t* size);

// A null chunk name becomes "?".
int32_t LuaLoadBuffer(lua_State* L, const char* bytes, size_t size, const char* chunkName,
                      bool acceptPrecompiled = false);
// The text is its own chunk name.
int32_t LuaLoadString(lua_State* L, const char* text, bool acceptPrecompiled = false);
// 16-bit source under the chunk name "name".
int32_t LuaLoadWideString(lua_State* L, const char16_t* text);

// Parses the stream in protected mode and pushes the closure (the globals
// as environment, one closed nil upvalue per declared upvalue) or the
// error message.
int32_t LuaProtectedParse(lua_State* L, LuaChunkStream* stream, const char* chunkName,
                          bool acceptPrecompiled = false);
