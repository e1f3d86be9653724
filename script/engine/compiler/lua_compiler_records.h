// The records the lexer, the parser and the code generator share while one
// chunk is compiled. They live on the compiler's call stack; only the
// prototypes they build outlive the compilation.
#pragma once

#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_table.h"

#include <cstdint>

struct LuaLexState;
struct LuaBlockScope;

// Where an upvalue of a function being compiled comes from.
enum : uint8_t {
    LUA_UPVALUE_FROM_LOCAL = 6,    // a local of the enclosing function
    LUA_UPVALUE_FROM_UPVALUE = 7,  // an upvalue of the enclosing function
};

struct LuaUpvalueDesc {
    uint8_t kind;
    uint8_t index;  // register or upvalue number in the enclosing function
};

// One per function being compiled, linked from the innermost outwards.
struct LuaFuncState {
    LuaProto* proto;
    LuaTable* constantIndex;  // constant value -> index; anchors the lexer's strings
    LuaFuncState* enclosing;
    LuaLexState* lexer;
    lua_State* L;
    LuaBlockScope* block;
    int32_t pc;               // next instruction
    int32_t lastTarget;       // last jump target, -1 at the start
    int32_t pendingJumps;     // jumps to the next instruction emitted
    int32_t freeRegister;
    int32_t constantCount;
    int32_t protoCount;
    int16_t localRecordCount;
    uint8_t activeLocalCount;
    LuaUpvalueDesc upvalues[LUA_MAX_UPVALUES];
    uint16_t activeLocals[LUA_MAX_ACTIVE_LOCALS];  // indices into proto->localVars
};

// One per block being parsed.
struct LuaBlockScope {
    LuaBlockScope* enclosing;
    int32_t breakList;     // jumps of the loop's break statements
    int32_t continueList;  // jumps of the loop's continue statements
    uint8_t activeLocalsAtEntry;
    uint8_t hasUpvalue;    // a local of this block is captured
    uint8_t isLoop;        // the block break and continue address
};

enum LuaExpKind : int32_t {
    LUA_EXP_VOID = 0,        // no value
    LUA_EXP_NIL = 1,
    LUA_EXP_TRUE = 2,
    LUA_EXP_FALSE = 3,
    LUA_EXP_CONSTANT = 4,    // info: constant index
    LUA_EXP_NUMBER = 5,      // info: the value
    LUA_EXP_LOCAL = 6,       // info: register
    LUA_EXP_UPVALUE = 7,     // info: upvalue number
    LUA_EXP_GLOBAL = 8,      // info: index of the name constant
    LUA_EXP_INDEXED = 9,     // info: table register; aux: key RK
    LUA_EXP_JUMP = 10,       // info: position of the comparison's JMP
    LUA_EXP_RELOCATABLE = 11,  // info: instruction whose A is still open
    LUA_EXP_REGISTER = 12,   // info: register
    LUA_EXP_CALL = 13,       // info: position of its CALL
    LUA_EXP_VARARG = 14,     // info: position of its VARARG
};

struct LuaExpDesc {
    LuaExpKind kind;
    int32_t info;
    int32_t aux;
    int32_t trueExits;   // jump list, -1 empty
    int32_t falseExits;  // jump list, -1 empty
};

inline bool LuaExpIsVariable(LuaExpKind k) { return k >= LUA_EXP_LOCAL && k <= LUA_EXP_INDEXED; }
inline bool LuaExpHasMultipleValues(LuaExpKind k) { return k == LUA_EXP_CALL || k == LUA_EXP_VARARG; }
