/*
 * Interns the language's keywords at state opening and tags their strings with keyword numbers.
 */
#include "script/engine/core/lua_reserved_words.h"

#include "script/engine/core/lua_string_table.h"

const char* const LuaReservedWords[LUA_RESERVED_WORD_COUNT] = {
    "and",   "break", "continue", "do",  "else",   "elseif", "end",  "false",
    "for",   "function", "if",    "in",  "local",  "nil",    "not",  "or",
    "repeat", "return", "then",   "true", "until", "while",
};

void LuaLexInit(lua_State* L) {
    for (int i = 0; i < LUA_RESERVED_WORD_COUNT; ++i) {
        LuaString* word = LuaInternText(L, LuaReservedWords[i]);
        LuaFixObject(word);
        // Numbering starts at 1 because 0 marks an ordinary string: "and" gets 1, "while" gets 22.
        word->reserved = static_cast<uint8_t>(i + 1);
    }
}
