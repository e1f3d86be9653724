/*
 * Runs script bytecode and carries out the operations that may fall back to metamethod handlers.
 * The interpreter loop handles number operands directly and hands other operands to the
 * arithmetic, table, comparison, concatenation and length functions, which look up a handler and
 * call it through two small helpers. Such a call can reallocate the stack, so results are written
 * through a re-resolved slot and the loop reloads its base pointer afterwards. Script-to-script
 * calls and returns stay in one C++ frame: state passes through the call record, L->base, L->top
 * and L->savedPosition, from which the loop reloads itself.
 */
#include "script/engine/core/lua_vm.h"

#include "script/engine/core/lua_call.h"
#include "script/engine/core/lua_closure.h"
#include "script/engine/core/lua_debug.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_hook.h"
#include "script/engine/core/lua_instruction.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_upvalue.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Bounds the walk along __index and __newindex handlers, so two tables that name each other as
// handler end in an error after 100 rounds instead of looping forever.
constexpr int32_t kMaxHandlerChain = 100;
// The one value with no positive counterpart: its negation and its quotient by -1 do not fit in a
// LuaNumber.
constexpr LuaNumber kMinNumber = std::numeric_limits<LuaNumber>::min();

// A slot that may lie in the stack, which a call can move.
class SlotRef {
public:
    // Must be built before anything that can reallocate the stack, since the range test and the
    // offset both use L->stack as it is now. A slot outside the stack, such as a local LuaValue,
    // keeps its plain address.
    SlotRef(lua_State* L, LuaValue* slot) : L_(L), slot_(slot) {
        inStack_ = slot >= L->stack && slot < L->stack + L->stackSize;
        if (inStack_) offset_ = slot - L->stack;
    }
    // Resolved anew on each call; the pointer it returns goes stale at the next reallocation.
    LuaValue* get() const { return inStack_ ? L_->stack + offset_ : slot_; }

private:
    lua_State* L_;
    LuaValue* slot_;
    // Meaningful only when inStack_ is true.
    ptrdiff_t offset_ = 0;
    bool inStack_;
};

// Calls handler(a, b) for one result, stored in result.
void CallHandlerForResult(lua_State* L, LuaValue* result, const LuaValue* handler, const LuaValue* a,
                          const LuaValue* b) {
    // The operands are copied and the result slot is recorded before LuaEnsureStack, because
    // growing the stack can move it and leave pointers into it dangling.
    const SlotRef out(L, result);
    const LuaValue h = *handler;
    const LuaValue va = *a;
    const LuaValue vb = *b;
    LuaEnsureStack(L, 3);
    L->top[0] = h;
    L->top[1] = va;
    L->top[2] = vb;
    L->top += 3;
    LuaCall(L, L->top - 3, 1);
    // The single result sits where the handler was pushed. Popping it restores the caller's top,
    // and out finds the destination even if the stack has moved.
    --L->top;
    *out.get() = *L->top;
}

// Form for __newindex: it asks for no results, so nothing is left to pop.
void CallHandler(lua_State* L, const LuaValue* handler, const LuaValue* a, const LuaValue* b, const LuaValue* c) {
    const LuaValue h = *handler;
    const LuaValue va = *a;
    const LuaValue vb = *b;
    const LuaValue vc = *c;
    LuaEnsureStack(L, 4);
    L->top[0] = h;
    L->top[1] = va;
    L->top[2] = vb;
    L->top[3] = vc;
    L->top += 4;
    LuaCall(L, L->top - 4, 0);
}

// Calls the common order handler of a and b: 1 or 0, -1 when there is none.
int CallOrderHandler(lua_State* L, const LuaValue* a, const LuaValue* b, LuaEvent event) {
    const LuaValue* h1 = LuaHandlerOf(L, a, event);
    if (LuaIsNil(h1)) return -1;
    const LuaValue* h2 = LuaHandlerOf(L, b, event);
    // Both operands must name the same handler. A nil h2 also fails here, because h1 is known not
    // to be nil.
    if (!LuaRawEqualValues(h1, h2)) return -1;
    LuaValue result;
    CallHandlerForResult(L, &result, h1, a, b);
    return LuaIsFalse(&result) ? 0 : 1;
}

// Yields a handler only if both metatables agree on one. A shared metatable settles it with a
// single lookup; otherwise the two handlers must be raw-equal, and nullptr makes LuaVmEqual answer
// false.
const LuaValue* EqualHandler(lua_State* L, LuaTable* mt1, LuaTable* mt2) {
    const LuaValue* h1 = LuaFastHandler(L, mt1, LUA_EVENT_EQ);
    if (h1 == nullptr) return nullptr;
    if (mt1 == mt2) return h1;
    const LuaValue* h2 = LuaFastHandler(L, mt2, LUA_EVENT_EQ);
    if (h2 == nullptr || !LuaRawEqualValues(h1, h2)) return nullptr;
    return h1;
}

// Counts units of the value's own kind, so a wide string gives char16_t units, not bytes. The tag
// must already be one of the two text tags.
uint32_t TextLength(const LuaValue* v) {
    return v->tag == LUA_TAG_STRING ? LuaAsString(v)->length : LuaAsWideString(v)->length;
}

// An operand of the concatenation mode; numbers turn into text in place.
bool ConcatOperand(lua_State* L, LuaValue* v, bool wide) {
    if (v->tag == LUA_TAG_NUMBER) {
        if (wide) {
            LuaVmNumberToWideString(L, v);
        } else {
            LuaVmNumberToString(L, v);
        }
        return true;
    }
    // Text of the other width is refused, which sends LuaVmConcat to the handler path; narrow and
    // wide strings are not joined directly.
    return v->tag == (wide ? LUA_TAG_WSTRING : LUA_TAG_STRING);
}

// The numbers a bit operator takes; anything else raises.
void CheckBitOperands(lua_State* L, const LuaValue* b, const LuaValue* c) {
    // Unlike LuaVmArith, there is no conversion and no handler lookup.
    if (b->tag != LUA_TAG_NUMBER || c->tag != LUA_TAG_NUMBER) {
        LuaArithError(L, b, c);
    }
}

LuaNumber BitOperation(LuaOpcode op, LuaNumber b, LuaNumber c) {
    // Works on the 32-bit pattern, so the right shift brings in zeros: -1 shifted right by 28
    // gives 15.
    const uint32_t x = static_cast<uint32_t>(b);
    // Just the low byte of the count matters: 256 shifts by 0, and -1 becomes 255, which yields 0.
    // Counts from 32 up are answered separately because shifting a 32-bit word that far is
    // undefined in C++.
    const uint32_t count = static_cast<uint32_t>(c) & 0xFFu;
    switch (op) {
        case LUA_OP_BAND: return static_cast<LuaNumber>(x & static_cast<uint32_t>(c));
        case LUA_OP_BOR: return static_cast<LuaNumber>(x | static_cast<uint32_t>(c));
        case LUA_OP_BXOR: return static_cast<LuaNumber>(x ^ static_cast<uint32_t>(c));
        case LUA_OP_BSHL: return count >= 32 ? 0 : static_cast<LuaNumber>(x << count);
        default: return count >= 32 ? 0 : static_cast<LuaNumber>(x >> count);
    }
}

// Indexed by register offset from ra, so the order must stay initial value, limit, step.
const char* const kForMessages[3] = {
    "'for' initial value must be a number",
    "'for' limit must be a number",
    "'for' step must be a number",
};

}  // namespace

LuaNumber LuaVmPower(LuaNumber a, LuaNumber b) {
    const double p = std::pow(static_cast<double>(a), static_cast<double>(b));
    if (std::isnan(p)) return 0;
    // Both limits are tested before the cast, since converting an out-of-range double to an
    // integer is undefined. 2 to the power 31 gives 2147483647, while 2 to the power -1 is 0.5 and
    // is cut to 0.
    if (p >= 2147483647.0) return std::numeric_limits<LuaNumber>::max();
    if (p <= -2147483648.0) return kMinNumber;
    return static_cast<LuaNumber>(p);
}

LuaNumber LuaVmArithNumbers(lua_State* L, LuaEvent event, LuaNumber a, LuaNumber b) {
    // The unsigned copies let MUL and UNM wrap around, where signed overflow would be undefined.
    // Negating -2147483648 gives the same number back.
    const uint32_t x = static_cast<uint32_t>(a);
    const uint32_t y = static_cast<uint32_t>(b);
    switch (event) {
        case LUA_EVENT_ADD: return LuaWrapAdd(a, b);
        case LUA_EVENT_SUB: return LuaWrapSub(a, b);
        case LUA_EVENT_MUL: return static_cast<LuaNumber>(x * y);
        case LUA_EVENT_DIV:
            if (b == 0) LuaRunError(L, "division by zero");
            if (a == kMinNumber && b == -1) LuaRunError(L, "division overflow");
            return a / b;
        case LUA_EVENT_MOD:
            if (b == 0) LuaRunError(L, "division by zero");
            // Every integer is divisible by -1, and answering here keeps the most negative number
            // away from a % whose quotient would overflow. Otherwise the remainder takes the sign
            // of a: -7 with 3 gives -1.
            if (b == -1) return 0;
            return a % b;
        case LUA_EVENT_POW: return LuaVmPower(a, b);
        case LUA_EVENT_UNM: return static_cast<LuaNumber>(0u - x);
        default: return 0;
    }
}

void LuaVmArith(lua_State* L, LuaValue* result, const LuaValue* b, const LuaValue* c, LuaEvent event) {
    // Scratch space for converted operands. b and c stay unchanged, so a handler still sees the
    // original values.
    LuaValue sb;
    LuaValue sc;
    const LuaValue* nb = LuaVmToNumber(b, &sb);
    const LuaValue* nc = LuaVmToNumber(c, &sc);
    if (nb != nullptr && nc != nullptr) {
        LuaSetNumber(result, LuaVmArithNumbers(L, event, nb->value.number, nc->value.number));
        return;
    }
    const LuaValue* handler = LuaHandlerOf(L, b, event);
    // The left operand's handler wins; the right one is asked only when the left has none.
    if (LuaIsNil(handler)) handler = LuaHandlerOf(L, c, event);
    if (LuaIsNil(handler)) LuaArithError(L, b, c);
    CallHandlerForResult(L, result, handler, b, c);
}

void LuaVmGetTable(lua_State* L, const LuaValue* t, const LuaValue* key, LuaValue* result) {
    // Local copies, because the walk replaces current with each handler and a called handler may
    // move the stack the arguments live in.
    LuaValue current = *t;
    const LuaValue k = *key;
    for (int32_t loop = 0; loop < kMaxHandlerChain; ++loop) {
        const LuaValue* handler;
        if (current.tag == LUA_TAG_TABLE) {
            LuaTable* table = LuaAsTable(&current);
            const LuaValue* raw = LuaTableGet(table, &k);
            // A present value ends the walk before any handler is considered. With the key absent
            // and no handler, raw is nil and that nil becomes the result.
            if (!LuaIsNil(raw) || (handler = LuaFastHandler(L, table->metatable, LUA_EVENT_INDEX)) == nullptr) {
                *result = *raw;
                return;
            }
        } else {
            handler = LuaHandlerOf(L, &current, LUA_EVENT_INDEX);
            if (LuaIsNil(handler)) LuaTypeError(L, loop == 0 ? t : &current, "index");
        }
        if (handler->tag == LUA_TAG_FUNCTION) {
            // The function receives the object the walk has reached, not the one it began with.
            CallHandlerForResult(L, result, handler, &current, &k);
            return;
        }
        // A handler that is not a function is itself indexed on the next round, with its own
        // handlers.
        current = *handler;
    }
    LuaRunError(L, "loop in gettable");
}

void LuaVmSetTable(lua_State* L, const LuaValue* t, const LuaValue* key, const LuaValue* value) {
    LuaValue current = *t;
    const LuaValue k = *key;
    const LuaValue v = *value;
    for (int32_t loop = 0; loop < kMaxHandlerChain; ++loop) {
        const LuaValue* handler;
        if (current.tag == LUA_TAG_TABLE) {
            LuaTable* table = LuaAsTable(&current);
            // LuaTableSet supplies a slot even for an absent key, and that slot is nil. The value
            // goes there unless a __newindex handler takes the assignment over.
            LuaValue* slot = LuaTableSet(L, table, &k);
            if (!LuaIsNil(slot) || (handler = LuaFastHandler(L, table->metatable, LUA_EVENT_NEWINDEX)) == nullptr) {
                *slot = v;
                // Without the barrier an incremental collection could miss v in a table it has
                // already scanned.
                LuaGcTableBarrier(L, table, &v);
                return;
            }
        } else {
            handler = LuaHandlerOf(L, &current, LUA_EVENT_NEWINDEX);
            if (LuaIsNil(handler)) LuaTypeError(L, loop == 0 ? t : &current, "index");
        }
        if (handler->tag == LUA_TAG_FUNCTION) {
            CallHandler(L, handler, &current, &k, &v);
            return;
        }
        current = *handler;
    }
    LuaRunError(L, "loop in settable");
}

bool LuaVmEqual(lua_State* L, const LuaValue* a, const LuaValue* b) {
    const LuaValue* handler;
    // Looks at a's tag alone, so callers compare the tags first, as the EQ opcode does.
    switch (a->tag) {
        case LUA_TAG_NIL:
            return true;
        case LUA_TAG_NUMBER:
            return a->value.number == b->value.number;
        case LUA_TAG_BOOLEAN:
            return a->value.boolean == b->value.boolean;
        case LUA_TAG_TABLE:
            // Identity answers first, so __eq is never asked about an object and itself.
            if (a->value.object == b->value.object) return true;
            handler = EqualHandler(L, LuaAsTable(a)->metatable, LuaAsTable(b)->metatable);
            break;
        case LUA_TAG_USERDATA:
            if (a->value.object == b->value.object) return true;
            handler = EqualHandler(L, static_cast<LuaUserdata*>(a->value.object)->metatable,
                                   static_cast<LuaUserdata*>(b->value.object)->metatable);
            break;
        default:
            // The remaining kinds compare by identity; for strings this relies on equal text
            // sharing one interned object.
            return a->value.pointer == b->value.pointer;
    }
    if (handler == nullptr) return false;
    LuaValue result;
    CallHandlerForResult(L, &result, handler, a, b);
    return !LuaIsFalse(&result);
}

bool LuaVmLessThan(lua_State* L, const LuaValue* a, const LuaValue* b) {
    // Mixed tags raise at once, without trying a handler, so a number is never ordered against a
    // string.
    if (a->tag != b->tag) LuaOrderError(L, a, b);
    switch (a->tag) {
        case LUA_TAG_NUMBER:
            return a->value.number < b->value.number;
        case LUA_TAG_STRING:
            return LuaCompareStrings(LuaAsString(a), LuaAsString(b)) < 0;
        case LUA_TAG_WSTRING:
            return LuaCompareWideStrings(LuaAsWideString(a), LuaAsWideString(b)) < 0;
        default: {
            const int r = CallOrderHandler(L, a, b, LUA_EVENT_LT);
            if (r < 0) LuaOrderError(L, a, b);
            return r != 0;
        }
    }
}

bool LuaVmLessEqual(lua_State* L, const LuaValue* a, const LuaValue* b) {
    if (a->tag != b->tag) LuaOrderError(L, a, b);
    switch (a->tag) {
        case LUA_TAG_NUMBER:
            return a->value.number <= b->value.number;
        case LUA_TAG_STRING:
            return LuaCompareStrings(LuaAsString(a), LuaAsString(b)) <= 0;
        case LUA_TAG_WSTRING:
            return LuaCompareWideStrings(LuaAsWideString(a), LuaAsWideString(b)) <= 0;
        default: {
            int r = CallOrderHandler(L, a, b, LUA_EVENT_LE);
            if (r >= 0) return r != 0;
            // Without __le, a <= b is answered as not (b < a): operands swapped, result inverted.
            // Both pointers are still valid here, because -1 means the first attempt called
            // nothing.
            r = CallOrderHandler(L, b, a, LUA_EVENT_LT);
            if (r < 0) LuaOrderError(L, a, b);
            return r == 0;
        }
    }
}

void LuaVmConcat(lua_State* L, int32_t count, int32_t last) {
    bool wide = false;
    // Scanning from the right, the first string met fixes the width for the whole run. Numbers are
    // passed over, and a run of nothing but numbers stays narrow.
    for (int32_t i = 0; i < count; ++i) {
        const LuaValue* v = L->base + last - i;
        if (v->tag == LUA_TAG_STRING) break;
        if (v->tag == LUA_TAG_WSTRING) {
            wide = true;
            break;
        }
    }
    do {
        // Recomputed from L->base every round, as a handler called in the previous round may have
        // moved the stack.
        LuaValue* top = L->base + last + 1;
        int32_t n = 2;
        if (!ConcatOperand(L, top - 2, wide) || !ConcatOperand(L, top - 1, wide)) {
            const LuaValue* handler = LuaHandlerOf(L, top - 2, LUA_EVENT_CONCAT);
            if (LuaIsNil(handler)) handler = LuaHandlerOf(L, top - 1, LUA_EVENT_CONCAT);
            if (LuaIsNil(handler)) {
                const LuaValue* left = top - 2;
                const bool leftIsText = left->tag == LUA_TAG_STRING || left->tag == LUA_TAG_NUMBER;
                LuaTypeError(L, leftIsText ? top - 1 : left, "concatenate");
            }
            CallHandlerForResult(L, top - 2, handler, top - 2, top - 1);
        } else if (TextLength(top - 1) > 0) {
            // Gathers as many text operands leftwards as it can, so one copy joins them all. An
            // empty rightmost operand skips this branch: the left one, already turned into text,
            // is the result and n stays 2.
            uint64_t total = TextLength(top - 1);
            for (n = 1; n < count && ConcatOperand(L, top - n - 1, wide); ++n) {
                total += TextLength(top - n - 1);
                // The sum is kept in 64 bits so that it cannot wrap before this check.
                if (total >= 4294967293u) LuaRunError(L, "string length overflow");
            }
            const size_t unit = wide ? sizeof(char16_t) : 1;
            LuaTextBuffer* buffer = &L->global->buffer;
            buffer->length = 0;
            char* data = LuaTextBufferReserve(L, buffer, static_cast<size_t>(total) * unit < 32 ? 32
                                                         : static_cast<size_t>(total) * unit);
            top = L->base + last + 1;  // no call happened, but keep the reads plain
            size_t at = 0;
            // Goes from the leftmost operand, top - n, to the rightmost, so the text lands in
            // reading order.
            for (int32_t i = n; i > 0; --i) {
                const LuaValue* v = top - i;
                const size_t bytes = TextLength(v) * unit;
                const void* source = wide ? static_cast<const void*>(LuaAsWideString(v)->Units())
                                          : static_cast<const void*>(LuaAsString(v)->Bytes());
                if (bytes > 0) std::memcpy(data + at, source, bytes);
                at += bytes;
            }
            if (wide) {
                LuaSetObject(top - n, LuaInternWideString(L, reinterpret_cast<const char16_t*>(data),
                                                          static_cast<size_t>(total)));
            } else {
                LuaSetObject(top - n, LuaInternString(L, data, static_cast<size_t>(total)));
            }
        }
        // The n operands have become one. For t .. "b" .. "c" with t a table, the first round
        // joins the two strings (n = 2), count drops from 3 to 2, and the second round looks for a
        // handler for t and "bc".
        count -= n - 1;
        last -= n - 1;
    } while (count > 1);
}

void LuaVmLength(lua_State* L, LuaValue* result, const LuaValue* v) {
    switch (v->tag) {
        case LUA_TAG_STRING:
            LuaSetNumber(result, static_cast<LuaNumber>(LuaAsString(v)->length));
            return;
        case LUA_TAG_WSTRING:
            LuaSetNumber(result, static_cast<LuaNumber>(LuaAsWideString(v)->length));
            return;
        // Tables answer with their own length; no handler is consulted for them.
        case LUA_TAG_TABLE:
            LuaSetNumber(result, LuaTableLength(LuaAsTable(v)));
            return;
        default: {
            const LuaValue* handler = LuaHandlerOf(L, v, LUA_EVENT_LEN);
            // The operator is treated as binary with nil on the right, so nil's handler is tried
            // second and nil is passed as the other argument.
            if (LuaIsNil(handler)) handler = LuaHandlerOf(L, &LuaNilValue, LUA_EVENT_LEN);
            if (LuaIsNil(handler)) LuaTypeError(L, v, "get length of");
            CallHandlerForResult(L, result, handler, v, &LuaNilValue);
        }
    }
}

void LuaVmExecute(lua_State* L, int32_t nested) {
// Each change of script frame comes back here. The locals below mirror the running call record, so
// L->currentCall, L->base and L->savedPosition must be right before the jump.
reentry:
    LuaScriptClosure* closure = static_cast<LuaScriptClosure*>(L->currentCall->function->value.object);
    const LuaProto* p = closure->proto;
    const LuaValue* k = p->constants;
    LuaValue* base = L->base;
    const LuaInstruction* pc = L->savedPosition;
    for (;;) {
        const LuaInstruction i = *pc++;
        // Stored for each instruction, already past it, so that code called from here can see the
        // position and a script call can resume after it.
        L->savedPosition = pc;
        // A countdown of 0 means no count hook is pending; dropping to 0 runs it before the
        // instruction executes. The hook may move the stack, hence the reload ahead of ra.
        if (L->hookCountdown != 0 && --L->hookCountdown == 0) {
            LuaRunCountHook(L);
            base = L->base;
        }
        LuaValue* ra = base + LuaGetA(i);
        // It follows later changes of base, but a pointer it has already returned goes stale once
        // a call moves the stack.
        auto RK = [&](int32_t x) -> const LuaValue* { return LuaIsConstantOperand(x) ? k + LuaConstantOfOperand(x) : base + x; };
        switch (LuaGetOp(i)) {
            case LUA_OP_MOVE:
                *ra = base[LuaGetB(i)];
                break;
            case LUA_OP_LOADK:
                *ra = k[LuaGetBx(i)];
                break;
            case LUA_OP_LOADBOOL:
                LuaSetBoolean(ra, LuaGetB(i) != 0);
                // Skipping one instruction lets two adjacent LOADBOOLs turn a comparison into true
                // or false.
                if (LuaGetC(i) != 0) ++pc;
                break;
            case LUA_OP_LOADNIL: {
                // B names the last register to clear, inclusive.
                LuaValue* last = base + LuaGetB(i);
                for (LuaValue* v = ra; v <= last; ++v) LuaSetNil(v);
                break;
            }
            case LUA_OP_GETUPVAL:
                *ra = *closure->Upvalues()[LuaGetB(i)]->location;
                break;
            case LUA_OP_GETGLOBAL: {
                LuaValue env;
                // The environment is a bare table pointer, so it is wrapped in a temporary value
                // to go through the usual lookup, __index included.
                LuaSetObject(&env, closure->environment);
                LuaVmGetTable(L, &env, k + LuaGetBx(i), ra);
                base = L->base;
                break;
            }
            case LUA_OP_GETTABLE:
                LuaVmGetTable(L, base + LuaGetB(i), RK(LuaGetC(i)), ra);
                base = L->base;
                break;
            case LUA_OP_SETGLOBAL: {
                LuaValue env;
                LuaSetObject(&env, closure->environment);
                LuaVmSetTable(L, &env, k + LuaGetBx(i), ra);
                base = L->base;
                break;
            }
            case LUA_OP_SETUPVAL: {
                // location leads to the stack slot while the upvalue is open and to closedValue
                // afterwards, so one store serves both forms.
                LuaUpvalue* uv = closure->Upvalues()[LuaGetB(i)];
                *uv->location = *ra;
                LuaGcValueBarrier(L, uv, ra);
                break;
            }
            case LUA_OP_SETTABLE:
                LuaVmSetTable(L, ra, RK(LuaGetB(i)), RK(LuaGetC(i)));
                base = L->base;
                break;
            case LUA_OP_NEWTABLE:
                LuaSetObject(ra, LuaTableCreate(L, LuaFloatByteToInt(LuaGetB(i)), LuaFloatByteToInt(LuaGetC(i))));
                // The collector may run only now that the new table is in ra, where it can be
                // reached.
                LuaGcCheckStep(L);
                base = L->base;
                break;
            case LUA_OP_SELF: {
                // ra may be the object's own register. The method ends up in ra, while the object
                // goes to ra + 1 as the first argument.
                const LuaValue object = base[LuaGetB(i)];
                ra[1] = object;
                LuaVmGetTable(L, &object, RK(LuaGetC(i)), ra);
                base = L->base;
                break;
            }
            case LUA_OP_ADD: {
                const LuaValue* rb = RK(LuaGetB(i));
                const LuaValue* rc = RK(LuaGetC(i));
                if (rb->tag == LUA_TAG_NUMBER && rc->tag == LUA_TAG_NUMBER) {
                    // Adding numbers calls nothing, so base stays valid on this path; the other
                    // may run a handler and must reload it.
                    LuaSetNumber(ra, LuaWrapAdd(rb->value.number, rc->value.number));
                } else {
                    LuaVmArith(L, ra, rb, rc, LUA_EVENT_ADD);
                    base = L->base;
                }
                break;
            }
            case LUA_OP_SUB: {
                const LuaValue* rb = RK(LuaGetB(i));
                const LuaValue* rc = RK(LuaGetC(i));
                if (rb->tag == LUA_TAG_NUMBER && rc->tag == LUA_TAG_NUMBER) {
                    LuaSetNumber(ra, LuaWrapSub(rb->value.number, rc->value.number));
                } else {
                    LuaVmArith(L, ra, rb, rc, LUA_EVENT_SUB);
                    base = L->base;
                }
                break;
            }
            case LUA_OP_MUL:
            case LUA_OP_DIV:
            case LUA_OP_MOD:
            case LUA_OP_POW: {
                const LuaValue* rb = RK(LuaGetB(i));
                const LuaValue* rc = RK(LuaGetC(i));
                // Maps the opcode to its event by distance from ADD, so both enumerations must
                // list ADD through POW in the same order.
                const LuaEvent event = static_cast<LuaEvent>(LUA_EVENT_ADD + (LuaGetOp(i) - LUA_OP_ADD));
                if (rb->tag == LUA_TAG_NUMBER && rc->tag == LUA_TAG_NUMBER) {
                    LuaSetNumber(ra, LuaVmArithNumbers(L, event, rb->value.number, rc->value.number));
                } else {
                    LuaVmArith(L, ra, rb, rc, event);
                    base = L->base;
                }
                break;
            }
            case LUA_OP_UNM: {
                const LuaValue* rb = base + LuaGetB(i);
                if (rb->tag == LUA_TAG_NUMBER) {
                    LuaSetNumber(ra, static_cast<LuaNumber>(0u - static_cast<uint32_t>(rb->value.number)));
                } else {
                    // LuaVmArith takes two operands, so the single one is passed twice; the number
                    // rule for UNM ignores the second.
                    LuaVmArith(L, ra, rb, rb, LUA_EVENT_UNM);
                    base = L->base;
                }
                break;
            }
            case LUA_OP_NOT:
                LuaSetBoolean(ra, LuaIsFalse(base + LuaGetB(i)));
                break;
            case LUA_OP_LEN:
                LuaVmLength(L, ra, base + LuaGetB(i));
                base = L->base;
                break;
            case LUA_OP_CONCAT: {
                const int32_t b = LuaGetB(i);
                const int32_t c = LuaGetC(i);
                LuaVmConcat(L, c - b + 1, c);
                base = L->base;
                // LuaVmConcat left the result in register B, and base was reloaded first because a
                // handler may have moved the stack. The collector step waits until the result is
                // in A.
                base[LuaGetA(i)] = base[b];
                LuaGcCheckStep(L);
                base = L->base;
                break;
            }
            case LUA_OP_JMP:
                pc += LuaGetSBx(i);
                break;
            case LUA_OP_EQ:
            case LUA_OP_LT:
            case LUA_OP_LE: {
                const LuaValue* rb = RK(LuaGetB(i));
                const LuaValue* rc = RK(LuaGetC(i));
                bool result;
                if (rb->tag == LUA_TAG_NUMBER && rc->tag == LUA_TAG_NUMBER) {
                    const LuaNumber x = rb->value.number;
                    const LuaNumber y = rc->value.number;
                    result = LuaGetOp(i) == LUA_OP_EQ ? x == y : LuaGetOp(i) == LUA_OP_LT ? x < y : x <= y;
                } else if (LuaGetOp(i) == LUA_OP_EQ) {
                    // Values of different tags are simply unequal; the test also meets
                    // LuaVmEqual's need for matching tags.
                    result = rb->tag == rc->tag && LuaVmEqual(L, rb, rc);
                } else if (LuaGetOp(i) == LUA_OP_LT) {
                    result = LuaVmLessThan(L, rb, rc);
                } else {
                    result = LuaVmLessEqual(L, rb, rc);
                }
                base = L->base;
                // The next instruction is a jump that holds the target. On a match its offset is
                // applied here and the increment then steps over it: offset 3 moves pc by 4.
                // Without a match just the jump is skipped.
                if ((result ? 1 : 0) == LuaGetA(i)) pc += LuaGetSBx(*pc);
                ++pc;
                break;
            }
            case LUA_OP_TEST:
                if ((LuaIsFalse(ra) ? 0 : 1) == LuaGetC(i)) pc += LuaGetSBx(*pc);
                ++pc;
                break;
            case LUA_OP_TESTSET: {
                const LuaValue* rb = base + LuaGetB(i);
                // The value is copied only when the jump is taken, which is how "and" and "or"
                // yield one of their operands.
                if ((LuaIsFalse(rb) ? 0 : 1) == LuaGetC(i)) {
                    *ra = *rb;
                    pc += LuaGetSBx(*pc);
                }
                ++pc;
                break;
            }
            case LUA_OP_CALL: {
                const int32_t b = LuaGetB(i);
                const int32_t wanted = LuaGetC(i) - 1;
                // B counts the function plus its arguments: 3 means two arguments and top at ra +
                // 3. With 0, an earlier open-ended instruction has already set top.
                if (b != 0) L->top = ra + b;
                if (LuaPreCallPlainScript(L, ra, wanted) || LuaPreCall(L, ra, wanted) == LUA_PRECALL_SCRIPT) {
                    // The script callee runs in this same loop; counting it tells RETURN when to
                    // leave LuaVmExecute.
                    ++nested;
                    goto reentry;
                }
                // The callee has already finished. A fixed result count puts top back at the
                // frame's limit; an open count leaves it marking the end of the results for the
                // next instruction.
                if (wanted >= 0) L->top = L->currentCall->top;
                base = L->base;
                break;
            }
            case LUA_OP_TAILCALL: {
                const int32_t b = LuaGetB(i);
                if (b != 0) L->top = ra + b;
                if (LuaPreCall(L, ra, LUA_ALL_RESULTS) == LUA_PRECALL_SCRIPT) {
                    // The callee takes over the caller's record.
                    LuaCallRecord* ci = L->currentCall - 1;
                    LuaValue* function = ci->function;
                    LuaValue* calleeFunction = (ci + 1)->function;
                    // The caller's captured locals must be closed before the copy below overwrites
                    // their slots.
                    if (L->openUpvalues != nullptr) LuaCloseUpvalues(L, ci->base);
                    // Keeps the callee's distance from function to base, which spans any extra
                    // arguments. With the callee's function at 20, its base at 24 and the caller's
                    // function at 10, the new base is 14.
                    L->base = ci->base = function + ((ci + 1)->base - calleeFunction);
                    ptrdiff_t moved = 0;
                    for (; calleeFunction + moved < L->top; ++moved) function[moved] = calleeFunction[moved];
                    ci->top = L->top = function + moved;
                    ci->savedPosition = L->savedPosition;
                    ++ci->tailCalls;
                    // Drops the callee's own record. nested is not raised, since one RETURN now
                    // ends both calls.
                    --L->currentCall;
                    goto reentry;
                }
                base = L->base;
                break;
            }
            case LUA_OP_RETURN: {
                const int32_t b = LuaGetB(i);
                // B is the result count plus one: 1 returns nothing, 3 returns two values, and 0
                // keeps the top already set.
                if (b != 0) L->top = ra + b - 1;
                // Must come before LuaPostCall, which may move results over slots that open
                // upvalues still use.
                if (L->openUpvalues != nullptr) LuaCloseUpvalues(L, base);
                const bool fixed = LuaPostCall(L, ra);
                // At zero the call that entered LuaVmExecute has ended; otherwise the caller is
                // another script function, and reentry resumes it.
                if (--nested == 0) return;
                if (fixed) L->top = L->currentCall->top;
                goto reentry;
            }
            case LUA_OP_FORLOOP: {
                for (int r = 0; r < 3; ++r) {
                    if (ra[r].tag != LUA_TAG_NUMBER) LuaRunError(L, "%s", kForMessages[r]);
                }
                // Added in 64 bits so it cannot overflow: index 2147483647 with step 1 gives
                // 2147483648, which fails the range test and ends the loop.
                const int64_t next = static_cast<int64_t>(ra[0].value.number) + ra[2].value.number;
                const LuaNumber step = ra[2].value.number;
                const LuaNumber limit = ra[1].value.number;
                // The loop ends where the next value would leave the 32-bit range.
                if (next >= kMinNumber && next <= std::numeric_limits<LuaNumber>::max() &&
                    (step > 0 ? next <= limit : next >= limit)) {
                    LuaSetNumber(&ra[0], static_cast<LuaNumber>(next));
                    // The body works on this copy, so assigning to the loop variable does not
                    // disturb the index in ra[0].
                    LuaSetNumber(&ra[3], static_cast<LuaNumber>(next));
                    pc += LuaGetSBx(i);
                }
                break;
            }
            case LUA_OP_FORPREP: {
                for (int r = 0; r < 3; ++r) {
                    LuaValue scratch;
                    // Converts each control value in place, because FORLOOP accepts numbers alone.
                    const LuaValue* n = LuaVmToNumber(&ra[r], &scratch);
                    if (n == nullptr) LuaRunError(L, "%s", kForMessages[r]);
                    LuaSetNumber(&ra[r], n->value.number);
                }
                const LuaNumber start = ra[0].value.number;
                const LuaNumber limit = ra[1].value.number;
                const LuaNumber step = ra[2].value.number;
                if (step > 0 ? start <= limit : start >= limit) {
                    // The first value is visited here; FORLOOP steps from it.
                    LuaSetNumber(&ra[3], start);
                } else {
                    // The loop does not run: FORLOOP gets an index it cannot step from.
                    LuaSetNumber(&ra[0], step > 0 ? std::numeric_limits<LuaNumber>::max()
                                                  : (step < 0 ? kMinNumber : limit - 1));
                    // For 5, 3, 1 the index is now 2147483647, so the next step leaves the range
                    // and FORLOOP falls through. With step 0, limit - 1 stays below the limit; it
                    // cannot underflow, because start < limit holds here.
                    pc += LuaGetSBx(i);
                }
                break;
            }
            case LUA_OP_TFORLOOP: {
                LuaValue* callBase = ra + 3;
                // The call overwrites its function and argument slots with results, so it works on
                // copies and the originals survive for the next round.
                callBase[2] = ra[2];
                callBase[1] = ra[1];
                callBase[0] = ra[0];
                L->top = callBase + 3;
                LuaCall(L, callBase, LuaGetC(i));
                base = L->base;
                L->top = L->currentCall->top;
                callBase = base + LuaGetA(i) + 3;
                // A nil first result ends the loop. Otherwise it becomes the control value in
                // ra[2], and the offset in the following jump leads back to the body.
                if (!LuaIsNil(callBase)) {
                    callBase[-1] = callBase[0];
                    pc += LuaGetSBx(*pc);
                }
                ++pc;
                break;
            }
            case LUA_OP_SETLIST: {
                int32_t n = LuaGetB(i);
                int64_t block = LuaGetC(i);
                if (n == 0) {
                    // Takes everything up to top, as left by an open call or vararg; ra itself
                    // holds the table, hence the - 1.
                    n = static_cast<int32_t>(L->top - ra - 1);
                    L->top = L->currentCall->top;
                }
                // The block number sits in the next code word. Reading it must also move pc past
                // it, or it would be executed as an instruction.
                if (block == 0) block = static_cast<int64_t>(*pc++);
                if (ra->tag != LUA_TAG_TABLE) break;
                LuaTable* table = LuaAsTable(ra);
                // Key of the last item: block 1 with 3 items gives 3, and the loop fills keys 3,
                // 2, 1 from ra[3], ra[2], ra[1]. 64 bits keep a large block from wrapping ahead of
                // the range check.
                const int64_t last = (block - 1) * LUA_FIELDS_PER_FLUSH + n;
                if (last > std::numeric_limits<int32_t>::max() - 1) LuaRunError(L, "table overflow");
                // Growing the array part once, with the hash size carried over, spares the loop
                // repeated resizing.
                if (last > table->arraySize) {
                    LuaTableResize(L, table, static_cast<int32_t>(last),
                                   LuaTableHasEmptyHash(table) ? 0 : LuaTableNodeCount(table));
                }
                for (int32_t key = static_cast<int32_t>(last); n > 0; --n, --key) {
                    *LuaTableSetInt(L, table, key) = ra[n];
                    LuaGcTableBarrier(L, table, &ra[n]);
                }
                break;
            }
            case LUA_OP_CLOSE:
                // Ends the capture of a block's locals while the function itself keeps running.
                LuaCloseUpvalues(L, ra);
                break;
            case LUA_OP_CLOSURE: {
                LuaProto* nestedProto = p->protos[LuaGetBx(i)];
                const int32_t upvalues = nestedProto->upvalueCount;
                LuaScriptClosure* created = LuaScriptClosureCreate(L, nestedProto, upvalues, closure->environment);
                // One pseudo-instruction per upvalue follows CLOSURE: GETUPVAL shares an upvalue
                // of the enclosing closure, anything else captures register B of this frame.
                // Advancing pc consumes them so they are not executed.
                for (int32_t j = 0; j < upvalues; ++j, ++pc) {
                    if (LuaGetOp(*pc) == LUA_OP_GETUPVAL) {
                        created->Upvalues()[j] = closure->Upvalues()[LuaGetB(*pc)];
                    } else {
                        created->Upvalues()[j] = LuaFindUpvalue(L, base + LuaGetB(*pc));
                    }
                }
                LuaSetObject(ra, created);
                LuaGcCheckStep(L);
                base = L->base;
                break;
            }
            case LUA_OP_VARARG: {
                int32_t wanted = LuaGetB(i) - 1;
                const LuaCallRecord* ci = L->currentCall;
                // Function at 10, base at 14 and one parameter give 14 - 10 - 1 - 1 = 2 extra
                // arguments.
                int32_t extra = static_cast<int32_t>(base - ci->function) - p->parameterCount - 1;
                if (extra < 0) extra = 0;
                if (wanted == LUA_ALL_RESULTS) {
                    // ra is kept as an offset because LuaEnsureStack may move the stack.
                    const ptrdiff_t offset = ra - L->stack;
                    LuaEnsureStack(L, extra);
                    base = L->base;
                    ra = L->stack + offset;
                    wanted = extra;
                    L->top = ra + extra;
                }
                for (int32_t j = 0; j < wanted; ++j) {
                    if (j < extra) {
                        // The extras end right below base: with two of them, j = 0 and 1 read
                        // base[-2] and base[-1], and a third wanted value becomes nil.
                        ra[j] = base[j - extra];
                    } else {
                        LuaSetNil(&ra[j]);
                    }
                }
                break;
            }
            case LUA_OP_BAND:
            case LUA_OP_BOR:
            case LUA_OP_BXOR:
            case LUA_OP_BSHL:
            case LUA_OP_BSHR: {
                const LuaValue* rb = RK(LuaGetB(i));
                const LuaValue* rc = RK(LuaGetC(i));
                CheckBitOperands(L, rb, rc);
                // No handler can run here, so base needs no reload.
                LuaSetNumber(ra, BitOperation(LuaGetOp(i), rb->value.number, rc->value.number));
                break;
            }
            default:
                break;  // no other opcode exists
        }
    }
}
