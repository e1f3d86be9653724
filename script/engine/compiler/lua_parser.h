// The parser: compiles the token stream of one source chunk in a single
// pass, without a syntax tree, into a tree of prototypes. It keeps scopes,
// locals and upvalues and drives the code generator statement by
// statement.
//
// Every error ends the compilation as a syntax error (status 3), except the
// array limits of the code generator, which are run-time errors (status 2).
#pragma once

#include "script/engine/compiler/lua_chunk_stream.h"
#include "script/engine/compiler/lua_compiler_records.h"
#include "script/engine/compiler/lua_lexer.h"

#include <cstdint>

// The syntax levels (sub-expressions and statement lists) the nesting
// counter may hold.
enum : int32_t { LUA_MAX_SYNTAX_LEVELS = 200 };

// Compiles the stream under chunkName into the main prototype (vararg, no
// upvalues). The caller makes the closure.
LuaProto* LuaParse(lua_State* L, LuaChunkStream* stream, const char* chunkName);

// Opening and closing of the function being compiled. While it is open its
// prototype and constant index table are on the stack.
void LuaParseOpenFunction(LuaLexState* ls, LuaFuncState* fs);
void LuaParseCloseFunction(LuaLexState* ls);
// Appends the closed function fs to the enclosing one and emits its
// CLOSURE with one pseudo-instruction per upvalue; e becomes relocatable.
void LuaParsePushClosure(LuaLexState* ls, LuaFuncState* fs, LuaExpDesc* e);

// Ends the scope of the locals above level.
void LuaParseRemoveLocals(LuaLexState* ls, int32_t level);

// Resolves a name in fs and its enclosing functions: local, upvalue or
// global. base: the name is looked up in the function that uses it.
LuaExpKind LuaParseFindVariable(LuaFuncState* fs, LuaString* name, LuaExpDesc* var, bool base);
// The upvalue number of var (a local or upvalue of the enclosing function)
// in fs, added when new.
int32_t LuaParseIndexUpvalue(LuaFuncState* fs, LuaString* name, const LuaExpDesc* var);

// Error operations.
[[noreturn]] void LuaParseErrorExpected(LuaLexState* ls, int32_t token);
void LuaParseCheckMatch(LuaLexState* ls, int32_t what, int32_t who, int32_t where);
LuaString* LuaParseCheckName(LuaLexState* ls);
[[noreturn]] void LuaParseErrorLimit(LuaFuncState* fs, int32_t limit, const char* what);
