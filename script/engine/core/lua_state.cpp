/*
 * Builds and tears down a script state and keeps its lists of objects and attached handles.
 * Creation fills in the block by hand, then runs the allocating part under protection, so a
 * failure there ends in the same cleanup that a normal close uses. Closing runs the finalizers
 * first, while the state still works, and then releases objects, strings, buffers and lastly the
 * block itself. Attached handles form a doubly linked list between two markers, which the marking
 * hook walks so that the objects they hold get marked.
 */
#include "script/engine/core/lua_state.h"

#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_object_free.h"
#include "script/engine/core/lua_reserved_words.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"
#include "script/engine/core/lua_upvalue.h"

#include <new>

namespace {

// The thread record and the global state, allocated as one block.
struct StateBlock {
    // Must stay the first member: closing casts the thread pointer back to the whole block.
    lua_State thread;
    LuaGlobalState global;
};

// Position i fills eventNames[i], so the order here fixes which event each name belongs to.
const char* const kEventNames[LUA_EVENT_COUNT] = {
    "__index", "__newindex", "__gc", "__mode", "__eq",  "__add", "__sub",    "__mul",  "__div",
    "__mod",   "__pow",      "__unm", "__len", "__lt",  "__le",  "__concat", "__call",
};

// Runs protected. Each array is stored in the thread as soon as it exists, so the cleanup finds it
// if a later allocation fails.
void OpenState(lua_State* L, void*) {
    LuaGlobalState* g = L->global;
    LuaValue* stack = LuaMemResizeVector<LuaValue>(L, nullptr, 0, LUA_BASIC_STACK_SIZE + LUA_EXTRA_STACK,
                                                   LUA_LIMIT_STACK_SLOTS);
    L->stack = stack;
    L->stackSize = LUA_BASIC_STACK_SIZE + LUA_EXTRA_STACK;
    for (int32_t i = 0; i < L->stackSize; ++i) LuaSetNil(&stack[i]);
    // Of the 45 slots allocated, 39 lie below this mark and 6 stay in reserve.
    L->stackLast = stack + LUA_BASIC_STACK_SIZE;
    L->top = stack;

    LuaCallRecord* records =
        LuaMemResizeVector<LuaCallRecord>(L, nullptr, 0, LUA_BASIC_CALL_RECORDS, LUA_LIMIT_CALL_RECORDS);
    L->callRecords = records;
    L->callRecordCount = LUA_BASIC_CALL_RECORDS;
    // Points at the last record, not one past it.
    L->endCallRecords = records + LUA_BASIC_CALL_RECORDS - 1;
    L->currentCall = records;
    LuaCallRecord* ci = records;
    ci->function = L->top;
    // Slot 0 holds the nil function, so the base frame starts at slot 1 and its top is slot 21.
    LuaSetNil(L->top++);  // the base record's function
    L->base = ci->base = L->top;
    ci->top = L->top + LUA_MIN_STACK;
    ci->savedPosition = nullptr;
    ci->wantedResults = 0;
    ci->tailCalls = 0;

    LuaSetObject(&L->globals, LuaTableCreate(L, 0, 2));
    LuaSetObject(&g->registry, LuaTableCreate(L, 0, 2));
    // The buckets must exist before the first name is interned below.
    LuaResizeStringTable(L, LUA_MIN_STRING_TABLE);
    for (int i = 0; i < LUA_EVENT_COUNT; ++i) {
        g->eventNames[i] = LuaInternText(L, kEventNames[i]);
        LuaFixObject(g->eventNames[i]);
    }
    LuaLexInit(L);
    // Interned now, so the message already exists as a string when memory runs out.
    LuaFixObject(LuaInternText(L, "not enough memory"));
    // Comes last so that the count includes everything allocated while opening.
    g->threshold = 4 * g->bytesInUse;
}

}  // namespace

void LuaLinkObject(lua_State* L, LuaGcHeader* object, uint8_t tag) {
    LuaGlobalState* g = L->global;
    object->tag = tag;
    object->marks = LuaCurrentWhite(g);
    // New objects go to the front, so the main thread, first on the list, stays at its end.
    object->next = g->objectList;
    g->objectList = object;
}

lua_State* LuaNewState(LuaAllocator allocator, void* userValue) {
    void* block = allocator(userValue, nullptr, 0, sizeof(StateBlock), "lua_State", 0);
    if (block == nullptr) return nullptr;
    // The empty parentheses zero the block, so the stack, string table and buffer start out null
    // or zero. Cleanup after a failed opening depends on that.
    StateBlock* state = new (block) StateBlock();
    lua_State* L = &state->thread;
    LuaGlobalState* g = &state->global;

    // The extra bit never reaches new objects, since LuaCurrentWhite masks it out.
    g->currentWhite = LUA_MARK_WHITE0 | LUA_MARK_FIXED;
    L->next = nullptr;
    L->tag = LUA_TAG_THREAD;
    L->marks = LuaCurrentWhite(g) | LUA_MARK_FIXED | LUA_MARK_MAINTHREAD;
    L->global = g;
    LuaSetNil(&L->globals);
    LuaSetNil(&L->environmentSlot);

    g->allocator = allocator;
    g->allocatorUserValue = userValue;
    g->mainThread = L;
    LuaSetNil(&g->registry);
    g->phase = LUA_GC_PAUSE;
    g->objectList = L;
    g->sweepPosition = &g->objectList;
    g->bytesInUse = sizeof(StateBlock);
    g->pause = 200;
    g->stepMultiplier = 200;
    g->closing = 0;
    // An empty ring is a head that points at itself both ways.
    g->openUpvalueHead.open.previous = &g->openUpvalueHead;
    g->openUpvalueHead.open.next = &g->openUpvalueHead;
    // With a marker at both ends, attaching and detaching need no null checks.
    g->handleHead.next = &g->handleTail;
    g->handleHead.previous = nullptr;
    g->handleTail.next = nullptr;
    g->handleTail.previous = &g->handleHead;
    g->debugOutput = nullptr;
    g->debugOutputUserValue = nullptr;

    if (LuaRunProtected(L, &OpenState, nullptr) != LUA_STATUS_OK) {
        LuaCloseStateBlocks(L);
        return nullptr;
    }
    g->markHandles = &LuaMarkAttachedObjects;
    g->panic = &LuaDefaultPanic;
    return L;
}

void LuaCloseStateBlocks(lua_State* L) {
    LuaGlobalState* g = L->global;
    // The stack is still null when opening failed at its very first allocation.
    if (L->stack != nullptr) LuaCloseUpvalues(L, L->stack);
    g->currentWhite = LUA_MARK_WHITE0 | LUA_MARK_WHITE1 | LUA_MARK_MAINTHREAD;
    // Everything but the main thread goes, fixed objects included.
    LuaGcHeader* o = g->objectList;
    while (o != nullptr) {
        // Read before the object is freed, as the link lies inside it.
        LuaGcHeader* next = o->next;
        // The main thread shares its block with the global state and goes with it at the end.
        if (o != L) LuaFreeObject(L, o);
        o = next;
    }
    g->objectList = L;
    L->next = nullptr;
    // Strings hang in the bucket chains, linked through the same next field, and need their own
    // pass.
    for (int32_t i = 0; i < g->strings.size; ++i) {
        LuaGcHeader* s = g->strings.buckets[i];
        while (s != nullptr) {
            LuaGcHeader* next = s->next;
            LuaFreeStringObject(L, s);
            s = next;
        }
        g->strings.buckets[i] = nullptr;
    }
    LuaMemFreeVector(L, g->strings.buckets, static_cast<size_t>(g->strings.size));
    g->strings.buckets = nullptr;
    g->strings.size = 0;
    LuaMemFree(L, g->buffer.data, g->buffer.capacity);
    LuaMemFreeVector(L, L->callRecords, static_cast<size_t>(L->callRecordCount));
    LuaMemFreeVector(L, L->stack, static_cast<size_t>(L->stackSize));
    // Copied out first, because the global state that holds them is destroyed before the final
    // call.
    LuaAllocator allocator = g->allocator;
    void* userValue = g->allocatorUserValue;
    StateBlock* block = reinterpret_cast<StateBlock*>(L);
    block->~StateBlock();
    allocator(userValue, block, sizeof(StateBlock), 0, "lua.state", 0);
}

void LuaCloseState(lua_State* L) {
    // Whichever thread is passed in, closing works on the main one.
    L = L->global->mainThread;
    L->global->closing = 1;
    LuaCloseUpvalues(L, L->stack);
    // Every userdata with a finalizer is finalized now, reached or not.
    LuaGcSeparateAllFinalizable(L);
    L->messageHandler = 0;
    // Each finalizer runs protected; the loop only repeats after an error
    // outside them (out of stack), and every run takes finalizers off the list.
    do {
        // Back to the base frame before every attempt, so frames left by a run that ended in an
        // error are dropped.
        L->currentCall = L->callRecords;
        L->base = L->top = L->currentCall->base;
        L->hostCallDepth = L->baseHostCallDepth = 0;
    } while (LuaRunProtected(L, [](lua_State* thread, void*) { LuaGcCallAllFinalizers(thread); }, nullptr) !=
             LUA_STATUS_OK);
    LuaCloseStateBlocks(L);
}

void LuaMarkAttachedObjects(lua_State* L) {
    LuaGlobalState* g = L->global;
    for (LuaAttachedLink* link = g->handleHead.next; link != &g->handleTail; link = link->next) {
        const LuaAttachedHandle* handle = static_cast<const LuaAttachedHandle*>(link);
        // The tag test must come first: up to the number tag the word holds no object pointer to
        // look at.
        if (handle->tag > LUA_TAG_NUMBER && LuaIsWhite(handle->value.object)) {
            LuaGcMarkObject(g, handle->value.object);
        }
    }
}

int LuaDefaultPanic(lua_State*) { return 0; }

// The record must not be linked already. In an empty list head->next is the tail marker, so the
// tail's previous link ends up at the new handle.
void LuaAttachHandle(lua_State* L, LuaAttachedHandle* handle) {
    LuaAttachedLink* head = &L->global->handleHead;
    handle->next = head->next;
    head->next->previous = handle;
    handle->previous = head;
    head->next = handle;
}

// Needs no state, only the neighbours, so the handle must be linked when this is called; its own
// links are null afterwards.
void LuaDetachHandle(LuaAttachedHandle* handle) {
    handle->previous->next = handle->next;
    handle->next->previous = handle->previous;
    handle->next = nullptr;
    handle->previous = nullptr;
}
