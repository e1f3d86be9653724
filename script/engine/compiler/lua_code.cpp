/*
 * Turns parsed expressions and statements into a function's instructions and constants. An
 * expression is held as a LuaExpDesc, and its code is put off until it is needed in a register, as
 * an RK operand or as a condition. Jumps with an open target form lists linked through their own
 * offset fields; those aimed at the next instruction wait in fs->pendingJumps until LuaCodeEmit
 * resolves them. For a binary operator, LuaCodeInfix runs before the right operand is coded and
 * LuaCodePosfix after it. Temporary registers form a stack and have to be freed from the top down.
 */
#include "script/engine/compiler/lua_code.h"

#include "script/engine/compiler/lua_lexer.h"
#include "script/engine/compiler/lua_proto_growth.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_table.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Two lists with jumps in them begin at different jumps, so equal heads mean that both are empty.
bool HasJumps(const LuaExpDesc* e) { return e->trueExits != e->falseExits; }

// A numeric literal that no condition has touched.
bool IsNumeral(const LuaExpDesc* e) {
    // Folding keeps the number alone and would lose the exits: in (x and 2) + 3 the left operand
    // is the literal 2, but it still carries the false exit of x.
    return e->kind == LUA_EXP_NUMBER && e->trueExits == LUA_NO_JUMP && e->falseExits == LUA_NO_JUMP;
}

// The truth of a literal by the run-time rule: nil, false and 0 are false.
// Answers -1 for an expression that is no literal.
int LiteralTruth(LuaFuncState* fs, const LuaExpDesc* e) {
    switch (e->kind) {
        case LUA_EXP_NIL:
        case LUA_EXP_FALSE:
            return 0;
        case LUA_EXP_TRUE:
            return 1;
        case LUA_EXP_NUMBER:
            return e->info != 0 ? 1 : 0;
        case LUA_EXP_CONSTANT:
            return LuaIsFalse(&fs->proto->constants[e->info]) ? 0 : 1;
        default:
            return -1;
    }
}

// The position a jump leads to, or -1 at the end of its list.
int32_t JumpTarget(LuaFuncState* fs, int32_t pc) {
    // While a jump waits for its target, its offset field links it to the next jump of its list,
    // so a list needs no storage of its own.
    const int32_t offset = LuaGetSBx(fs->proto->code[pc]);
    return offset == LUA_NO_JUMP ? LUA_NO_JUMP : pc + 1 + offset;
}

// Offsets count from the instruction after the jump: a jump at 4 to target 10 stores 5, and one at
// 10 back to 4 stores -7.
void FixJump(LuaFuncState* fs, int32_t pc, int32_t target) {
    const int32_t offset = target - (pc + 1);
    if (offset > LUA_MAX_JUMP || offset < -LUA_MAX_JUMP) LuaLexSyntaxError(fs->lexer, "control structure too long");
    LuaSetSBx(&fs->proto->code[pc], offset);
}

// The instruction that decides whether the jump at pc runs.
LuaInstruction* JumpControl(LuaFuncState* fs, int32_t pc) {
    LuaInstruction* code = fs->proto->code;
    // A test sits directly before the jump it decides. A jump without one stands for itself, which
    // gives the callers an opcode other than TESTSET.
    if (pc >= 1 && LuaOpIsTest(LuaGetOp(code[pc - 1]))) return &code[pc - 1];
    return &code[pc];
}

// Some jump of the list is controlled by something other than TESTSET.
bool NeedValue(LuaFuncState* fs, int32_t list) {
    for (; list != LUA_NO_JUMP; list = JumpTarget(fs, list)) {
        if (LuaGetOp(*JumpControl(fs, list)) != LUA_OP_TESTSET) return true;
    }
    return false;
}

// Gives a TESTSET its target register, or turns it into a TEST when the
// value is not wanted; false for any other controlling instruction.
bool PatchTestRegister(LuaFuncState* fs, int32_t node, int32_t reg) {
    LuaInstruction* i = JumpControl(fs, node);
    if (LuaGetOp(*i) != LUA_OP_TESTSET) return false;
    // When the value already sits in reg there is nothing to copy, so a TEST is enough. It keeps
    // C, so the jump still runs on the same truth.
    if (reg != LUA_NO_REGISTER && reg != LuaGetB(*i)) {
        LuaSetA(i, reg);
    } else {
        *i = LuaCreateABC(LUA_OP_TEST, LuaGetB(*i), 0, LuaGetC(*i));
    }
    return true;
}

void RemoveValues(LuaFuncState* fs, int32_t list) {
    for (; list != LUA_NO_JUMP; list = JumpTarget(fs, list)) PatchTestRegister(fs, list, LUA_NO_REGISTER);
}

// Splits a list by what its jumps bring along. Those with a TESTSET copy their value into reg and
// go to valueTarget; the others carry no value and go to defaultTarget, where one can be loaded.
void PatchListAux(LuaFuncState* fs, int32_t list, int32_t valueTarget, int32_t reg, int32_t defaultTarget) {
    while (list != LUA_NO_JUMP) {
        // The link has to be read first, since FixJump overwrites the field that holds it.
        const int32_t next = JumpTarget(fs, list);
        if (PatchTestRegister(fs, list, reg)) {
            FixJump(fs, list, valueTarget);
        } else {
            FixJump(fs, list, defaultTarget);
        }
        list = next;
    }
}

void DischargePending(LuaFuncState* fs) {
    PatchListAux(fs, fs->pendingJumps, fs->pc, LUA_NO_REGISTER, fs->pc);
    fs->pendingJumps = LUA_NO_JUMP;
}

// Gives back temporaries; constants and active locals are left alone. The counter just drops by
// one, so reg must be the topmost register in use, and of two temporaries the higher has to go
// first.
void FreeRegister(LuaFuncState* fs, int32_t reg) {
    if (!LuaIsConstantOperand(reg) && reg >= fs->activeLocalCount) --fs->freeRegister;
}

void FreeExp(LuaFuncState* fs, const LuaExpDesc* e) {
    if (e->kind == LUA_EXP_REGISTER) FreeRegister(fs, e->info);
}

int32_t BooleanConstant(LuaFuncState* fs, bool b) {
    LuaValue v;
    LuaSetBoolean(&v, b);
    return LuaCodeAddConstant(fs, &v, &v);
}

int32_t NilConstant(LuaFuncState* fs) {
    // nil cannot be a key: the index table itself stands for it.
    LuaValue key;
    LuaSetObject(&key, fs->constantIndex);
    LuaValue nil;
    LuaSetNil(&nil);
    return LuaCodeAddConstant(fs, &key, &nil);
}

int32_t CodeLabel(LuaFuncState* fs, int32_t a, int32_t b, int32_t jump) {
    LuaCodeGetLabel(fs);  // the instruction is a jump target
    return LuaCodeABC(fs, LUA_OP_LOADBOOL, a, b, jump);
}

void DischargeToRegister(LuaFuncState* fs, LuaExpDesc* e, int32_t reg) {
    LuaCodeDischargeVars(fs, e);
    switch (e->kind) {
        case LUA_EXP_NIL:
            LuaCodeNil(fs, reg, 1);
            break;
        case LUA_EXP_FALSE:
        case LUA_EXP_TRUE:
            LuaCodeABC(fs, LUA_OP_LOADBOOL, reg, e->kind == LUA_EXP_TRUE ? 1 : 0, 0);
            break;
        case LUA_EXP_CONSTANT:
            LuaCodeABx(fs, LUA_OP_LOADK, reg, e->info);
            break;
        case LUA_EXP_NUMBER:
            LuaCodeABx(fs, LUA_OP_LOADK, reg, LuaCodeNumberConstant(fs, e->info));
            break;
        case LUA_EXP_RELOCATABLE:
            // The instruction is already emitted with its target open, so filling in A puts the
            // result in place without a MOVE.
            LuaSetA(LuaCodeInstructionOf(fs, e), reg);
            break;
        case LUA_EXP_REGISTER:
            if (reg != e->info) LuaCodeABC(fs, LUA_OP_MOVE, reg, e->info, 0);
            break;
        default:
            return;  // void or jump: nothing to compute
    }
    e->info = reg;
    e->kind = LUA_EXP_REGISTER;
}

void DischargeToAnyRegister(LuaFuncState* fs, LuaExpDesc* e) {
    if (e->kind != LUA_EXP_REGISTER) {
        LuaCodeReserveRegisters(fs, 1);
        DischargeToRegister(fs, e, fs->freeRegister - 1);
    }
}

void ExpToRegister(LuaFuncState* fs, LuaExpDesc* e, int32_t reg) {
    DischargeToRegister(fs, e, reg);
    // The jump of a comparison is taken when the comparison holds, so it joins the true exits, and
    // falling through means false.
    if (e->kind == LUA_EXP_JUMP) LuaCodeConcatJumps(fs, &e->trueExits, e->info);
    if (HasJumps(e)) {
        int32_t loadFalse = LUA_NO_JUMP;
        int32_t loadTrue = LUA_NO_JUMP;
        // A TESTSET copies the value as its jump is taken; other jumps need a boolean loaded for
        // them. For x = a < b the code is LT, a JMP to the second LOADBOOL, a LOADBOOL of false
        // that skips one instruction, and a LOADBOOL of true.
        if (NeedValue(fs, e->trueExits) || NeedValue(fs, e->falseExits)) {
            // A value already in reg must pass over both loads, while a jump expression has no
            // value yet and falls into the load of false.
            const int32_t skip = e->kind == LUA_EXP_JUMP ? LUA_NO_JUMP : LuaCodeJump(fs);
            loadFalse = CodeLabel(fs, reg, 0, 1);
            loadTrue = CodeLabel(fs, reg, 1, 0);
            LuaCodePatchToHere(fs, skip);
        }
        const int32_t end = LuaCodeGetLabel(fs);
        PatchListAux(fs, e->falseExits, end, reg, loadFalse);
        PatchListAux(fs, e->trueExits, end, reg, loadTrue);
    }
    e->trueExits = e->falseExits = LUA_NO_JUMP;
    e->info = reg;
    e->kind = LUA_EXP_REGISTER;
}

// For jumps made by CodeCompare, where A is the outcome on which the jump runs: trading 0 and 1
// turns a jump on true into a jump on false.
void InvertJump(LuaFuncState* fs, const LuaExpDesc* e) {
    LuaInstruction* control = JumpControl(fs, e->info);
    LuaSetA(control, LuaGetA(*control) == 0 ? 1 : 0);
}

int32_t ConditionalJump(LuaFuncState* fs, LuaOpcode op, int32_t a, int32_t b, int32_t c) {
    LuaCodeABC(fs, op, a, b, c);
    return LuaCodeJump(fs);
}

int32_t JumpOnCondition(LuaFuncState* fs, LuaExpDesc* e, int32_t cond) {
    if (e->kind == LUA_EXP_RELOCATABLE) {
        const LuaInstruction ie = *LuaCodeInstructionOf(fs, e);
        if (LuaGetOp(ie) == LUA_OP_NOT) {
            // Relies on the NOT being the newest instruction. For not a and b, cond is 0 and the
            // TEST gets 1, so the jump runs when a is true. A TESTSET would be wrong here, because
            // it would hand on a itself and not the boolean.
            --fs->pc;  // the NOT goes; the test reads its operand
            return ConditionalJump(fs, LUA_OP_TEST, LuaGetB(ie), 0, cond == 0 ? 1 : 0);
        }
    }
    DischargeToAnyRegister(fs, e);
    FreeExp(fs, e);
    // The target register is still open: PatchTestRegister later fills in A or turns the
    // instruction into a TEST.
    return ConditionalJump(fs, LUA_OP_TESTSET, LUA_NO_REGISTER, e->info, cond);
}

// Prepares the left side of an or: a true value leaves through trueExits, while the false exits
// are led to the code that follows, the right operand.
void GoIfFalse(LuaFuncState* fs, LuaExpDesc* e) {
    LuaCodeDischargeVars(fs, e);
    int32_t pc;
    if (LiteralTruth(fs, e) == 0) {
        pc = LUA_NO_JUMP;  // always false: never jumps
    } else if (e->kind == LUA_EXP_JUMP) {
        pc = e->info;
    } else {
        pc = JumpOnCondition(fs, e, 1);
    }
    LuaCodeConcatJumps(fs, &e->trueExits, pc);
    LuaCodePatchToHere(fs, e->falseExits);
    e->falseExits = LUA_NO_JUMP;
}

void CodeNot(LuaFuncState* fs, LuaExpDesc* e) {
    LuaCodeDischargeVars(fs, e);
    const int truth = LiteralTruth(fs, e);
    if (truth >= 0) {
        // Numbers follow the same rule as at run time: not 0 becomes true and not 5 becomes false.
        e->kind = truth != 0 ? LUA_EXP_FALSE : LUA_EXP_TRUE;
    } else if (e->kind == LUA_EXP_JUMP) {
        InvertJump(fs, e);
    } else if (e->kind == LUA_EXP_RELOCATABLE || e->kind == LUA_EXP_REGISTER) {
        DischargeToAnyRegister(fs, e);
        FreeExp(fs, e);
        e->info = LuaCodeABC(fs, LUA_OP_NOT, 0, e->info, 0);
        e->kind = LUA_EXP_RELOCATABLE;
    }
    // Whatever left on true now leaves on false, and the other way round. The result is a boolean,
    // so the exits may no longer carry operand values, and their TESTSETs become TESTs.
    const int32_t swap = e->falseExits;
    e->falseExits = e->trueExits;
    e->trueExits = swap;
    RemoveValues(fs, e->falseExits);
    RemoveValues(fs, e->trueExits);
}

void CodeArith(LuaFuncState* fs, LuaOpcode op, LuaExpDesc* left, LuaExpDesc* right) {
    if (IsNumeral(left) && IsNumeral(right)) {
        LuaNumber folded;
        // When folding is refused, as for 1 / 0, the operands go on to an ordinary instruction.
        if (LuaCodeFoldConstants(op, left->info, right->info, &folded)) {
            left->info = folded;
            return;
        }
    }
    // The right operand of a unary operator is a dummy and must not take up a constant slot.
    const int32_t o2 = (op != LUA_OP_UNM && op != LUA_OP_LEN) ? LuaCodeExpToRK(fs, right) : 0;
    const int32_t o1 = LuaCodeExpToRK(fs, left);
    // LuaCodeInfix leaves a left literal unplaced, so if it needs a register, it gets one above
    // the right operand. With right in 5 and left in 6, left has to be freed first.
    if (o1 > o2) {
        FreeExp(fs, left);
        FreeExp(fs, right);
    } else {
        FreeExp(fs, right);
        FreeExp(fs, left);
    }
    left->info = LuaCodeABC(fs, op, 0, o1, o2);
    left->kind = LUA_EXP_RELOCATABLE;
}

void CodeCompare(LuaFuncState* fs, LuaOpcode op, int32_t cond, LuaExpDesc* left, LuaExpDesc* right) {
    int32_t o1 = LuaCodeExpToRK(fs, left);
    int32_t o2 = LuaCodeExpToRK(fs, right);
    FreeExp(fs, right);
    FreeExp(fs, left);
    // Here a > b becomes b < a, and a >= b becomes b <= a. The operands are swapped after both are
    // placed, so they are still evaluated left to right. EQ needs no swap and keeps cond 0 for
    // "not equal".
    if (cond == 0 && op != LUA_OP_EQ) {
        const int32_t swap = o1;
        o1 = o2;
        o2 = swap;
        cond = 1;
    }
    left->info = ConditionalJump(fs, op, cond, o1, o2);
    left->kind = LUA_EXP_JUMP;
}

// Keeps the low 32 bits, so 2147483647 + 1 gives -2147483648. The callers compute in 64 bits,
// where even the product of two 32-bit numbers fits.
LuaNumber Wrap(int64_t v) { return static_cast<LuaNumber>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

}  // namespace

int32_t LuaCodeEmit(LuaFuncState* fs, LuaInstruction instruction) {
    // Has to come before the write: the pending jumps lead to fs->pc, the slot about to be filled.
    // Their TESTSETs turn into TESTs, since nobody asked for the value.
    DischargePending(fs);
    LuaProto* p = fs->proto;
    LuaProtoGrow(fs->L, &p->code, &p->codeCount, fs->pc, LUA_MAX_CODE, "code size overflow");
    LuaProtoGrow(fs->L, &p->lineInfo, &p->lineInfoCount, fs->pc, LUA_MAX_CODE, "code size overflow");
    p->code[fs->pc] = instruction;
    p->lineInfo[fs->pc] = fs->lexer->lastLine;
    return fs->pc++;
}

int32_t LuaCodeABC(LuaFuncState* fs, LuaOpcode op, int32_t a, int32_t b, int32_t c) {
    return LuaCodeEmit(fs, LuaCreateABC(op, a, b, c));
}

int32_t LuaCodeABx(LuaFuncState* fs, LuaOpcode op, int32_t a, int32_t bx) {
    return LuaCodeEmit(fs, LuaCreateABx(op, a, bx));
}

// Replaces the line that LuaCodeEmit took from the lexer for the newest instruction, so at least
// one must have been emitted.
void LuaCodeFixLine(LuaFuncState* fs, int32_t line) { fs->proto->lineInfo[fs->pc - 1] = line; }

void LuaCodeReturn(LuaFuncState* fs, int32_t first, int32_t count) {
    LuaCodeABC(fs, LUA_OP_RETURN, first, count + 1, 0);
}

void LuaCodeNil(LuaFuncState* fs, int32_t from, int32_t n) {
    // A jump landing here would bypass the earlier LOADNIL that the shortcut below extends, so a
    // jump target gets its own instruction.
    if (fs->pc > fs->lastTarget) {  // no jump lands here
        if (fs->pc == 0) {
            if (from >= fs->activeLocalCount) return;  // registers are nil at entry
        } else {
            LuaInstruction* previous = &fs->proto->code[fs->pc - 1];
            if (LuaGetOp(*previous) == LUA_OP_LOADNIL) {
                const int32_t pfrom = LuaGetA(*previous);
                const int32_t pto = LuaGetB(*previous);
                // Touching or overlapping ranges merge. After a LOADNIL of 2 to 3, a request for
                // two registers from 4 widens it to 5, and one for register 3 alone changes
                // nothing.
                if (pfrom <= from && from <= pto + 1) {
                    if (from + n - 1 > pto) LuaSetB(previous, from + n - 1);
                    return;
                }
            }
        }
    }
    LuaCodeABC(fs, LUA_OP_LOADNIL, from, from + n - 1, 0);
}

void LuaCodeSetList(LuaFuncState* fs, int32_t tableRegister, int32_t itemCount, int32_t toStore) {
    // Blocks count from 1: items 1 to LUA_FIELDS_PER_FLUSH belong to block 1, and the next item
    // opens block 2. This leaves 0 in C free to announce that the number follows as a data word.
    const int32_t c = (itemCount - 1) / LUA_FIELDS_PER_FLUSH + 1;
    const int32_t b = toStore == LUA_MULTIPLE_RESULTS ? 0 : toStore;
    if (c <= LUA_MAXARG_C) {
        LuaCodeABC(fs, LUA_OP_SETLIST, tableRegister, b, c);
    } else {
        LuaCodeABC(fs, LUA_OP_SETLIST, tableRegister, b, 0);
        LuaCodeEmit(fs, static_cast<LuaInstruction>(c));  // the block number as a data word
    }
    // The stored items give up their registers, and the table is left as the topmost one.
    fs->freeRegister = tableRegister + 1;
}

int32_t LuaCodeJump(LuaFuncState* fs) {
    // Jumps pending for this spot would land on the new JMP merely to jump again. Taken out before
    // the emission, they join its list and go straight to its final target.
    const int32_t pending = fs->pendingJumps;
    fs->pendingJumps = LUA_NO_JUMP;
    int32_t j = LuaCodeAsBx(fs, LUA_OP_JMP, 0, LUA_NO_JUMP);
    LuaCodeConcatJumps(fs, &j, pending);
    return j;
}

int32_t LuaCodeGetLabel(LuaFuncState* fs) {
    // Remembering the position as a jump target keeps LuaCodeNil from merging a LOADNIL across it.
    fs->lastTarget = fs->pc;
    return fs->pc;
}

void LuaCodePatchList(LuaFuncState* fs, int32_t list, int32_t target) {
    // The instruction at fs->pc is still to be emitted, so these jumps wait as pending, where
    // LuaCodeJump can still take them over.
    if (target == fs->pc) {
        LuaCodePatchToHere(fs, list);
    } else {
        PatchListAux(fs, list, target, LUA_NO_REGISTER, target);
    }
}

void LuaCodePatchToHere(LuaFuncState* fs, int32_t list) {
    LuaCodeGetLabel(fs);
    LuaCodeConcatJumps(fs, &fs->pendingJumps, list);
}

void LuaCodeConcatJumps(LuaFuncState* fs, int32_t* l1, int32_t l2) {
    if (l2 == LUA_NO_JUMP) return;
    if (*l1 == LUA_NO_JUMP) {
        *l1 = l2;
        return;
    }
    // Links l2 behind the last jump of l1. The lists must not share a jump: the link would close a
    // ring, and later walks would not end.
    int32_t list = *l1;
    for (int32_t next; (next = JumpTarget(fs, list)) != LUA_NO_JUMP;) list = next;
    FixJump(fs, list, l2);
}

void LuaCodeCheckStack(LuaFuncState* fs, int32_t n) {
    // maxStackSize is a high-water mark: it rises here and does not fall when registers are freed.
    // The limit is checked before the value is narrowed to uint8_t.
    const int32_t top = fs->freeRegister + n;
    if (top > fs->proto->maxStackSize) {
        if (top >= LUA_MAX_FRAME) LuaLexSyntaxError(fs->lexer, "function or expression too complex");
        fs->proto->maxStackSize = static_cast<uint8_t>(top);
    }
}

void LuaCodeReserveRegisters(LuaFuncState* fs, int32_t n) {
    LuaCodeCheckStack(fs, n);
    fs->freeRegister += n;
}

int32_t LuaCodeAddConstant(LuaFuncState* fs, const LuaValue* key, const LuaValue* value) {
    // The index table maps a constant to its slot, so a number found there means the constant is
    // already stored, and its slot is reused.
    const LuaValue* known = LuaTableGet(fs->constantIndex, key);
    if (known->tag == LUA_TAG_NUMBER) return known->value.number;
    LuaProto* p = fs->proto;
    // p->constantCount is the allocated size of the array, while fs->constantCount counts the
    // slots in use. Slots added by growth hold nil until they are filled.
    int32_t oldSize = p->constantCount;
    LuaProtoGrow(fs->L, &p->constants, &p->constantCount, fs->constantCount, LUA_MAX_CONSTANTS,
                 "constant table overflow");
    for (; oldSize < p->constantCount; ++oldSize) LuaSetNil(&p->constants[oldSize]);
    const int32_t index = fs->constantCount;
    // The slot is taken after the growth: a raised error leaves no index
    // without its constant.
    LuaSetNumber(LuaTableSet(fs->L, fs->constantIndex, key), index);
    p->constants[index] = *value;
    ++fs->constantCount;
    return index;
}

int32_t LuaCodeStringConstant(LuaFuncState* fs, LuaString* s) {
    LuaValue v;
    LuaSetObject(&v, s);
    return LuaCodeAddConstant(fs, &v, &v);
}

int32_t LuaCodeWideStringConstant(LuaFuncState* fs, LuaWideString* s) {
    LuaValue v;
    LuaSetObject(&v, s);
    return LuaCodeAddConstant(fs, &v, &v);
}

int32_t LuaCodeNumberConstant(LuaFuncState* fs, LuaNumber n) {
    LuaValue v;
    LuaSetNumber(&v, n);
    return LuaCodeAddConstant(fs, &v, &v);
}

// Result counts are stored plus one, so two wanted results are encoded as 3.
void LuaCodeSetReturns(LuaFuncState* fs, LuaExpDesc* e, int32_t n) {
    if (e->kind == LUA_EXP_CALL) {
        LuaSetC(LuaCodeInstructionOf(fs, e), n + 1);
    } else if (e->kind == LUA_EXP_VARARG) {
        LuaInstruction* i = LuaCodeInstructionOf(fs, e);
        LuaSetB(i, n + 1);
        // A vararg has had no target until now; its results start at the first free register.
        LuaSetA(i, fs->freeRegister);
        LuaCodeReserveRegisters(fs, 1);
    }
}

void LuaCodeSetOneResult(LuaFuncState* fs, LuaExpDesc* e) {
    if (e->kind == LUA_EXP_CALL) {
        e->kind = LUA_EXP_REGISTER;
        // A call leaves its first result where the function was, so its register is already
        // settled. A vararg's target stays open, which makes it relocatable.
        e->info = LuaGetA(*LuaCodeInstructionOf(fs, e));
    } else if (e->kind == LUA_EXP_VARARG) {
        LuaSetB(LuaCodeInstructionOf(fs, e), 2);
        e->kind = LUA_EXP_RELOCATABLE;
    }
}

void LuaCodeDischargeVars(LuaFuncState* fs, LuaExpDesc* e) {
    switch (e->kind) {
        case LUA_EXP_LOCAL:
            e->kind = LUA_EXP_REGISTER;
            break;
        case LUA_EXP_UPVALUE:
            e->info = LuaCodeABC(fs, LUA_OP_GETUPVAL, 0, e->info, 0);
            e->kind = LUA_EXP_RELOCATABLE;
            break;
        case LUA_EXP_GLOBAL:
            e->info = LuaCodeABx(fs, LUA_OP_GETGLOBAL, 0, e->info);
            e->kind = LUA_EXP_RELOCATABLE;
            break;
        case LUA_EXP_INDEXED:
            // The key was placed after the table, so when both are temporaries it is the higher
            // register and goes first.
            FreeRegister(fs, e->aux);
            FreeRegister(fs, e->info);
            e->info = LuaCodeABC(fs, LUA_OP_GETTABLE, 0, e->info, e->aux);
            e->kind = LUA_EXP_RELOCATABLE;
            break;
        case LUA_EXP_CALL:
        case LUA_EXP_VARARG:
            LuaCodeSetOneResult(fs, e);
            break;
        default:
            break;
    }
}

void LuaCodeExpToNextRegister(LuaFuncState* fs, LuaExpDesc* e) {
    LuaCodeDischargeVars(fs, e);
    // Freed before the reservation, so that a temporary on top is used again: with the value in 4
    // and freeRegister at 5, register 4 is released and reserved anew, and no MOVE is emitted.
    FreeExp(fs, e);
    LuaCodeReserveRegisters(fs, 1);
    ExpToRegister(fs, e, fs->freeRegister - 1);
}

int32_t LuaCodeExpToAnyRegister(LuaFuncState* fs, LuaExpDesc* e) {
    LuaCodeDischargeVars(fs, e);
    if (e->kind == LUA_EXP_REGISTER) {
        if (!HasJumps(e)) return e->info;
        // Completing the value in place lets the exits write to the register. For a or b with b a
        // local, that would overwrite b with a, so a local is copied to a new register instead.
        if (e->info >= fs->activeLocalCount) {  // not a local: complete it in place
            ExpToRegister(fs, e, e->info);
            return e->info;
        }
    }
    LuaCodeExpToNextRegister(fs, e);
    return e->info;
}

void LuaCodeExpToValue(LuaFuncState* fs, LuaExpDesc* e) {
    if (HasJumps(e)) {
        LuaCodeExpToAnyRegister(fs, e);
    } else {
        LuaCodeDischargeVars(fs, e);
    }
}

int32_t LuaCodeExpToRK(LuaFuncState* fs, LuaExpDesc* e) {
    LuaCodeExpToValue(fs, e);
    switch (e->kind) {
        case LUA_EXP_NUMBER:
        case LUA_EXP_TRUE:
        case LUA_EXP_FALSE:
        case LUA_EXP_NIL:
            // A new constant takes slot fs->constantCount, so this check covers the index about to
            // be handed out. Beyond the limit the literal is loaded into a register.
            if (fs->constantCount <= LUA_MAX_RK_CONSTANT) {
                if (e->kind == LUA_EXP_NIL) {
                    e->info = NilConstant(fs);
                } else if (e->kind == LUA_EXP_NUMBER) {
                    e->info = LuaCodeNumberConstant(fs, e->info);
                } else {
                    e->info = BooleanConstant(fs, e->kind == LUA_EXP_TRUE);
                }
                e->kind = LUA_EXP_CONSTANT;
                return LuaConstantAsOperand(e->info);
            }
            break;
        case LUA_EXP_CONSTANT:
            if (e->info <= LUA_MAX_RK_CONSTANT) return LuaConstantAsOperand(e->info);
            break;
        default:
            break;
    }
    return LuaCodeExpToAnyRegister(fs, e);
}

void LuaCodeStoreVar(LuaFuncState* fs, LuaExpDesc* var, LuaExpDesc* e) {
    switch (var->kind) {
        case LUA_EXP_LOCAL:
            // With its temporary released, e is computed straight into the local's own register,
            // so a relocatable result needs no MOVE.
            FreeExp(fs, e);
            ExpToRegister(fs, e, var->info);
            return;
        case LUA_EXP_UPVALUE: {
            const int32_t reg = LuaCodeExpToAnyRegister(fs, e);
            LuaCodeABC(fs, LUA_OP_SETUPVAL, reg, var->info, 0);
            break;
        }
        case LUA_EXP_GLOBAL: {
            const int32_t reg = LuaCodeExpToAnyRegister(fs, e);
            LuaCodeABx(fs, LUA_OP_SETGLOBAL, reg, var->info);
            break;
        }
        case LUA_EXP_INDEXED: {
            const int32_t rk = LuaCodeExpToRK(fs, e);
            LuaCodeABC(fs, LUA_OP_SETTABLE, var->info, var->aux, rk);
            break;
        }
        default:
            break;  // the parser only stores into variables
    }
    FreeExp(fs, e);
}

void LuaCodeSelf(LuaFuncState* fs, LuaExpDesc* e, LuaExpDesc* key) {
    LuaCodeExpToAnyRegister(fs, e);
    FreeExp(fs, e);
    // SELF fills two registers in a row, the method and then the object as its first argument. The
    // object's temporary was just freed, so func may be that same register.
    const int32_t func = fs->freeRegister;
    LuaCodeReserveRegisters(fs, 2);
    LuaCodeABC(fs, LUA_OP_SELF, func, e->info, LuaCodeExpToRK(fs, key));
    FreeExp(fs, key);
    e->info = func;
    e->kind = LUA_EXP_REGISTER;
}

// Emits no access yet. The descriptor keeps the table's register and the key operand until
// LuaCodeDischargeVars reads the element or LuaCodeStoreVar writes it, so table must already be in
// a register.
void LuaCodeIndexed(LuaFuncState* fs, LuaExpDesc* table, LuaExpDesc* key) {
    table->aux = LuaCodeExpToRK(fs, key);
    table->kind = LUA_EXP_INDEXED;
}

void LuaCodeGoIfTrue(LuaFuncState* fs, LuaExpDesc* e) {
    LuaCodeDischargeVars(fs, e);
    int32_t pc;
    if (LiteralTruth(fs, e) == 1) {
        pc = LUA_NO_JUMP;  // always true: never jumps
    } else if (e->kind == LUA_EXP_JUMP) {
        // The comparison jumps when it holds, but here a true value has to fall through and a
        // false one has to leave.
        InvertJump(fs, e);
        pc = e->info;
    } else {
        pc = JumpOnCondition(fs, e, 0);
    }
    LuaCodeConcatJumps(fs, &e->falseExits, pc);
    // True exits lead to the code that follows, while the false exits stay open for the caller to
    // patch.
    LuaCodePatchToHere(fs, e->trueExits);
    e->trueExits = LUA_NO_JUMP;
}

void LuaCodePrefix(LuaFuncState* fs, LuaUnaryOperator op, LuaExpDesc* e) {
    LuaExpDesc zero;
    // A second numeral lets -5 pass the literal check in CodeArith and fold; UNM itself ignores
    // it.
    LuaExpInit(&zero, LUA_EXP_NUMBER, 0);
    switch (op) {
        case LUA_OPR_MINUS:
            if (!IsNumeral(e)) LuaCodeExpToAnyRegister(fs, e);
            CodeArith(fs, LUA_OP_UNM, e, &zero);
            break;
        case LUA_OPR_NOT:
            CodeNot(fs, e);
            break;
        case LUA_OPR_LEN:
            LuaCodeExpToAnyRegister(fs, e);
            CodeArith(fs, LUA_OP_LEN, e, &zero);
            break;
        default:
            break;
    }
}

void LuaCodeInfix(LuaFuncState* fs, LuaBinaryOperator op, LuaExpDesc* left) {
    switch (op) {
        case LUA_OPR_AND:
            LuaCodeGoIfTrue(fs, left);
            break;
        case LUA_OPR_OR:
            GoIfFalse(fs, left);
            break;
        case LUA_OPR_CONCAT:
            LuaCodeExpToNextRegister(fs, left);  // operands must be consecutive
            break;
        case LUA_OPR_ADD:
        case LUA_OPR_SUB:
        case LUA_OPR_MUL:
        case LUA_OPR_DIV:
        case LUA_OPR_MOD:
        case LUA_OPR_POW:
            // A literal stays unplaced so that LuaCodePosfix can fold it, as in 2 + 3. Other
            // operands are placed before the right operand's code is emitted.
            if (!IsNumeral(left)) LuaCodeExpToRK(fs, left);
            break;
        default:
            LuaCodeExpToRK(fs, left);  // bit operators and comparisons
            break;
    }
}

void LuaCodePosfix(LuaFuncState* fs, LuaBinaryOperator op, LuaExpDesc* left, LuaExpDesc* right) {
    // Indexed by the operator's own value, so the entries must follow the enumeration from
    // LUA_OPR_BAND, as 0, to LUA_OPR_POW without a gap.
    static const LuaOpcode kArith[] = {
        LUA_OP_BAND, LUA_OP_BOR, LUA_OP_BXOR, LUA_OP_BSHL, LUA_OP_BSHR,
        LUA_OP_ADD,  LUA_OP_SUB, LUA_OP_MUL,  LUA_OP_DIV,  LUA_OP_MOD, LUA_OP_POW,
    };
    switch (op) {
        case LUA_OPR_AND:
            LuaCodeDischargeVars(fs, right);
            // LuaCodeGoIfTrue already led the true exits of left to the right operand, so the
            // false exits are what remains to merge. When left is true the result is the right
            // operand, hence the copy.
            LuaCodeConcatJumps(fs, &right->falseExits, left->falseExits);
            *left = *right;
            break;
        case LUA_OPR_OR:
            LuaCodeDischargeVars(fs, right);
            // The mirror case: GoIfFalse has dealt with the false exits, and the true exits leave
            // with the value of left.
            LuaCodeConcatJumps(fs, &right->trueExits, left->trueExits);
            *left = *right;
            break;
        case LUA_OPR_CONCAT:
            LuaCodeExpToValue(fs, right);
            if (right->kind == LUA_EXP_RELOCATABLE && LuaGetOp(*LuaCodeInstructionOf(fs, right)) == LUA_OP_CONCAT) {
                // a .. b .. c: one CONCAT over the consecutive registers
                FreeExp(fs, left);
                // With a, b and c in 3, 4 and 5, the right side is already a CONCAT over 4 to 5,
                // and lowering B to 3 takes in a. This needs left directly below the right
                // operands, which is why LuaCodeInfix puts it in the next register.
                LuaSetB(LuaCodeInstructionOf(fs, right), left->info);
                left->kind = LUA_EXP_RELOCATABLE;
                left->info = right->info;
            } else {
                LuaCodeExpToNextRegister(fs, right);
                CodeArith(fs, LUA_OP_CONCAT, left, right);
            }
            break;
        case LUA_OPR_EQ:
            CodeCompare(fs, LUA_OP_EQ, 1, left, right);
            break;
        case LUA_OPR_NE:
            CodeCompare(fs, LUA_OP_EQ, 0, left, right);
            break;
        case LUA_OPR_LT:
            CodeCompare(fs, LUA_OP_LT, 1, left, right);
            break;
        case LUA_OPR_LE:
            CodeCompare(fs, LUA_OP_LE, 1, left, right);
            break;
        case LUA_OPR_GT:
            CodeCompare(fs, LUA_OP_LT, 0, left, right);
            break;
        case LUA_OPR_GE:
            CodeCompare(fs, LUA_OP_LE, 0, left, right);
            break;
        default:
            if (op >= LUA_OPR_BAND && op <= LUA_OPR_POW) CodeArith(fs, kArith[op], left, right);
            break;
    }
}

bool LuaCodeFoldConstants(LuaOpcode op, LuaNumber left, LuaNumber right, LuaNumber* result) {
    const int64_t a = left;
    const int64_t b = right;
    switch (op) {
        case LUA_OP_ADD:
            *result = Wrap(a + b);
            return true;
        case LUA_OP_SUB:
            *result = Wrap(a - b);
            return true;
        case LUA_OP_MUL:
            *result = Wrap(a * b);
            return true;
        case LUA_OP_DIV:
            // By 0, and the one quotient outside the range, raise at run time.
            if (b == 0 || (a == std::numeric_limits<LuaNumber>::min() && b == -1)) return false;
            *result = static_cast<LuaNumber>(a / b);
            return true;
        case LUA_OP_MOD:
            if (b == 0) return false;
            *result = static_cast<LuaNumber>(a % b);  // the sign of the dividend
            return true;
        case LUA_OP_POW: {
            // Unlike sums and products, powers clamp instead of wrapping: 2 ^ 31 gives 2147483647.
            // A fraction is cut off, so 2 ^ -1 gives 0.
            const double p = std::pow(static_cast<double>(a), static_cast<double>(b));
            if (std::isnan(p)) {
                *result = 0;
            } else if (p >= 2147483647.0) {
                *result = std::numeric_limits<LuaNumber>::max();
            } else if (p <= -2147483648.0) {
                *result = std::numeric_limits<LuaNumber>::min();
            } else {
                *result = static_cast<LuaNumber>(p);  // truncated toward zero
            }
            return true;
        }
        case LUA_OP_UNM:
            *result = Wrap(-a);
            return true;
        default:
            return false;  // LEN, and the bit operators, which never see two literals
    }
}
