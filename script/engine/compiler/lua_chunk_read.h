// Reading precompiled chunks of either byte order back into prototypes;
// every prototype read passes the code verifier.
//
// Errors are syntax errors (status 3): "<name>: <what> in precompiled
// chunk", <what> one of "unexpected end", "bad header", "bad integer",
// "bad constant", "bad code", "code too deep".
#pragma once

#include "script/engine/compiler/lua_chunk_stream.h"
#include "script/engine/core/lua_proto.h"

#include <cstdint>

struct LuaChunkLoadState {
    lua_State* L;
    LuaChunkStream* stream;
    LuaTextBuffer* buffer;  // the load's shared text buffer
    const char* name;       // the chunk name for messages
    int32_t swap;
};

// The functions that may be nested in a chunk, the main function included.
enum : int32_t { LUA_MAX_CHUNK_NESTING = 200 };

// Reads the header and the function tree; the main function's enclosing
// source name is "=?".
LuaProto* LuaChunkRead(lua_State* L, LuaChunkStream* stream, LuaTextBuffer* buffer, const char* chunkName);

// The chunk name as the reader's messages show it.
const char* LuaChunkMessageName(const char* chunkName);
