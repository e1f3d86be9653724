/*
 * Holds the operand modes, indexed by opcode and so bound to the order of LuaOpcode, and the
 * size-hint coding.
 */
#include "script/engine/core/lua_instruction.h"

const uint8_t LuaOpcodeModes[LUA_OPCODE_COUNT] = {
    0x60, 0x71, 0x54, 0x60, 0x50, 0x71, 0x6c, 0x31, 0x10, 0x3c, 0x54,  // MOVE .. NEWTABLE
    0x6c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c, 0x60, 0x60, 0x60, 0x68,  // SELF .. CONCAT
    0x22, 0xbc, 0xbc, 0xbc, 0xe4, 0xe4, 0x54, 0x54, 0x10, 0x62, 0x62,  // JMP .. FORPREP
    0x84, 0x14, 0x00, 0x51, 0x50, 0x7c, 0x7c, 0x7c, 0x7c, 0x7c,        // TFORLOOP .. BSHR
};

int32_t LuaIntToFloatByte(uint32_t count) {
    uint32_t x = count;
    int32_t e = 0;
    while (x >= 16) {
        // Halving rounds up so that no size is lost: 100 goes to 50, 25, 13 with e = 3 and gives
        // byte 37, which decodes to 13 << 3 = 104.
        x = (x + 1) / 2;
        ++e;
    }
    if (x < 8) return static_cast<int32_t>(x);
    return ((e + 1) * 8) | static_cast<int32_t>(x - 8);
}

int32_t LuaFloatByteToInt(int32_t byte) {
    const int32_t e = (byte >> 3) & 31;
    if (e == 0) return byte;
    return static_cast<int32_t>(static_cast<uint32_t>((byte & 7) + 8) << (e - 1));
}
