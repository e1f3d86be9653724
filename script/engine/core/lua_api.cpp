/*
 * Carries out the operations host code performs on a script state, nearly all of them through the
 * stack of the running call. An index is first turned into a value pointer by LuaIndexToValue; the
 * operation then reads, writes or pushes relative to L->top. The address of the shared LuaNilValue
 * stands for "nothing at this index", so callers compare pointers to tell an absent value from a
 * stored nil. Most pushes test no limit, so host code reserves slots with LuaCheckStack first.
 * Functions that create objects let the collector take its step before the new object exists, then
 * put it on the stack.
 */
#include "script/engine/lua_api.h"

#include "script/engine/core/lua_call.h"
#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_number_text.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"
#include "script/engine/core/lua_tag_methods.h"
#include "script/engine/core/lua_upvalue.h"
#include "script/engine/core/lua_vm.h"

#include <cstring>

namespace {

// Slots one host frame may hold, counted from its base: with 7990 in use, LuaCheckStack grants 10
// more but refuses 11.
enum : int32_t { kMaxHostStack = 8000 };

// The running function's closure, or null at the host's base level.
LuaClosureHeader* RunningClosure(lua_State* L) {
    // The first call record belongs to the host itself, so there is no function to look up in it.
    if (L->currentCall == L->callRecords) return nullptr;
    const LuaValue* f = L->currentCall->function;
    return f->tag == LUA_TAG_FUNCTION ? static_cast<LuaClosureHeader*>(f->value.object) : nullptr;
}

// Environment of new host closures and userdata.
LuaTable* CurrentEnvironment(lua_State* L) {
    LuaClosureHeader* c = RunningClosure(L);
    // At the base level new objects get the thread's global table as their environment.
    return c != nullptr ? c->environment : LuaAsTable(&L->globals);
}

// Copies the value to the top without a room test; the caller must have a free slot.
void Push(lua_State* L, const LuaValue* v) {
    *L->top = *v;
    ++L->top;
}

// The wide pushes grow the stack themselves when they reach the call's top.
void MakeRoomForWidePush(lua_State* L) {
    // The top is compared again after growing, and the call's limit is raised only if the coming
    // push would still pass it.
    if (L->top >= L->currentCall->top) {
        LuaEnsureStack(L, 1);
        if (L->top >= L->currentCall->top) L->currentCall->top = L->top + 1;
    }
}

}  // namespace

// Maps an index to the address of its value. Positive indices count from the base (1 is
// L->base[0]), small negative ones from the top, and those from LUA_REGISTRY_INDEX down name
// special places. The pointer may refer to a stack slot, so it must not be kept across anything
// that can move the stack.
LuaValue* LuaIndexToValue(lua_State* L, int32_t index) {
    if (index > 0) {
        LuaValue* v = L->base + (index - 1);
        return v >= L->top ? const_cast<LuaValue*>(&LuaNilValue) : v;
    }
    // -1 is the top value. The result is not compared with the base, so the index must lie within
    // the frame.
    if (index > LUA_REGISTRY_INDEX) return L->top + index;
    switch (index) {
        case LUA_REGISTRY_INDEX:
            return &L->global->registry;
        case LUA_ENVIRONMENT_INDEX: {
            LuaClosureHeader* c = RunningClosure(L);
            if (c == nullptr) return const_cast<LuaValue*>(&LuaNilValue);
            // A closure holds its environment as a bare table pointer, so it is wrapped in a value
            // kept in the thread. The next such lookup overwrites that slot, and storing into it
            // would not change the closure; LuaReplace therefore treats this index separately.
            LuaSetObject(&L->environmentSlot, c->environment);
            return &L->environmentSlot;
        }
        case LUA_GLOBALS_INDEX:
            return &L->globals;
        default: {
            LuaClosureHeader* c = RunningClosure(L);
            // Upvalues follow below the globals index: LUA_GLOBALS_INDEX - 1 gives i = 1 and so
            // Upvalues()[0].
            const int32_t i = LUA_GLOBALS_INDEX - index;
            // Script closures have kind 0 and are answered like a missing upvalue.
            if (c == nullptr || c->kind != 1 || i > c->upvalueCount) return const_cast<LuaValue*>(&LuaNilValue);
            return &static_cast<LuaCClosure*>(c)->Upvalues()[i - 1];
        }
    }
}

int32_t LuaGetTop(lua_State* L) { return static_cast<int32_t>(L->top - L->base); }

// Sets the frame's height, filling new slots with nil so that no stale values become visible.
void LuaSetTop(lua_State* L, int32_t index) {
    if (index >= 0) {
        while (L->top < L->base + index) LuaSetNil(L->top++);
        L->top = L->base + index;
    } else {
        // -1 leaves the height as it is; -3 adds -2 and so drops two values.
        L->top += index + 1;
    }
}

void LuaInsert(lua_State* L, int32_t index) {
    LuaValue* p = LuaIndexToValue(L, index);
    // Saved first, because the shift overwrites the top slot. With a b c and index 1 the result is
    // c a b.
    const LuaValue top = *(L->top - 1);
    for (LuaValue* q = L->top - 1; q > p; --q) *q = *(q - 1);
    *p = top;
}

// Closes the gap by moving the values above down one slot; index must name a stack slot.
void LuaRemove(lua_State* L, int32_t index) {
    LuaValue* p = LuaIndexToValue(L, index);
    for (; p + 1 < L->top; ++p) *p = *(p + 1);
    --L->top;
}

void LuaReplace(lua_State* L, int32_t index) {
    if (index == LUA_ENVIRONMENT_INDEX) {
        LuaClosureHeader* c = RunningClosure(L);
        if (c == nullptr) LuaRunError(L, "no calling environment");
        // A value that is no table leaves the environment unchanged but is popped all the same.
        if ((L->top - 1)->tag == LUA_TAG_TABLE) {
            c->environment = LuaAsTable(L->top - 1);
            LuaGcObjectBarrier(L, c, c->environment);
        }
        --L->top;
        return;
    }
    LuaValue* slot = LuaIndexToValue(L, index);
    // An absent index resolves to the nil shared by the whole program, which must not be written;
    // the value is then just dropped.
    if (slot != &LuaNilValue) {
        *slot = *(L->top - 1);
        // An upvalue of the running host closure lives in the closure.
        if (index < LUA_GLOBALS_INDEX) LuaGcValueBarrier(L, RunningClosure(L), L->top - 1);
    }
    --L->top;
}

// Reserves room for n pushes. Passing the host limit is answered with false and changes nothing.
bool LuaCheckStack(lua_State* L, int32_t n) {
    if (n > kMaxHostStack || (L->top - L->base) + n > kMaxHostStack) return false;
    if (n > 0) {
        LuaEnsureStack(L, n);
        // Raises the running call's limit too, so that the reserved slots belong to its frame.
        if (L->currentCall->top < L->top + n) L->currentCall->top = L->top + n;
    }
    return true;
}

void LuaPushValue(lua_State* L, int32_t index) { Push(L, LuaIndexToValue(L, index)); }

// Null becomes nil. The text ends at its first zero byte; bytes containing zeros need
// LuaPushLString.
void LuaPushString(lua_State* L, const char* text) {
    if (text == nullptr) {
        LuaPushNil(L);
        return;
    }
    LuaPushLString(L, text, std::strlen(text));
}

void LuaPushLString(lua_State* L, const char* bytes, size_t length) {
    // The step comes before the string is made: until it is on the stack, nothing would keep it
    // from being collected.
    LuaGcCheckStep(L);
    LuaSetObject(L->top, LuaInternString(L, bytes, length));
    ++L->top;
}

void LuaPushWideString(lua_State* L, const char16_t* text) {
    if (text == nullptr) {
        MakeRoomForWidePush(L);
        LuaPushNil(L);
        return;
    }
    // Counted in 16-bit units, so a character stored as a surrogate pair counts as two.
    size_t length = 0;
    while (text[length] != 0) ++length;
    LuaPushWideLString(L, text, length);
}

void LuaPushWideLString(lua_State* L, const char16_t* units, size_t length) {
    LuaGcCheckStep(L);
    LuaWideString* s = LuaInternWideString(L, units, length);
    MakeRoomForWidePush(L);
    LuaSetObject(L->top, s);
    ++L->top;
}

const char* LuaPushFormatted(lua_State* L, const char* format, ...) {
    LuaGcCheckStep(L);
    va_list args;
    va_start(args, format);
    const char* text = LuaPushVFormatted(L, format, args);
    va_end(args);
    return text;
}

// Makes a host closure in one block with its upvalues, without pushing it. The upvalues are nil
// before the closure is linked, so the collector cannot meet unset values. The count is stored in
// one byte, so upvalueCount must be 0 to 255. The caller sets the function.
LuaCClosure* LuaNewCClosure(lua_State* L, int32_t upvalueCount, LuaTable* environment) {
    LuaCClosure* c =
        static_cast<LuaCClosure*>(LuaMemRealloc(L, nullptr, 0, LuaCClosureSize(static_cast<size_t>(upvalueCount))));
    c->kind = 1;
    c->upvalueCount = static_cast<uint8_t>(upvalueCount);
    c->grayLink = nullptr;
    c->environment = environment;
    c->function = nullptr;
    for (int32_t i = 0; i < upvalueCount; ++i) LuaSetNil(&c->Upvalues()[i]);
    LuaLinkObject(L, c, LUA_TAG_FUNCTION);
    return c;
}

// The top n values become the upvalues, the deepest one first. They stay on the stack until the
// closure has been allocated, and the closure then takes the place of the first.
void LuaPushCClosure(lua_State* L, LuaHostFunction function, int32_t n) {
    LuaGcCheckStep(L);
    LuaCClosure* c = LuaNewCClosure(L, n, CurrentEnvironment(L));
    c->function = function;
    L->top -= n;
    for (int32_t i = 0; i < n; ++i) c->Upvalues()[i] = L->top[i];
    LuaSetObject(L->top, c);
    ++L->top;
}

// Fills in the object header itself instead of calling LuaLinkObject, because userdata have their
// own place in the object list, newest first behind the main thread. The size is tested before
// anything is allocated.
LuaUserdata* LuaNewUserdataObject(lua_State* L, size_t size, LuaTable* environment) {
    if (size >= LUA_LIMIT_USERDATA_BYTES) LuaRunError(L, "memory allocation error: block too big");
    LuaUserdata* u = static_cast<LuaUserdata*>(LuaMemRealloc(L, nullptr, 0, LuaUserdataSize(size)));
    u->tag = LUA_TAG_USERDATA;
    u->marks = LuaCurrentWhite(L->global);
    u->metatable = nullptr;
    u->environment = environment;
    u->length = static_cast<uint32_t>(size);
    // Linked right after the main thread.
    lua_State* main = L->global->mainThread;
    u->next = main->next;
    main->next = u;
    return u;
}

// The returned payload stays valid while the userdata is reachable, so the host must keep the
// pushed value somewhere.
void* LuaNewUserdata(lua_State* L, size_t size) {
    LuaGcCheckStep(L);
    LuaUserdata* u = LuaNewUserdataObject(L, size, CurrentEnvironment(L));
    LuaSetObject(L->top, u);
    ++L->top;
    return u->Payload();
}

// Replaces the top n values with their concatenation. One value is left as it is, and none gives
// the empty string.
void LuaConcat(lua_State* L, int32_t n) {
    if (n >= 2) {
        LuaGcCheckStep(L);
        // The last argument is the final operand's offset from the base. With five values and n =
        // 3 the operands are at 2 to 4; the top then falls by 2, leaving the result at 2.
        LuaVmConcat(L, n, static_cast<int32_t>(L->top - L->base) - 1);
        L->top -= n - 1;
    } else if (n == 0) {
        LuaPushLString(L, "", 0);
    }
}

void LuaPushNil(lua_State* L) { LuaSetNil(L->top++); }
void LuaPushNumber(lua_State* L, LuaNumber n) { LuaSetNumber(L->top++, n); }
void LuaPushBoolean(lua_State* L, int32_t b) { LuaSetBoolean(L->top++, b != 0); }
void LuaPushLightUserdata(lua_State* L, void* p) { LuaSetLightUserdata(L->top++, p); }

void LuaCreateTable(lua_State* L, int32_t arraySize, int32_t hashSize) {
    LuaGcCheckStep(L);
    LuaSetObject(L->top, LuaTableCreate(L, arraySize, hashSize));
    ++L->top;
}

// Compares the address before the tag: a stored nil has type nil, an absent index LUA_NONE.
int32_t LuaType(lua_State* L, int32_t index) {
    const LuaValue* v = LuaIndexToValue(L, index);
    return v == &LuaNilValue ? LUA_NONE : v->tag;
}

bool LuaIsHostFunction(lua_State* L, int32_t index) {
    const LuaValue* v = LuaIndexToValue(L, index);
    return v->tag == LUA_TAG_FUNCTION && static_cast<LuaClosureHeader*>(v->value.object)->kind == 1;
}

bool LuaToBoolean(lua_State* L, int32_t index) { return !LuaIsFalse(LuaIndexToValue(L, index)); }

// A converted string goes to the scratch value, so the stack keeps the original. The answer 0 can
// also mean "not a number".
LuaNumber LuaToNumber(lua_State* L, int32_t index) {
    LuaValue scratch;
    const LuaValue* n = LuaVmToNumber(LuaIndexToValue(L, index), &scratch);
    return n != nullptr ? n->value.number : 0;
}

// A number is turned into a string in its own slot, not in a copy. Using this on a key during a
// LuaNext traversal therefore changes the key and upsets the traversal. The bytes belong to the
// string object and last as long as it does.
const char* LuaToLString(lua_State* L, int32_t index, size_t* length) {
    LuaValue* v = LuaIndexToValue(L, index);
    if (v->tag == LUA_TAG_NUMBER && v != &LuaNilValue) LuaVmNumberToString(L, v);
    if (v->tag != LUA_TAG_STRING) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    if (length != nullptr) *length = LuaAsString(v)->length;
    return LuaAsString(v)->Bytes();
}

// Numbers are converted in place here as well, but a byte string is not converted and gives null.
const char16_t* LuaToWideLString(lua_State* L, int32_t index, size_t* length) {
    LuaValue* v = LuaIndexToValue(L, index);
    if (v->tag == LUA_TAG_NUMBER) LuaVmNumberToWideString(L, v);
    if (v->tag != LUA_TAG_WSTRING) {
        if (length != nullptr) *length = 0;
        return nullptr;
    }
    if (length != nullptr) *length = LuaAsWideString(v)->length;
    return LuaAsWideString(v)->Units();
}

const char16_t* LuaToWideString(lua_State* L, int32_t index) { return LuaToWideLString(L, index, nullptr); }

void* LuaToUserdata(lua_State* L, int32_t index) {
    const LuaValue* v = LuaIndexToValue(L, index);
    if (v->tag == LUA_TAG_USERDATA) return static_cast<LuaUserdata*>(v->value.object)->Payload();
    if (v->tag == LUA_TAG_LIGHTUSERDATA) return v->value.pointer;
    return nullptr;
}

// Bytes for strings, 16-bit units for wide strings, payload bytes for userdata. A number is
// measured by its text and remains a string in the slot afterwards.
size_t LuaObjectLength(lua_State* L, int32_t index) {
    LuaValue* v = LuaIndexToValue(L, index);
    switch (v->tag) {
        case LUA_TAG_STRING:
            return LuaAsString(v)->length;
        case LUA_TAG_WSTRING:
            return LuaAsWideString(v)->length;
        case LUA_TAG_TABLE:
            return static_cast<size_t>(LuaTableLength(LuaAsTable(v)));
        case LUA_TAG_USERDATA:
            return static_cast<LuaUserdata*>(v->value.object)->length;
        case LUA_TAG_NUMBER:
            LuaVmNumberToString(L, v);
            return LuaAsString(v)->length;
        default:
            return 0;
    }
}

// Compares without handlers. An absent index equals nothing, not even another absent one, while
// two stored nils are compared as values.
bool LuaRawEqual(lua_State* L, int32_t index1, int32_t index2) {
    const LuaValue* a = LuaIndexToValue(L, index1);
    const LuaValue* b = LuaIndexToValue(L, index2);
    if (a == &LuaNilValue || b == &LuaNilValue) return false;
    return LuaRawEqualValues(a, b);
}

bool LuaLessThan(lua_State* L, int32_t index1, int32_t index2) {
    const LuaValue* a = LuaIndexToValue(L, index1);
    const LuaValue* b = LuaIndexToValue(L, index2);
    if (a == &LuaNilValue || b == &LuaNilValue) return false;
    return LuaVmLessThan(L, a, b);
}

// The result goes to the free slot at the top, which is counted only after the lookup, so one slot
// must be available.
void LuaGetField(lua_State* L, int32_t index, const char* name) {
    const LuaValue* t = LuaIndexToValue(L, index);
    LuaValue key;
    LuaSetObject(&key, LuaInternText(L, name));
    LuaVmGetTable(L, t, &key, L->top);
    ++L->top;
}

// The key's slot also receives the result, so the height does not change.
void LuaGetTable(lua_State* L, int32_t index) {
    LuaVmGetTable(L, LuaIndexToValue(L, index), L->top - 1, L->top - 1);
}

// Expects the key below the value and pops both once the store, handlers included, is done.
void LuaSetTable(lua_State* L, int32_t index) {
    LuaVmSetTable(L, LuaIndexToValue(L, index), L->top - 2, L->top - 1);
    L->top -= 2;
}

void LuaSetField(lua_State* L, int32_t index, const char* name) {
    const LuaValue* t = LuaIndexToValue(L, index);
    LuaValue key;
    LuaSetObject(&key, LuaInternText(L, name));
    LuaVmSetTable(L, t, &key, L->top - 1);
    --L->top;
}

// No handlers run, and the tag is not tested here: the index must hold a table.
void LuaRawGet(lua_State* L, int32_t index) {
    LuaTable* t = LuaAsTable(LuaIndexToValue(L, index));
    *(L->top - 1) = *LuaTableGet(t, L->top - 1);
}

void LuaRawGetInt(lua_State* L, int32_t index, int32_t n) {
    LuaTable* t = LuaAsTable(LuaIndexToValue(L, index));
    Push(L, LuaTableGetInt(t, n));
}

void LuaRawSet(lua_State* L, int32_t index) {
    LuaTable* t = LuaAsTable(LuaIndexToValue(L, index));
    *LuaTableSet(L, t, L->top - 2) = *(L->top - 1);
    // The collector may already have traversed the table, so it is told of the reference just
    // stored. The value is still on the stack at this point.
    LuaGcTableBarrier(L, t, L->top - 1);
    L->top -= 2;
}

void LuaRawSetInt(lua_State* L, int32_t index, int32_t n) {
    LuaTable* t = LuaAsTable(LuaIndexToValue(L, index));
    *LuaTableSetInt(L, t, n) = *(L->top - 1);
    LuaGcTableBarrier(L, t, L->top - 1);
    --L->top;
}

// Takes the previous key from the top, nil to start. While entries remain, the next key replaces
// it and the value is put above, so the caller pops one value per round. At the end the key is
// popped and nothing is pushed.
bool LuaNext(lua_State* L, int32_t index) {
    LuaTable* t = LuaAsTable(LuaIndexToValue(L, index));
    if (LuaTableNext(L, t, L->top - 1)) {
        ++L->top;
        return true;
    }
    --L->top;
    return false;
}

// Pushes nothing when it answers false, so callers must pop only after true.
bool LuaGetMetatable(lua_State* L, int32_t index) {
    LuaTable* mt = LuaMetatableOf(L, LuaIndexToValue(L, index));
    if (mt == nullptr) return false;
    LuaSetObject(L->top, mt);
    ++L->top;
    return true;
}

bool LuaSetMetatable(lua_State* L, int32_t index) {
    LuaValue* v = LuaIndexToValue(L, index);
    // Anything but a table on the top removes the metatable.
    LuaTable* mt = (L->top - 1)->tag == LUA_TAG_TABLE ? LuaAsTable(L->top - 1) : nullptr;
    switch (v->tag) {
        case LUA_TAG_TABLE:
            LuaAsTable(v)->metatable = mt;
            LuaGcTableObjectBarrier(L, LuaAsTable(v), mt);
            break;
        case LUA_TAG_USERDATA:
            static_cast<LuaUserdata*>(v->value.object)->metatable = mt;
            LuaGcObjectBarrier(L, v->value.object, mt);
            break;
        default:
            // Other types share one metatable per type: setting it through one string changes it
            // for every string.
            if (v->tag >= 0 && v->tag < LUA_TYPE_METATABLE_COUNT) L->global->typeMetatables[v->tag] = mt;
            break;
    }
    --L->top;
    return true;
}

// Pushes exactly one value in every case, nil for types that have no environment.
void LuaGetFenv(lua_State* L, int32_t index) {
    const LuaValue* v = LuaIndexToValue(L, index);
    switch (v->tag) {
        case LUA_TAG_FUNCTION:
            LuaSetObject(L->top, static_cast<LuaClosureHeader*>(v->value.object)->environment);
            break;
        case LUA_TAG_USERDATA:
            LuaSetObject(L->top, static_cast<LuaUserdata*>(v->value.object)->environment);
            break;
        case LUA_TAG_THREAD:
            *L->top = static_cast<lua_State*>(v->value.object)->globals;
            break;
        default:
            LuaSetNil(L->top);
            break;
    }
    ++L->top;
}

// The top value must be a table. It is popped even when the type takes no environment and the
// answer is false.
bool LuaSetFenv(lua_State* L, int32_t index) {
    const LuaValue* v = LuaIndexToValue(L, index);
    LuaTable* table = LuaAsTable(L->top - 1);
    bool done = true;
    switch (v->tag) {
        case LUA_TAG_FUNCTION:
            static_cast<LuaClosureHeader*>(v->value.object)->environment = table;
            LuaGcObjectBarrier(L, v->value.object, table);
            break;
        case LUA_TAG_USERDATA:
            static_cast<LuaUserdata*>(v->value.object)->environment = table;
            LuaGcObjectBarrier(L, v->value.object, table);
            break;
        case LUA_TAG_THREAD:
            LuaSetObject(&static_cast<lua_State*>(v->value.object)->globals, table);
            LuaGcObjectBarrier(L, v->value.object, table);
            break;
        default:
            done = false;
            break;
    }
    --L->top;
    return done;
}

namespace {

// Carries the two arguments of LuaCPCall through the single data pointer of a protected body.
struct HostCall {
    LuaHostFunction function;
    void* pointer;
};

// Creates the closure inside the protected run, so that running out of memory there ends as a
// status and not as an unprotected error.
void HostCallBody(lua_State* L, void* data) {
    const HostCall* call = static_cast<const HostCall*>(data);
    LuaCClosure* c = LuaNewCClosure(L, 0, CurrentEnvironment(L));
    c->function = call->function;
    LuaEnsureStack(L, 2);
    LuaSetObject(L->top++, c);
    LuaSetLightUserdata(L->top++, call->pointer);
    LuaCall(L, L->top - 2, 0);
}

}  // namespace

// Nothing has been pushed yet, so the error slot is the current top: a failure leaves one extra
// value, the error, and success leaves the height unchanged.
int32_t LuaCPCall(lua_State* L, LuaHostFunction function, void* pointer) {
    HostCall run{function, pointer};
    return LuaRunProtectedCall(L, &HostCallBody, &run, L->top - L->stack, 0);
}

LuaStackSlot LuaStackSlot::PushNil(lua_State* L) {
    LuaPushNil(L);
    return Top(L);
}

LuaStackSlot LuaProtectedCallSlot(LuaPendingCall call, int32_t wantedResults, int32_t handlerIndex) {
    lua_State* L = call.state;
    // The function's own index, where the first result or the error value will be. With a height
    // of 5 and 2 arguments it is 3.
    const int32_t slot = LuaGetTop(L) - call.argumentCount;
    LuaPCall(L, call.argumentCount, wantedResults, handlerIndex);
    return LuaStackSlot::Make(L, slot);
}
