/*
 * Checks the 32-bit instruction encoding: building instructions, reading and replacing their
 * fields, the one-byte form of sizes, and the table of opcode modes. Whole instruction words are
 * compared with fixed values first, so that a change of layout shows even if encoder and decoder
 * change together. The other checks go through the accessors.
 */
#include "script/engine/core/lua_instruction.h"

#include <gtest/gtest.h>

namespace {

TEST(LuaInstruction, FieldsEncodeAndDecodeAtTheirBits) {
    const LuaInstruction add = LuaCreateABC(LUA_OP_ADD, 3, 257, 5);
    // From the low end: opcode 0x0C, A = 3 << 6 = 0xC0, C = 5 << 14 = 0x14000, B = 257 << 23 =
    // 0x80800000; together 0x808140CC.
    EXPECT_EQ(add, 0x808140CCu);
    EXPECT_EQ(LuaGetOp(add), LUA_OP_ADD);
    EXPECT_EQ(LuaGetA(add), 3);
    EXPECT_EQ(LuaGetB(add), 257);
    EXPECT_EQ(LuaGetC(add), 5);
    // Operands from 256 up name constants: 257 is constant 1, and 255 is still a register.
    EXPECT_TRUE(LuaIsConstantOperand(LuaGetB(add)));
    EXPECT_EQ(LuaConstantOfOperand(LuaGetB(add)), 1);
    EXPECT_FALSE(LuaIsConstantOperand(255));
    EXPECT_EQ(LuaConstantAsOperand(0), 256);

    EXPECT_EQ(LuaCreateASBx(LUA_OP_JMP, 0, LUA_NO_JUMP), 0x7FFF8016u);
    EXPECT_EQ(LuaCreateASBx(LUA_OP_JMP, 0, 0), 0x7FFFC016u);
    // The offset is stored with 131071 added: -131071 becomes 0 and 131072 becomes 262143, the two
    // ends of 18 bits.
    for (int32_t sbx : {-131071, -1, 0, 1, 131072}) {
        const LuaInstruction jump = LuaCreateASBx(LUA_OP_JMP, 0, sbx);
        EXPECT_EQ(LuaGetSBx(jump), sbx);
        EXPECT_EQ(LuaGetOp(jump), LUA_OP_JMP);
    }
    const LuaInstruction k = LuaCreateABx(LUA_OP_LOADK, 255, LUA_MAXARG_BX);
    EXPECT_EQ(LuaGetA(k), 255);
    EXPECT_EQ(LuaGetBx(k), 262143);
}

TEST(LuaInstruction, SettersReplaceOneFieldOnly) {
    LuaInstruction i = LuaCreateABC(LUA_OP_CALL, 1, 2, 3);
    LuaSetA(&i, 200);
    // B gets all ones and C all zeros, so a setter that spills into a neighbouring field shows.
    LuaSetB(&i, 511);
    LuaSetC(&i, 0);
    EXPECT_EQ(LuaGetOp(i), LUA_OP_CALL);
    EXPECT_EQ(LuaGetA(i), 200);
    EXPECT_EQ(LuaGetB(i), 511);
    EXPECT_EQ(LuaGetC(i), 0);
    LuaSetOp(&i, LUA_OP_TAILCALL);
    EXPECT_EQ(LuaGetOp(i), LUA_OP_TAILCALL);
    EXPECT_EQ(LuaGetA(i), 200);
    LuaInstruction jump = LuaCreateASBx(LUA_OP_JMP, 0, LUA_NO_JUMP);
    LuaSetSBx(&jump, -5);
    EXPECT_EQ(LuaGetSBx(jump), -5);
    EXPECT_EQ(LuaGetOp(jump), LUA_OP_JMP);
}

TEST(LuaInstruction, FloatingPointBytesNeverDecodeBelowTheirCount) {
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(LuaIntToFloatByte(x), static_cast<int32_t>(x));
    EXPECT_EQ(LuaIntToFloatByte(16), 0x10);
    // 100 is halved, rounding up, to 50, 25 and 13. Three halvings give the exponent 4 and 13 - 8
    // = 5 the low bits: 0x25, which decodes to 13 * 8 = 104.
    EXPECT_EQ(LuaIntToFloatByte(100), 0x25);
    EXPECT_EQ(LuaFloatByteToInt(0x25), 104);
    for (uint32_t x = 0; x <= 100000; ++x) {
        const int32_t byte = LuaIntToFloatByte(x);
        ASSERT_LT(byte, 256) << x;
        ASSERT_GE(LuaFloatByteToInt(byte), static_cast<int32_t>(x)) << x;
    }
}

TEST(LuaInstruction, ModesGiveFormatsOperandKindsAndFlags) {
    EXPECT_EQ(LuaGetOpFormat(LUA_OP_LOADK), LUA_FORMAT_ABX);
    EXPECT_EQ(LuaGetBKind(LUA_OP_LOADK), LUA_OPERAND_RK);
    EXPECT_EQ(LuaGetOpFormat(LUA_OP_JMP), LUA_FORMAT_ASBX);
    EXPECT_EQ(LuaGetBKind(LUA_OP_JMP), LUA_OPERAND_REGISTER);
    EXPECT_FALSE(LuaOpWritesA(LUA_OP_JMP));
    EXPECT_EQ(LuaGetOpFormat(LUA_OP_SETTABLE), LUA_FORMAT_ABC);
    EXPECT_EQ(LuaGetBKind(LUA_OP_SETTABLE), LUA_OPERAND_RK);
    EXPECT_EQ(LuaGetCKind(LUA_OP_SETTABLE), LUA_OPERAND_RK);
    EXPECT_TRUE(LuaOpIsTest(LUA_OP_TEST));
    EXPECT_TRUE(LuaOpWritesA(LUA_OP_TEST));
    EXPECT_TRUE(LuaOpIsTest(LUA_OP_TFORLOOP));
    EXPECT_EQ(LuaGetBKind(LUA_OP_TFORLOOP), LUA_OPERAND_NONE);
    EXPECT_EQ(LuaOpcodeModes[LUA_OP_CLOSE], 0x00);
    for (LuaOpcode op : {LUA_OP_BAND, LUA_OP_BOR, LUA_OP_BXOR, LUA_OP_BSHL, LUA_OP_BSHR, LUA_OP_ADD}) {
        EXPECT_EQ(LuaOpcodeModes[op], 0x7c) << op;
    }
    // Ties the count to the last opcode: one added after LUA_OP_BSHR fails here.
    EXPECT_EQ(LUA_OP_BSHR + 1, LUA_OPCODE_COUNT);
}

}  // namespace
