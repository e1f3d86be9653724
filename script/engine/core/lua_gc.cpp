/*
 * Reclaims unreachable objects by incremental mark and sweep, in slices that run between pieces of
 * script work. SingleStep moves the shared state through pause, propagate, string sweep, object
 * sweep and finalize; LuaGcStep spends a budget on it and LuaGcFullCollect drives it to the end.
 * White objects are not yet reached, gray ones wait for traversal and black ones are done. Marking
 * ends in Atomic, which must run in one piece. The barrier functions keep the colours valid when a
 * script stores references between slices.
 */
#include "script/engine/core/lua_gc.h"

#include "basic/debug_logger.h"
#include "script/engine/core/lua_call.h"
#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_hook.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_object_free.h"
#include "script/engine/core/lua_proto.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_tag_methods.h"
#include "script/engine/core/lua_upvalue.h"

#include <cstring>

namespace {

constexpr uint8_t kWhites = LUA_MARK_WHITE0 | LUA_MARK_WHITE1;
constexpr uint8_t kWeakKeys = LUA_MARK_FINALIZED;  // the same bit, on tables
constexpr uint8_t kWeakValues = LUA_MARK_WEAKVALUES;
constexpr int32_t kSweepCount = 40;
// The costs are charged to the budget in LuaGcStep, on the same scale as the bytes that
// propagation reports.
constexpr int32_t kSweepCost = 400;
constexpr int32_t kSweepStringsCost = 10;
constexpr int32_t kFinalizeCost = 100;

// The exclusive or leaves the one white bit that is not current. After the flip in Atomic it is
// the colour of objects that were not reached.
uint8_t OtherWhite(const LuaGlobalState* g) { return LuaCurrentWhite(g) ^ kWhites; }
bool IsGray(const LuaGcHeader* o) { return (o->marks & (kWhites | LUA_MARK_BLACK)) == 0; }
// Just the colour bits change; the fixed and finalized bits survive, and later cycles depend on
// them.
void MakeWhite(const LuaGlobalState* g, LuaGcHeader* o) {
    o->marks = static_cast<uint8_t>((o->marks & ~(kWhites | LUA_MARK_BLACK)) | LuaCurrentWhite(g));
}
void MarkTable(LuaGlobalState* g, LuaTable* t) {
    if (t != nullptr && LuaIsWhite(t)) LuaGcMarkObject(g, t);
}
void MarkKey(LuaGlobalState* g, const LuaTableNode* n) {
    LuaValue key;
    key.value = n->keyValue;
    key.tag = n->keyTag;
    LuaGcMarkValue(g, &key);
}
void MarkTypeMetatables(LuaGlobalState* g) {
    for (LuaTable* mt : g->typeMetatables) MarkTable(g, mt);
}

size_t TableBytes(const LuaTable* t) {
    size_t bytes = sizeof(LuaTable) + static_cast<size_t>(t->arraySize) * sizeof(LuaValue);
    if (!LuaTableHasEmptyHash(t)) bytes += static_cast<size_t>(LuaTableNodeCount(t)) * sizeof(LuaTableNode);
    return bytes;
}

// Answers the bytes traversed.
size_t TraverseTable(lua_State* L, LuaTable* t) {
    LuaGlobalState* g = L->global;
    // The weak bits are worked out afresh on each traversal, since the metatable or its mode may
    // have changed.
    t->marks &= static_cast<uint8_t>(~(kWeakKeys | kWeakValues));
    bool weakKeys = false;
    bool weakValues = false;
    if (t->metatable != nullptr) {
        MarkTable(g, t->metatable);
        const LuaValue* mode = LuaFastHandler(L, t->metatable, LUA_EVENT_MODE);
        if (mode != nullptr && mode->tag == LUA_TAG_STRING) {
            const LuaString* s = LuaAsString(mode);
            weakKeys = std::memchr(s->Bytes(), 'k', s->length) != nullptr;
            weakValues = std::memchr(s->Bytes(), 'v', s->length) != nullptr;
        }
    }
    if (weakKeys || weakValues) {
        t->marks = static_cast<uint8_t>(t->marks & ~LUA_MARK_BLACK);  // stays gray
        if (weakKeys) t->marks |= kWeakKeys;
        if (weakValues) t->marks |= kWeakValues;
        t->grayLink = g->weak;
        g->weak = t;
        // With both sides weak nothing in the table keeps an object alive, so there is nothing to
        // mark.
        if (weakKeys && weakValues) return TableBytes(t);
    }
    if (!weakValues) {
        for (int32_t i = 0; i < t->arraySize; ++i) LuaGcMarkValue(g, &t->array[i]);
    }
    if (!LuaTableHasEmptyHash(t)) {
        for (int32_t i = LuaTableNodeCount(t) - 1; i >= 0; --i) {
            LuaTableNode* n = &t->node[i];
            if (LuaIsNil(&n->value)) {
                // The key object may be freed while its node stays in the table, so the tag is
                // changed to keep the stale pointer from being taken for a live key. Tags up to
                // the number tag hold no object.
                if (n->keyTag > LUA_TAG_NUMBER) n->keyTag = LUA_TAG_DEADKEY;
                continue;
            }
            // With weak keys the values are still marked, so a value that refers to its own key
            // keeps that entry alive.
            if (!weakKeys) MarkKey(g, n);
            if (!weakValues) LuaGcMarkValue(g, &n->value);
        }
    }
    return TableBytes(t);
}

size_t TraverseClosure(LuaGlobalState* g, LuaClosureHeader* c) {
    MarkTable(g, c->environment);
    if (c->kind == 1) {
        LuaCClosure* host = static_cast<LuaCClosure*>(c);
        for (int32_t i = 0; i < c->upvalueCount; ++i) LuaGcMarkValue(g, &host->Upvalues()[i]);
        return LuaCClosureSize(c->upvalueCount);
    }
    LuaScriptClosure* script = static_cast<LuaScriptClosure*>(c);
    if (script->proto != nullptr && LuaIsWhite(script->proto)) LuaGcMarkObject(g, script->proto);
    for (int32_t i = 0; i < c->upvalueCount; ++i) {
        LuaUpvalue* uv = script->Upvalues()[i];
        // A slot is null until the creator of the closure has filled it.
        if (uv != nullptr && LuaIsWhite(uv)) LuaGcMarkObject(g, uv);
    }
    return LuaScriptClosureSize(c->upvalueCount);
}

void ResizeCallRecords(lua_State* L, int32_t newCount) {
    // The current record is kept as an index across the resize because the array can move. The new
    // count must be larger than this index.
    const ptrdiff_t inUse = L->currentCall - L->callRecords;
    L->callRecords = LuaMemResizeVector(L, L->callRecords, static_cast<size_t>(L->callRecordCount),
                                        static_cast<size_t>(newCount), LUA_LIMIT_CALL_RECORDS);
    L->callRecordCount = newCount;
    L->currentCall = L->callRecords + inUse;
    L->endCallRecords = L->callRecords + newCount - 1;
}

size_t TraverseThread(LuaGlobalState* g, lua_State* L) {
    // Threads are always traversed again in the atomic phase.
    L->marks = static_cast<uint8_t>(L->marks & ~LUA_MARK_BLACK);
    // The thread joins the second list and loses its black bit, because its stack changes without
    // a barrier; Atomic traverses it once more.
    L->grayLink = g->grayAgain;
    g->grayAgain = L;
    LuaGcMarkValue(g, &L->globals);
    LuaValue* limit = L->top;
    for (const LuaCallRecord* ci = L->callRecords; ci <= L->currentCall; ++ci) {
        if (limit < ci->top) limit = ci->top;
    }
    for (LuaValue* slot = L->stack; slot < L->top; ++slot) LuaGcMarkValue(g, slot);
    // Slots above the top may hold leftovers of finished calls. They are not marked, so they are
    // cleared before the objects they refer to can be freed.
    for (LuaValue* slot = L->top; slot <= limit && slot < L->stack + L->stackSize; ++slot) LuaSetNil(slot);
    const ptrdiff_t recordsInUse = L->currentCall - L->callRecords + 1;
    // The array is halved when less than a quarter is in use, which leaves room to grow again. An
    // array past the normal limit is left to LuaRestoreCallLimit.
    if (L->callRecordCount <= LUA_MAX_CALL_RECORDS && L->callRecordCount > 2 * LUA_BASIC_CALL_RECORDS &&
        L->callRecordCount > 4 * recordsInUse) {
        ResizeCallRecords(L, L->callRecordCount / 2);
    }
    const ptrdiff_t slotsInUse = limit - L->stack + 1;
    if (L->stackSize > 2 * (LUA_BASIC_STACK_SIZE + LUA_EXTRA_STACK) && L->stackSize > 4 * slotsInUse) {
        LuaReallocStack(L, (L->stackSize - LUA_EXTRA_STACK) / 2);
    }
    return sizeof(lua_State) + static_cast<size_t>(L->stackSize) * sizeof(LuaValue) +
           static_cast<size_t>(L->callRecordCount) * sizeof(LuaCallRecord);
}

size_t TraverseProto(LuaGlobalState* g, LuaProto* p) {
    // Names and nested prototypes can be null, so the helper tests for that before the colour.
    auto mark = [g](LuaGcHeader* o) {
        if (o != nullptr && LuaIsWhite(o)) LuaGcMarkObject(g, o);
    };
    mark(p->source);
    for (int32_t i = 0; i < p->constantCount; ++i) LuaGcMarkValue(g, &p->constants[i]);
    for (int32_t i = 0; i < p->upvalueNameCount; ++i) mark(p->upvalueNames[i]);
    for (int32_t i = 0; i < p->protoCount; ++i) mark(p->protos[i]);
    for (int32_t i = 0; i < p->localVarCount; ++i) mark(p->localVars[i].name);
    return sizeof(LuaProto) + static_cast<size_t>(p->constantCount) * sizeof(LuaValue) +
           static_cast<size_t>(p->codeCount) * sizeof(LuaInstruction) +
           static_cast<size_t>(p->protoCount) * sizeof(LuaProto*) +
           static_cast<size_t>(p->lineInfoCount) * sizeof(int32_t) +
           static_cast<size_t>(p->localVarCount) * sizeof(LuaLocalVarInfo) +
           static_cast<size_t>(p->upvalueNameCount) * sizeof(LuaString*);
}

// Traverses the first gray object; answers its size in bytes.
size_t PropagateOne(lua_State* L) {
    LuaGlobalState* g = L->global;
    LuaGcHeader* o = g->gray;
    // The object is blackened before its traversal, because weak tables and threads take the bit
    // off again there.
    o->marks |= LUA_MARK_BLACK;
    switch (o->tag) {
        case LUA_TAG_TABLE: {
            LuaTable* t = static_cast<LuaTable*>(o);
            // The object leaves the gray list before it is traversed: traversal puts new objects
            // at the head and may reuse this same link for the weak or second list.
            g->gray = t->grayLink;
            return TraverseTable(L, t);
        }
        case LUA_TAG_FUNCTION: {
            LuaClosureHeader* c = static_cast<LuaClosureHeader*>(o);
            g->gray = c->grayLink;
            return TraverseClosure(g, c);
        }
        case LUA_TAG_THREAD: {
            lua_State* thread = static_cast<lua_State*>(o);
            g->gray = thread->grayLink;
            return TraverseThread(g, thread);
        }
        case LUA_TAG_PROTO: {
            LuaProto* p = static_cast<LuaProto*>(o);
            g->gray = p->grayLink;
            return TraverseProto(g, p);
        }
        default:
            g->gray = nullptr;  // nothing else is ever on the gray list
            return 0;
    }
}

size_t PropagateAll(lua_State* L) {
    size_t bytes = 0;
    while (L->global->gray != nullptr) bytes += PropagateOne(L);
    return bytes;
}

void MarkRoots(lua_State* L) {
    LuaGlobalState* g = L->global;
    // Starting with empty lists drops whatever an abandoned marking left on them.
    g->gray = nullptr;
    g->grayAgain = nullptr;
    g->weak = nullptr;
    if (LuaIsWhite(g->mainThread)) LuaGcMarkObject(g, g->mainThread);
    LuaGcMarkValue(g, &g->mainThread->globals);
    LuaGcMarkValue(g, &g->registry);
    MarkTypeMetatables(g);
    if (g->markHandles != nullptr) g->markHandles(L);
    g->phase = LUA_GC_PROPAGATE;
}

void RemarkOpenUpvalues(LuaGlobalState* g) {
    // The list is circular with the head as its end mark, so an empty list has the head as its own
    // successor.
    for (LuaUpvalue* uv = g->openUpvalueHead.open.next; uv != &g->openUpvalueHead; uv = uv->open.next) {
        // A gray open upvalue was reached, but its value lives in a stack slot that may have
        // changed or belong to a thread nobody reached, so the value is marked here.
        if (IsGray(uv)) LuaGcMarkValue(g, uv->location);
    }
}

bool HasFinalizer(lua_State* L, LuaUserdata* u) {
    return u->metatable != nullptr && LuaFastHandler(L, u->metatable, LUA_EVENT_GC) != nullptr;
}

// Appends a userdata to the circular to-be-finalized list.
void AppendToBeFinalized(LuaGlobalState* g, LuaGcHeader* o) {
    // The pointer names the last element and its successor is the first. After appending A and
    // then B it points to B, B leads to A and A to B, so both ends are found without a search.
    if (g->toBeFinalized == nullptr) {
        o->next = o;
    } else {
        o->next = g->toBeFinalized->next;
        g->toBeFinalized->next = o;
    }
    g->toBeFinalized = o;
}

// Moves the white, not yet finalized userdata with a "__gc" handler (all
// of them with `all`) to the to-be-finalized list; answers their bytes.
size_t SeparateFinalizable(lua_State* L, bool all) {
    LuaGlobalState* g = L->global;
    size_t separated = 0;
    // Userdata are chained behind the main thread, apart from the start of the object list, which
    // is what makes the cast below valid.
    LuaGcHeader** link = &g->mainThread->next;
    while (*link != nullptr) {
        LuaGcHeader* o = *link;
        LuaUserdata* u = static_cast<LuaUserdata*>(o);
        if ((!all && !LuaIsWhite(o)) || (o->marks & LUA_MARK_FINALIZED) != 0) {
            link = &o->next;
            continue;
        }
        // The flag is set even when there is no handler, so a userdata passed over here is not
        // looked at again by a later cycle.
        o->marks |= LUA_MARK_FINALIZED;
        if (!HasFinalizer(L, u)) {
            link = &o->next;
            continue;
        }
        separated += LuaUserdataSize(u->length);
        *link = o->next;
        AppendToBeFinalized(g, o);
    }
    return separated;
}

// An entry whose key or value is this is removed from a weak table.
// 8-bit strings are never removed: they are marked instead.
bool IsCleared(const LuaValue* v, bool isKey) {
    if (!LuaIsCollectable(v)) return false;
    LuaGcHeader* o = v->value.object;
    if (v->tag == LUA_TAG_STRING) {
        // Taking off the white bits lets the string survive the coming sweep; strings count as
        // values, not as references to be cleared.
        o->marks = static_cast<uint8_t>(o->marks & ~kWhites);
        return false;
    }
    if (LuaIsWhite(o)) return true;
    // A userdata awaiting its finalizer disappears as a weak value but stays as a weak key, so the
    // finalizer can still look up data stored under it.
    return !isKey && v->tag == LUA_TAG_USERDATA && (o->marks & LUA_MARK_FINALIZED) != 0;
}

void ClearWeakTables(LuaGlobalState* g) {
    for (LuaGcHeader* o = g->weak; o != nullptr; o = static_cast<LuaTable*>(o)->grayLink) {
        LuaTable* t = static_cast<LuaTable*>(o);
        if ((t->marks & kWeakValues) != 0) {
            for (int32_t i = 0; i < t->arraySize; ++i) {
                if (IsCleared(&t->array[i], false)) LuaSetNil(&t->array[i]);
            }
        }
        if (LuaTableHasEmptyHash(t)) continue;
        for (int32_t i = LuaTableNodeCount(t) - 1; i >= 0; --i) {
            LuaTableNode* n = &t->node[i];
            if (LuaIsNil(&n->value)) continue;
            LuaValue key;
            key.value = n->keyValue;
            key.tag = n->keyTag;
            if (IsCleared(&key, true) || IsCleared(&n->value, false)) {
                LuaSetNil(&n->value);
                // The node keeps its place while its key is marked dead, as in TraverseTable.
                if (n->keyTag > LUA_TAG_NUMBER) n->keyTag = LUA_TAG_DEADKEY;
            }
        }
    }
}

void Atomic(lua_State* L) {
    LuaGlobalState* g = L->global;
    // The steps from here to the flip of the white must not be split up, since a script running in
    // between could change references that were already followed.
    RemarkOpenUpvalues(g);
    PropagateAll(L);
    // Weak tables go through traversal again because their strong parts may have gained
    // references; doing so also rebuilds the weak list for ClearWeakTables.
    g->gray = g->weak;
    g->weak = nullptr;
    if (LuaIsWhite(L)) LuaGcMarkObject(g, L);
    MarkTypeMetatables(g);
    if (g->markHandles != nullptr) g->markHandles(L);
    PropagateAll(L);
    // This list holds the threads and the tables written to after they were traversed.
    g->gray = g->grayAgain;
    g->grayAgain = nullptr;
    PropagateAll(L);
    // With all marking done, a userdata that is still white is truly unreachable and its finalizer
    // may be scheduled.
    size_t separated = SeparateFinalizable(L, false);
    if (g->toBeFinalized != nullptr) {
        LuaGcHeader* o = g->toBeFinalized;
        do {
            o = o->next;
            // Pending userdata are marked with everything they refer to, so that their finalizers
            // find it intact.
            if (LuaIsWhite(o)) LuaGcMarkObject(g, o);
        } while (o != g->toBeFinalized);
    }
    separated += PropagateAll(L);
    // Clearing waits until the pending userdata are marked; earlier, objects that their finalizers
    // still need would be dropped from weak tables.
    ClearWeakTables(g);
    // From here on new objects get the other white, so the sweep can tell them from the unreached
    // ones, which keep the old white.
    g->currentWhite ^= kWhites;
    g->stringSweepPosition = 0;
    g->sweepPosition = &g->objectList;
    g->phase = LUA_GC_SWEEP_STRINGS;
    // The estimate leaves out userdata waiting for finalizers and what was marked for their sake,
    // as that memory should go soon.
    g->estimate = g->bytesInUse - static_cast<uint32_t>(separated);
}

LuaGcHeader** SweepList(lua_State* L, LuaGcHeader** link, int32_t count);

void SweepWholeList(lua_State* L, LuaGcHeader** link) {
    while (*link != nullptr) link = SweepList(L, link, kSweepCount);
}

// Sweeps up to count objects from link on; answers where it stopped.
LuaGcHeader** SweepList(lua_State* L, LuaGcHeader** link, int32_t count) {
    LuaGlobalState* g = L->global;
    const uint8_t dead = OtherWhite(g);
    LuaGcHeader* o;
    while ((o = *link) != nullptr && count-- > 0) {
        if (o->tag == LUA_TAG_THREAD) {
            // Open upvalues hang on their thread and not on the object list, so they are swept
            // along with it.
            SweepWholeList(L, reinterpret_cast<LuaGcHeader**>(&static_cast<lua_State*>(o)->openUpvalues));
        }
        if ((o->marks & dead) == 0 || (o->marks & LUA_MARK_FIXED) != 0) {
            // Survivors get the current white and are ready for the next cycle.
            MakeWhite(g, o);
            link = &o->next;
        } else {
            *link = o->next;
            LuaFreeObject(L, o);
        }
    }
    return link;
}

void CheckSizes(lua_State* L) {
    LuaGlobalState* g = L->global;
    // A table of 1024 buckets with 200 strings is under a quarter full and shrinks to 512,
    // provided the minimum size allows it.
    if (g->strings.count < static_cast<uint32_t>(g->strings.size / 4) && g->strings.size > 2 * LUA_MIN_STRING_TABLE) {
        LuaResizeStringTable(L, g->strings.size / 2);
    }
    // The buffer halves once per cycle, for example from 256 to 128 and then 64, so one long text
    // does not hold its memory for good.
    if (g->buffer.capacity > 64) {
        const uint32_t capacity = g->buffer.capacity / 2;
        g->buffer.data = static_cast<char*>(LuaMemRealloc(L, g->buffer.data, g->buffer.capacity, capacity));
        g->buffer.capacity = capacity;
        if (g->buffer.length > capacity) g->buffer.length = capacity;
    }
}

void ReduceEstimate(LuaGlobalState* g, uint32_t before) {
    const uint32_t freed = before - g->bytesInUse;
    // Stops at 0, since the subtraction would wrap around in unsigned arithmetic.
    g->estimate = g->estimate > freed ? g->estimate - freed : 0;
}

void LogFinalizerError(lua_State* L) {
    const LuaValue* error = L->top - 1;
    const char* text = error->tag == LUA_TAG_STRING ? LuaAsString(error)->Bytes() : LuaTypeNames[error->tag];
    LOG(lua, 1, "error in finalizer: %s", text);
}

// Runs the first pending finalizer in its own protected call; an error
// is logged and dropped.
void CallFinalizer(lua_State* L) {
    LuaGlobalState* g = L->global;
    LuaGcHeader* o = g->toBeFinalized->next;
    if (o == g->toBeFinalized) {
        g->toBeFinalized = nullptr;
    } else {
        g->toBeFinalized->next = o->next;
    }
    LuaGcHeader* main = g->mainThread;
    // The userdata goes back behind the main thread as an ordinary object. It is still flagged as
    // finalized, so a later cycle frees it without a second call unless it is reachable again.
    o->next = main->next;
    main->next = o;
    MakeWhite(g, o);
    LuaUserdata* u = static_cast<LuaUserdata*>(o);
    const LuaValue* handler = u->metatable != nullptr ? LuaFastHandler(L, u->metatable, LUA_EVENT_GC) : nullptr;
    if (handler == nullptr) return;
    const uint32_t threshold = g->threshold;
    // Raising the threshold to twice the current use keeps the collector from starting a step
    // inside the finalizer in the usual case; the old value returns afterwards.
    g->threshold = 2 * g->bytesInUse;
    // A finalizer runs whenever the collector gets to it: no hook stops it
    // on behalf of the code that happened to allocate.
    const LuaHookSuspension suspension(L);
    LuaEnsureStack(L, 2);
    LuaPushValue(L, handler);
    LuaValue self;
    LuaSetObject(&self, o);
    LuaPushValue(L, &self);
    if (LuaPCall(L, 1, 0, 0) != LUA_STATUS_OK) {
        LogFinalizerError(L);
        // A failed call leaves the error value on the stack, and it has to go so the interrupted
        // code finds its stack unchanged.
        --L->top;
    }
    g->threshold = threshold;
}

// One piece of work of the current phase; answers its cost.
int64_t SingleStep(lua_State* L) {
    LuaGlobalState* g = L->global;
    switch (g->phase) {
        case LUA_GC_PAUSE:
            MarkRoots(L);
            return 0;
        case LUA_GC_PROPAGATE:
            if (g->gray != nullptr) return static_cast<int64_t>(PropagateOne(L));
            Atomic(L);
            return 0;
        case LUA_GC_SWEEP_STRINGS: {
            const uint32_t before = g->bytesInUse;
            // One bucket is swept per step, and the position carries over to the next one.
            SweepWholeList(L, &g->strings.buckets[g->stringSweepPosition++]);
            if (g->stringSweepPosition >= g->strings.size) g->phase = LUA_GC_SWEEP;
            ReduceEstimate(g, before);
            return kSweepStringsCost;
        }
        case LUA_GC_SWEEP: {
            const uint32_t before = g->bytesInUse;
            g->sweepPosition = SweepList(L, g->sweepPosition, kSweepCount);
            // The end of the list is the one moment to shrink the shared buffers; finalizers come
            // after the sweep.
            if (*g->sweepPosition == nullptr) {
                CheckSizes(L);
                g->phase = LUA_GC_FINALIZE;
            }
            ReduceEstimate(g, before);
            return kSweepCost;
        }
        case LUA_GC_FINALIZE:
            if (g->toBeFinalized != nullptr) {
                CallFinalizer(L);
                if (g->estimate > kFinalizeCost) g->estimate -= kFinalizeCost;
                return kFinalizeCost;
            }
            g->phase = LUA_GC_PAUSE;
            g->debt = 0;
            return 0;
        default:
            return 0;
    }
}

void SetThreshold(LuaGlobalState* g) {
    // An estimate of 100000 with a pause of 200 sets the threshold to 200000. Dividing first keeps
    // the product smaller, at the price of rounding down to whole hundreds.
    g->threshold = static_cast<uint32_t>((g->estimate / 100) * static_cast<uint32_t>(g->pause));
}

}  // namespace

bool LuaGcIsDead(const LuaGlobalState* g, const LuaGcHeader* o) {
    // Meaningful between the flip in Atomic and the end of the sweep, when unreached objects still
    // carry the old white.
    return (o->marks & OtherWhite(g)) != 0 && (o->marks & LUA_MARK_FIXED) == 0;
}

void LuaGcStep(lua_State* L) {
    LuaGlobalState* g = L->global;
    // A multiplier of 200 gives a budget of 2000; 0 means practically no limit, so the cycle runs
    // to its end.
    int64_t budget = g->stepMultiplier == 0 ? 2147483646 : 10 * static_cast<int64_t>(g->stepMultiplier);
    g->debt += g->bytesInUse - g->threshold;
    do {
        budget -= SingleStep(L);
        if (g->phase == LUA_GC_PAUSE) break;
    } while (budget > 0);
    if (g->phase != LUA_GC_PAUSE) {
        // A small debt lets 1024 more bytes be allocated before the next step. A larger one makes
        // the next step due at once and is paid off by 1024 each time: 3000 becomes 1976, then
        // 952, if nothing is added.
        if (g->debt < 1024) {
            g->threshold = g->bytesInUse + 1024;
        } else {
            g->debt -= 1024;
            g->threshold = g->bytesInUse;
        }
    } else {
        SetThreshold(g);
    }
}

void LuaGcFullCollect(lua_State* L) {
    LuaGlobalState* g = L->global;
    // A marking that has begun is thrown away, because objects that became garbage since then may
    // already be black.
    if (g->phase <= LUA_GC_PROPAGATE) {
        // This sweep frees nothing: it only makes every object white again.
        g->stringSweepPosition = 0;
        g->sweepPosition = &g->objectList;
        g->gray = nullptr;
        g->grayAgain = nullptr;
        g->weak = nullptr;
        g->phase = LUA_GC_SWEEP_STRINGS;
    }
    while (g->phase != LUA_GC_FINALIZE) SingleStep(L);
    // Marking starts again straight from the finalize phase. Finalizers still pending stay on
    // their list, are kept alive by Atomic and run in the last loop.
    MarkRoots(L);
    while (g->phase != LUA_GC_PAUSE) SingleStep(L);
    SetThreshold(g);
}

int32_t LuaGc(lua_State* L, int32_t what, int32_t data) {
    LuaGlobalState* g = L->global;
    switch (what) {
        case LUA_GC_STOP:
            // The threshold is set so high that normal allocation does not reach it, which holds
            // off automatic steps.
            g->threshold = 0xFFFFFFFDu;
            return 0;
        case LUA_GC_RESTART:
            g->threshold = g->bytesInUse;
            return 0;
        case LUA_GC_COLLECT:
            LuaGcFullCollect(L);
            return 0;
        case LUA_GC_COUNT_KB:
            return static_cast<int32_t>(g->bytesInUse >> 10);
        case LUA_GC_COUNT_BYTES:
            // This is the remainder of the kilobyte count: 5000 bytes are reported as 4 and 904.
            return static_cast<int32_t>(g->bytesInUse & 0x3FF);
        case LUA_GC_STEP: {
            // The shift is done in 64 bits, so a large count of kilobytes does not overflow.
            const uint64_t wanted = static_cast<uint64_t>(static_cast<uint32_t>(data)) << 10;
            // Lowering the threshold makes the steps see that many bytes as extra debt. With 0 it
            // equals the bytes in use, so the loop still makes one step.
            g->threshold = wanted <= g->bytesInUse ? g->bytesInUse - static_cast<uint32_t>(wanted) : 0;
            while (g->threshold <= g->bytesInUse) {
                LuaGcStep(L);
                if (g->phase == LUA_GC_PAUSE) return 1;
            }
            return 0;
        }
        case LUA_GC_SET_PAUSE: {
            const int32_t previous = g->pause;
            g->pause = data;
            return previous;
        }
        case LUA_GC_SET_STEP_MULTIPLIER: {
            const int32_t previous = g->stepMultiplier;
            g->stepMultiplier = data;
            return previous;
        }
        default:
            return -1;
    }
}

void LuaGcBarrier(lua_State* L, LuaGcHeader* black, LuaGcHeader* white) {
    LuaGlobalState* g = L->global;
    if (g->phase == LUA_GC_PROPAGATE) {
        // During marking the new target is marked at once, because a black object will not be
        // traversed again and must not refer to a white one.
        LuaGcMarkObject(g, white);
    } else {
        // In the other phases nothing needs marking; turning the owner white spares further
        // barriers for it.
        MakeWhite(g, black);
    }
}

void LuaGcTableBackBarrier(lua_State* L, LuaTable* t) {
    LuaGlobalState* g = L->global;
    t->marks = static_cast<uint8_t>(t->marks & ~LUA_MARK_BLACK);
    // The whole table waits for a second traversal in Atomic, so many writes cost one visit. It
    // must not be on another gray list, since its single link is overwritten.
    t->grayLink = g->grayAgain;
    g->grayAgain = t;
}

void LuaGcLinkClosedUpvalue(lua_State* L, LuaUpvalue* uv) {
    LuaGlobalState* g = L->global;
    uv->next = g->objectList;
    g->objectList = uv;
    // An upvalue that is not gray needs no colour change. A gray one may not stay so once it is
    // closed, because gray upvalues get their value marked through the open list, which it has
    // left.
    if (!IsGray(uv)) return;
    if (g->phase == LUA_GC_PROPAGATE) {
        uv->marks |= LUA_MARK_BLACK;
        LuaGcMarkValue(g, uv->location);
    } else {
        MakeWhite(g, uv);
    }
}

void LuaGcSeparateAllFinalizable(lua_State* L) { SeparateFinalizable(L, true); }

// Finalizers may make new userdata, but those are not added to the pending list here, so the loop
// works off what was separated before.
void LuaGcCallAllFinalizers(lua_State* L) {
    while (L->global->toBeFinalized != nullptr) CallFinalizer(L);
}
