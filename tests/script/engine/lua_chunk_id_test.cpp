/*
 * Checks how a chunk's source string becomes the short name shown in messages, by running a table
 * of sources through one helper at the normal size and two long ones again at the larger
 * syntax-error size.
 */
#include "script/engine/core/lua_chunk_id.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ChunkId(const std::string& source, size_t size = LUA_CHUNK_ID_SIZE) {
    // Sized for the larger of the two limits, so either size can be passed without overrunning it.
    char out[LUA_SYNTAX_CHUNK_ID_SIZE];
    LuaChunkId(out, source.c_str(), size);
    return out;
}

TEST(LuaChunkId, NamesPathsAndSourceTextsAreShownWithinTheSize) {
    const std::string seventy(70, 'n');
    const std::string path = "/" + std::string(59, 'p');  // 60 characters
    const std::string line43(43, 's');
    // The last 43 characters survive: the bracketed frame and the dots bring them to 57, below the
    // limit.
    const std::string line50 = std::string(7, 'a') + std::string(43, 'b');
    struct Case {
        std::string source;
        std::string expected;
    };
    const Case cases[] = {
        {"=test", "test"},
        {"=" + seventy, std::string(59, 'n')},
        {"=", ""},
        {"@test.lua", "test.lua"},
        {"@" + path, "..." + path.substr(8)},
        {line43, "[string \"" + line43 + "\"]"},
        {line50, "[string \"..." + std::string(43, 'b') + "\"]"},
        {"x = 1\ny = 2", "[string \"...x = 1\"]"},
        {"x = 1\r\n", "[string \"...x = 1\"]"},
        {"", "[string \"\"]"},
    };
    for (const Case& c : cases) {
        const std::string id = ChunkId(c.source);
        EXPECT_EQ(id, c.expected) << c.source;
        // Strictly less, because the size counts the terminating zero: 59 of the seventy n's fit.
        EXPECT_LT(id.size(), LUA_CHUNK_ID_SIZE) << c.source;
    }
    // Syntax errors leave more room.
    EXPECT_EQ(ChunkId("=" + seventy, LUA_SYNTAX_CHUNK_ID_SIZE), seventy);
    const std::string line70(70, 'c');
    EXPECT_EQ(ChunkId(line70, LUA_SYNTAX_CHUNK_ID_SIZE), "[string \"..." + std::string(63, 'c') + "\"]");
}

}  // namespace
