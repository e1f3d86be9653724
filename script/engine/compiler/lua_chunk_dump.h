// Writing compiled functions as precompiled chunks: a 12-byte header, then
// the function tree; scalars in the byte order the header's flag names.
#pragma once

#include "script/engine/core/lua_proto.h"

#include <cstddef>
#include <cstdint>

// Takes count bytes; answers 0 on success. Any other status stops the
// writing and becomes its result.
typedef int32_t (*LuaChunkWriter)(lua_State* L, const void* bytes, size_t count, void* data);

struct LuaChunkDumpState {
    lua_State* L;
    LuaChunkWriter writer;
    void* data;
    int32_t strip;
    int32_t status;
    int32_t swap;
    char* swapBuffer;
    size_t swapBufferSize;
    char byteOrder;
};

// Writes the script function at the stack top; 1 without writing when the
// value there is no script function.
int32_t LuaChunkDump(lua_State* L, LuaChunkWriter writer, void* data, int32_t strip, char byteOrder);

// Writes the header and the function tree of proto. byteOrder '>' writes
// the most significant byte first; '<', '=' and any other character the
// least significant first.
int32_t LuaChunkWrite(lua_State* L, const LuaProto* proto, LuaChunkWriter writer, void* data, int32_t strip,
                      char byteOrder);
