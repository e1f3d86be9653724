/*
 * Walks a prototype's code once, in order, without running it. PrototypeOk first settles the facts
 * about the whole function; the loop then decodes each instruction, checks its operands by format
 * and applies the rules of its opcode. The same loop serves the register search, which records in
 * last the latest instruction that set the register and jumps over code that would mislead it. Any
 * broken rule ends the walk with 0.
 */
#include "script/engine/compiler/lua_check_code.h"

#include "script/engine/core/lua_instruction.h"

namespace {

bool RegisterOk(const LuaProto* p, int32_t r) { return r < p->maxStackSize; }

bool OperandOk(const LuaProto* p, int32_t r, LuaOperandKind kind) {
    switch (kind) {
        case LUA_OPERAND_NONE:
            // An operand the opcode does not use must be zero.
            return r == 0;
        case LUA_OPERAND_REGISTER:
            return RegisterOk(p, r);
        case LUA_OPERAND_RK:
            // One field holds either a constant index or a register; a marker in the value tells
            // which, and each has its own limit.
            return LuaIsConstantOperand(r) ? LuaConstantOfOperand(r) < p->constantCount : RegisterOk(p, r);
        default:
            // Other kinds are plain numbers here; where they have limits, the opcode's case in
            // LuaCheckCode tests them.
            return true;
    }
}

// The prototype as a whole, before any instruction.
bool PrototypeOk(const LuaProto* p) {
    if (p->maxStackSize > LUA_MAX_LOADED_REGISTERS) return false;
    // The HAS_ARG bit counts as a register beside the parameters, so all of them must fit in the
    // frame.
    if (p->parameterCount + (p->varargFlags & LUA_VARARG_HAS_ARG) > p->maxStackSize) return false;
    if ((p->varargFlags & LUA_VARARG_NEEDS_ARG) != 0 && (p->varargFlags & LUA_VARARG_HAS_ARG) == 0) return false;
    if (p->upvalueNameCount > p->upvalueCount) return false;
    if (p->lineInfoCount != 0 && p->lineInfoCount != p->codeCount) return false;
    // A closing RETURN keeps execution from running off the end. It also means that any earlier
    // instruction can look at the word after it.
    return p->codeCount > 0 && LuaGetOp(p->code[p->codeCount - 1]) == LUA_OP_RETURN;
}

// An odd run of SETLIST with C = 0 right before target: the target would
// be a SETLIST's data word.
bool LandsOnDataWord(const LuaProto* p, int32_t target) {
    // Counts back because a data word can itself look like a SETLIST with C = 0. One such word
    // before the target makes the target its data; with two, the second is the first one's data
    // and the target is a real instruction.
    int32_t run = 0;
    while (run < target) {
        const LuaInstruction d = p->code[target - 1 - run];
        if (LuaGetOp(d) != LUA_OP_SETLIST || LuaGetC(d) != 0) break;
        ++run;
    }
    return (run & 1) != 0;
}

}  // namespace

bool LuaCheckOpenOp(const LuaProto* proto, int32_t pc) {
    // Needs a word after pc. The verifier calls this for CALL, TAILCALL and VARARG, which cannot
    // be last because the last word is a RETURN.
    const LuaInstruction next = proto->code[pc + 1];
    switch (LuaGetOp(next)) {
        case LUA_OP_CALL:
        case LUA_OP_TAILCALL:
        case LUA_OP_RETURN:
        case LUA_OP_SETLIST:
            return LuaGetB(next) == 0;
        default:
            return false;
    }
}

LuaInstruction LuaCheckCode(const LuaProto* p, int32_t lastPosition, int32_t reg) {
    if (!PrototypeOk(p)) return 0;
    const int32_t size = p->codeCount;
    if (lastPosition > size) lastPosition = size;
    // The answer when the search finds no setter, and in a full check.
    int32_t last = size - 1;  // the final RETURN
    const bool search = reg != LUA_NO_REGISTER;
    for (int32_t pc = 0; pc < lastPosition; ++pc) {
        const LuaInstruction i = p->code[pc];
        const uint32_t opNumber = i & 0x3Fu;
        // The opcode field has six bits and can hold numbers past the last opcode, so it is tested
        // before the cast and before the opcode is used to look up its format.
        if (opNumber >= LUA_OPCODE_COUNT) return 0;
        const LuaOpcode op = static_cast<LuaOpcode>(opNumber);
        const int32_t a = LuaGetA(i);
        if (!RegisterOk(p, a)) return 0;
        int32_t b = 0;
        int32_t c = 0;
        switch (LuaGetOpFormat(op)) {
            case LUA_FORMAT_ABC:
                b = LuaGetB(i);
                c = LuaGetC(i);
                if (!OperandOk(p, b, LuaGetBKind(op)) || !OperandOk(p, c, LuaGetCKind(op))) return 0;
                break;
            case LUA_FORMAT_ABX:
                b = LuaGetBx(i);
                if (LuaGetBKind(op) == LUA_OPERAND_RK && b >= p->constantCount) return 0;
                break;
            case LUA_FORMAT_ASBX:
                b = LuaGetSBx(i);
                if (LuaGetBKind(op) == LUA_OPERAND_REGISTER) {
                    // Jumps count from the next instruction: at pc 4 an offset of 3 leads to 8,
                    // and -5 leads back to 0.
                    const int32_t target = pc + 1 + b;
                    if (target < 0 || target >= size) return 0;
                    if (target > 0 && LandsOnDataWord(p, target)) return 0;
                }
                break;
        }
        if (search && LuaOpWritesA(op) && a == reg) last = pc;
        if (LuaOpIsTest(op)) {
            // A test either runs the jump after it or skips that jump, so both pc + 1 and pc + 2
            // must be inside the code.
            if (pc + 2 >= size) return 0;
            if (LuaGetOp(p->code[pc + 1]) != LUA_OP_JMP) return 0;
        }
        switch (op) {
            case LUA_OP_LOADBOOL:
                if (c == 1) {
                    if (pc + 2 >= size) return 0;
                    const LuaInstruction next = p->code[pc + 1];
                    // C = 1 skips the next instruction. If that were a SETLIST with a data word,
                    // the skip would land on the data.
                    if (LuaGetOp(next) == LUA_OP_SETLIST && LuaGetC(next) == 0) return 0;
                }
                break;
            case LUA_OP_LOADNIL:
                if (search && a <= reg && reg <= b) last = pc;
                break;
            case LUA_OP_GETUPVAL:
            case LUA_OP_SETUPVAL:
                if (b >= p->upvalueCount) return 0;
                break;
            case LUA_OP_GETGLOBAL:
            case LUA_OP_SETGLOBAL:
                // The name must be a string constant; b was already held below constantCount by
                // the Bx check.
                if (p->constants[b].tag != LUA_TAG_STRING) return 0;
                break;
            case LUA_OP_SELF:
                // SELF fills two registers, the function in a and the object in a + 1.
                if (!RegisterOk(p, a + 1)) return 0;
                if (search && reg == a + 1) last = pc;
                break;
            case LUA_OP_CONCAT:
                if (b >= c) return 0;
                break;
            case LUA_OP_TFORLOOP:
                if (c < 1 || !RegisterOk(p, a + 2 + c)) return 0;
                // The loop call can change its control variable in a + 2 and the registers above
                // it.
                if (search && reg >= a + 2) last = pc;
                break;
            case LUA_OP_FORLOOP:
            case LUA_OP_FORPREP:
                // A numeric loop uses four registers from a: index, limit, step and the script's
                // own copy of the index.
                if (!RegisterOk(p, a + 3)) return 0;
                [[fallthrough]];
            case LUA_OP_JMP: {
                const int32_t target = pc + 1 + b;
                // A register search follows forward jumps.
                if (search && pc < target && target <= lastPosition) pc += b;
                break;
            }
            case LUA_OP_CALL:
            case LUA_OP_TAILCALL:
                // B counts the function and its arguments: with a = 3 and B = 3 the last argument
                // is in register 5. B = 0 takes everything up to the stack top.
                if (b != 0 && !RegisterOk(p, a + b - 1)) return 0;
                // C = 0 leaves an open number of results, which the next instruction must consume.
                // Otherwise C - 1 results start at a: with a = 3 and C = 3 they fill 3 and 4.
                if (c == 0) {
                    if (!LuaCheckOpenOp(p, pc)) return 0;
                } else if (c >= 2 && !RegisterOk(p, a + c - 2)) {
                    return 0;
                }
                // The call's frame lies over a and the registers above it, so none of them keeps
                // an earlier value.
                if (search && reg >= a) last = pc;
                break;
            case LUA_OP_RETURN:
                if (b >= 2 && !RegisterOk(p, a + b - 2)) return 0;
                break;
            case LUA_OP_SETLIST:
                // The table is in a and its B new items are in a + 1 to a + B.
                if (b > 0 && !RegisterOk(p, a + b)) return 0;
                if (c == 0) {
                    // The word after it is a number and not an instruction, so the walk must not
                    // decode it; the final RETURN still has to follow.
                    ++pc;  // the data word
                    if (pc >= size - 1) return 0;
                }
                break;
            case LUA_OP_CLOSURE: {
                if (b >= p->protoCount) return 0;
                const int32_t upvalues = p->protos[b]->upvalueCount;
                // One pseudo-instruction per upvalue follows, a MOVE or GETUPVAL that says where
                // to capture from.
                if (pc + upvalues >= size) return 0;
                for (int32_t j = 1; j <= upvalues; ++j) {
                    const LuaOpcode pseudo = LuaGetOp(p->code[pc + j]);
                    if (pseudo != LUA_OP_GETUPVAL && pseudo != LUA_OP_MOVE) return 0;
                }
                // They set no register, so a search would take them for writes. A full check walks
                // them as ordinary instructions, which also checks their operands.
                if (search) pc += upvalues;  // a register search skips them
                break;
            }
            case LUA_OP_VARARG:
                if ((p->varargFlags & LUA_VARARG_IS_VARARG) == 0 || (p->varargFlags & LUA_VARARG_NEEDS_ARG) != 0) {
                    return 0;
                }
                if (b == 0 && !LuaCheckOpenOp(p, pc)) return 0;
                // B - 1 values start at a, so the last is in a + B - 2.
                if (!RegisterOk(p, a + b - 2)) return 0;
                break;
            default:
                break;
        }
    }
    return p->code[last];
}
