// The application interface of the script engine: the one engine header
// that other subsystems include. A state has a stack of values addressed
// by index: inside a host function 1 is its first argument, negative
// indices count down from the top (-1 is the top value), and the
// pseudo-indices below address values that are not on the stack.
#pragma once

#include "script/engine/compiler/lua_chunk_dump.h"
#include "script/engine/core/lua_call.h"
#include "script/engine/core/lua_debug.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_hook.h"
#include "script/engine/core/lua_state.h"
#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_base_lib.h"
#include "script/engine/lib/lua_bit_lib.h"
#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lib/lua_load.h"
#include "script/engine/lib/lua_load_file.h"
#include "script/engine/lib/lua_math_lib.h"
#include "script/engine/lib/lua_open_libs.h"
#include "script/engine/lib/lua_package_lib.h"
#include "script/engine/lib/lua_string_format.h"
#include "script/engine/lib/lua_string_lib.h"
#include "script/engine/lib/lua_table_lib.h"
#include "script/engine/lib/lua_wide_string_lib.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>

enum : int32_t {
    LUA_REGISTRY_INDEX = -10000,
    LUA_ENVIRONMENT_INDEX = -10001,
    LUA_GLOBALS_INDEX = -10002,
    LUA_NONE = -1,  // the type of a missing index
};
// Upvalue i (from 1) of the running host closure.
constexpr int32_t LuaUpvalueIndex(int32_t i) { return LUA_GLOBALS_INDEX - i; }

// The value slot of an index; the shared nil for a missing positive index.
LuaValue* LuaIndexToValue(lua_State* L, int32_t index);

// Stack.
int32_t LuaGetTop(lua_State* L);
void LuaSetTop(lua_State* L, int32_t index);
void LuaInsert(lua_State* L, int32_t index);
void LuaReplace(lua_State* L, int32_t index);
bool LuaCheckStack(lua_State* L, int32_t n);
void LuaPushValue(lua_State* L, int32_t index);
void LuaRemove(lua_State* L, int32_t index);
inline void LuaPop(lua_State* L, int32_t n) { LuaSetTop(L, -n - 1); }

// Pushing.
void LuaPushString(lua_State* L, const char* text);
void LuaPushLString(lua_State* L, const char* bytes, size_t length);
void LuaPushWideString(lua_State* L, const char16_t* text);
void LuaPushWideLString(lua_State* L, const char16_t* units, size_t length);
const char* LuaPushFormatted(lua_State* L, const char* format, ...);
void LuaPushCClosure(lua_State* L, LuaHostFunction function, int32_t n);
inline void LuaPushCFunction(lua_State* L, LuaHostFunction function) { LuaPushCClosure(L, function, 0); }
void* LuaNewUserdata(lua_State* L, size_t size);
LuaUserdata* LuaNewUserdataObject(lua_State* L, size_t size, LuaTable* environment);
LuaCClosure* LuaNewCClosure(lua_State* L, int32_t upvalueCount, LuaTable* environment);
void LuaConcat(lua_State* L, int32_t n);
void LuaPushNil(lua_State* L);
void LuaPushNumber(lua_State* L, LuaNumber n);
void LuaPushBoolean(lua_State* L, int32_t b);
void LuaPushLightUserdata(lua_State* L, void* p);
void LuaCreateTable(lua_State* L, int32_t arraySize, int32_t hashSize);

// Querying and converting.
int32_t LuaType(lua_State* L, int32_t index);
bool LuaIsHostFunction(lua_State* L, int32_t index);
bool LuaToBoolean(lua_State* L, int32_t index);
LuaNumber LuaToNumber(lua_State* L, int32_t index);
const char* LuaToLString(lua_State* L, int32_t index, size_t* length);
const char16_t* LuaToWideLString(lua_State* L, int32_t index, size_t* length);
const char16_t* LuaToWideString(lua_State* L, int32_t index);
void* LuaToUserdata(lua_State* L, int32_t index);
size_t LuaObjectLength(lua_State* L, int32_t index);
bool LuaRawEqual(lua_State* L, int32_t index1, int32_t index2);
// The language's '<' (with "__lt"); false when an index is missing.
bool LuaLessThan(lua_State* L, int32_t index1, int32_t index2);

// Tables, metatables and environments.
void LuaGetField(lua_State* L, int32_t index, const char* name);
void LuaGetTable(lua_State* L, int32_t index);
void LuaSetTable(lua_State* L, int32_t index);
void LuaSetField(lua_State* L, int32_t index, const char* name);
void LuaRawGet(lua_State* L, int32_t index);
void LuaRawGetInt(lua_State* L, int32_t index, int32_t n);
void LuaRawSet(lua_State* L, int32_t index);
void LuaRawSetInt(lua_State* L, int32_t index, int32_t n);
bool LuaNext(lua_State* L, int32_t index);
bool LuaGetMetatable(lua_State* L, int32_t index);
bool LuaSetMetatable(lua_State* L, int32_t index);
void LuaGetFenv(lua_State* L, int32_t index);
bool LuaSetFenv(lua_State* L, int32_t index);

// Calls. LuaCall and LuaPCall are in lua_call.h: LuaCall takes the
// function's slot, LuaPCall the argument count and the stack index of the
// message handler (0: none).
int32_t LuaCPCall(lua_State* L, LuaHostFunction function, void* pointer);

// One position on a script stack, counted from the current frame's base
// (1 = first value); valid while the frame and the value stay in place.
// The native handles add their own operations on slots.
struct LuaStackSlot {
    lua_State* state;
    int32_t index;

    static LuaStackSlot Make(lua_State* L, int32_t index) { return LuaStackSlot{L, index}; }
    static LuaStackSlot Top(lua_State* L) { return LuaStackSlot{L, LuaGetTop(L)}; }
    lua_State* GetState() const { return state; }
    // Pushes nil and answers its slot.
    static LuaStackSlot PushNil(lua_State* L);

    bool IsTable() const;
    bool IsNumber() const;
    bool IsString() const;  // a string or a number
    // The characters of a string; a number is first replaced in place by its
    // text (a collector step may run); null for other values.
    const char* ToCString() const;
    static LuaStackSlot PushLightUserdata(lua_State* L, void* pointer);
    // A new pointer-sized full userdata holding the pointer, with the
    // handle's table (when it holds one) as metatable. The stack grows
    // first; at the engine's limit (8,000 values) "stack overflow" is raised.
    static LuaStackSlot PushBoxedPointer(lua_State* L, void* pointer, const LuaAttachedHandle& metatable);
    // A collector step if due, then a new table.
    static LuaStackSlot PushNewTable(lua_State* L, int32_t arraySize, int32_t hashSize);
    static LuaStackSlot PushCClosure(lua_State* L, LuaHostFunction function, int32_t n);
    // Pushes a new table, stores it as t[name] with __newindex handlers and
    // leaves it on the stack.
    LuaStackSlot CreateTableField(const char* name) const;
    // LuaSetMetatable at the slot's index.
    void SetMetatable() const;
    // The frame gets exactly index values.
    void RestoreTop() const;
};

// A function already pushed with its arguments.
struct LuaPendingCall {
    lua_State* state;
    int32_t argumentCount;
};

// LuaPCall of the pending call; answers the slot of the first result (the
// function's former slot), which holds the error value after a failure.
LuaStackSlot LuaProtectedCallSlot(LuaPendingCall call, int32_t wantedResults, int32_t handlerIndex);
