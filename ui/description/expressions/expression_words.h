// The operator words of the expression language: one 32-bit word per
// operator cell, with the operation code in bits 0-7, a modifier byte in
// bits 8-15 and a signed 16-bit count (operand count or jump distance) in
// bits 16-31.
#pragma once

#include <cstdint>

enum EXPRESSION_OP : uint32_t {
    OP_EQUAL = 0,
    OP_LESS = 1,
    OP_GREATER = 2,
    OP_LESS_EQUAL = 3,
    OP_GREATER_EQUAL = 4,
    OP_NOT_EQUAL = 5,
    OP_ADD = 6,
    OP_SUBTRACT = 7,
    OP_DIVIDE = 8,
    OP_MULTIPLY = 9,
    OP_MOD = 10,
    OP_ASSIGN = 11,
    OP_OPEN = 12,
    OP_CLOSE = 13,
    OP_COMMA = 14,
    OP_DOT = 15,
    OP_ARROW = 16,
    OP_NOT = 17,
    OP_NEGATE = 18,
    OP_EVALUATE = 19,
    OP_KEEP_REFERENCE = 20,
    OP_AND = 21,   // also: branch when false
    OP_OR = 22,    // also: branch when true
    OP_DEFINED_OR = 23,
    OP_DROP = 24,
    OP_RETURN = 25,
    OP_CONDITIONAL = 26,
    OP_JUMP = 27,   // also the ':' token
    OP_MEMBER_KEYS = 28,
    OP_CALL = 29,
    OP_ACCESS = 30,
    OP_MODEL_PATH = 31,
    OP_CURRENT_INDEX = 32,
};

// Bracket kinds in the modifier byte of OP_OPEN and OP_CLOSE.
constexpr uint32_t BRACKET_ROUND = 0;
constexpr uint32_t BRACKET_SQUARE = 1;
constexpr uint32_t BRACKET_BRACE = 2;
constexpr uint32_t BRACKET_END_OF_TEXT = 42;

// Modifier bits.
constexpr uint32_t WORD_COMPOUND = 0x100;        // the operation of a compound assignment
constexpr uint32_t WORD_CHAIN = 0x200;           // a comparison continued by the next
constexpr uint32_t WORD_PATH_LEAVE_SCOPE = 0x100;
constexpr uint32_t WORD_PATH_BRACE = 0x200;
constexpr uint32_t WORD_PATH_ENTER_SCOPE = 0x200;
constexpr uint32_t WORD_PATH_EXISTS = 0x400;
constexpr int32_t PATH_TYPE_SHIFT = 11;

constexpr uint32_t MakeOperatorWord(uint32_t code, uint32_t modifier = 0, int32_t count = 0) {
    return (code & 0xFF) | ((modifier & 0xFF) << 8) | (uint32_t(uint16_t(int16_t(count))) << 16);
}
constexpr uint32_t OperatorCode(uint32_t word) { return word & 0xFF; }
constexpr uint32_t OperatorModifier(uint32_t word) { return (word >> 8) & 0xFF; }
constexpr int32_t OperatorCount(uint32_t word) { return int16_t(uint16_t(word >> 16)); }
constexpr uint32_t WithCount(uint32_t word, int32_t count) {
    return (word & 0xFFFF) | (uint32_t(uint16_t(int16_t(count))) << 16);
}

constexpr uint32_t WORD_END_OF_TEXT = MakeOperatorWord(OP_CLOSE, BRACKET_END_OF_TEXT);   // 10765
constexpr uint32_t WORD_OPEN_SQUARE = MakeOperatorWord(OP_OPEN, BRACKET_SQUARE);         // 268
constexpr uint32_t WORD_OPEN_BRACE = MakeOperatorWord(OP_OPEN, BRACKET_BRACE);           // 524

// The longest jump or count a cell can carry.
constexpr int32_t MAX_OPERATOR_COUNT = 32767;
constexpr int32_t MIN_OPERATOR_COUNT = -32768;
