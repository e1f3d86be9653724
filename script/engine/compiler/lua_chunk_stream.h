// The input stream of one load: pulls blocks from the loader's reader and
// hands them out a byte or a counted run at a time, without copying them.
#pragma once

#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <cstdint>

// Answers the next block and its size in *size (under 2 GiB); null or a
// size of 0 ends the stream. A block stays valid until the next call.
typedef const char* (*LuaChunkReader)(lua_State* L, void* data, size_t* size);

enum : int32_t { LUA_END_OF_STREAM = -1 };

struct LuaChunkStream {
    int32_t bytesLeft;      // unread bytes of the current block
    const char* position;   // next unread byte
    LuaChunkReader reader;
    void* readerData;
    lua_State* state;
    int32_t wide;           // 1: two bytes, low first, per character
};

void LuaStreamInit(lua_State* L, LuaChunkStream* stream, LuaChunkReader reader, void* readerData);

// Takes the next block and answers its first byte, or -1 (changing nothing
// else) at the end.
int32_t LuaStreamFill(LuaChunkStream* stream);

// The next byte, or -1 at the end.
inline int32_t LuaStreamGetByte(LuaChunkStream* stream) {
    if (stream->bytesLeft > 0) {
        --stream->bytesLeft;
        return static_cast<unsigned char>(*stream->position++);
    }
    return LuaStreamFill(stream);
}

// Copies n bytes in order; answers the number not copied (0 when all were,
// at once when n is 0).
size_t LuaStreamRead(LuaChunkStream* stream, void* destination, size_t n);
