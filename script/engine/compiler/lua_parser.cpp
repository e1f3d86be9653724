/*
 * Compiles a chunk in a single pass by recursive descent: the functions for the syntax rules take
 * tokens from the lexer and have instructions emitted at once, without a syntax tree. Expressions
 * travel as LuaExpDesc records that say where a value can be found and are put into registers or
 * constants when a rule needs them there. LuaParse opens the main function, runs its statements
 * and closes it; nested bodies open their own LuaFuncState, linked outwards, along which names are
 * resolved. Active locals fill the lowest registers and temporaries stack above them, so the order
 * of reserving registers and activating locals matters.
 */
#include "script/engine/compiler/lua_parser.h"

#include "script/engine/compiler/lua_code.h"
#include "script/engine/compiler/lua_proto_growth.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"

#include <cstring>

namespace {

// Slightly below the largest int32_t, so a counter that passes the check can still be raised by
// one.
constexpr int32_t kMaxConstructorItems = 2147483645;

// An assignment target, chained to the targets left of it.
struct LuaAssignTarget {
    // Points into the stack frame of the calling LuaParseAssignment, which stays alive until the
    // stores are done.
    LuaAssignTarget* previous;
    LuaExpDesc v;
};

// A table constructor being compiled.
struct LuaConstructorState {
    LuaExpDesc item;      // the last list item read
    // The constructor's own expression, settled in a register before the first item is read.
    LuaExpDesc* table;
    int32_t keyedCount;
    // Counts flushed items too, unlike toStore.
    int32_t listCount;
    int32_t toStore;      // list items waiting for a SETLIST
};

// left is weighed against the limit when the operator follows an operand, and right becomes the
// limit for its right operand. With {6, 6}, a - b - c stops at the second '-' and groups as (a -
// b) - c. With {10, 9}, a second '^' is above 9 and is taken first, giving a ^ (b ^ c).
struct OperatorPriority {
    uint8_t left;
    uint8_t right;
};

// Rows follow LuaBinaryOperator: LUA_OPR_POW is 10 and finds {10, 9}. The bitwise operators bind
// tighter than arithmetic, so a + b & c means a + (b & c).
const OperatorPriority kPriority[] = {
    {8, 8}, {8, 8}, {8, 8}, {8, 8}, {8, 8},             // & | ^^ << >>
    {6, 6}, {6, 6},                                     // + -
    {7, 7}, {7, 7}, {7, 7},                             // * / %
    {10, 9},                                            // ^ (right associative)
    {5, 4},                                             // .. (right associative)
    {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3}, {3, 3},     // ~= == < <= > >=
    {2, 2}, {1, 1},                                     // and or
};
// Below '^' and above '*': -x ^ 2 negates the power, while -x * y multiplies the negated x.
constexpr int32_t kUnaryPriority = 8;

// Declared ahead because statements, expressions and function bodies call each other recursively.
void Statements(LuaLexState* ls);
void Expression(LuaLexState* ls, LuaExpDesc* v);
void PrimaryExpression(LuaLexState* ls, LuaExpDesc* v);

// One syntax level on the nesting counter, shared with the host calls.
struct SyntaxLevel {
    explicit SyntaxLevel(LuaLexState* ls) : L(ls->L) {
        // Nested source means nested C++ calls, so their depth is bounded here by a syntax error.
        if (++L->hostCallDepth > LUA_MAX_SYNTAX_LEVELS) {
            LuaLexError(ls, "chunk has too many syntax levels", LUA_TOKEN_NONE);
        }
    }
    // Runs on normal return and on unwinding alike, which keeps the counter balanced.
    ~SyntaxLevel() { --L->hostCallDepth; }
    SyntaxLevel(const SyntaxLevel&) = delete;
    SyntaxLevel& operator=(const SyntaxLevel&) = delete;
    lua_State* L;
};

// A value equal to the limit still passes.
void CheckLimit(LuaFuncState* fs, int32_t value, int32_t limit, const char* what) {
    if (value > limit) LuaParseErrorLimit(fs, limit, what);
}

// Tests the current token without consuming it; CheckNext also moves on.
void Check(LuaLexState* ls, int32_t token) {
    if (ls->token.code != token) LuaParseErrorExpected(ls, token);
}

void CheckNext(LuaLexState* ls, int32_t token) {
    Check(ls, token);
    LuaLexNext(ls);
}

void CheckCondition(LuaLexState* ls, bool condition, const char* message) {
    if (!condition) LuaLexSyntaxError(ls, message);
}

// These tokens end a block but are not consumed here. The rule that opened the block checks that
// the right one is there.
bool BlockFollows(int32_t token) {
    switch (token) {
        case LUA_TOKEN_ELSE:
        case LUA_TOKEN_ELSEIF:
        case LUA_TOKEN_END:
        case LUA_TOKEN_UNTIL:
        case LUA_TOKEN_EOS:
            return true;
        default:
            return false;
    }
}

void StringExpression(LuaLexState* ls, LuaExpDesc* e, LuaString* s) {
    LuaExpInit(e, LUA_EXP_CONSTANT, LuaCodeStringConstant(ls->funcState, s));
}

void NameExpression(LuaLexState* ls, LuaExpDesc* e) { StringExpression(ls, e, LuaParseCheckName(ls)); }

// i is also the local's register: active local i lives in register i, and activeLocals leads from
// it to the debug record.
LuaLocalVarInfo& LocalRecord(LuaFuncState* fs, int32_t i) { return fs->proto->localVars[fs->activeLocals[i]]; }

int32_t RegisterLocal(LuaLexState* ls, LuaString* name) {
    LuaFuncState* fs = ls->funcState;
    LuaProto* p = fs->proto;
    // Until LuaParseCloseFunction trims the array, localVarCount is its capacity and
    // localRecordCount the part in use.
    int32_t oldSize = p->localVarCount;
    LuaProtoGrow(ls->L, &p->localVars, &p->localVarCount, fs->localRecordCount, LUA_MAX_LOCAL_RECORDS,
                 "too many local variables");
    // The unused cells get null names, so no stray pointer is left in the array while it is only
    // partly filled.
    for (; oldSize < p->localVarCount; ++oldSize) p->localVars[oldSize].name = nullptr;
    LuaLocalVarInfo& record = p->localVars[fs->localRecordCount];
    record.name = name;
    record.startPc = 0;
    record.endPc = 0;
    return fs->localRecordCount++;
}

// Declares the n-th new local of a statement; it becomes active later.
void NewLocal(LuaLexState* ls, LuaString* name, int32_t n) {
    LuaFuncState* fs = ls->funcState;
    // n counts from 0, so n + 1 locals are about to be added to the active ones.
    CheckLimit(fs, fs->activeLocalCount + n + 1, LUA_MAX_ACTIVE_LOCALS, "local variables");
    // The entry lies above activeLocalCount, where SearchLocal does not look, so the name stays
    // invisible until ActivateLocals.
    fs->activeLocals[fs->activeLocalCount + n] = static_cast<uint16_t>(RegisterLocal(ls, name));
}

void NewLocalLiteral(LuaLexState* ls, const char* name, int32_t n) {
    NewLocal(ls, LuaLexNewString(ls, name, std::strlen(name)), n);
}

// Makes the last count declared locals visible from the next instruction on. With 2 active and
// count 3, the total becomes 5 and the loop visits records 2, 3 and 4. Registers are not reserved
// here; that is left to the caller.
void ActivateLocals(LuaLexState* ls, int32_t count) {
    LuaFuncState* fs = ls->funcState;
    fs->activeLocalCount = static_cast<uint8_t>(fs->activeLocalCount + count);
    for (; count > 0; --count) LocalRecord(fs, fs->activeLocalCount - count).startPc = fs->pc;
}

// Searches from the newest local backwards, so an inner declaration hides an outer one of the same
// name. Names are interned, which makes comparing pointers enough.
int32_t SearchLocal(LuaFuncState* fs, const LuaString* name) {
    for (int32_t i = fs->activeLocalCount - 1; i >= 0; --i) {
        if (LocalRecord(fs, i).name == name) return i;
    }
    return -1;
}

// The block that declares the local at level is captured.
void MarkUpvalue(LuaFuncState* fs, int32_t level) {
    // Walks outwards to the first block that was entered with at most level locals active. With
    // entry counts 5, 2 and 0 from the inside and level 3, the block entered at 2 declared the
    // local.
    LuaBlockScope* block = fs->block;
    while (block != nullptr && block->activeLocalsAtEntry > level) block = block->enclosing;
    // Parameters and locals outside any inner block find no block here, and there is then nothing
    // to mark.
    if (block != nullptr) block->hasUpvalue = 1;
}

void SingleVariable(LuaLexState* ls, LuaExpDesc* var) {
    LuaString* name = LuaParseCheckName(ls);
    LuaFuncState* fs = ls->funcState;
    // The name becomes a constant of the function that uses it, and its index replaces the
    // placeholder left by LuaParseFindVariable.
    if (LuaParseFindVariable(fs, name, var, true) == LUA_EXP_GLOBAL) var->info = LuaCodeStringConstant(fs, name);
}

// Brings the values of a list to the number of targets. In local a, b, c = 1, f() there are 3
// targets and 2 values, so extra is 1 and the call is asked for 2 results. In local a, b = 1 one
// nil is loaded. Surplus values are left in their registers for the caller to drop.
void AdjustAssignment(LuaLexState* ls, int32_t targets, int32_t values, LuaExpDesc* e) {
    LuaFuncState* fs = ls->funcState;
    int32_t extra = targets - values;
    if (LuaExpHasMultipleValues(e->kind)) {
        ++extra;  // the call or '...' itself
        if (extra < 0) extra = 0;
        LuaCodeSetReturns(fs, e, extra);
        // Only the results after the first are reserved here.
        if (extra > 1) LuaCodeReserveRegisters(fs, extra - 1);
    } else {
        if (e->kind != LUA_EXP_VOID) LuaCodeExpToNextRegister(fs, e);
        if (extra > 0) {
            const int32_t reg = fs->freeRegister;
            LuaCodeReserveRegisters(fs, extra);
            LuaCodeNil(fs, reg, extra);
        }
    }
}

// block is a local variable of the caller and is linked into fs, so the same caller must call
// LeaveBlock before it returns.
void EnterBlock(LuaFuncState* fs, LuaBlockScope* block, bool isLoop) {
    block->breakList = LUA_NO_JUMP;
    block->continueList = LUA_NO_JUMP;
    block->isLoop = isLoop ? 1 : 0;
    block->activeLocalsAtEntry = fs->activeLocalCount;
    block->hasUpvalue = 0;
    block->enclosing = fs->block;
    fs->block = block;
}

void LeaveBlock(LuaFuncState* fs) {
    LuaBlockScope* block = fs->block;
    fs->block = block->enclosing;
    LuaParseRemoveLocals(fs->lexer, block->activeLocalsAtEntry);
    // Captured locals must be detached from their registers before those are used again. The CLOSE
    // comes after the locals have ended and before the registers are given back.
    if (block->hasUpvalue != 0) LuaCodeABC(fs, LUA_OP_CLOSE, block->activeLocalsAtEntry, 0, 0);
    fs->freeRegister = fs->activeLocalCount;
    // Breaks land behind the CLOSE above, which is why LoopExit emits its own when one is needed.
    LuaCodePatchToHere(fs, block->breakList);
}

void Block(LuaLexState* ls) {
    LuaFuncState* fs = ls->funcState;
    LuaBlockScope block;
    EnterBlock(fs, &block, false);
    Statements(ls);
    LeaveBlock(fs);
}

// ---------------------------------------------------------------- expressions

void Field(LuaLexState* ls, LuaExpDesc* v) {
    LuaFuncState* fs = ls->funcState;
    // An indexed expression names its table by register. In a.b.c this reads a.b before .c is
    // applied.
    LuaCodeExpToAnyRegister(fs, v);
    LuaLexNext(ls);  // '.' or ':'
    LuaExpDesc key;
    NameExpression(ls, &key);
    LuaCodeIndexed(fs, v, &key);
}

void IndexKey(LuaLexState* ls, LuaExpDesc* v) {
    LuaLexNext(ls);  // '['
    Expression(ls, v);
    LuaCodeExpToValue(ls->funcState, v);
    CheckNext(ls, ']');
}

void KeyedField(LuaLexState* ls, LuaConstructorState* cc) {
    LuaFuncState* fs = ls->funcState;
    // The registers of key and value are needed only until SETTABLE has used them. The mark is
    // restored at the end, and list items already waiting below it stay in place.
    const int32_t reg = fs->freeRegister;
    LuaExpDesc key;
    if (ls->token.code == LUA_TOKEN_NAME) {
        CheckLimit(fs, cc->keyedCount, kMaxConstructorItems, "items in a constructor");
        // In {x = 1} the x is a string constant, not a variable.
        NameExpression(ls, &key);
    } else {
        IndexKey(ls, &key);
    }
    ++cc->keyedCount;
    CheckNext(ls, '=');
    // The key is settled before the value is parsed, so its code runs first, as in the source.
    const int32_t rkKey = LuaCodeExpToRK(fs, &key);
    LuaExpDesc value;
    Expression(ls, &value);
    LuaCodeABC(fs, LUA_OP_SETTABLE, cc->table->info, rkKey, LuaCodeExpToRK(fs, &value));
    fs->freeRegister = reg;
}

// A list item is held back until it is known whether another follows, since only a last call or
// '...' keeps all its results. Something follows here, so in {f(), 1} the call is cut to one value
// in the next register. A full batch is then flushed, which frees the registers for more items.
void CloseListField(LuaFuncState* fs, LuaConstructorState* cc) {
    if (cc->item.kind == LUA_EXP_VOID) return;
    LuaCodeExpToNextRegister(fs, &cc->item);
    cc->item.kind = LUA_EXP_VOID;
    if (cc->toStore == LUA_FIELDS_PER_FLUSH) {
        LuaCodeSetList(fs, cc->table->info, cc->listCount, cc->toStore);
        cc->toStore = 0;
    }
}

void LastListField(LuaFuncState* fs, LuaConstructorState* cc) {
    // ListField raises toStore together with setting the item, so 0 means that nothing is waiting.
    if (cc->toStore == 0) return;
    if (LuaExpHasMultipleValues(cc->item.kind)) {
        LuaCodeSetAllReturns(fs, &cc->item);
        LuaCodeSetList(fs, cc->table->info, cc->listCount, LUA_MULTIPLE_RESULTS);
        --cc->listCount;  // the open item does not count
    } else {
        // After a keyed field the item is already void but its register may still wait: {1, x = 2}
        // arrives here with toStore 1.
        if (cc->item.kind != LUA_EXP_VOID) LuaCodeExpToNextRegister(fs, &cc->item);
        LuaCodeSetList(fs, cc->table->info, cc->listCount, cc->toStore);
    }
}

void ListField(LuaLexState* ls, LuaConstructorState* cc) {
    Expression(ls, &cc->item);
    CheckLimit(ls->funcState, cc->listCount, kMaxConstructorItems, "items in a constructor");
    ++cc->listCount;
    ++cc->toStore;
}

void LuaParseConstructor(LuaLexState* ls, LuaExpDesc* t) {
    LuaFuncState* fs = ls->funcState;
    const int32_t line = ls->lineNumber;
    // Emitted with sizes 0, since the counts are known only after the closing brace; pc is kept to
    // patch them in.
    const int32_t pc = LuaCodeABC(fs, LUA_OP_NEWTABLE, 0, 0, 0);
    LuaConstructorState cc;
    cc.keyedCount = cc.listCount = cc.toStore = 0;
    cc.table = t;
    LuaExpInit(t, LUA_EXP_RELOCATABLE, pc);
    LuaExpInit(&cc.item, LUA_EXP_VOID, 0);
    // The table takes its register first, so that the list items stack up directly above it for
    // SETLIST.
    LuaCodeExpToNextRegister(fs, t);
    CheckNext(ls, '{');
    do {
        // A trailing separator ends the loop before CloseListField, so in {f(),} the call is still
        // the last item and keeps all its results.
        if (ls->token.code == '}') break;
        CloseListField(fs, &cc);
        switch (ls->token.code) {
            case LUA_TOKEN_NAME:
                // A name may begin a keyed field, x = 1, or an expression, x + 1. The token after
                // it decides.
                LuaLexLookahead(ls);
                if (ls->lookahead.code != '=') {
                    ListField(ls, &cc);
                } else {
                    KeyedField(ls, &cc);
                }
                break;
            case '[':
                KeyedField(ls, &cc);
                break;
            default:
                ListField(ls, &cc);
                break;
        }
    } while (LuaLexTestNext(ls, ',') || LuaLexTestNext(ls, ';'));
    LuaParseCheckMatch(ls, '}', '{', line);
    LastListField(fs, &cc);
    // The instruction is looked up by index again, because emitting the items may have moved the
    // code array.
    LuaSetB(&fs->proto->code[pc], LuaIntToFloatByte(static_cast<uint32_t>(cc.listCount)));
    LuaSetC(&fs->proto->code[pc], LuaIntToFloatByte(static_cast<uint32_t>(cc.keyedCount)));
}

void LuaParseParameterList(LuaLexState* ls) {
    LuaFuncState* fs = ls->funcState;
    LuaProto* p = fs->proto;
    int32_t count = 0;
    p->varargFlags = 0;
    if (ls->token.code != ')') {
        do {
            switch (ls->token.code) {
                case LUA_TOKEN_NAME:
                    NewLocal(ls, LuaParseCheckName(ls), count++);
                    break;
                case LUA_TOKEN_DOTS:
                    LuaLexNext(ls);
                    // Setting the flag also ends the loop, so '...' must be the last parameter and
                    // a comma after it fails at the check for ')'.
                    p->varargFlags |= LUA_VARARG_IS_VARARG;
                    break;
                default:
                    LuaLexSyntaxError(ls, "<name> or '...' expected");
            }
        } while (p->varargFlags == 0 && LuaLexTestNext(ls, ','));
    }
    ActivateLocals(ls, count);
    // Taken from the active locals, so a hidden self counts too: function t:f(a, b) has 3
    // parameters. The next line reserves the register of self along with the others.
    p->parameterCount = fs->activeLocalCount;
    LuaCodeReserveRegisters(fs, fs->activeLocalCount);
}

// Compiles a function in a record of its own. The order at the end is fixed: closing makes the
// enclosing function current again, and only then can LuaParsePushClosure emit the closure into
// it, using the upvalue list still held in fs.
void Body(LuaLexState* ls, LuaExpDesc* e, bool needSelf, int32_t line) {
    LuaFuncState fs;
    LuaParseOpenFunction(ls, &fs);
    fs.proto->lineDefined = line;
    CheckNext(ls, '(');
    if (needSelf) {
        NewLocalLiteral(ls, "self", 0);
        ActivateLocals(ls, 1);
    }
    LuaParseParameterList(ls);
    CheckNext(ls, ')');
    Statements(ls);
    // Read before the match below consumes 'end', because scanning the next token may move
    // lineNumber on.
    fs.proto->lastLineDefined = ls->lineNumber;
    LuaParseCheckMatch(ls, LUA_TOKEN_END, LUA_TOKEN_FUNCTION, line);
    LuaParseCloseFunction(ls);
    LuaParsePushClosure(ls, &fs, e);
}

// Puts the values before the last into consecutive registers and leaves the last one open in v, so
// the caller can decide how many results a call or '...' there should give. Answers the number of
// expressions.
int32_t ExpressionList(LuaLexState* ls, LuaExpDesc* v) {
    int32_t n = 1;
    Expression(ls, v);
    while (LuaLexTestNext(ls, ',')) {
        LuaCodeExpToNextRegister(ls->funcState, v);
        Expression(ls, v);
        ++n;
    }
    return n;
}

// Expects the function in register f->info. The arguments must fill the registers right above it.
void CallArguments(LuaLexState* ls, LuaExpDesc* f) {
    LuaFuncState* fs = ls->funcState;
    LuaExpDesc args;
    const int32_t line = ls->lineNumber;
    switch (ls->token.code) {
        case '(':
            // A '(' on a new line could continue the call or start a new statement, so it is
            // refused and not guessed. lastLine is the line where the function expression ended.
            if (line != ls->lastLine) LuaLexSyntaxError(ls, "ambiguous syntax (function call x new statement)");
            LuaLexNext(ls);
            if (ls->token.code == ')') {
                args.kind = LUA_EXP_VOID;
            } else {
                ExpressionList(ls, &args);
                LuaCodeSetAllReturns(fs, &args);
            }
            LuaParseCheckMatch(ls, ')', '(', line);
            break;
        case '{':
            LuaParseConstructor(ls, &args);
            break;
        case LUA_TOKEN_STRING:
            StringExpression(ls, &args, ls->token.value.string);
            LuaLexNext(ls);
            break;
        default:
            LuaLexSyntaxError(ls, "function arguments expected");
    }
    const int32_t base = f->info;
    int32_t parameters;
    if (LuaExpHasMultipleValues(args.kind)) {
        // A call or '...' as last argument leaves the number open until run time. The count -1
        // becomes operand 0 in the CALL.
        parameters = LUA_MULTIPLE_RESULTS;
    } else {
        if (args.kind != LUA_EXP_VOID) LuaCodeExpToNextRegister(fs, &args);
        // With the function in register 3 and two arguments, the free register is 6 and 6 - (3 +
        // 1) = 2. For a method call the object is counted as well.
        parameters = fs->freeRegister - (base + 1);
    }
    // Both counts are stored plus one, so the last operand 2 asks for one result.
    LuaExpInit(f, LUA_EXP_CALL, LuaCodeABC(fs, LUA_OP_CALL, base, parameters + 1, 2));
    // Errors in the call are then reported at the line where its arguments begin, even when they
    // span several lines.
    LuaCodeFixLine(fs, line);
    fs->freeRegister = base + 1;  // the call leaves one result unless told otherwise
}

void PrefixExpression(LuaLexState* ls, LuaExpDesc* v) {
    switch (ls->token.code) {
        case '(': {
            const int32_t line = ls->lineNumber;
            LuaLexNext(ls);
            Expression(ls, v);
            LuaParseCheckMatch(ls, ')', '(', line);
            LuaCodeDischargeVars(ls->funcState, v);  // a call or '...' gives one value
            return;
        }
        case LUA_TOKEN_NAME:
            SingleVariable(ls, v);
            return;
        default:
            LuaLexSyntaxError(ls, "unexpected symbol");
    }
}

// Applies suffixes from left to right to the same record: for a.b[c](d), v is first the variable
// a, then the index b, then the index c, and at last the call.
void PrimaryExpression(LuaLexState* ls, LuaExpDesc* v) {
    LuaFuncState* fs = ls->funcState;
    PrefixExpression(ls, v);
    for (;;) {
        switch (ls->token.code) {
            case '.':
                Field(ls, v);
                break;
            case '[': {
                LuaCodeExpToAnyRegister(fs, v);
                LuaExpDesc key;
                IndexKey(ls, &key);
                LuaCodeIndexed(fs, v, &key);
                break;
            }
            case ':': {
                LuaLexNext(ls);
                LuaExpDesc key;
                NameExpression(ls, &key);
                LuaCodeSelf(fs, v, &key);
                CallArguments(ls, v);
                break;
            }
            case '(':
            case LUA_TOKEN_STRING:
            case '{':
                // The function goes into a new register on top even when it already sits in a
                // local, because the arguments have to follow it directly.
                LuaCodeExpToNextRegister(fs, v);
                CallArguments(ls, v);
                break;
            case LUA_TOKEN_WSTRING:
                // Wide literals are no call arguments without parentheses.
                LuaLexSyntaxError(ls, "function arguments expected");
            default:
                return;
        }
    }
}

void SimpleExpression(LuaLexState* ls, LuaExpDesc* v) {
    LuaFuncState* fs = ls->funcState;
    switch (ls->token.code) {
        case LUA_TOKEN_NUMBER:
            // The number stays a plain value in the record, with no instruction or constant yet,
            // so that LuaCodeFoldConstants can work on it.
            LuaExpInit(v, LUA_EXP_NUMBER, ls->token.value.number);
            break;
        case LUA_TOKEN_STRING:
            StringExpression(ls, v, ls->token.value.string);
            break;
        case LUA_TOKEN_WSTRING:
            LuaExpInit(v, LUA_EXP_CONSTANT, LuaCodeWideStringConstant(fs, ls->token.value.wideString));
            break;
        case LUA_TOKEN_NIL:
            LuaExpInit(v, LUA_EXP_NIL, 0);
            break;
        case LUA_TOKEN_TRUE:
            LuaExpInit(v, LUA_EXP_TRUE, 0);
            break;
        case LUA_TOKEN_FALSE:
            LuaExpInit(v, LUA_EXP_FALSE, 0);
            break;
        case LUA_TOKEN_DOTS:
            CheckCondition(ls, (fs->proto->varargFlags & LUA_VARARG_IS_VARARG) != 0,
                           "cannot use '...' outside a vararg function");
            // How many values are wanted is not known yet, so the position is recorded and the
            // instruction is completed later.
            LuaExpInit(v, LUA_EXP_VARARG, LuaCodeABC(fs, LUA_OP_VARARG, 0, 1, 0));
            break;
        case '{':
            LuaParseConstructor(ls, v);
            return;
        case LUA_TOKEN_FUNCTION:
            LuaLexNext(ls);
            Body(ls, v, false, ls->lineNumber);
            return;
        default:
            PrimaryExpression(ls, v);
            return;
    }
    // Steps over the one-token forms. Constructors, functions and primary expressions return
    // earlier because they have already read past their end.
    LuaLexNext(ls);
}

// '-' is a binary operator as well. It is read as unary when it stands where an operand must
// begin.
LuaUnaryOperator UnaryOperator(int32_t token) {
    switch (token) {
        case LUA_TOKEN_NOT: return LUA_OPR_NOT;
        case '-': return LUA_OPR_MINUS;
        case '#': return LUA_OPR_LEN;
        default: return LUA_OPR_NO_UNARY;
    }
}

LuaBinaryOperator LuaParseBinaryOperator(int32_t token) {
    switch (token) {
        case '&': return LUA_OPR_BAND;
        case '|': return LUA_OPR_BOR;
        case LUA_TOKEN_BXOR: return LUA_OPR_BXOR;
        case LUA_TOKEN_SHL: return LUA_OPR_SHL;
        case LUA_TOKEN_SHR: return LUA_OPR_SHR;
        case '+': return LUA_OPR_ADD;
        case '-': return LUA_OPR_SUB;
        case '*': return LUA_OPR_MUL;
        case '/': return LUA_OPR_DIV;
        case '%': return LUA_OPR_MOD;
        case '^': return LUA_OPR_POW;
        case LUA_TOKEN_CONCAT: return LUA_OPR_CONCAT;
        case LUA_TOKEN_NE: return LUA_OPR_NE;
        case LUA_TOKEN_EQ: return LUA_OPR_EQ;
        case '<': return LUA_OPR_LT;
        case LUA_TOKEN_LE: return LUA_OPR_LE;
        case '>': return LUA_OPR_GT;
        case LUA_TOKEN_GE: return LUA_OPR_GE;
        case LUA_TOKEN_AND: return LUA_OPR_AND;
        case LUA_TOKEN_OR: return LUA_OPR_OR;
        default: return LUA_OPR_NO_BINARY;
    }
}

// Parses operators whose left priority is above limit; answers the first
// operator not taken.
LuaBinaryOperator LuaParseSubExpression(LuaLexState* ls, LuaExpDesc* v, int32_t limit) {
    SyntaxLevel level(ls);
    const LuaUnaryOperator unary = UnaryOperator(ls->token.code);
    if (unary != LUA_OPR_NO_UNARY) {
        LuaLexNext(ls);
        // With limit 8, -x ^ 2 lets '^' (10) into the operand, while in -x * y the '*' (7) is left
        // for the loop below.
        LuaParseSubExpression(ls, v, kUnaryPriority);
        LuaCodePrefix(ls->funcState, unary, v);
    } else {
        SimpleExpression(ls, v);
    }
    LuaBinaryOperator op = LuaParseBinaryOperator(ls->token.code);
    // In 1 + 2 * 3 the '+' (6) is above limit 0, and its right operand is parsed with limit 6.
    // There '*' (7) is taken, so 2 * 3 becomes the right operand. In 1 * 2 + 3 the inner call
    // stops at '+' and hands it back.
    while (op != LUA_OPR_NO_BINARY && kPriority[op].left > limit) {
        LuaLexNext(ls);
        // Must run before the right operand is parsed. Code that belongs between the operands,
        // such as the jump of an 'and', has to be emitted ahead of the right operand's code.
        LuaCodeInfix(ls->funcState, op, v);
        LuaExpDesc right;
        const LuaBinaryOperator next = LuaParseSubExpression(ls, &right, kPriority[op].right);
        LuaCodePosfix(ls->funcState, op, v, &right);
        // The inner call stopped at this operator, which is still the current token, so it need
        // not be looked up again.
        op = next;
    }
    return op;
}

// Limit 0 lies below the lowest left priority, 1 for 'or', so a whole expression is taken.
void Expression(LuaLexState* ls, LuaExpDesc* v) { LuaParseSubExpression(ls, v, 0); }

// ---------------------------------------------------------------- statements

// The false exits of the condition.
int32_t Condition(LuaLexState* ls) {
    LuaExpDesc v;
    Expression(ls, &v);
    // A nil condition fails just like false, so both take the same path.
    if (v.kind == LUA_EXP_NIL) v.kind = LUA_EXP_FALSE;
    LuaCodeGoIfTrue(ls->funcState, &v);
    // When the condition holds, execution falls through to the next instruction. The caller must
    // patch this list to where a failed test should go.
    return v.falseExits;
}

// A local that an earlier indexed target uses as table or key is copied
// first, and those targets use the copy.
void LuaParseCheckConflict(LuaLexState* ls, LuaAssignTarget* target, const LuaExpDesc* v) {
    // Stores run from the last target to the first, so in t[i], i = 1, 2 the local i changes
    // before t[i] is stored. With t in register 0, i in 1 and 2 free, the key of the first target
    // becomes 2 and MOVE 2 1 saves the old i.
    LuaFuncState* fs = ls->funcState;
    const int32_t extra = fs->freeRegister;
    bool conflict = false;
    for (; target != nullptr; target = target->previous) {
        if (target->v.kind != LUA_EXP_INDEXED) continue;
        if (target->v.info == v->info) {
            conflict = true;
            target->v.info = extra;
        }
        if (target->v.aux == v->info) {
            conflict = true;
            target->v.aux = extra;
        }
    }
    if (conflict) {
        // One copy serves however many targets were redirected, since they were all given the same
        // register.
        LuaCodeABC(fs, LUA_OP_MOVE, fs->freeRegister, v->info, 0);
        LuaCodeReserveRegisters(fs, 1);
    }
}

// Recurses once for each further target, collecting them from left to right. The innermost call
// reads the '=' and the values, and the stores then happen as the calls return, from the last
// target back to the first, taking values from the top register downwards.
void LuaParseAssignment(LuaLexState* ls, LuaAssignTarget* target, int32_t targets) {
    LuaFuncState* fs = ls->funcState;
    CheckCondition(ls, LuaExpIsVariable(target->v.kind), "syntax error");
    LuaExpDesc e;
    if (LuaLexTestNext(ls, ',')) {
        LuaAssignTarget next;
        next.previous = target;
        PrimaryExpression(ls, &next.v);
        if (next.v.kind == LUA_EXP_LOCAL) LuaParseCheckConflict(ls, target, &next.v);
        // The recursion uses the C++ stack, so the number of targets shares its limit with the
        // syntax levels already open.
        CheckLimit(fs, targets, LUA_MAX_SYNTAX_LEVELS - ls->L->hostCallDepth, "variables in assignment");
        LuaParseAssignment(ls, &next, targets + 1);
    } else {
        CheckNext(ls, '=');
        const int32_t values = ExpressionList(ls, &e);
        if (values == targets) {
            LuaCodeSetOneResult(fs, &e);
            // With equal counts the last value is stored straight from its open form. The values
            // before it are in registers, and the calls further out take them through the code at
            // the end.
            LuaCodeStoreVar(fs, &target->v, &e);
            return;
        }
        AdjustAssignment(ls, targets, values, &e);
        // For a = 1, 2, 3 there are three values in registers and one target. Lowering the free
        // register by 2 leaves the first value on top.
        if (values > targets) fs->freeRegister -= values - targets;  // drop the surplus
    }
    LuaExpInit(&e, LUA_EXP_REGISTER, fs->freeRegister - 1);  // the value for this target
    LuaCodeStoreVar(fs, &target->v, &e);
}

// break and continue: a jump on the list of the innermost loop, after a
// CLOSE when a block in between has captured locals.
void LoopExit(LuaLexState* ls, bool isContinue) {
    LuaFuncState* fs = ls->funcState;
    LuaBlockScope* block = fs->block;
    bool upvalue = false;
    while (block != nullptr && block->isLoop == 0) {
        // Only blocks inside the loop count; the walk stops before the loop's own block is looked
        // at.
        upvalue = upvalue || block->hasUpvalue != 0;
        block = block->enclosing;
    }
    if (block == nullptr) LuaLexSyntaxError(ls, isContinue ? "no loop to continue" : "no loop to break");
    if (upvalue) LuaCodeABC(fs, LUA_OP_CLOSE, block->activeLocalsAtEntry, 0, 0);
    // The target is not known yet. LeaveBlock patches the break list, and each loop statement
    // patches its own continue list.
    LuaCodeConcatJumps(fs, isContinue ? &block->continueList : &block->breakList, LuaCodeJump(fs));
}

void WhileStatement(LuaLexState* ls, int32_t line) {
    LuaFuncState* fs = ls->funcState;
    LuaLexNext(ls);
    const int32_t start = LuaCodeGetLabel(fs);
    // The condition is parsed outside the loop's block, and its exits are patched after that block
    // is left, so they land behind the whole loop.
    const int32_t exits = Condition(ls);
    LuaBlockScope loop;
    EnterBlock(fs, &loop, true);
    CheckNext(ls, LUA_TOKEN_DO);
    // The body is a block of its own inside the loop's, so a CLOSE for its captured locals runs
    // before the jump back on each round.
    Block(ls);
    LuaCodePatchList(fs, loop.continueList, start);
    LuaCodePatchList(fs, LuaCodeJump(fs), start);
    LuaParseCheckMatch(ls, LUA_TOKEN_END, LUA_TOKEN_WHILE, line);
    LeaveBlock(fs);
    LuaCodePatchToHere(fs, exits);
}

void RepeatStatement(LuaLexState* ls, int32_t line) {
    LuaFuncState* fs = ls->funcState;
    const int32_t start = LuaCodeGetLabel(fs);
    LuaBlockScope loop;
    // Two blocks are needed: loop receives the breaks, while scope holds the body's locals and
    // stays open over the condition, so 'until' can use them.
    LuaBlockScope scope;
    EnterBlock(fs, &loop, true);
    EnterBlock(fs, &scope, false);
    LuaLexNext(ls);
    Statements(ls);
    LuaCodePatchToHere(fs, loop.continueList);  // continue evaluates the condition
    LuaParseCheckMatch(ls, LUA_TOKEN_UNTIL, LUA_TOKEN_REPEAT, line);
    const int32_t exits = Condition(ls);
    // Asked only after the condition, which may itself capture a local of the body. Without
    // captures a failed condition can jump straight to the start; with them that jump would skip
    // the CLOSE.
    if (scope.hasUpvalue == 0) {
        LeaveBlock(fs);
        LuaCodePatchList(fs, exits, start);
    } else {
        // Captured locals: leave through a break when the condition holds,
        // else close the scope and go round.
        LoopExit(ls, false);
        // A failed condition arrives here, passes the CLOSE that LeaveBlock emits, and jumps back
        // to the start.
        LuaCodePatchToHere(fs, exits);
        LeaveBlock(fs);
        LuaCodePatchList(fs, LuaCodeJump(fs), start);
    }
    LeaveBlock(fs);
}

// One expression into the next register.
void NextRegisterExpression(LuaLexState* ls) {
    LuaExpDesc e;
    Expression(ls, &e);
    LuaCodeExpToNextRegister(ls->funcState, &e);
}

void ForBody(LuaLexState* ls, LuaBlockScope* loop, int32_t base, int32_t line, int32_t names, bool numeric) {
    LuaFuncState* fs = ls->funcState;
    // Their values are already in registers base to base + 2; activating them earlier would have
    // made them visible to the header's expressions.
    ActivateLocals(ls, 3);  // the hidden control locals
    CheckNext(ls, LUA_TOKEN_DO);
    // Both forms jump forward over the body to the loop instruction, so the test runs before the
    // first round. The target is filled in once that position is known.
    const int32_t prep = numeric ? LuaCodeAsBx(fs, LUA_OP_FORPREP, base, LUA_NO_JUMP) : LuaCodeJump(fs);
    LuaBlockScope scope;
    // The visible variables get a block inside the loop's. It is left before the loop instruction,
    // so captured ones are closed on each round.
    EnterBlock(fs, &scope, false);
    ActivateLocals(ls, names);
    LuaCodeReserveRegisters(fs, names);
    Block(ls);
    LuaCodePatchToHere(fs, loop->continueList);  // continue leaves the scope and steps
    LeaveBlock(fs);
    LuaCodePatchToHere(fs, prep);
    const int32_t end = numeric ? LuaCodeAsBx(fs, LUA_OP_FORLOOP, base, LUA_NO_JUMP)
                                : LuaCodeABC(fs, LUA_OP_TFORLOOP, base, 0, names);
    LuaCodeFixLine(fs, line);
    // The body starts right after prep. FORLOOP carries the jump back in itself, whereas TFORLOOP
    // needs a separate JMP behind it.
    LuaCodePatchList(fs, numeric ? end : LuaCodeJump(fs), prep + 1);
}

void NumericFor(LuaLexState* ls, LuaBlockScope* loop, LuaString* name, int32_t line) {
    LuaFuncState* fs = ls->funcState;
    const int32_t base = fs->freeRegister;
    // Parentheses and a blank cannot occur in a name, so source code cannot refer to the control
    // locals.
    NewLocalLiteral(ls, "(for index)", 0);
    NewLocalLiteral(ls, "(for limit)", 1);
    NewLocalLiteral(ls, "(for step)", 2);
    // Declared here but activated inside ForBody, so the limit and step expressions still see an
    // outer variable of the same name.
    NewLocal(ls, name, 3);
    CheckNext(ls, '=');
    NextRegisterExpression(ls);
    CheckNext(ls, ',');
    NextRegisterExpression(ls);
    if (LuaLexTestNext(ls, ',')) {
        NextRegisterExpression(ls);
    } else {
        // Without a third expression the step is 1. It is loaded into the free register first,
        // which is then reserved.
        LuaCodeABx(fs, LUA_OP_LOADK, fs->freeRegister, LuaCodeNumberConstant(fs, 1));
        LuaCodeReserveRegisters(fs, 1);
    }
    ForBody(ls, loop, base, line, 1, true);
}

void GenericFor(LuaLexState* ls, LuaBlockScope* loop, LuaString* firstName) {
    LuaFuncState* fs = ls->funcState;
    const int32_t base = fs->freeRegister;
    int32_t count = 0;
    NewLocalLiteral(ls, "(for generator)", count++);
    NewLocalLiteral(ls, "(for state)", count++);
    NewLocalLiteral(ls, "(for control)", count++);
    NewLocal(ls, firstName, count++);
    while (LuaLexTestNext(ls, ',')) NewLocal(ls, LuaParseCheckName(ls), count++);
    CheckNext(ls, LUA_TOKEN_IN);
    const int32_t line = ls->lineNumber;
    LuaExpDesc e;
    // Whatever the list holds, it is brought to exactly three values: generator, state and
    // control.
    AdjustAssignment(ls, 3, ExpressionList(ls, &e), &e);
    LuaCodeCheckStack(fs, 3);  // room to call the generator
    // The three hidden locals are taken off: for k, v in ... has count 5 and passes 2 names.
    ForBody(ls, loop, base, line, count - 3, false);
}

void ForStatement(LuaLexState* ls, int32_t line) {
    LuaFuncState* fs = ls->funcState;
    LuaBlockScope loop;
    // Entered before the control locals are declared, so LeaveBlock ends them and frees their
    // registers, and breaks land behind the loop.
    EnterBlock(fs, &loop, true);
    LuaLexNext(ls);
    LuaString* name = LuaParseCheckName(ls);
    switch (ls->token.code) {
        case '=':
            NumericFor(ls, &loop, name, line);
            break;
        case ',':
        case LUA_TOKEN_IN:
            GenericFor(ls, &loop, name);
            break;
        default:
            LuaLexSyntaxError(ls, "'=' or 'in' expected");
    }
    LuaParseCheckMatch(ls, LUA_TOKEN_END, LUA_TOKEN_FOR, line);
    LeaveBlock(fs);
}

int32_t TestThenBlock(LuaLexState* ls) {
    LuaLexNext(ls);  // if or elseif
    const int32_t exits = Condition(ls);
    CheckNext(ls, LUA_TOKEN_THEN);
    Block(ls);
    return exits;
}

void IfStatement(LuaLexState* ls, int32_t line) {
    LuaFuncState* fs = ls->funcState;
    int32_t falseExits = TestThenBlock(ls);
    int32_t toEnd = LUA_NO_JUMP;
    while (ls->token.code == LUA_TOKEN_ELSEIF) {
        // The jump over the remaining branches must be emitted before the false exits are patched,
        // so that a failed test lands behind it and not on it.
        LuaCodeConcatJumps(fs, &toEnd, LuaCodeJump(fs));
        LuaCodePatchToHere(fs, falseExits);
        falseExits = TestThenBlock(ls);
    }
    if (ls->token.code == LUA_TOKEN_ELSE) {
        LuaCodeConcatJumps(fs, &toEnd, LuaCodeJump(fs));
        LuaCodePatchToHere(fs, falseExits);
        LuaLexNext(ls);
        Block(ls);
    } else {
        // Without an else, a failed last condition goes to the same place as the branches that
        // ran.
        LuaCodeConcatJumps(fs, &toEnd, falseExits);
    }
    LuaCodePatchToHere(fs, toEnd);
    LuaParseCheckMatch(ls, LUA_TOKEN_END, LUA_TOKEN_IF, line);
}

void LocalFunction(LuaLexState* ls) {
    LuaFuncState* fs = ls->funcState;
    NewLocal(ls, LuaParseCheckName(ls), 0);
    LuaExpDesc v;
    // The register is taken before the body is compiled, because the closure refers to it when the
    // function calls itself.
    LuaExpInit(&v, LUA_EXP_LOCAL, fs->freeRegister);
    LuaCodeReserveRegisters(fs, 1);
    ActivateLocals(ls, 1);  // the body sees its own name
    LuaExpDesc body;
    Body(ls, &body, false, ls->lineNumber);
    LuaCodeStoreVar(fs, &v, &body);
    LocalRecord(fs, fs->activeLocalCount - 1).startPc = fs->pc;  // debug information sees it from here
}

void LocalStatement(LuaLexState* ls) {
    int32_t names = 0;
    do {
        NewLocal(ls, LuaParseCheckName(ls), names++);
    } while (LuaLexTestNext(ls, ','));
    LuaExpDesc e;
    int32_t values;
    if (LuaLexTestNext(ls, '=')) {
        values = ExpressionList(ls, &e);
    } else {
        // Tells AdjustAssignment that there is no value at all, so it only loads nils.
        e.kind = LUA_EXP_VOID;
        values = 0;
    }
    AdjustAssignment(ls, names, values, &e);
    // Comes after the values: in local x = x the right-hand x is still the outer one.
    ActivateLocals(ls, names);
}

// function name {'.' name} [':' name] body
void FunctionStatement(LuaLexState* ls, int32_t line) {
    LuaLexNext(ls);
    LuaExpDesc v;
    SingleVariable(ls, &v);
    while (ls->token.code == '.') Field(ls, &v);
    bool needSelf = false;
    if (ls->token.code == ':') {
        needSelf = true;
        // Field accepts ':' as well as '.'. The difference lies in needSelf, and the name after
        // ':' is the last, since '(' must follow.
        Field(ls, &v);
    }
    LuaExpDesc body;
    Body(ls, &body, needSelf, line);
    LuaCodeStoreVar(ls->funcState, &v, &body);
    // Moves the store to the line of the 'function' keyword; otherwise it would carry a line from
    // the end of the body.
    LuaCodeFixLine(ls->funcState, line);
}

void ExpressionStatement(LuaLexState* ls) {
    LuaFuncState* fs = ls->funcState;
    LuaAssignTarget target;
    PrimaryExpression(ls, &target.v);
    // Only after the first primary expression is it clear whether the statement is a call or an
    // assignment. Other forms are refused in LuaParseAssignment.
    if (target.v.kind == LUA_EXP_CALL) {
        LuaSetC(LuaCodeInstructionOf(fs, &target.v), 1);  // no results
    } else {
        target.previous = nullptr;
        LuaParseAssignment(ls, &target, 1);
    }
}

void ReturnStatement(LuaLexState* ls) {
    LuaFuncState* fs = ls->funcState;
    LuaExpDesc e;
    int32_t first;
    int32_t count;
    if (BlockFollows(ls->token.code) || ls->token.code == ';') {
        first = count = 0;
    } else {
        count = ExpressionList(ls, &e);
        if (LuaExpHasMultipleValues(e.kind)) {
            LuaCodeSetAllReturns(fs, &e);
            // Only a call that is the whole list can replace the current function's frame: return
            // f() qualifies, return 1, f() does not.
            if (e.kind == LUA_EXP_CALL && count == 1) LuaSetOp(LuaCodeInstructionOf(fs, &e), LUA_OP_TAILCALL);
            // A statement starts with only locals in registers, so the returned values begin right
            // above them.
            first = fs->activeLocalCount;
            count = LUA_MULTIPLE_RESULTS;
        } else if (count == 1) {
            // A single value may be returned from where it is, such as the register of a local,
            // without a move.
            first = LuaCodeExpToAnyRegister(fs, &e);
        } else {
            LuaCodeExpToNextRegister(fs, &e);
            first = fs->activeLocalCount;
        }
    }
    LuaCodeReturn(fs, first, count);
}

// Answers whether the statement must be the last of its block.
bool Statement(LuaLexState* ls) {
    const int32_t line = ls->lineNumber;
    switch (ls->token.code) {
        case LUA_TOKEN_IF:
            IfStatement(ls, line);
            return false;
        case LUA_TOKEN_WHILE:
            WhileStatement(ls, line);
            return false;
        case LUA_TOKEN_DO:
            LuaLexNext(ls);
            Block(ls);
            LuaParseCheckMatch(ls, LUA_TOKEN_END, LUA_TOKEN_DO, line);
            return false;
        case LUA_TOKEN_FOR:
            ForStatement(ls, line);
            return false;
        case LUA_TOKEN_REPEAT:
            RepeatStatement(ls, line);
            return false;
        case LUA_TOKEN_FUNCTION:
            FunctionStatement(ls, line);
            return false;
        case LUA_TOKEN_LOCAL:
            LuaLexNext(ls);
            if (LuaLexTestNext(ls, LUA_TOKEN_FUNCTION)) {
                LocalFunction(ls);
            } else {
                LocalStatement(ls);
            }
            return false;
        case LUA_TOKEN_RETURN:
            LuaLexNext(ls);
            ReturnStatement(ls);
            return true;
        case LUA_TOKEN_BREAK:
            LuaLexNext(ls);
            LoopExit(ls, false);
            return true;
        case LUA_TOKEN_CONTINUE:
            LuaLexNext(ls);
            LoopExit(ls, true);
            return true;
        default:
            ExpressionStatement(ls);
            return false;
    }
}

void Statements(LuaLexState* ls) {
    SyntaxLevel level(ls);
    bool last = false;
    // After return, break or continue the loop stops even if more statements follow. The caller
    // then finds a token other than the block's end and reports it.
    while (!last && !BlockFollows(ls->token.code)) {
        last = Statement(ls);
        LuaLexTestNext(ls, ';');
        LuaFuncState* fs = ls->funcState;
        // Temporaries do not outlive a statement. LeaveBlock and the return rule rely on registers
        // above the locals being free between statements.
        fs->freeRegister = fs->activeLocalCount;
    }
}

}  // namespace

LuaProto* LuaParse(lua_State* L, LuaChunkStream* stream, const char* chunkName) {
    LuaLexState ls;
    LuaFuncState fs;
    LuaLexSetInput(L, &ls, stream, LuaInternText(L, chunkName), 1);
    // Must come after the input is set and before the first token is read, since names are
    // anchored in the table made here.
    LuaParseOpenFunction(&ls, &fs);
    // The main function accepts '...' without declaring it.
    fs.proto->varargFlags = LUA_VARARG_IS_VARARG;
    LuaLexNext(&ls);
    Statements(&ls);
    // A stray 'end' or 'until' also ends the statements; it is reported here.
    Check(&ls, LUA_TOKEN_EOS);
    LuaParseCloseFunction(&ls);
    return fs.proto;
}

void LuaParseOpenFunction(LuaLexState* ls, LuaFuncState* fs) {
    lua_State* L = ls->L;
    LuaProto* p = LuaProtoCreate(L);
    fs->proto = p;
    // Saved before ls->funcState is replaced below; the link is what closing and name lookup
    // follow outwards.
    fs->enclosing = ls->funcState;
    fs->lexer = ls;
    fs->L = L;
    ls->funcState = fs;
    fs->pc = 0;
    fs->lastTarget = -1;
    fs->pendingJumps = LUA_NO_JUMP;
    fs->freeRegister = 0;
    fs->constantCount = 0;
    fs->protoCount = 0;
    fs->localRecordCount = 0;
    fs->activeLocalCount = 0;
    fs->block = nullptr;
    p->source = ls->source;
    p->maxStackSize = 2;
    // Both stay on the stack while the function is compiled, for the collector.
    LuaEnsureStack(L, 2);
    LuaValue v;
    LuaSetObject(&v, p);
    // The prototype is pushed before the table is created, because that allocation could otherwise
    // let the collector take it.
    LuaPushValue(L, &v);
    fs->constantIndex = LuaTableCreate(L, 0, 0);
    LuaSetObject(&v, fs->constantIndex);
    LuaPushValue(L, &v);
}

void LuaParseCloseFunction(LuaLexState* ls) {
    lua_State* L = ls->L;
    LuaFuncState* fs = ls->funcState;
    LuaProto* p = fs->proto;
    // Each function gets a final return without values, for bodies that run off their end.
    LuaCodeReturn(fs, 0, 0);
    LuaParseRemoveLocals(ls, 0);
    // While compiling, the arrays have spare room and their counts mean capacity. From here on the
    // counts are the real lengths.
    LuaProtoShrink(L, &p->code, &p->codeCount, fs->pc);
    LuaProtoShrink(L, &p->lineInfo, &p->lineInfoCount, fs->pc);
    LuaProtoShrink(L, &p->constants, &p->constantCount, fs->constantCount);
    LuaProtoShrink(L, &p->protos, &p->protoCount, fs->protoCount);
    LuaProtoShrink(L, &p->localVars, &p->localVarCount, fs->localRecordCount);
    LuaProtoShrink(L, &p->upvalueNames, &p->upvalueNameCount, p->upvalueCount);
    ls->funcState = fs->enclosing;
    // Done before the inner table is popped, so the token read after 'end' does not lose its only
    // anchor.
    if (ls->funcState != nullptr) LuaLexAnchorToken(ls);
    // Drops the prototype and the table pushed by LuaParseOpenFunction. The prototype needs
    // another holder from now on.
    L->top -= 2;
}

// Needs the enclosing function to be current again, so it must follow LuaParseCloseFunction.
void LuaParsePushClosure(LuaLexState* ls, LuaFuncState* fs, LuaExpDesc* e) {
    LuaFuncState* enclosing = ls->funcState;
    LuaProto* p = enclosing->proto;
    int32_t oldSize = p->protoCount;
    LuaProtoGrow(ls->L, &p->protos, &p->protoCount, enclosing->protoCount, LUA_MAX_PROTOS,
                 "constant table overflow");
    for (; oldSize < p->protoCount; ++oldSize) p->protos[oldSize] = nullptr;
    p->protos[enclosing->protoCount++] = fs->proto;
    LuaExpInit(e, LUA_EXP_RELOCATABLE, LuaCodeABx(enclosing, LUA_OP_CLOSURE, 0, enclosing->protoCount - 1));
    // One pseudo-instruction per upvalue must follow the CLOSURE directly, as the virtual machine
    // reads them to fill in the upvalues. Capturing the local in register 2 and upvalue 0 of the
    // enclosing function gives MOVE 0 2 and GETUPVAL 0 0.
    for (int32_t i = 0; i < fs->proto->upvalueCount; ++i) {
        const LuaOpcode op = fs->upvalues[i].kind == LUA_UPVALUE_FROM_LOCAL ? LUA_OP_MOVE : LUA_OP_GETUPVAL;
        LuaCodeABC(enclosing, op, 0, fs->upvalues[i].index, 0);
    }
}

void LuaParseRemoveLocals(LuaLexState* ls, int32_t level) {
    LuaFuncState* fs = ls->funcState;
    while (fs->activeLocalCount > level) {
        --fs->activeLocalCount;
        // endPc is the first instruction at which the local is no longer alive.
        LocalRecord(fs, fs->activeLocalCount).endPc = fs->pc;
    }
}

// Looks in fs and then outwards. If C lies in B and B in A, and C uses a local of A, the local is
// found in A, B gets an upvalue for that register, and C gets one for B's upvalue. base is true
// only for the function that uses the name.
LuaExpKind LuaParseFindVariable(LuaFuncState* fs, LuaString* name, LuaExpDesc* var, bool base) {
    // The search has passed the main function, so the name is a global; info is only a
    // placeholder.
    if (fs == nullptr) {
        LuaExpInit(var, LUA_EXP_GLOBAL, LUA_NO_REGISTER);
        return LUA_EXP_GLOBAL;
    }
    const int32_t level = SearchLocal(fs, name);
    if (level >= 0) {
        LuaExpInit(var, LUA_EXP_LOCAL, level);
        // Found from an inner function, the local is captured, so its block must close it on
        // leaving.
        if (!base) MarkUpvalue(fs, level);
        return LUA_EXP_LOCAL;
    }
    if (LuaParseFindVariable(fs->enclosing, name, var, false) == LUA_EXP_GLOBAL) return LUA_EXP_GLOBAL;
    // var still describes the variable as the enclosing function sees it, which is what the
    // upvalue entry records. Its kind may be changed only afterwards.
    var->info = LuaParseIndexUpvalue(fs, name, var);
    var->kind = LUA_EXP_UPVALUE;
    return LUA_EXP_UPVALUE;
}

int32_t LuaParseIndexUpvalue(LuaFuncState* fs, LuaString* name, const LuaExpDesc* var) {
    LuaProto* p = fs->proto;
    for (int32_t i = 0; i < p->upvalueCount; ++i) {
        // A variable used several times in a function shares one upvalue. Kind and index identify
        // it, not the name, since two variables may have the same name.
        if (fs->upvalues[i].kind == var->kind && fs->upvalues[i].index == var->info) return i;
    }
    CheckLimit(fs, p->upvalueCount + 1, LUA_MAX_UPVALUES, "upvalues");
    int32_t oldSize = p->upvalueNameCount;
    LuaProtoGrow(fs->L, &p->upvalueNames, &p->upvalueNameCount, p->upvalueCount, LUA_MAX_UPVALUES, "upvalues");
    for (; oldSize < p->upvalueNameCount; ++oldSize) p->upvalueNames[oldSize] = nullptr;
    p->upvalueNames[p->upvalueCount] = name;
    // The cast relies on LUA_EXP_LOCAL and LUA_EXP_UPVALUE having the same numbers, 6 and 7, as
    // the LUA_UPVALUE_FROM values.
    fs->upvalues[p->upvalueCount].kind = static_cast<uint8_t>(var->kind);
    fs->upvalues[p->upvalueCount].index = static_cast<uint8_t>(var->info);
    return p->upvalueCount++;
}

void LuaParseErrorExpected(LuaLexState* ls, int32_t token) {
    LuaLexSyntaxError(ls, LuaPushFormattedRaw(ls->L, "'%s' expected", LuaLexTokenName(ls, token)));
}

void LuaParseCheckMatch(LuaLexState* ls, int32_t what, int32_t who, int32_t where) {
    if (LuaLexTestNext(ls, what)) return;
    if (where == ls->lineNumber) LuaParseErrorExpected(ls, what);
    LuaLexSyntaxError(ls, LuaPushFormattedRaw(ls->L, "'%s' expected (to close '%s' at line %d)",
                                              LuaLexTokenName(ls, what), LuaLexTokenName(ls, who), where));
}

LuaString* LuaParseCheckName(LuaLexState* ls) {
    Check(ls, LUA_TOKEN_NAME);
    // Fetched before LuaLexNext replaces the token. The string itself stays anchored in the
    // function's constant index table.
    LuaString* name = ls->token.value.string;
    LuaLexNext(ls);
    return name;
}

void LuaParseErrorLimit(LuaFuncState* fs, int32_t limit, const char* what) {
    // Body sets lineDefined to a source line, and those count from 1, so 0 stands for the main
    // function.
    const char* message =
        fs->proto->lineDefined == 0
            ? LuaPushFormattedRaw(fs->L, "main function has more than %d %s", limit, what)
            : LuaPushFormattedRaw(fs->L, "function at line %d has more than %d %s", fs->proto->lineDefined, limit,
                                  what);
    LuaLexError(fs->lexer, message, LUA_TOKEN_NONE);
}
