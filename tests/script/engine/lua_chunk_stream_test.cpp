/*
 * Checks a byte stream that is fed block by block from a reader callback. BlockReader is the
 * callback's data and counts its calls, so the tests can tell when the stream asks for more. A
 * stream is first bound to its reader, then read by single bytes or by runs.
 */
#include "script/engine/compiler/lua_chunk_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands out the blocks in order, then ends.
struct BlockReader {
    std::vector<std::string> blocks;
    size_t next = 0;
    int calls = 0;

    static const char* Read(lua_State*, void* data, size_t* size) {
        BlockReader* self = static_cast<BlockReader*>(data);
        ++self->calls;
        // Null marks the end. An empty block returns a valid pointer with size 0 instead, and the
        // stream must take that as the end too.
        if (self->next >= self->blocks.size()) return nullptr;
        const std::string& block = self->blocks[self->next++];
        *size = block.size();
        return block.data();
    }
};

TEST(LuaChunkStream, AnEmptyFirstBlockEndsTheStream) {
    BlockReader reader{{"", "never"}};
    LuaChunkStream stream;
    LuaStreamInit(nullptr, &stream, &BlockReader::Read, &reader);
    EXPECT_EQ(LuaStreamGetByte(&stream), LUA_END_OF_STREAM);
    EXPECT_EQ(reader.calls, 1);
}

TEST(LuaChunkStream, BytesAndRunsComeInOrderAcrossBlocks) {
    // The literal is split because c and d are hex digits and would otherwise join the \xFF
    // escape.
    BlockReader reader{{"ab", "\xFF" "cd", "efg"}};
    LuaChunkStream stream;
    LuaStreamInit(nullptr, &stream, &BlockReader::Read, &reader);
    EXPECT_EQ(LuaStreamGetByte(&stream), 'a');
    char run[4] = {};
    // The run takes b from the first block and two bytes from the second. The result counts the
    // bytes still missing, here none.
    EXPECT_EQ(LuaStreamRead(&stream, run, 3), 0u);
    EXPECT_EQ(std::string(run, 3), "b\xFF" "c");
    EXPECT_EQ(LuaStreamGetByte(&stream), 'd');
    const int calls = reader.calls;
    EXPECT_EQ(LuaStreamRead(&stream, run, 0), 0u);
    EXPECT_EQ(reader.calls, calls);
    char rest[8] = {};
    EXPECT_EQ(LuaStreamRead(&stream, rest, 5), 2u);  // only "efg" was left
    EXPECT_EQ(std::string(rest, 3), "efg");
    EXPECT_EQ(LuaStreamGetByte(&stream), LUA_END_OF_STREAM);
    const int endedCalls = reader.calls;
    EXPECT_EQ(LuaStreamRead(&stream, rest, 0), 0u);
    EXPECT_EQ(reader.calls, endedCalls);
}

TEST(LuaChunkStream, AByteAboveSevenBitsIsNotNegative) {
    BlockReader reader{{"\x80\xFE"}};
    LuaChunkStream stream;
    LuaStreamInit(nullptr, &stream, &BlockReader::Read, &reader);
    // Filling also consumes the block's first byte, so the next read gives 0xFE.
    EXPECT_EQ(LuaStreamFill(&stream), 0x80);
    EXPECT_EQ(LuaStreamGetByte(&stream), 0xFE);
    EXPECT_EQ(LuaStreamGetByte(&stream), LUA_END_OF_STREAM);
}

}  // namespace
