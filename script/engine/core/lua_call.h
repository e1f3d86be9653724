// Calls: starting and ending script and host calls, nested and protected
// calls, the call-record array, and the open upvalues of the stack.
#pragma once

#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_state.h"

#include <cstddef>
#include <cstdint>

enum : int32_t {
    LUA_ALL_RESULTS = -1,
    LUA_MAX_HOST_CALLS = 200,       // "C stack overflow" at this depth
    LUA_HOST_CALLS_HARD_LIMIT = 225,  // status 5 from here
};

// What LuaPreCall started.
enum LuaPreCallResult : int32_t {
    LUA_PRECALL_SCRIPT = 0,  // a script frame is pushed; the interpreter runs it
    LUA_PRECALL_HOST = 1,    // a host function ran and its results are in place
};

LuaPreCallResult LuaPreCall(lua_State* L, LuaValue* function, int32_t wantedResults);

// The frame of a script function whose arguments are in place from base:
// a new call record, the frame's slots above the arguments nil.
inline void LuaPushScriptFrame(lua_State* L, LuaValue* function, LuaValue* base, const LuaProto* p,
                               int32_t wantedResults) {
    LuaCallRecord* ci = ++L->currentCall;
    ci->function = function;
    L->base = ci->base = base;
    ci->top = base + p->maxStackSize;
    ci->savedPosition = p->code;
    ci->tailCalls = 0;
    ci->wantedResults = wantedResults;
    for (LuaValue* slot = L->top; slot < ci->top; ++slot) LuaSetNil(slot);
    L->top = ci->top;
    L->savedPosition = p->code;
}

// LuaPreCall of a script function without varargs whose frame fits the
// stack and the call records as they are, for the interpreter's calls.
// False, with nothing done, for any other call.
inline bool LuaPreCallPlainScript(lua_State* L, LuaValue* function, int32_t wantedResults) {
    if (function->tag != LUA_TAG_FUNCTION) return false;
    const LuaClosureHeader* closure = static_cast<const LuaClosureHeader*>(function->value.object);
    if (closure->kind != 0) return false;
    const LuaProto* p = static_cast<const LuaScriptClosure*>(closure)->proto;
    if ((p->varargFlags & LUA_VARARG_IS_VARARG) != 0 || L->currentCall == L->endCallRecords ||
        L->stackLast - L->top <= static_cast<ptrdiff_t>(p->maxStackSize) + p->parameterCount) {
        return false;
    }
    L->currentCall->savedPosition = L->savedPosition;
    LuaValue* base = function + 1;
    // Arguments beyond the frame are dropped.
    if (L->top > base + p->parameterCount) L->top = base + p->parameterCount;
    LuaPushScriptFrame(L, function, base, p, wantedResults);
    return true;
}

// Ends the running call: moves its results (from firstResult to the top)
// to its function slot. Answers whether a fixed number was wanted.
inline bool LuaPostCall(lua_State* L, LuaValue* firstResult) {
    LuaCallRecord* ci = L->currentCall--;
    LuaValue* result = ci->function;
    const int32_t wanted = ci->wantedResults;
    L->base = L->currentCall->base;
    L->savedPosition = L->currentCall->savedPosition;
    int32_t i = wanted;
    for (; i != 0 && firstResult < L->top; --i) *result++ = *firstResult++;
    while (i-- > 0) LuaSetNil(result++);
    L->top = result;
    return wanted != LUA_ALL_RESULTS;
}

// Unprotected call of the function in the slot with the values above it.
void LuaCall(lua_State* L, LuaValue* function, int32_t wantedResults);
// Runs body(L, data) protected, with the message handler at stack slot
// handlerSlot (0: none). On an error the upvalues from errorSlot up are
// closed, the error value is put at errorSlot, and the call records, host-call
// depth and saved position are those of the start again. The previous
// message handler is restored either way.
int32_t LuaRunProtectedCall(lua_State* L, LuaProtectedBody body, void* data, ptrdiff_t errorSlot, int32_t handlerSlot);
// Protected call of the function below the top argumentCount values;
// handlerIndex is 0 (none) or the interface index of the message handler.
// On error the error value replaces the function and its arguments.
int32_t LuaPCall(lua_State* L, int32_t argumentCount, int32_t wantedResults, int32_t handlerIndex);

// The open upvalue of the slot, created when absent.
LuaUpvalue* LuaFindUpvalue(lua_State* L, LuaValue* slot);

// Raises the top value as a run-time error after the message handler.
[[noreturn]] void LuaErrorMessage(lua_State* L);

// A new call record above the running one.
LuaCallRecord* LuaNextCallRecord(lua_State* L);
