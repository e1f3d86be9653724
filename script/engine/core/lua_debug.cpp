/*
 * Explains running code by reading call records, prototypes and the instruction each record is
 * executing. LuaGetStack turns a level into a record index, and LuaGetInfo fills the requested
 * fields from that record or from a function on the stack. Variable and function names are not
 * stored with values: they are worked out from the local variable table and from the instruction
 * that loaded a register. The error functions at the end use the same lookup to word their
 * messages.
 */
#include "script/engine/core/lua_debug.h"

#include "script/engine/compiler/lua_check_code.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_instruction.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_table.h"

#include <cstring>

namespace {

const LuaClosureHeader* ClosureOf(const LuaValue* v) {
    return v->tag == LUA_TAG_FUNCTION ? static_cast<const LuaClosureHeader*>(v->value.object) : nullptr;
}

// The prototype of the record's script function, or null.
const LuaProto* ScriptProto(lua_State* L, const LuaCallRecord* ci) {
    // The record at index 0 counts as no script function, so asking for the caller of record 1
    // ends here with null.
    if (ci <= L->callRecords) return nullptr;
    const LuaClosureHeader* c = ClosureOf(ci->function);
    if (c == nullptr || c->kind != 0) return nullptr;
    return static_cast<const LuaScriptClosure*>(c)->proto;
}

// Position of the instruction the record is executing.
int32_t CurrentPosition(lua_State* L, const LuaCallRecord* ci, const LuaProto* p) {
    // The running record's position lives in the thread; a record that is waiting for a call to
    // return keeps its own copy.
    const LuaInstruction* saved = ci == L->currentCall ? L->savedPosition : ci->savedPosition;
    if (saved == nullptr) return -1;
    // The saved position is one past the instruction being executed: code + 5 means instruction 4.
    return static_cast<int32_t>(saved - p->code) - 1;
}

// The name of the n-th (1-based) local active at pc.
const char* LocalName(const LuaProto* p, int32_t n, int32_t pc) {
    // The entries must be ordered by startPc, because the loop stops at the first one that starts
    // after pc. With a in [0,10), b in [2,5) and c in [6,10), pc 7 skips b, so the second active
    // local is c.
    for (int32_t i = 0; i < p->localVarCount && p->localVars[i].startPc <= pc; ++i) {
        if (pc < p->localVars[i].endPc && --n == 0) {
            return p->localVars[i].name != nullptr ? p->localVars[i].name->Bytes() : nullptr;
        }
    }
    return nullptr;
}

// The operand names something only when it is a string constant; a key held in a register or a
// constant of another type gives "?".
const char* ConstantName(const LuaProto* p, int32_t rk) {
    if (LuaIsConstantOperand(rk)) {
        const LuaValue* k = &p->constants[LuaConstantOfOperand(rk)];
        if (k->tag == LUA_TAG_STRING) return LuaAsString(k)->Bytes();
    }
    return "?";
}

const char* TypeName(const LuaValue* v) { return v->tag >= 0 && v->tag < 12 ? LuaTypeNames[v->tag] : "?"; }

}  // namespace

int32_t LuaCurrentLine(lua_State* L, const LuaCallRecord* ci) {
    const LuaProto* p = ScriptProto(L, ci);
    if (p == nullptr) return -1;
    const int32_t pc = CurrentPosition(L, ci, p);
    if (pc < 0) return -1;
    // A script function without a line for this instruction gives 0, which keeps it apart from the
    // -1 for "no script function".
    if (p->lineInfoCount == 0 || pc >= p->lineInfoCount) return 0;
    return p->lineInfo[pc];
}

const char* LuaGetObjectName(lua_State* L, const LuaCallRecord* ci, int32_t reg, const char** name) {
    const LuaProto* p = ScriptProto(L, ci);
    if (p == nullptr) return nullptr;
    const int32_t pc = CurrentPosition(L, ci, p);
    if (pc < 0) return nullptr;
    *name = LocalName(p, reg + 1, pc);
    if (*name != nullptr) return "local";
    const LuaInstruction i = LuaCheckCode(p, pc, reg);
    switch (LuaGetOp(i)) {
        case LUA_OP_GETGLOBAL:
            *name = LuaAsString(&p->constants[LuaGetBx(i)])->Bytes();
            return "global";
        case LUA_OP_MOVE: {
            const int32_t b = LuaGetB(i);
            // The copy is followed only to a lower register: for a move from register 2 to
            // register 5 the search goes on with register 2 at the same position.
            if (b < LuaGetA(i)) return LuaGetObjectName(L, ci, b, name);
            return nullptr;
        }
        case LUA_OP_GETTABLE:
            *name = ConstantName(p, LuaGetC(i));
            return "field";
        case LUA_OP_GETUPVAL:
            *name = p->upvalueNameCount > LuaGetB(i) && p->upvalueNames[LuaGetB(i)] != nullptr
                        ? p->upvalueNames[LuaGetB(i)]->Bytes()
                        : "?";
            return "upvalue";
        case LUA_OP_SELF:
            *name = ConstantName(p, LuaGetC(i));
            return "method";
        default:
            return nullptr;
    }
}

const char* LuaGetFunctionName(lua_State* L, const LuaCallRecord* ci, const char** name) {
    // A tail call replaced the frame that made it, so the record below is not the caller and its
    // code would give a wrong name.
    if (ScriptProto(L, ci) != nullptr && ci->tailCalls > 0) return nullptr;
    const LuaCallRecord* caller = ci - 1;
    const LuaProto* p = ScriptProto(L, caller);
    if (p == nullptr) return nullptr;
    const int32_t pc = CurrentPosition(L, caller, p);
    if (pc < 0) return nullptr;
    const LuaInstruction i = p->code[pc];
    const LuaOpcode op = LuaGetOp(i);
    // These instructions hold the called function in register A. A call caused by another
    // instruction, such as an arithmetic event handler, has no register to name.
    if (op != LUA_OP_CALL && op != LUA_OP_TAILCALL && op != LUA_OP_TFORLOOP) return nullptr;
    return LuaGetObjectName(L, caller, LuaGetA(i), name);
}

// Each record counts as one level, plus one for each tail call it replaced. With two lost tail
// calls in the current record, levels 1 and 2 come out negative and mean a lost call, while level
// 3 reaches the record below.
bool LuaGetStack(lua_State* L, int32_t level, LuaDebugRecord* record) {
    LuaCallRecord* ci = L->currentCall;
    for (; level > 0 && ci > L->callRecords; --ci) {
        --level;
        if (ScriptProto(L, ci) != nullptr) level -= ci->tailCalls;
    }
    if (level == 0 && ci > L->callRecords) {
        record->callRecord = static_cast<int32_t>(ci - L->callRecords);
        return true;
    }
    if (level < 0) {
        // Index 0 is the base record, which is never a real answer, so it serves as the sign for a
        // lost tail call in LuaGetInfo.
        record->callRecord = 0;
        return true;
    }
    return false;
}

bool LuaGetInfo(lua_State* L, const char* options, LuaDebugRecord* record) {
    LuaValue function;
    // The value stays nil for a lost tail call, and the null closure that follows from it selects
    // the placeholder fields below.
    LuaSetNil(&function);
    const LuaCallRecord* ci = nullptr;
    // With '>' the function is taken off the stack and no call record is involved, so the line is
    // -1 and the name is empty.
    if (*options == '>') {
        function = *--L->top;
        ++options;
    } else if (record->callRecord != 0) {
        // The record holds an index and not a pointer, because the call-record array can move when
        // it is resized.
        ci = L->callRecords + record->callRecord;
        function = *ci->function;
    }
    const LuaClosureHeader* closure = ClosureOf(&function);
    bool ok = true;
    if (closure == nullptr) {
        record->name = nullptr;
        record->nameKind = "";
        record->what = "tail";
        record->currentLine = -1;
        record->lineDefined = -1;
        record->lastLineDefined = -1;
        record->source = "=(tail call)";
        LuaChunkId(record->shortSource, record->source, LUA_CHUNK_ID_SIZE);
        record->upvalueCount = 0;
    } else {
        const LuaProto* p = closure->kind == 0 ? static_cast<const LuaScriptClosure*>(closure)->proto : nullptr;
        for (const char* o = options; *o != '\0'; ++o) {
            switch (*o) {
                case 'S':
                    if (p == nullptr) {
                        record->source = "=[C]";
                        record->lineDefined = -1;
                        record->lastLineDefined = -1;
                        record->what = "C";
                    } else {
                        record->source = p->source->Bytes();
                        record->lineDefined = p->lineDefined;
                        record->lastLineDefined = p->lastLineDefined;
                        record->what = p->lineDefined == 0 ? "main" : "lua";
                    }
                    LuaChunkId(record->shortSource, record->source, LUA_CHUNK_ID_SIZE);
                    break;
                case 'l':
                    record->currentLine = ci != nullptr ? LuaCurrentLine(L, ci) : -1;
                    break;
                case 'u':
                    record->upvalueCount = closure->upvalueCount;
                    break;
                case 'n':
                    record->nameKind = ci != nullptr ? LuaGetFunctionName(L, ci, &record->name) : nullptr;
                    if (record->nameKind == nullptr) {
                        record->nameKind = "";
                        record->name = nullptr;
                    }
                    break;
                // Both options push a value and are handled after the loop; accepting them here
                // keeps them from counting as unknown.
                case 'L':
                case 'f':
                    break;
                default:
                    ok = false;
                    break;
            }
        }
    }
    // The function is pushed before the line table, so with both options the table ends up on top,
    // whatever their order in the text.
    if (std::strchr(options, 'f') != nullptr) {
        LuaEnsureStack(L, 1);
        *L->top++ = function;
    }
    if (std::strchr(options, 'L') != nullptr) {
        LuaEnsureStack(L, 1);
        const LuaProto* p =
            closure != nullptr && closure->kind == 0 ? static_cast<const LuaScriptClosure*>(closure)->proto : nullptr;
        if (p == nullptr) {
            LuaSetNil(L->top++);
        } else {
            LuaTable* lines = LuaTableCreate(L, 0, 0);
            // The table goes on the stack before it is filled, which keeps it reachable if an
            // insertion makes the collector run.
            LuaSetObject(L->top++, lines);
            // The line numbers are the keys, so repeated lines fall together: 3, 3, 4 gives two
            // entries.
            for (int32_t i = 0; i < p->lineInfoCount; ++i) LuaSetBoolean(LuaTableSetInt(L, lines, p->lineInfo[i]), true);
        }
    }
    return ok;
}

void LuaAddPosition(lua_State* L) {
    const LuaCallRecord* ci = L->currentCall;
    const LuaProto* p = ScriptProto(L, ci);
    if (p == nullptr) return;
    char id[LUA_CHUNK_ID_SIZE];
    LuaChunkId(id, p->source->Bytes(), sizeof(id));
    const LuaValue* message = L->top - 1;
    // A message that is no string is replaced by empty text, leaving just the position, such as
    // "a.lua:12: ".
    const char* text = message->tag == LUA_TAG_STRING ? LuaAsString(message)->Bytes() : "";
    LuaPushFormattedRaw(L, "%s:%d: %s", id, LuaCurrentLine(L, ci), text);
    // The old message stays on the stack while its bytes are being formatted; then the new text
    // takes its slot and the stack height is as before.
    L->top[-2] = L->top[-1];
    --L->top;
}

void LuaTypeError(lua_State* L, const LuaValue* v, const char* operation) {
    const LuaCallRecord* ci = L->currentCall;
    const char* name = nullptr;
    const char* kind = nullptr;
    // A name can be found only for a value inside the current frame's registers, where the
    // distance from the base is the register number. Callers must pass the slot itself, since a
    // copy elsewhere gets the message without a name.
    if (v >= ci->base && v < ci->top) kind = LuaGetObjectName(L, ci, static_cast<int32_t>(v - ci->base), &name);
    if (kind != nullptr) {
        LuaRunError(L, "attempt to %s %s '%s' (a %s value)", operation, kind, name, TypeName(v));
    }
    LuaRunError(L, "attempt to %s a %s value", operation, TypeName(v));
}

void LuaArithError(lua_State* L, const LuaValue* b, const LuaValue* c) {
    LuaValue scratch;
    // The operand to blame is the first one that does not convert: for 1 + nil the left side
    // converts, so the right one is reported. If both fail, the left one is reported.
    LuaTypeError(L, LuaVmToNumber(b, &scratch) != nullptr ? c : b, "perform arithmetic on");
}

void LuaOrderError(lua_State* L, const LuaValue* a, const LuaValue* b) {
    const char* t1 = TypeName(a);
    const char* t2 = TypeName(b);
    if (std::strcmp(t1, t2) == 0) LuaRunError(L, "attempt to compare two %s values", t1);
    LuaRunError(L, "attempt to compare %s with %s", t1, t2);
}
