// The code generator: emits instructions for the parser while it parses,
// allocates registers, keeps the constant table, builds and patches jump
// lists, compiles conditions into tests and jumps, and folds arithmetic on
// numeric literals with the virtual machine's 32-bit results.
#pragma once

#include "script/engine/compiler/lua_compiler_records.h"
#include "script/engine/core/lua_instruction.h"

#include <cstdint>

// Binary operators in the parser's numbering; 20 is none.
enum LuaBinaryOperator : int32_t {
    LUA_OPR_BAND, LUA_OPR_BOR, LUA_OPR_BXOR, LUA_OPR_SHL, LUA_OPR_SHR,
    LUA_OPR_ADD, LUA_OPR_SUB, LUA_OPR_MUL, LUA_OPR_DIV, LUA_OPR_MOD, LUA_OPR_POW,
    LUA_OPR_CONCAT,
    LUA_OPR_NE, LUA_OPR_EQ, LUA_OPR_LT, LUA_OPR_LE, LUA_OPR_GT, LUA_OPR_GE,
    LUA_OPR_AND, LUA_OPR_OR,
    LUA_OPR_NO_BINARY,
};

// Unary operators; 3 is none.
enum LuaUnaryOperator : int32_t { LUA_OPR_MINUS, LUA_OPR_NOT, LUA_OPR_LEN, LUA_OPR_NO_UNARY };

// All results of a call or of '...'.
enum : int32_t { LUA_MULTIPLE_RESULTS = -1 };

// The frame size from which "function or expression too complex" is raised.
enum : int32_t { LUA_MAX_FRAME = 250 };

inline void LuaExpInit(LuaExpDesc* e, LuaExpKind kind, int32_t info) {
    e->kind = kind;
    e->info = info;
    e->aux = 0;
    e->trueExits = LUA_NO_JUMP;
    e->falseExits = LUA_NO_JUMP;
}

inline LuaInstruction* LuaCodeInstructionOf(LuaFuncState* fs, const LuaExpDesc* e) {
    return &fs->proto->code[e->info];
}

// Emitting.
int32_t LuaCodeEmit(LuaFuncState* fs, LuaInstruction instruction);
int32_t LuaCodeABC(LuaFuncState* fs, LuaOpcode op, int32_t a, int32_t b, int32_t c);
int32_t LuaCodeABx(LuaFuncState* fs, LuaOpcode op, int32_t a, int32_t bx);
inline int32_t LuaCodeAsBx(LuaFuncState* fs, LuaOpcode op, int32_t a, int32_t sbx) {
    return LuaCodeABx(fs, op, a, sbx + LUA_MAXARG_SBX);
}
// Gives the last emitted instruction the line.
void LuaCodeFixLine(LuaFuncState* fs, int32_t line);
void LuaCodeReturn(LuaFuncState* fs, int32_t first, int32_t count);
void LuaCodeNil(LuaFuncState* fs, int32_t from, int32_t n);
void LuaCodeSetList(LuaFuncState* fs, int32_t tableRegister, int32_t itemCount, int32_t toStore);

// Jumps and labels.
int32_t LuaCodeJump(LuaFuncState* fs);
int32_t LuaCodeGetLabel(LuaFuncState* fs);
void LuaCodePatchList(LuaFuncState* fs, int32_t list, int32_t target);
void LuaCodePatchToHere(LuaFuncState* fs, int32_t list);
void LuaCodeConcatJumps(LuaFuncState* fs, int32_t* l1, int32_t l2);

// Registers.
void LuaCodeCheckStack(LuaFuncState* fs, int32_t n);
void LuaCodeReserveRegisters(LuaFuncState* fs, int32_t n);

// Constants: the index of the value, added when new.
int32_t LuaCodeAddConstant(LuaFuncState* fs, const LuaValue* key, const LuaValue* value);
int32_t LuaCodeStringConstant(LuaFuncState* fs, LuaString* s);
int32_t LuaCodeWideStringConstant(LuaFuncState* fs, LuaWideString* s);
int32_t LuaCodeNumberConstant(LuaFuncState* fs, LuaNumber n);

// Expressions to values.
void LuaCodeSetReturns(LuaFuncState* fs, LuaExpDesc* e, int32_t n);
inline void LuaCodeSetAllReturns(LuaFuncState* fs, LuaExpDesc* e) { LuaCodeSetReturns(fs, e, LUA_MULTIPLE_RESULTS); }
void LuaCodeSetOneResult(LuaFuncState* fs, LuaExpDesc* e);
void LuaCodeDischargeVars(LuaFuncState* fs, LuaExpDesc* e);
void LuaCodeExpToNextRegister(LuaFuncState* fs, LuaExpDesc* e);
int32_t LuaCodeExpToAnyRegister(LuaFuncState* fs, LuaExpDesc* e);
void LuaCodeExpToValue(LuaFuncState* fs, LuaExpDesc* e);
int32_t LuaCodeExpToRK(LuaFuncState* fs, LuaExpDesc* e);
void LuaCodeStoreVar(LuaFuncState* fs, LuaExpDesc* var, LuaExpDesc* e);
void LuaCodeSelf(LuaFuncState* fs, LuaExpDesc* e, LuaExpDesc* key);
void LuaCodeIndexed(LuaFuncState* fs, LuaExpDesc* table, LuaExpDesc* key);

// Conditions and operators.
void LuaCodeGoIfTrue(LuaFuncState* fs, LuaExpDesc* e);
void LuaCodePrefix(LuaFuncState* fs, LuaUnaryOperator op, LuaExpDesc* e);
void LuaCodeInfix(LuaFuncState* fs, LuaBinaryOperator op, LuaExpDesc* left);
void LuaCodePosfix(LuaFuncState* fs, LuaBinaryOperator op, LuaExpDesc* left, LuaExpDesc* right);

// The folded value of op on two numbers as the virtual machine computes
// it; false when the operation is left to run time.
bool LuaCodeFoldConstants(LuaOpcode op, LuaNumber left, LuaNumber right, LuaNumber* result);
