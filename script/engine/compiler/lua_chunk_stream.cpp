/*
 * Serves the bytes of a load from the blocks its reader hands over, singly or in counted runs.
 * Both ways fetch through NextBlock, which leaves the stream unchanged at the end.
 */
#include "script/engine/compiler/lua_chunk_stream.h"

#include <cstring>

namespace {

// Asks for the next block and makes it current, first byte unread.
bool NextBlock(LuaChunkStream* stream) {
    size_t size = 0;
    const char* block = stream->reader(stream->state, stream->readerData, &size);
    if (block == nullptr || size == 0) return false;
    stream->bytesLeft = static_cast<int32_t>(size);
    stream->position = block;
    return true;
}

}  // namespace

void LuaStreamInit(lua_State* L, LuaChunkStream* stream, LuaChunkReader reader, void* readerData) {
    stream->bytesLeft = 0;
    stream->position = nullptr;
    stream->reader = reader;
    stream->readerData = readerData;
    stream->state = L;
    stream->wide = 0;
}

// Call it with bytesLeft at 0, since a new block replaces any unread bytes.
int32_t LuaStreamFill(LuaChunkStream* stream) {
    if (!NextBlock(stream)) return LUA_END_OF_STREAM;
    --stream->bytesLeft;
    return static_cast<unsigned char>(*stream->position++);
}

size_t LuaStreamRead(LuaChunkStream* stream, void* destination, size_t n) {
    char* out = static_cast<char*>(destination);
    while (n > 0) {
        // A run may span blocks: with 3 bytes left and n 5, one pass copies 3 and the next takes 2
        // from a new block.
        if (stream->bytesLeft == 0 && !NextBlock(stream)) return n;
        const size_t available = static_cast<size_t>(stream->bytesLeft);
        const size_t m = n < available ? n : available;
        std::memcpy(out, stream->position, m);
        stream->position += m;
        stream->bytesLeft -= static_cast<int32_t>(m);
        out += m;
        n -= m;
    }
    return 0;
}
