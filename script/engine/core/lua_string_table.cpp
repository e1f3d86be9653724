/*
 * Interns 8-bit and wide strings in one chained hash table per state, so equal strings of one kind
 * can be compared by address. An intern call checks the length, hashes the content and walks one
 * bucket; it returns the match, revived if need be, or allocates, fills and links a new object,
 * after which the table may double. Each object keeps its hash, so resizing never reads the
 * content again. The bucket count must stay a power of two, because a bucket index is hash & (size
 * - 1).
 */
#include "script/engine/core/lua_string_table.h"

#include "script/engine/core/lua_memory.h"

#include <cstring>

namespace {

template <typename UnitT>
uint32_t Hash(const UnitT* units, size_t n) {
    uint32_t h = static_cast<uint32_t>(n);
    // The step bounds the work on long input to at most 31 units. With n = 100 it is 4, and the 25
    // units at indexes 99, 95 and so on down to 3 are read; below 32 it is 1 and no unit is
    // skipped. Stopping once i < step also keeps the unsigned i from wrapping.
    const size_t step = (n >> 5) + 1;
    for (size_t i = n; i >= step; i -= step) {
        h ^= (h << 5) + (h >> 2) + static_cast<uint32_t>(units[i - 1]);
    }
    return h;
}

void GrowIfCrowded(lua_State* L) {
    LuaStringTable& table = L->global->strings;
    // The upper bound keeps the doubled size within int32_t: 536870912 buckets may still become
    // 1073741824, but those do not double again.
    if (table.count > static_cast<uint32_t>(table.size) && table.size <= 1073741822) {
        LuaResizeStringTable(L, table.size * 2);
    }
}

void LinkNew(lua_State* L, LuaGcHeader* object, uint32_t hash) {
    LuaGlobalState* g = L->global;
    LuaGcHeader*& bucket = g->strings.buckets[hash & static_cast<uint32_t>(g->strings.size - 1)];
    object->next = bucket;
    bucket = object;
    ++g->strings.count;
}

// A string found dead in the running sweep is kept by giving it the current
// white.
template <typename T>
T* Revive(lua_State* L, T* found) {
    LuaGlobalState* g = L->global;
    // Flipping both white bits turns the current white into the other one. The other mark bits,
    // such as the fixed mark, pass through unchanged.
    const uint8_t otherWhite = LuaCurrentWhite(g) ^ (LUA_MARK_WHITE0 | LUA_MARK_WHITE1);
    if ((found->marks & otherWhite) != 0) {
        found->marks = static_cast<uint8_t>((found->marks & ~otherWhite) | LuaCurrentWhite(g));
    }
    return found;
}

}  // namespace

uint32_t LuaHashBytes(const char* bytes, size_t n) {
    // Reading as unsigned char stops bytes above 127 from being sign-extended, so the hash is the
    // same whether or not char is signed.
    return Hash(reinterpret_cast<const unsigned char*>(bytes), n);
}

uint32_t LuaHashUnits(const char16_t* units, size_t n) { return Hash(units, n); }

namespace {

LuaString* FindString(lua_State* L, const char* bytes, size_t length, uint32_t hash) {
    LuaGlobalState* g = L->global;
    for (LuaGcHeader* o = g->strings.buckets[hash & static_cast<uint32_t>(g->strings.size - 1)];
         o != nullptr; o = o->next) {
        // Both kinds share the chains, and "a" hashes the same as its wide form, so the tag must
        // be checked before the cast.
        if (o->tag != LUA_TAG_STRING) continue;
        LuaString* s = static_cast<LuaString*>(o);
        if (s->length == length && (length == 0 || std::memcmp(s->Bytes(), bytes, length) == 0)) {
            return Revive(L, s);
        }
    }
    return nullptr;
}

}  // namespace

LuaString* LuaFindString(lua_State* L, const char* bytes, size_t length) {
    // An oversized string cannot be in the table, so the answer is null, where LuaInternString
    // raises an error.
    if (length >= LUA_LIMIT_STRING_BYTES) return nullptr;
    return FindString(L, bytes, length, LuaHashBytes(bytes, length));
}

LuaString* LuaInternString(lua_State* L, const char* bytes, size_t length) {
    // No string of that size can exist, so it is refused before the bytes
    // are read.
    LuaMemCheckCount(L, length, LUA_LIMIT_STRING_BYTES);
    LuaGlobalState* g = L->global;
    const uint32_t hash = LuaHashBytes(bytes, length);
    if (LuaString* found = FindString(L, bytes, length, hash)) return found;
    LuaString* s = static_cast<LuaString*>(LuaMemRealloc(L, nullptr, 0, LuaStringSize(length)));
    s->tag = LUA_TAG_STRING;
    s->marks = LuaCurrentWhite(g);
    s->reserved = 0;
    s->hash = hash;
    s->length = static_cast<uint32_t>(length);
    if (length > 0) std::memcpy(s->Bytes(), bytes, length);
    // The zero lies beyond length and is not counted in it; LuaCompareStrings needs it to end the
    // last piece.
    s->Bytes()[length] = '\0';
    LinkNew(L, s, hash);
    GrowIfCrowded(L);
    return s;
}

LuaString* LuaInternText(lua_State* L, const char* text) { return LuaInternString(L, text, std::strlen(text)); }

LuaWideString* LuaInternWideString(lua_State* L, const char16_t* units, size_t length) {
    LuaMemCheckCount(L, length, LUA_LIMIT_WIDE_STRING_UNITS);
    LuaGlobalState* g = L->global;
    const uint32_t hash = LuaHashUnits(units, length);
    for (LuaGcHeader* o = g->strings.buckets[hash & static_cast<uint32_t>(g->strings.size - 1)];
         o != nullptr; o = o->next) {
        if (o->tag != LUA_TAG_WSTRING) continue;
        LuaWideString* s = static_cast<LuaWideString*>(o);
        if (s->length == length &&
            (length == 0 || std::memcmp(s->Units(), units, length * sizeof(char16_t)) == 0)) {
            return Revive(L, s);
        }
    }
    LuaWideString* s = static_cast<LuaWideString*>(LuaMemRealloc(L, nullptr, 0, LuaWideStringSize(length)));
    s->tag = LUA_TAG_WSTRING;
    s->marks = LuaCurrentWhite(g);
    s->reserved = 0;
    s->hash = hash;
    s->length = static_cast<uint32_t>(length);
    if (length > 0) std::memcpy(s->Units(), units, length * sizeof(char16_t));
    s->Units()[length] = 0;
    LinkNew(L, s, hash);
    GrowIfCrowded(L);
    return s;
}

void LuaResizeStringTable(lua_State* L, int32_t newSize) {
    LuaGlobalState* g = L->global;
    // Rehashing would move strings between buckets while the sweep goes through them. Growth is
    // only put off: the next new string finds the table still crowded and tries again.
    if (g->phase == LUA_GC_SWEEP_STRINGS) return;
    // Allocated before anything is changed, so an error raised here leaves the old table whole.
    LuaGcHeader** buckets =
        LuaMemResizeVector<LuaGcHeader*>(L, nullptr, 0, static_cast<size_t>(newSize), LUA_LIMIT_STRING_BUCKETS);
    for (int32_t i = 0; i < newSize; ++i) buckets[i] = nullptr;
    for (int32_t i = 0; i < g->strings.size; ++i) {
        LuaGcHeader* o = g->strings.buckets[i];
        while (o != nullptr) {
            LuaGcHeader* next = o->next;
            const uint32_t hash = o->tag == LUA_TAG_STRING ? static_cast<LuaString*>(o)->hash
                                                           : static_cast<LuaWideString*>(o)->hash;
            // The wider mask splits old chains: hash 21 sits in bucket 5 of 16 but in bucket 21 of
            // 32.
            LuaGcHeader*& bucket = buckets[hash & static_cast<uint32_t>(newSize - 1)];
            o->next = bucket;
            bucket = o;
            o = next;
        }
    }
    LuaMemFreeVector(L, g->strings.buckets, static_cast<size_t>(g->strings.size));
    g->strings.buckets = buckets;
    g->strings.size = newSize;
}

void LuaFreeStringObject(lua_State* L, LuaGcHeader* object) {
    --L->global->strings.count;
    if (object->tag == LUA_TAG_STRING) {
        // The size is worked out again from length and must equal what was requested when the
        // string was created.
        LuaMemFree(L, object, LuaStringSize(static_cast<LuaString*>(object)->length));
    } else {
        LuaMemFree(L, object, LuaWideStringSize(static_cast<LuaWideString*>(object)->length));
    }
}

int LuaCompareStrings(const LuaString* left, const LuaString* right) {
    const char* l = left->Bytes();
    size_t ll = left->length;
    const char* r = right->Bytes();
    size_t lr = right->length;
    for (;;) {
        const int order = std::strcmp(l, r);  // unsigned bytes, locale-free
        if (order != 0) return order;
        size_t k = std::strlen(l);
        // The pieces are equal, so both have a zero at k. "a\0b" against "a" gives k = 1, which is
        // the right length but not the left, so the result is 1. Against "a\0c" both sides go on
        // past the zero, and "b" against "c" decides.
        if (k == lr) return k == ll ? 0 : 1;
        if (k == ll) return -1;
        ++k;  // the piece and its zero byte
        l += k;
        ll -= k;
        r += k;
        lr -= k;
    }
}

int LuaCompareWideStrings(const LuaWideString* left, const LuaWideString* right) {
    const char16_t* l = left->Units();
    size_t ll = left->length;
    const char16_t* r = right->Units();
    size_t lr = right->length;
    for (;;) {
        size_t k = 0;
        while (l[k] != 0 && l[k] == r[k]) ++k;
        // Also taken when just one side has reached a zero, which makes the shorter piece the
        // smaller. Two 16-bit values cannot overflow the int difference.
        if (l[k] != r[k]) return static_cast<int>(l[k]) - static_cast<int>(r[k]);
        if (k == lr) return k == ll ? 0 : 1;
        if (k == ll) return -1;
        ++k;
        l += k;
        ll -= k;
        r += k;
        lr -= k;
    }
}
