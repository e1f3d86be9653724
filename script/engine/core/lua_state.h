// The script state: one thread record and the shared global state,
// allocated together through the host's allocator.
#pragma once

#include "script/engine/core/lua_object.h"

#include <cstddef>
#include <cstdint>

// Host allocator: a new size of 0 frees the block; otherwise the block is
// allocated (block null, old size 0) or resized keeping its contents. The
// name is "lua_State" for the state block, "lua.state" for its release and
// "" otherwise; the flag is always 0. Null for a non-zero size is out of
// memory.
typedef void* (*LuaAllocator)(void* userValue, void* block, size_t oldSize, size_t newSize,
                              const char* name, int flag);
typedef int (*LuaPanicFunction)(lua_State* L);
typedef void (*LuaHandleMarkingHook)(lua_State* L);
// The count hook (lua_hook.h).
typedef void (*LuaCountHook)(lua_State* L);
// Receives one zero-terminated piece of the debug output of print and LOG.
typedef void (*LuaDebugOutputSink)(void* userValue, const char16_t* text);

// One active call.
struct LuaCallRecord {
    LuaValue* base;
    LuaValue* function;
    LuaValue* top;
    const LuaInstruction* savedPosition;
    int32_t wantedResults;
    int32_t tailCalls;
};

struct LuaErrorCatcher;

// The record of an attached LuaObject handle; the head and the tail marker
// of the list are two such link pairs in the global state.
struct LuaAttachedLink {
    LuaAttachedLink* next;
    LuaAttachedLink* previous;
};
struct LuaAttachedHandle : LuaAttachedLink {
    LuaValueWord value;
    int32_t tag;
    lua_State* state;
};

// Growable text buffer shared by concatenation, formatting and the lexer.
struct LuaTextBuffer {
    char* data;
    uint32_t length;
    uint32_t capacity;
};

struct LuaGlobalState;

struct lua_State : LuaGcHeader {
    uint8_t status;
    LuaValue* top;
    LuaValue* base;
    LuaGlobalState* global;
    LuaCallRecord* currentCall;
    const LuaInstruction* savedPosition;
    LuaValue* stackLast;
    LuaValue* stack;
    LuaCallRecord* endCallRecords;
    LuaCallRecord* callRecords;
    int32_t stackSize;
    int32_t callRecordCount;
    uint16_t hostCallDepth;
    uint16_t baseHostCallDepth;
    LuaValue globals;
    LuaValue environmentSlot;
    LuaUpvalue* openUpvalues;
    LuaGcHeader* grayLink;
    LuaErrorCatcher* errorCatcher;
    int32_t messageHandler;
    // The count hook: called every hookCount instructions; hookCountdown
    // is 0 while there is none. Off while hooksSuspended.
    LuaCountHook countHook;
    void* countHookUserValue;
    int32_t hookCount;
    int32_t hookCountdown;
    uint8_t hooksSuspended;
};

enum { LUA_EVENT_COUNT = 17, LUA_TYPE_METATABLE_COUNT = 10 };

// Collector phases.
enum : uint8_t {
    LUA_GC_PAUSE = 0,
    LUA_GC_PROPAGATE = 1,
    LUA_GC_SWEEP_STRINGS = 2,
    LUA_GC_SWEEP = 3,
    LUA_GC_FINALIZE = 4,
};

struct LuaStringTable {
    LuaGcHeader** buckets;
    uint32_t count;
    int32_t size;  // a power of two
};

struct LuaGlobalState {
    LuaStringTable strings;
    LuaAllocator allocator;
    void* allocatorUserValue;
    uint8_t currentWhite;
    uint8_t phase;
    int32_t stringSweepPosition;
    LuaGcHeader* objectList;
    LuaGcHeader** sweepPosition;
    LuaGcHeader* gray;
    LuaGcHeader* grayAgain;
    LuaGcHeader* weak;
    LuaGcHeader* toBeFinalized;
    LuaTextBuffer buffer;
    uint32_t threshold;
    uint32_t bytesInUse;
    uint32_t estimate;
    uint32_t debt;
    int32_t pause;
    int32_t stepMultiplier;
    LuaPanicFunction panic;
    LuaValue registry;
    lua_State* mainThread;
    LuaUpvalue openUpvalueHead;
    LuaTable* typeMetatables[LUA_TYPE_METATABLE_COUNT];
    LuaString* eventNames[LUA_EVENT_COUNT];
    LuaHandleMarkingHook markHandles;
    LuaAttachedLink handleHead;     // next: first handle; previous: always null
    LuaAttachedLink handleTail;     // next: always null; previous: last handle
    LuaDebugOutputSink debugOutput;  // null: the platform's debugger output
    void* debugOutputUserValue;
    // Set when LuaCloseState starts: the host's native objects are gone
    // while the last finalizers run.
    uint8_t closing;
};

inline LuaGlobalState* LuaGlobal(lua_State* L) { return L->global; }

// Initial sizes.
enum {
    LUA_BASIC_STACK_SIZE = 39,   // usable slots of a new stack
    LUA_EXTRA_STACK = 6,         // reserve slots beyond stackLast
    LUA_BASIC_CALL_RECORDS = 8,
    LUA_MIN_STACK = 20,          // slots a host frame may use
    LUA_MIN_STRING_TABLE = 32,
    LUA_MAX_CALL_RECORDS = 20000,
};

// Creates and opens a state through the allocator; null when the state
// block cannot be allocated or opening fails (nothing stays allocated).
lua_State* LuaNewState(LuaAllocator allocator, void* userValue);
// Closes the state and releases every block through its allocator.
void LuaCloseState(lua_State* L);
// Releases every object and block of the state, the state block last.
void LuaCloseStateBlocks(lua_State* L);

// The handle-marking hook: marks the white objects held by attached handles.
void LuaMarkAttachedObjects(lua_State* L);
// The default panic function: shows and logs nothing.
int LuaDefaultPanic(lua_State* L);

// Links a handle record at the front of the attached list / unlinks it.
void LuaAttachHandle(lua_State* L, LuaAttachedHandle* handle);
void LuaDetachHandle(LuaAttachedHandle* handle);

// Links a new object at the front of the object list with the current white.
void LuaLinkObject(lua_State* L, LuaGcHeader* object, uint8_t tag);
inline uint8_t LuaCurrentWhite(const LuaGlobalState* g) {
    return g->currentWhite & (LUA_MARK_WHITE0 | LUA_MARK_WHITE1);
}
