/*
 * Carries a script error from the place that raises it to the innermost protected run. LuaRunError
 * builds the message on the stack and adds the position before raising, and LuaThrow either throws
 * to the current catcher or, without one, goes through the panic function to the end of the
 * program. The error value itself travels on the Lua stack; the exception holds just the status.
 */
#include "script/engine/core/lua_error.h"

#include "basic/fatal_exit.h"
#include "script/engine/core/lua_call.h"
#include "script/engine/core/lua_debug.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_upvalue.h"

int32_t LuaRunProtected(lua_State* L, LuaProtectedBody body, void* userValue) {
    LuaErrorCatcher catcher{L->errorCatcher, LUA_STATUS_OK};
    // The previous catcher comes back however the body ends, also when an
    // exception that is no script error passes through.
    struct Restore {
        lua_State* L;
        LuaErrorCatcher* previous;
        ~Restore() { L->errorCatcher = previous; }
    } restore{L, catcher.previous};
    L->errorCatcher = &catcher;
    try {
        body(L, userValue);
    } catch (const LuaScriptError& error) {
        // LuaThrow has already stored the status in the catcher; the exception's own value fills
        // in when the catcher still says OK.
        if (catcher.status == LUA_STATUS_OK) catcher.status = error.status;
    }
    return catcher.status;
}

namespace {

// Puts the thread back at its base record for the panic function, as a
// protected run would leave it, with the error value at the base.
void ResetThreadForPanic(lua_State* L, int32_t status) {
    L->currentCall = L->callRecords;
    L->base = L->currentCall->base;
    // Open upvalues must be closed before the error value is written to the base slot, or they
    // would take over the error value in place of their variable.
    LuaCloseUpvalues(L, L->base);
    LuaSetErrorObject(L, status, L->base);
    L->hostCallDepth = L->baseHostCallDepth;
    LuaRestoreCallLimit(L);
    L->messageHandler = 0;
    L->errorCatcher = nullptr;
}

}  // namespace

void LuaThrow(lua_State* L, int32_t status) {
    if (L->errorCatcher != nullptr) {
        L->errorCatcher->status = status;
        throw LuaScriptError{status};
    }
    L->status = static_cast<uint8_t>(status);
    if (LuaPanicFunction panic = L->global->panic) {
        // A thread without call records has no base to go back to, so the panic function gets it
        // as it is.
        if (L->callRecords != nullptr) ResetThreadForPanic(L, status);
        panic(L);
    }
    // Reached also when the panic function returns.
    FatalExit(1, nullptr);
}

void LuaRunError(lua_State* L, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LuaPushVFormatted(L, format, args);
    va_end(args);
    LuaAddPosition(L);
    LuaErrorMessage(L);
}

void LuaSetErrorObject(lua_State* L, int32_t status, LuaValue* slot) {
    switch (status) {
        case LUA_STATUS_MEMORY:
            // Interned and fixed at opening: found without an allocation.
            LuaSetObject(slot, LuaInternText(L, "not enough memory"));
            break;
        case LUA_STATUS_ERROR_HANDLING:
            LuaSetObject(slot, LuaInternText(L, "error in error handling"));
            break;
        default:
            *slot = *(L->top - 1);
            break;
    }
    // The top moves last, because the default case reads the error value from just below the old
    // top.
    L->top = slot + 1;
}

void LuaRestoreCallLimit(lua_State* L) {
    if (L->callRecordCount <= LUA_MAX_CALL_RECORDS) return;
    const ptrdiff_t inUse = L->currentCall - L->callRecords;
    // While the records in use still fill the normal limit the larger array stays. Otherwise the
    // current record is found again by its index, since resizing can move the array.
    if (inUse + 1 < LUA_MAX_CALL_RECORDS) {
        L->callRecords = LuaMemResizeVector(L, L->callRecords, L->callRecordCount,
                                            LUA_MAX_CALL_RECORDS, LUA_LIMIT_CALL_RECORDS);
        L->callRecordCount = LUA_MAX_CALL_RECORDS;
        L->currentCall = L->callRecords + inUse;
        L->endCallRecords = L->callRecords + L->callRecordCount - 1;
    }
}
