// The lexer: turns the characters of a chunk, 8-bit or 16-bit, into tokens.
//
// Every lexical error ends the compilation with status 3 and the message
// "<chunk>:<line>: <text>", mostly followed by " near '<token>'".
#pragma once

#include "script/engine/compiler/lua_chunk_stream.h"
#include "script/engine/compiler/lua_compiler_records.h"
#include "script/engine/core/lua_state.h"

#include <cstdint>

// Token codes: single characters are their own code (0-255).
enum : int32_t {
    LUA_TOKEN_AND = 257,
    LUA_TOKEN_BREAK,
    LUA_TOKEN_CONTINUE,
    LUA_TOKEN_DO,
    LUA_TOKEN_ELSE,
    LUA_TOKEN_ELSEIF,
    LUA_TOKEN_END,
    LUA_TOKEN_FALSE,
    LUA_TOKEN_FOR,
    LUA_TOKEN_FUNCTION,
    LUA_TOKEN_IF,
    LUA_TOKEN_IN,
    LUA_TOKEN_LOCAL,
    LUA_TOKEN_NIL,
    LUA_TOKEN_NOT,
    LUA_TOKEN_OR,
    LUA_TOKEN_REPEAT,
    LUA_TOKEN_RETURN,
    LUA_TOKEN_THEN,
    LUA_TOKEN_TRUE,
    LUA_TOKEN_UNTIL,
    LUA_TOKEN_WHILE,   // 278
    LUA_TOKEN_CONCAT,  // ".." 279
    LUA_TOKEN_DOTS,    // "..." 280
    LUA_TOKEN_EQ,      // "==" 281
    LUA_TOKEN_GE,      // ">=" 282
    LUA_TOKEN_LE,      // "<=" 283
    LUA_TOKEN_NE,      // "~=" 284
    LUA_TOKEN_NUMBER,  // 285
    LUA_TOKEN_NAME,    // 286
    LUA_TOKEN_STRING,  // 287
    LUA_TOKEN_WSTRING, // 288
    LUA_TOKEN_SHL,     // "<<" 289
    LUA_TOKEN_SHR,     // ">>" 290
    LUA_TOKEN_BXOR,    // "^^" 291
    LUA_TOKEN_EOS,     // "<eof>" 292
};
// No token for the near part of an error.
enum : int32_t { LUA_TOKEN_NONE = -1 };

// Printable texts of the codes 257-292.
extern const char* const LuaTokenTexts[LUA_TOKEN_EOS - LUA_TOKEN_AND + 1];

union LuaTokenValue {
    LuaNumber number;
    LuaString* string;           // names and 8-bit strings
    LuaWideString* wideString;   // wide literals
};

struct LuaToken {
    int32_t code;
    LuaTokenValue value;
};

struct LuaLexState {
    int32_t current;     // byte, 16-bit unit, or -1 at the end
    int32_t lineNumber;
    int32_t lastLine;    // line of the last consumed token
    LuaToken token;
    LuaToken lookahead;  // code LUA_TOKEN_EOS: none held
    LuaFuncState* funcState;
    lua_State* L;
    LuaChunkStream* stream;
    LuaTextBuffer buffer;  // the token buffer, owned
    LuaString* source;
    char decimalPoint;

    LuaLexState() : buffer{nullptr, 0, 0} {}
    // Frees the token buffer, also when an error unwinds the compiler.
    ~LuaLexState();
    LuaLexState(const LuaLexState&) = delete;
    LuaLexState& operator=(const LuaLexState&) = delete;
};

// Starts lexing stream: lines from firstLine, no look-ahead, no function
// state, a 32-byte token buffer; reads the first character.
void LuaLexSetInput(lua_State* L, LuaLexState* ls, LuaChunkStream* stream, LuaString* source, int32_t firstLine);
// Moves to the next token (the look-ahead when one is held).
void LuaLexNext(LuaLexState* ls);
// Scans the token after the current one into the look-ahead.
void LuaLexLookahead(LuaLexState* ls);
// Advances and answers true when the current token is code.
bool LuaLexTestNext(LuaLexState* ls, int32_t code);
// Scans one token; its value goes to *value.
int32_t LuaLexScan(LuaLexState* ls, LuaTokenValue* value);
// Reads the next character (a byte, or two bytes low first) into current.
void LuaLexReadChar(LuaLexState* ls);

// The readers of numerals, strings, wide literals and long brackets; each
// starts at the current character.
void LuaLexReadNumber(LuaLexState* ls, LuaTokenValue* value);
void LuaLexReadString(LuaLexState* ls, int32_t quote, LuaTokenValue* value);
void LuaLexReadWideString(LuaLexState* ls, int32_t quote, LuaTokenValue* value);
// value null reads a long comment.
void LuaLexReadLongString(LuaLexState* ls, LuaTokenValue* value, int32_t level);

// Interns and anchors a string or wide string in the function state's
// constant index table (a key keeps its value when already present).
LuaString* LuaLexNewString(LuaLexState* ls, const char* bytes, size_t length);
LuaWideString* LuaLexNewWideString(LuaLexState* ls, const char16_t* units, size_t length);
// Anchors the current name or string token in the function state the
// lexer names now.
void LuaLexAnchorToken(LuaLexState* ls);

// The text of a token for messages: names, strings and numbers as read.
const char* LuaLexTokenText(LuaLexState* ls, int32_t code);
// The printable form of a token code ("<name>" for any name).
const char* LuaLexTokenName(LuaLexState* ls, int32_t code);
// Raise a syntax error (status 3), near token (LUA_TOKEN_NONE: no near
// part) or near the current token.
[[noreturn]] void LuaLexError(LuaLexState* ls, const char* message, int32_t token);
[[noreturn]] void LuaLexSyntaxError(LuaLexState* ls, const char* message);
