// The 32-bit instruction word, the opcodes and their operand modes.
//
// Fields: op bits 0-5, A bits 6-13, C bits 14-22, B bits 23-31; Bx is B and
// C read as one unsigned 18-bit field, sBx is Bx - 131071.
#pragma once

#include "script/engine/core/lua_object.h"

#include <cstdint>

enum LuaOpcode : uint32_t {
    LUA_OP_MOVE, LUA_OP_LOADK, LUA_OP_LOADBOOL, LUA_OP_LOADNIL, LUA_OP_GETUPVAL, LUA_OP_GETGLOBAL,
    LUA_OP_GETTABLE, LUA_OP_SETGLOBAL, LUA_OP_SETUPVAL, LUA_OP_SETTABLE, LUA_OP_NEWTABLE, LUA_OP_SELF,
    LUA_OP_ADD, LUA_OP_SUB, LUA_OP_MUL, LUA_OP_DIV, LUA_OP_MOD, LUA_OP_POW, LUA_OP_UNM, LUA_OP_NOT,
    LUA_OP_LEN, LUA_OP_CONCAT, LUA_OP_JMP, LUA_OP_EQ, LUA_OP_LT, LUA_OP_LE, LUA_OP_TEST, LUA_OP_TESTSET,
    LUA_OP_CALL, LUA_OP_TAILCALL, LUA_OP_RETURN, LUA_OP_FORLOOP, LUA_OP_FORPREP, LUA_OP_TFORLOOP,
    LUA_OP_SETLIST, LUA_OP_CLOSE, LUA_OP_CLOSURE, LUA_OP_VARARG, LUA_OP_BAND, LUA_OP_BOR, LUA_OP_BXOR,
    LUA_OP_BSHL, LUA_OP_BSHR,
};
enum : int { LUA_OPCODE_COUNT = 43 };

enum : uint32_t {
    LUA_SIZE_OP = 6,
    LUA_SIZE_A = 8,
    LUA_SIZE_B = 9,
    LUA_SIZE_C = 9,
    LUA_SIZE_BX = 18,
    LUA_POS_OP = 0,
    LUA_POS_A = 6,
    LUA_POS_C = 14,
    LUA_POS_B = 23,
    LUA_POS_BX = 14,
};

enum : int32_t {
    LUA_MAXARG_A = 255,
    LUA_MAXARG_B = 511,
    LUA_MAXARG_C = 511,
    LUA_MAXARG_BX = 262143,
    LUA_MAXARG_SBX = 131071,  // the bias of sBx
    LUA_NO_REGISTER = 255,
    LUA_BIT_RK = 256,         // RK operands from here name constants
    LUA_MAX_RK_CONSTANT = 255,
    LUA_NO_JUMP = -1,         // end of a jump list
    LUA_FIELDS_PER_FLUSH = 50,
};

constexpr uint32_t LuaFieldMask(uint32_t size, uint32_t pos) { return ((1u << size) - 1u) << pos; }

inline LuaOpcode LuaGetOp(LuaInstruction i) { return static_cast<LuaOpcode>(i & 0x3Fu); }
inline int32_t LuaGetA(LuaInstruction i) { return static_cast<int32_t>((i >> LUA_POS_A) & 0xFFu); }
inline int32_t LuaGetB(LuaInstruction i) { return static_cast<int32_t>(i >> LUA_POS_B); }
inline int32_t LuaGetC(LuaInstruction i) { return static_cast<int32_t>((i >> LUA_POS_C) & 0x1FFu); }
inline int32_t LuaGetBx(LuaInstruction i) { return static_cast<int32_t>(i >> LUA_POS_BX); }
inline int32_t LuaGetSBx(LuaInstruction i) { return LuaGetBx(i) - LUA_MAXARG_SBX; }

inline void LuaSetField(LuaInstruction* i, uint32_t value, uint32_t size, uint32_t pos) {
    *i = (*i & ~LuaFieldMask(size, pos)) | ((value << pos) & LuaFieldMask(size, pos));
}
inline void LuaSetOp(LuaInstruction* i, LuaOpcode op) { LuaSetField(i, op, LUA_SIZE_OP, LUA_POS_OP); }
inline void LuaSetA(LuaInstruction* i, int32_t a) { LuaSetField(i, static_cast<uint32_t>(a), LUA_SIZE_A, LUA_POS_A); }
inline void LuaSetB(LuaInstruction* i, int32_t b) { LuaSetField(i, static_cast<uint32_t>(b), LUA_SIZE_B, LUA_POS_B); }
inline void LuaSetC(LuaInstruction* i, int32_t c) { LuaSetField(i, static_cast<uint32_t>(c), LUA_SIZE_C, LUA_POS_C); }
inline void LuaSetBx(LuaInstruction* i, int32_t bx) {
    LuaSetField(i, static_cast<uint32_t>(bx), LUA_SIZE_BX, LUA_POS_BX);
}
inline void LuaSetSBx(LuaInstruction* i, int32_t sbx) { LuaSetBx(i, sbx + LUA_MAXARG_SBX); }

inline LuaInstruction LuaCreateABC(LuaOpcode op, int32_t a, int32_t b, int32_t c) {
    return static_cast<LuaInstruction>(op) | (static_cast<uint32_t>(a) << LUA_POS_A) |
           (static_cast<uint32_t>(b) << LUA_POS_B) | (static_cast<uint32_t>(c) << LUA_POS_C);
}
inline LuaInstruction LuaCreateABx(LuaOpcode op, int32_t a, int32_t bx) {
    return static_cast<LuaInstruction>(op) | (static_cast<uint32_t>(a) << LUA_POS_A) |
           (static_cast<uint32_t>(bx) << LUA_POS_BX);
}
inline LuaInstruction LuaCreateASBx(LuaOpcode op, int32_t a, int32_t sbx) {
    return LuaCreateABx(op, a, sbx + LUA_MAXARG_SBX);
}

// RK operands: below 256 a register, from 256 on constant value - 256.
inline bool LuaIsConstantOperand(int32_t rk) { return (rk & LUA_BIT_RK) != 0; }
inline int32_t LuaConstantOfOperand(int32_t rk) { return rk & ~LUA_BIT_RK; }
inline int32_t LuaConstantAsOperand(int32_t k) { return k | LUA_BIT_RK; }

// The floating-point byte of the table size hints: never decodes below the
// count it encodes.
int32_t LuaIntToFloatByte(uint32_t count);
int32_t LuaFloatByteToInt(int32_t byte);

// One mode byte per opcode: bits 0-1 format, 2-3 kind of C, 4-5 kind of B
// (or of the wide field), bit 6 writes A, bit 7 test.
enum LuaOpFormat : int { LUA_FORMAT_ABC = 0, LUA_FORMAT_ABX = 1, LUA_FORMAT_ASBX = 2 };
enum LuaOperandKind : int {
    LUA_OPERAND_NONE = 0,      // the field must be 0
    LUA_OPERAND_NUMBER = 1,    // a plain number
    LUA_OPERAND_REGISTER = 2,  // a register, or a jump offset for sBx
    LUA_OPERAND_RK = 3,        // register or constant, or a constant index for Bx
};
extern const uint8_t LuaOpcodeModes[LUA_OPCODE_COUNT];

inline LuaOpFormat LuaGetOpFormat(LuaOpcode op) { return static_cast<LuaOpFormat>(LuaOpcodeModes[op] & 3); }
inline LuaOperandKind LuaGetCKind(LuaOpcode op) {
    return static_cast<LuaOperandKind>((LuaOpcodeModes[op] >> 2) & 3);
}
inline LuaOperandKind LuaGetBKind(LuaOpcode op) {
    return static_cast<LuaOperandKind>((LuaOpcodeModes[op] >> 4) & 3);
}
inline bool LuaOpWritesA(LuaOpcode op) { return (LuaOpcodeModes[op] & (1 << 6)) != 0; }
inline bool LuaOpIsTest(LuaOpcode op) { return (LuaOpcodeModes[op] & (1 << 7)) != 0; }
