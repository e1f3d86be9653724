// The printable name of a chunk, for messages.
#pragma once

#include <cstddef>

enum : size_t {
    LUA_CHUNK_ID_SIZE = 60,         // run-time messages
    LUA_SYNTAX_CHUNK_ID_SIZE = 80,  // syntax errors
};

// Writes the printable form of source into out (size characters with the
// terminator, at least 20): "=name" gives name; "@path" gives the path, or
// "..." and its end when long; any other source is the chunk's own text,
// shown as [string "first line"], with "..." before the end of a long or
// only line of a several-line text.
void LuaChunkId(char* out, const char* source, size_t size);
