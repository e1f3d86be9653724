/*
 * Keeps integer keys from 1 to arraySize directly in an array and the other keys in a node vector,
 * where colliding keys are chained through next. Lookups return the value slot or the address of
 * LuaNilValue, and the set functions compare with that address to tell a missing key from one that
 * holds nil. A missing key goes to LuaTableNewKey; when no node is free, Rehash counts the live
 * keys, resizes both parts and the insertion is repeated. Slot pointers obtained earlier do not
 * survive such a rehash.
 */
#include "script/engine/core/lua_table.h"

#include "script/engine/core/lua_error.h"
#include "script/engine/core/lua_gc.h"
#include "script/engine/core/lua_memory.h"

#include <cstdint>

// Lets lookups walk a hash part of size zero without a null check: its nil key matches no key
// searched for, and its null next ends the walk. Tables share it, so it must be neither written to
// nor freed.
LuaTableNode LuaEmptyNode = {{{0}, LUA_TAG_NIL}, {0}, LUA_TAG_NIL, nullptr};

namespace {

enum : int { kSlices = LUA_MAX_NODE_LOG + 1 };
constexpr uint32_t kMaxArrayKey = 1u << LUA_MAX_NODE_LOG;

// A pointer key folds its high half into its low half.
uint32_t FoldPointer(const void* p) {
    const uint64_t u = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
    return static_cast<uint32_t>(u) ^ static_cast<uint32_t>(u >> 32);
}

LuaTableNode* ByModulo(const LuaTable* t, uint32_t n) {
    // The | 1 keeps the divisor from being zero with a single node. With 8 nodes it is 7, so keys
    // 3 and 10 both start at node 3. An odd divisor spreads aligned pointers, whose low bits are
    // zero and would collide under a mask.
    const uint32_t divisor = static_cast<uint32_t>(LuaTableNodeCount(t) - 1) | 1u;
    return &t->node[n % divisor];
}

LuaTableNode* ByMask(const LuaTable* t, uint32_t n) {
    return &t->node[n & static_cast<uint32_t>(LuaTableNodeCount(t) - 1)];
}

LuaTableNode* MainPosition(const LuaTable* t, int32_t tag, LuaValueWord value) {
    switch (tag) {
        case LUA_TAG_NUMBER:
            return value.number == 0 ? &t->node[0] : ByModulo(t, static_cast<uint32_t>(value.number));
        case LUA_TAG_STRING:
            return ByMask(t, static_cast<LuaString*>(value.object)->hash);
        case LUA_TAG_WSTRING:
            return ByMask(t, static_cast<LuaWideString*>(value.object)->hash);
        case LUA_TAG_BOOLEAN:
            return ByMask(t, static_cast<uint32_t>(value.boolean));
        default:
            return ByModulo(t, FoldPointer(value.pointer));
    }
}

bool KeyEquals(const LuaTableNode* n, const LuaValue* key) {
    if (n->keyTag != key->tag) return false;
    switch (key->tag) {
        case LUA_TAG_NUMBER:
            return n->keyValue.number == key->value.number;
        case LUA_TAG_BOOLEAN:
            return n->keyValue.boolean == key->value.boolean;
        // Strings are interned, so comparing addresses is enough for them too.
        default:
            return n->keyValue.pointer == key->value.pointer;
    }
}

LuaValue NodeKey(const LuaTableNode* n) {
    LuaValue key;
    key.value = n->keyValue;
    key.tag = n->keyTag;
    return key;
}

// The slice of an integer key: the number of bits of k - 1.
int SliceOf(uint32_t k) {
    // k must be at least 1. Key 1 is in slice 0, key 2 in slice 1, keys 3 and 4 in slice 2, keys 5
    // to 8 in slice 3; slices 0 to s together cover the keys up to 2^s.
    int bits = 0;
    for (uint32_t x = k - 1; x != 0; x >>= 1) ++bits;
    return bits;
}

int CountIntegerKey(const LuaValue* key, int32_t* slices) {
    if (key->tag != LUA_TAG_NUMBER) return 0;
    const int32_t k = key->value.number;
    // The cap keeps the index inside slices: key 2^26 falls in slice 26, the last one.
    if (k < 1 || static_cast<uint32_t>(k) > kMaxArrayKey) return 0;
    ++slices[SliceOf(static_cast<uint32_t>(k))];
    return 1;
}

// The array size that keeps more than half of its entries in use, and in
// *integerKeys the number of keys that go to it.
int32_t ComputeArraySize(const int32_t* slices, int32_t* integerKeys) {
    const int64_t c = *integerKeys;
    int64_t a = 0;
    int32_t n = 0;
    int32_t m = 0;
    int64_t t = 1;
    // At each step a is the number of keys up to t, and the largest t more than half full wins.
    // For keys 1, 2, 3, 5 and 9, t = 4 holds 3 and is accepted, t = 8 holds 4 and is not, and t =
    // 16 is not tried because 5 keys cannot fill more than half. The result is size 4 with 3 keys,
    // leaving 5 and 9 to the hash part.
    for (int s = 0; s < kSlices && t / 2 < c; ++s, t *= 2) {
        if (slices[s] > 0) {
            a += slices[s];
            if (a > t / 2) {
                n = static_cast<int32_t>(t);
                m = static_cast<int32_t>(a);
            }
        }
        if (a == c) break;
    }
    *integerKeys = m;
    return n;
}

void SetArrayVector(lua_State* L, LuaTable* t, int32_t size) {
    t->array = LuaMemResizeVector(L, t->array, static_cast<size_t>(t->arraySize), static_cast<size_t>(size),
                                  LUA_LIMIT_ARRAY_PART);
    for (int32_t i = t->arraySize; i < size; ++i) LuaSetNil(&t->array[i]);
    t->arraySize = size;
}

void SetNodeVector(lua_State* L, LuaTable* t, int32_t size) {
    // The previous node vector is not freed here; LuaTableResize still reads from it.
    if (size <= 0) {
        t->node = &LuaEmptyNode;
        t->nodeLog = 0;
        t->lastFree = &LuaEmptyNode;
        return;
    }
    // Rounds up to a power of two, so size 5 gives 8 nodes. The 64-bit shift allows for sizes
    // above 2^30.
    int log = 0;
    while ((int64_t{1} << log) < size) ++log;
    if (log > LUA_MAX_NODE_LOG) LuaRunError(L, "table overflow");
    const int32_t count = 1 << log;
    LuaTableNode* nodes = LuaMemResizeVector<LuaTableNode>(L, nullptr, 0, static_cast<size_t>(count),
                                                           LUA_LIMIT_HASH_NODES);
    for (int32_t i = 0; i < count; ++i) {
        LuaSetNil(&nodes[i].value);
        nodes[i].keyValue.pointer = nullptr;
        nodes[i].keyTag = LUA_TAG_NIL;
        nodes[i].next = nullptr;
    }
    t->node = nodes;
    t->nodeLog = static_cast<uint8_t>(log);
    // One past the end, since FindFreeNode steps down before it looks.
    t->lastFree = nodes + count;
}

LuaTableNode* FindFreeNode(LuaTable* t) {
    // lastFree only moves down, so the search costs one pass over the nodes between two rehashes.
    // A node whose value was set to nil keeps its key tag and is not reused here; its room is
    // regained in the next rehash.
    while (t->lastFree > t->node) {
        --t->lastFree;
        if (t->lastFree->keyTag == LUA_TAG_NIL) return t->lastFree;
    }
    return nullptr;
}

void Rehash(lua_State* L, LuaTable* t, const LuaValue* newKey) {
    int32_t slices[kSlices] = {};
    int32_t integerKeys = 0;
    for (int32_t i = 0; i < t->arraySize; ++i) {
        if (!LuaIsNil(&t->array[i])) {
            ++slices[SliceOf(static_cast<uint32_t>(i) + 1)];
            ++integerKeys;
        }
    }
    int32_t total = integerKeys;
    if (!LuaTableHasEmptyHash(t)) {
        for (int32_t i = LuaTableNodeCount(t) - 1; i >= 0; --i) {
            const LuaTableNode* n = &t->node[i];
            if (LuaIsNil(&n->value)) continue;
            const LuaValue key = NodeKey(n);
            integerKeys += CountIntegerKey(&key, slices);
            ++total;
        }
    }
    // The key being inserted is counted too, so there is room for it afterwards. Inserting 1, 2
    // and 3 into an empty table gives array sizes 1, 2 and 4 and no hash part.
    integerKeys += CountIntegerKey(newKey, slices);
    ++total;
    const int32_t arraySize = ComputeArraySize(slices, &integerKeys);
    LuaTableResize(L, t, arraySize, total - integerKeys);
}

const LuaValue* FindInChain(const LuaTable* t, const LuaValue* key) {
    for (const LuaTableNode* n = MainPosition(t, key->tag, key->value); n != nullptr; n = n->next) {
        if (KeyEquals(n, key)) return &n->value;
    }
    return &LuaNilValue;
}

}  // namespace

LuaTable* LuaTableCreate(lua_State* L, int32_t arraySize, int32_t hashSize) {
    LuaTable* t = static_cast<LuaTable*>(LuaMemRealloc(L, nullptr, 0, sizeof(LuaTable)));
    // An empty table has no handlers, so all of them are known absent.
    t->absenceFlags = 0xFF;
    t->nodeLog = 0;
    t->metatable = nullptr;
    t->array = nullptr;
    t->node = &LuaEmptyNode;
    t->lastFree = &LuaEmptyNode;
    t->grayLink = nullptr;
    t->arraySize = 0;
    // The fields already describe a valid empty table here, so an allocation error in the two
    // calls below leaves a consistent object on the list.
    LuaLinkObject(L, t, LUA_TAG_TABLE);
    SetArrayVector(L, t, arraySize);
    SetNodeVector(L, t, hashSize);
    return t;
}

void LuaTableFree(lua_State* L, LuaTable* t) {
    if (!LuaTableHasEmptyHash(t)) LuaMemFreeVector(L, t->node, static_cast<size_t>(LuaTableNodeCount(t)));
    LuaMemFreeVector(L, t->array, static_cast<size_t>(t->arraySize));
    LuaMemFree(L, t, sizeof(LuaTable));
}

void LuaTableResize(lua_State* L, LuaTable* t, int32_t arraySize, int32_t hashSize) {
    const int32_t oldArraySize = t->arraySize;
    LuaTableNode* oldNodes = t->node;
    const int32_t oldNodeCount = LuaTableHasEmptyHash(t) ? 0 : LuaTableNodeCount(t);
    if (arraySize > oldArraySize) SetArrayVector(L, t, arraySize);
    SetNodeVector(L, t, hashSize);
    if (arraySize < oldArraySize) {
        // Lowered before the moves, so that LuaTableSetInt misses the array and inserts into the
        // new nodes. The array memory itself is cut only after its tail has been copied.
        t->arraySize = arraySize;  // the entries beyond it now go to the hash part
        for (int32_t i = arraySize; i < oldArraySize; ++i) {
            if (!LuaIsNil(&t->array[i])) *LuaTableSetInt(L, t, i + 1) = t->array[i];
        }
        t->array = LuaMemResizeVector(L, t->array, static_cast<size_t>(oldArraySize),
                                      static_cast<size_t>(arraySize), LUA_LIMIT_ARRAY_PART);
    }
    // Reinserting by key puts integers that the larger array now covers into it. Entries with a
    // nil value are dropped, and dead keys with them.
    for (int32_t i = oldNodeCount - 1; i >= 0; --i) {
        const LuaTableNode* old = &oldNodes[i];
        if (LuaIsNil(&old->value)) continue;
        const LuaValue key = NodeKey(old);
        *LuaTableSet(L, t, &key) = old->value;
    }
    if (oldNodeCount > 0) LuaMemFreeVector(L, oldNodes, static_cast<size_t>(oldNodeCount));
}

const LuaValue* LuaTableGetInt(LuaTable* t, LuaNumber key) {
    // One unsigned comparison checks both ends: key 0 wraps to 4294967295 and fails, as negative
    // keys do.
    if (static_cast<uint32_t>(key) - 1u < static_cast<uint32_t>(t->arraySize)) return &t->array[key - 1];
    LuaValueWord word;
    word.pointer = nullptr;
    word.number = key;
    for (const LuaTableNode* n = MainPosition(t, LUA_TAG_NUMBER, word); n != nullptr; n = n->next) {
        if (n->keyTag == LUA_TAG_NUMBER && n->keyValue.number == key) return &n->value;
    }
    return &LuaNilValue;
}

const LuaValue* LuaTableGetString(LuaTable* t, const LuaString* key) {
    for (const LuaTableNode* n = ByMask(t, key->hash); n != nullptr; n = n->next) {
        if (n->keyTag == LUA_TAG_STRING && n->keyValue.object == key) return &n->value;
    }
    return &LuaNilValue;
}

const LuaValue* LuaTableGetWideString(LuaTable* t, const LuaWideString* key) {
    for (const LuaTableNode* n = ByMask(t, key->hash); n != nullptr; n = n->next) {
        if (n->keyTag == LUA_TAG_WSTRING && n->keyValue.object == key) return &n->value;
    }
    return &LuaNilValue;
}

const LuaValue* LuaTableGet(LuaTable* t, const LuaValue* key) {
    switch (key->tag) {
        case LUA_TAG_NIL:
            // Answered at once because unused nodes carry a nil key tag and could match.
            // LuaTableSet relies on this result to reach its error.
            return &LuaNilValue;
        case LUA_TAG_STRING:
            return LuaTableGetString(t, LuaAsString(key));
        case LUA_TAG_WSTRING:
            return LuaTableGetWideString(t, LuaAsWideString(key));
        case LUA_TAG_NUMBER:
            return LuaTableGetInt(t, key->value.number);
        default:
            return FindInChain(t, key);
    }
}

LuaValue* LuaTableSet(lua_State* L, LuaTable* t, const LuaValue* key) {
    const LuaValue* slot = LuaTableGet(t, key);
    t->absenceFlags = 0;
    // The address is tested, not the value: a present key holding nil has its own slot, and
    // inserting it again would put the key in the table twice.
    if (slot != &LuaNilValue) return const_cast<LuaValue*>(slot);
    if (key->tag == LUA_TAG_NIL) LuaRunError(L, "table index is nil");
    return LuaTableNewKey(L, t, key);
}

LuaValue* LuaTableSetInt(lua_State* L, LuaTable* t, LuaNumber key) {
    const LuaValue* slot = LuaTableGetInt(t, key);
    if (slot != &LuaNilValue) return const_cast<LuaValue*>(slot);
    LuaValue k;
    LuaSetNumber(&k, key);
    return LuaTableNewKey(L, t, &k);
}

LuaValue* LuaTableSetString(lua_State* L, LuaTable* t, LuaString* key) {
    const LuaValue* slot = LuaTableGetString(t, key);
    // Unlike LuaTableSet, this path does not itself clear absenceFlags.
    if (slot != &LuaNilValue) return const_cast<LuaValue*>(slot);
    LuaValue k;
    LuaSetObject(&k, key);
    return LuaTableNewKey(L, t, &k);
}

LuaValue* LuaTableSetWideString(lua_State* L, LuaTable* t, LuaWideString* key) {
    const LuaValue* slot = LuaTableGetWideString(t, key);
    if (slot != &LuaNilValue) return const_cast<LuaValue*>(slot);
    LuaValue k;
    LuaSetObject(&k, key);
    return LuaTableNewKey(L, t, &k);
}

LuaValue* LuaTableNewKey(lua_State* L, LuaTable* t, const LuaValue* key) {
    LuaTableNode* mp = MainPosition(t, key->tag, key->value);
    if (!LuaIsNil(&mp->value) || mp == &LuaEmptyNode) {
        LuaTableNode* free = FindFreeNode(t);
        if (free == nullptr) {
            Rehash(L, t, key);
            // Goes through the general set because the key may now belong to the array part, where
            // its slot already exists.
            return LuaTableSet(L, t, key);
        }
        // With 8 nodes, key 3 sits in node 3 and key 10 went to free node 7. A string whose hash
        // ends in binary 111 then finds node 7 taken by a guest: 10 moves to node 6, node 3 is
        // relinked to it, and the string gets node 7.
        LuaTableNode* other = MainPosition(t, mp->keyTag, mp->keyValue);
        if (other != mp) {
            // The occupant is a guest from another chain: it moves to the
            // free node and the new key takes its main position.
            while (other->next != mp) other = other->next;
            other->next = free;
            *free = *mp;
            mp->next = nullptr;
            LuaSetNil(&mp->value);
        } else {
            free->next = mp->next;
            mp->next = free;
            mp = free;
        }
    }
    // If the main position held a removed entry, only its key is replaced. Its next stays, because
    // other chains may run through this node.
    mp->keyValue = key->value;
    mp->keyTag = key->tag;
    LuaGcTableBarrier(L, t, key);
    return &mp->value;
}

int32_t LuaTableLength(LuaTable* t) {
    uint32_t j = static_cast<uint32_t>(t->arraySize);
    // Here i is 0 or a filled index and j a nil one, and halving the gap keeps that true until
    // they are neighbours. With 1 to 5 filled out of 8, m is 4, 6 and 5, and the result is 5. With
    // holes, which border is found depends on the probes.
    if (j > 0 && LuaIsNil(&t->array[j - 1])) {
        uint32_t i = 0;
        while (j - i > 1) {
            const uint32_t m = (i + j) / 2;
            if (LuaIsNil(&t->array[m - 1])) {
                j = m;
            } else {
                i = m;
            }
        }
        return static_cast<int32_t>(i);
    }
    if (LuaTableHasEmptyHash(t)) return static_cast<int32_t>(j);
    // Unbound search beyond the array part.
    uint32_t i = j;
    // j doubles until it hits nil, then the gap is halved as above. With a full array of 4 and
    // keys 5 to 7 in the hash part, j goes from 5 to 10, then m = 7 and m = 8 give 7.
    ++j;
    while (!LuaIsNil(LuaTableGetInt(t, static_cast<LuaNumber>(j)))) {
        i = j;
        // Doubling beyond this point could take j out of the int32_t range.
        if (j > 2147483645u / 2) {
            // Pathological: fall back to a linear scan.
            uint32_t k = 1;
            while (!LuaIsNil(LuaTableGetInt(t, static_cast<LuaNumber>(k)))) ++k;
            return static_cast<int32_t>(k - 1);
        }
        j *= 2;
    }
    while (j - i > 1) {
        const uint32_t m = (i + j) / 2;
        if (LuaIsNil(LuaTableGetInt(t, static_cast<LuaNumber>(m)))) {
            j = m;
        } else {
            i = m;
        }
    }
    return static_cast<int32_t>(i);
}

namespace {

// -1 for nil, the array index, or arraySize + the node number.
int64_t TraversalIndex(lua_State* L, LuaTable* t, const LuaValue* key) {
    if (key->tag == LUA_TAG_NIL) return -1;
    if (key->tag == LUA_TAG_NUMBER &&
        static_cast<uint32_t>(key->value.number) - 1u < static_cast<uint32_t>(t->arraySize)) {
        return key->value.number - 1;
    }
    for (const LuaTableNode* n = MainPosition(t, key->tag, key->value); n != nullptr; n = n->next) {
        // An entry cleared during a traversal may have had its key collected. The node still holds
        // the old address, so the traversal can go on from it.
        const bool deadMatch = n->keyTag == LUA_TAG_DEADKEY && LuaIsCollectable(key) &&
                               n->keyValue.object == key->value.object;
        if (KeyEquals(n, key) || deadMatch) return t->arraySize + (n - t->node);
    }
    LuaRunError(L, "invalid key to 'next'");
}

}  // namespace

bool LuaTableNext(lua_State* L, LuaTable* t, LuaValue* slot) {
    // Positions run through the array and then the nodes. With arraySize 4, a key in node 2 has
    // position 6, so the search resumes at 7, which is node 3. Setting present keys to nil moves
    // nothing, but an insertion may rehash and change the order.
    int64_t i = TraversalIndex(L, t, slot) + 1;
    for (; i < t->arraySize; ++i) {
        if (!LuaIsNil(&t->array[i])) {
            LuaSetNumber(slot, static_cast<LuaNumber>(i + 1));
            slot[1] = t->array[i];
            return true;
        }
    }
    const int64_t nodeCount = LuaTableHasEmptyHash(t) ? 0 : LuaTableNodeCount(t);
    for (i -= t->arraySize; i < nodeCount; ++i) {
        const LuaTableNode* n = &t->node[i];
        if (!LuaIsNil(&n->value)) {
            *slot = NodeKey(n);
            slot[1] = n->value;
            return true;
        }
    }
    return false;
}
