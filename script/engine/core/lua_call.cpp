/*
 * Starts calls, runs them to their end and unwinds them after errors. LuaPreCall either pushes a
 * frame for the interpreter or runs a host function to completion; LuaCall adds the depth limit
 * and runs the interpreter for script frames. LuaPCall wraps LuaCall in LuaRunProtectedCall, which
 * puts the thread's state back when an error is thrown. Both the stack and the call-record array
 * can move when they grow, so positions are kept as offsets across such points and turned into
 * pointers again afterwards.
 */
#include "script/engine/core/lua_call.h"

#include "script/engine/core/lua_debug.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_tag_methods.h"
#include "script/engine/core/lua_upvalue.h"
#include "script/engine/core/lua_vm.h"
#include "script/engine/lua_api.h"

namespace {

// Doubles the record array. The growth that first passes the maximum is completed before "stack
// overflow" is raised, so the message handler still has records to run with. Filling those as well
// ends in the error-handling status.
void GrowCallRecords(lua_State* L) {
    if (L->callRecordCount > LUA_MAX_CALL_RECORDS) LuaThrow(L, LUA_STATUS_ERROR_HANDLING);
    const ptrdiff_t inUse = L->currentCall - L->callRecords;
    const int32_t newCount = 2 * L->callRecordCount;
    L->callRecords = LuaMemResizeVector(L, L->callRecords, static_cast<size_t>(L->callRecordCount),
                                        static_cast<size_t>(newCount), LUA_LIMIT_CALL_RECORDS);
    L->callRecordCount = newCount;
    L->currentCall = L->callRecords + inUse;
    // Points at the last record, not past it: callers compare before they advance.
    L->endCallRecords = L->callRecords + newCount - 1;
    if (newCount > LUA_MAX_CALL_RECORDS) LuaRunError(L, "stack overflow");
}

// A value that is no function is called through its __call handler, which
// takes the called value's slot; the value becomes the first argument.
LuaValue* ResolveCallable(lua_State* L, LuaValue* function) {
    const LuaValue* handler = LuaHandlerOf(L, function, LUA_EVENT_CALL);
    const ptrdiff_t offset = function - L->stack;
    if (handler->tag != LUA_TAG_FUNCTION) LuaTypeError(L, function, "call");
    // Copied by value before the stack can grow, and the slot is found again from its offset.
    const LuaValue h = *handler;
    LuaEnsureStack(L, 1);
    function = L->stack + offset;
    // Moves the called value and its arguments up one slot: v a b becomes h v a b.
    for (LuaValue* p = L->top; p > function; --p) *p = *(p - 1);
    ++L->top;
    *function = h;
    return function;
}

}  // namespace

LuaCallRecord* LuaNextCallRecord(lua_State* L) {
    if (L->currentCall == L->endCallRecords) GrowCallRecords(L);
    return ++L->currentCall;
}

// Begins the call of the value in the function slot, with the arguments between it and the top.
// For a script function the caller must still run the interpreter; for a host function everything
// is done on return.
LuaPreCallResult LuaPreCall(lua_State* L, LuaValue* function, int32_t wantedResults) {
    if (function->tag != LUA_TAG_FUNCTION) function = ResolveCallable(L, function);
    ptrdiff_t functionOffset = function - L->stack;
    // LuaPostCall reads this back when the new call ends, so the caller resumes where it stopped.
    L->currentCall->savedPosition = L->savedPosition;
    LuaClosureHeader* closure = static_cast<LuaClosureHeader*>(function->value.object);
    if (closure->kind == 0) {
        LuaProto* p = static_cast<LuaScriptClosure*>(closure)->proto;
        // The parameter count is added because a vararg call may fill in missing parameters below
        // its frame.
        LuaEnsureStack(L, p->maxStackSize + p->parameterCount);
        function = L->stack + functionOffset;
        LuaValue* base;
        if ((p->varargFlags & LUA_VARARG_IS_VARARG) == 0) {
            // The arguments already lie where the frame begins; missing ones become nil when
            // LuaPushScriptFrame clears the slots above the top.
            base = function + 1;
            // Arguments beyond the frame are dropped.
            if (L->top > base + p->parameterCount) L->top = base + p->parameterCount;
        } else {
            // With 2 parameters and arguments a b c d in slots 1 to 4, the base becomes slot 5; a
            // and b move to 5 and 6, slots 1 and 2 become nil, and c and d stay below the base as
            // the extra arguments.
            int32_t arguments = static_cast<int32_t>(L->top - function - 1);
            for (; arguments < p->parameterCount; ++arguments) LuaSetNil(L->top++);
            // The fixed parameters move above the extra arguments.
            LuaValue* fixed = L->top - arguments;
            base = L->top;
            for (int32_t i = 0; i < p->parameterCount; ++i) {
                *L->top++ = fixed[i];
                LuaSetNil(&fixed[i]);
            }
        }
        // LuaPushScriptFrame takes the next record without testing, so there must be one.
        if (L->currentCall == L->endCallRecords) GrowCallRecords(L);
        LuaPushScriptFrame(L, L->stack + functionOffset, base, p, wantedResults);
        return LUA_PRECALL_SCRIPT;
    }
    LuaEnsureStack(L, LUA_MIN_STACK);
    LuaCallRecord* ci = LuaNextCallRecord(L);
    function = L->stack + functionOffset;
    ci->function = function;
    L->base = ci->base = function + 1;
    ci->top = L->top + LUA_MIN_STACK;
    ci->wantedResults = wantedResults;
    ci->tailCalls = 0;
    // A host function has no script instruction to resume at.
    ci->savedPosition = nullptr;
    // The host function answers how many values on the top are its results; LuaPostCall moves them
    // down to the function slot.
    const int32_t results = static_cast<LuaCClosure*>(closure)->function(L);
    LuaPostCall(L, L->top - results);
    return LUA_PRECALL_HOST;
}

void LuaCall(lua_State* L, LuaValue* function, int32_t wantedResults) {
    // Depth 200 raises an ordinary error. Depths 201 to 224 are let through, which leaves room for
    // the message handler, and from 225 on the status is thrown directly.
    if (++L->hostCallDepth >= LUA_MAX_HOST_CALLS) {
        if (L->hostCallDepth == LUA_MAX_HOST_CALLS) LuaRunError(L, "C stack overflow");
        if (L->hostCallDepth >= LUA_HOST_CALLS_HARD_LIMIT) LuaThrow(L, LUA_STATUS_ERROR_HANDLING);
    }
    if (LuaPreCall(L, function, wantedResults) == LUA_PRECALL_SCRIPT) LuaVmExecute(L, 1);
    // Skipped when an error is thrown; LuaRunProtectedCall then restores the depth it saved.
    --L->hostCallDepth;
    LuaGcCheckStep(L);
}

namespace {

// The function is held as an offset, since the stack may move before CallBody uses it.
struct CallRun {
    ptrdiff_t function;
    int32_t wanted;
};

void CallBody(lua_State* L, void* data) {
    const CallRun* run = static_cast<const CallRun*>(data);
    LuaCall(L, L->stack + run->function, run->wanted);
}

}  // namespace

int32_t LuaRunProtectedCall(lua_State* L, LuaProtectedBody body, void* data, ptrdiff_t errorSlot, int32_t handlerSlot) {
    const ptrdiff_t call = L->currentCall - L->callRecords;
    const uint16_t depth = L->hostCallDepth;
    const int32_t previousHandler = L->messageHandler;
    const LuaInstruction* position = L->savedPosition;
    L->messageHandler = handlerSlot;
    const int32_t status = LuaRunProtected(L, body, data);
    if (status != LUA_STATUS_OK) {
        LuaValue* slot = L->stack + errorSlot;
        // Open upvalues must take over their values before the error value overwrites the slot.
        LuaCloseUpvalues(L, slot);
        LuaSetErrorObject(L, status, slot);
        L->hostCallDepth = depth;
        // The record is restored through its offset, as the array may have moved, and before the
        // base that is read from it.
        L->currentCall = L->callRecords + call;
        L->base = L->currentCall->base;
        L->savedPosition = position;
        LuaRestoreCallLimit(L);
    }
    L->messageHandler = previousHandler;
    return status;
}

int32_t LuaPCall(lua_State* L, int32_t argumentCount, int32_t wantedResults, int32_t handlerIndex) {
    const int32_t handlerSlot =
        handlerIndex == 0 ? 0 : static_cast<int32_t>(LuaIndexToValue(L, handlerIndex) - L->stack);
    // With the top at 10 and 2 arguments the function is in slot 7, which also serves as the error
    // slot.
    CallRun run{(L->top - argumentCount - 1) - L->stack, wantedResults};
    const int32_t status = LuaRunProtectedCall(L, &CallBody, &run, run.function, handlerSlot);
    // An open number of results can reach past the caller's frame, so its limit is raised to cover
    // them.
    if (wantedResults == LUA_ALL_RESULTS && L->top > L->currentCall->top) L->currentCall->top = L->top;
    return status;
}

// The thread's list is ordered from the highest slot down, so the search stops at the first
// upvalue below the slot. Closures capturing the same variable get the same object and share its
// value.
LuaUpvalue* LuaFindUpvalue(lua_State* L, LuaValue* slot) {
    LuaUpvalue** link = &L->openUpvalues;
    LuaUpvalue* uv;
    while ((uv = *link) != nullptr && uv->location >= slot) {
        if (uv->location == slot) {
            // Revived when the collector found it unreachable but has not swept it yet.
            if (LuaGcIsDead(L->global, uv)) uv->marks ^= LUA_MARK_WHITE0 | LUA_MARK_WHITE1;
            return uv;
        }
        link = reinterpret_cast<LuaUpvalue**>(&uv->next);
    }
    uv = static_cast<LuaUpvalue*>(LuaMemRealloc(L, nullptr, 0, sizeof(LuaUpvalue)));
    uv->tag = LUA_TAG_UPVAL;
    uv->marks = LuaCurrentWhite(L->global);
    uv->location = slot;
    // Linked in front of the first lower upvalue, which keeps the order.
    uv->next = *link;
    *link = uv;
    // Also at the front of the global list of open upvalues.
    LuaUpvalue* head = &L->global->openUpvalueHead;
    // The global list is doubly linked through its head, so the old first entry must be updated
    // before the head is pointed at the new one.
    uv->open.previous = head;
    uv->open.next = head->open.next;
    head->open.next->open.previous = uv;
    head->open.next = uv;
    return uv;
}

// Runs the handler before anything is unwound, so the failed call's records are still in place.
void LuaErrorMessage(lua_State* L) {
    if (L->messageHandler != 0) {
        const LuaValue* handler = L->stack + L->messageHandler;
        if (handler->tag != LUA_TAG_FUNCTION) LuaThrow(L, LUA_STATUS_ERROR_HANDLING);
        // Growth may move the stack, so the handler is fetched again. The message is then copied
        // up one slot and the handler put beneath it, forming a call with one argument.
        LuaEnsureStack(L, 2);
        handler = L->stack + L->messageHandler;
        *L->top = *(L->top - 1);
        *(L->top - 1) = *handler;
        ++L->top;
        // The single result takes the message's place on the top and becomes the error value.
        LuaCall(L, L->top - 2, 1);
    }
    LuaThrow(L, LUA_STATUS_RUNTIME);
}
