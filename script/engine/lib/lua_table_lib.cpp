/*
 * Implements the functions of the global "table" and the quicksort behind its sort. They work on
 * the table at stack index 1 and move elements by pushing them and popping them back into slots,
 * so the order of the pushes decides which value lands where. Sort first cuts the stack to the
 * table and the comparator (or nil), a layout that LuaSortRange, Partition and LuaSortLess rely
 * on. LuaSortRange leaves the pivot on the stack for Partition, which removes it before answering.
 */
#include "script/engine/lib/lua_table_lib.h"

#include "script/engine/lib/lua_aux.h"
#include "script/engine/lib/lua_buffer.h"
#include "script/engine/lua_api.h"

namespace {

enum : int32_t { kSortStackSlots = 40 };

int32_t ListLength(lua_State* L) { return static_cast<int32_t>(LuaObjectLength(L, 1)); }

// Calls the function below the top argumentCount values for one result.
void CallForOneResult(lua_State* L, int32_t argumentCount) { LuaCall(L, L->top - (argumentCount + 1), 1); }

int Concat(lua_State* L) {
    size_t separatorLength = 0;
    const char* separator = LuaOptString(L, 2, "", &separatorLength);
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    // The 64-bit counter can step past a last index of INT32_MAX and end the loop, where a 32-bit
    // one would overflow. When i starts beyond last, the result is an empty string.
    int64_t i = LuaOptInteger(L, 3, 1);
    const int64_t last = LuaIsAbsent(L, 4) ? ListLength(L) : LuaCheckInteger(L, 4);
    LuaBuffer b;
    LuaBufferInit(L, &b, false);
    for (; i <= last; ++i) {
        LuaRawGetInt(L, 1, static_cast<int32_t>(i));
        const int32_t type = LuaType(L, -1);
        // A hole in the range reads as nil and is an error too, not an empty piece.
        if (type != LUA_TAG_STRING && type != LUA_TAG_NUMBER) {
            LuaErrorFormatted(L, "invalid value (%s) at index %d in table for 'concat'", LuaTypeNames[type],
                              static_cast<int32_t>(i));
        }
        LuaBufferAddValue(&b);
        // The separator goes between elements but not after the last: "a", "b", "c" with "," give
        // "a,b,c".
        if (i < last) LuaBufferAddBytes(&b, separator, separatorLength);
    }
    LuaBufferPushResult(&b);
    return 1;
}

int Foreach(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaCheckType(L, 2, LUA_TAG_FUNCTION);
    LuaPushNil(L);
    while (LuaNext(L, 1)) {
        // With key and value on the stack, pushing the function makes -3 the key; pushing that key
        // makes -3 the value. So the same index twice yields the call f(key, value) and leaves the
        // originals below it.
        LuaPushValue(L, 2);
        LuaPushValue(L, -3);
        LuaPushValue(L, -3);
        CallForOneResult(L, 2);
        // The first result other than nil stops the walk and is itself returned, being on the
        // stack top.
        if (LuaType(L, -1) != LUA_TAG_NIL) return 1;
        LuaPop(L, 2);  // the result and the value; the key stays for the next step
    }
    return 0;
}

int Foreachi(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaCheckType(L, 2, LUA_TAG_FUNCTION);
    // The length is read once, so elements the callback appends during the walk are not visited.
    const int32_t n = ListLength(L);
    for (int32_t i = 1; i <= n; ++i) {
        LuaPushValue(L, 2);
        LuaPushNumber(L, i);
        LuaRawGetInt(L, 1, i);
        CallForOneResult(L, 2);
        if (LuaType(L, -1) != LUA_TAG_NIL) return 1;
        LuaPop(L, 1);
    }
    return 0;
}

int Getn(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaPushNumber(L, ListLength(L));
    return 1;
}

int Maxn(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaNumber largest = 0;
    LuaPushNil(L);
    while (LuaNext(L, 1)) {
        LuaPop(L, 1);
        // The value is already popped, so the top is the key, which stays there for LuaNext. Keys
        // of other types are skipped, and without a key above 0 the answer stays 0.
        if (LuaType(L, -1) == LUA_TAG_NUMBER) {
            const LuaNumber key = LuaToNumber(L, -1);
            if (key > largest) largest = key;
        }
    }
    LuaPushNumber(L, largest);
    return 1;
}

int Insert(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    const int64_t end = static_cast<int64_t>(ListLength(L)) + 1;
    int64_t position = end;
    switch (LuaGetTop(L)) {
        case 2:
            break;
        case 3:
            position = LuaCheckInteger(L, 2);
            // Below 1 the shifting would walk down through the whole number range.
            if (position < 1) LuaArgError(L, 2, "position out of bounds");
            // Moves from the end downwards so that no element is overwritten before it is copied.
            // Inserting at 2 in {a, b, c}: end is 4, a[4] takes c, a[3] takes b, and slot 2 is
            // free for the new value. A position at or past the end moves nothing.
            for (int64_t k = end; k > position; --k) {
                LuaRawGetInt(L, 1, static_cast<int32_t>(k - 1));
                LuaRawSetInt(L, 1, static_cast<int32_t>(k));
            }
            break;
        default:
            LuaErrorFormatted(L, "wrong number of arguments to 'insert'");
    }
    // The new value is the last argument in both call forms, so it is on the stack top here.
    LuaRawSetInt(L, 1, static_cast<int32_t>(position));
    return 0;
}

int Remove(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    const int32_t n = ListLength(L);
    int32_t position = LuaOptInteger(L, 2, n);
    // An empty list has n = 0, so the default position 0 also leaves here, with no result and the
    // table unchanged.
    if (position < 1 || position > n) return 0;
    // The removed element is pushed first and stays beneath the shifting as the return value.
    // Removing 1 from {a, b, c}: a[1] takes b, a[2] takes c, the old last slot 3 becomes nil, and
    // a is returned.
    LuaRawGetInt(L, 1, position);
    for (; position < n; ++position) {
        LuaRawGetInt(L, 1, position + 1);
        LuaRawSetInt(L, 1, position);
    }
    LuaPushNil(L);
    LuaRawSetInt(L, 1, n);
    return 1;
}

int Setn(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    LuaErrorFormatted(L, "'setn' is obsolete");
}

int Sort(lua_State* L) {
    LuaCheckType(L, 1, LUA_TAG_TABLE);
    const int32_t n = ListLength(L);
    // At the deepest point the sort holds the pivot, a[i], a[j], the comparator and its two
    // arguments above the two base slots. These are gone again before LuaSortRange recurses, so
    // the need doesn't grow with the depth.
    LuaEnsureStack(L, kSortStackSlots, "");
    if (!LuaIsAbsent(L, 2)) LuaCheckType(L, 2, LUA_TAG_FUNCTION);
    // Pads a missing comparator with nil, which LuaSortLess tests for, and drops surplus
    // arguments.
    LuaSetTop(L, 2);
    LuaSortRange(L, 1, n);
    return 0;
}

// Writes the two top values to a[i] (the top one) and a[j], popping them.
void SetPair(lua_State* L, int32_t i, int32_t j) {
    LuaRawSetInt(L, 1, i);
    LuaRawSetInt(L, 1, j);
}

// Pushes a[i] and a[j]; when a[j] is less than a[i] they change places.
void OrderPair(lua_State* L, int32_t i, int32_t j) {
    LuaRawGetInt(L, 1, i);
    LuaRawGetInt(L, 1, j);
    if (LuaSortLess(L, -1, -2)) {
        SetPair(L, i, j);
    } else {
        LuaPop(L, 2);
    }
}

[[noreturn]] void InvalidOrder(lua_State* L) { LuaErrorFormatted(L, "invalid order function for sorting"); }

// Partitions lo..hi around the pivot a[hi - 1] (on the stack top) and
// answers the pivot's final place.
int32_t Partition(lua_State* L, int32_t lo, int32_t hi) {
    // Both indexes are stepped before they are read, so the scan starts at lo + 1 and hi - 2. The
    // ends need no visit: LuaSortRange has left a[lo] not above the pivot, a[hi] not below it, and
    // the pivot itself in a[hi - 1].
    int32_t i = lo;
    int32_t j = hi - 1;
    for (;;) {
        // a[i] < P: i moves up; an inconsistent order would run past hi.
        for (;;) {
            if (++i > hi) InvalidOrder(L);
            LuaRawGetInt(L, 1, i);
            // Elements equal to the pivot stop both scans, since neither is less than the other.
            // They get swapped, which keeps a list of many equal values from splitting lopsidedly.
            if (!LuaSortLess(L, -1, -2)) break;
            LuaPop(L, 1);
        }
        // P < a[j]: j moves down, never below lo for a consistent order.
        for (;;) {
            if (--j < lo) InvalidOrder(L);
            LuaRawGetInt(L, 1, j);
            // a[i] from the first scan is still on the stack, so the pivot is now at -3 instead of
            // -2.
            if (!LuaSortLess(L, -3, -1)) break;
            LuaPop(L, 1);
        }
        if (j < i) {
            LuaPop(L, 3);  // a[i], a[j] and the pivot
            return i;
        }
        // The top value a[j] goes to slot i and a[i] to slot j. Both are popped, which puts the
        // pivot back on top for the next round.
        SetPair(L, i, j);
    }
}

const LuaLibraryEntry kTableFunctions[] = {
    {"concat", &Concat},
    {"foreach", &Foreach},
    {"foreachi", &Foreachi},
    {"getn", &Getn},
    {"maxn", &Maxn},
    {"insert", &Insert},
    {"remove", &Remove},
    {"setn", &Setn},
    {"sort", &Sort},
    {nullptr, nullptr},
};

}  // namespace

bool LuaSortLess(lua_State* L, int32_t a, int32_t b) {
    const int32_t top = LuaGetTop(L);
    // Negative indexes are made absolute, because the pushes below would shift what they refer to.
    // With 5 values on the stack, -1 becomes 5 and -2 becomes 4.
    if (a < 0) a = top + a + 1;
    if (b < 0) b = top + b + 1;
    if (LuaType(L, 2) == LUA_TAG_NIL) return LuaLessThan(L, a, b);
    LuaPushValue(L, 2);
    LuaPushValue(L, a);
    LuaPushValue(L, b);
    CallForOneResult(L, 2);
    const bool less = LuaToBoolean(L, -1);
    LuaPop(L, 1);
    return less;
}

void LuaSortRange(lua_State* L, int32_t lo, int32_t hi) {
    while (lo < hi) {
        OrderPair(L, lo, hi);
        if (hi - lo == 1) return;
        // Written as an offset from lo so that the sum cannot overflow, as lo + hi could.
        const int32_t middle = lo + (hi - lo) / 2;
        // Puts the first, middle and last elements in order, which makes the middle one the median
        // of the three. For 3, 1, 2 the ends are swapped to give 2, 1, 3; then 1 is less than 2,
        // and the result is 1, 2, 3.
        LuaRawGetInt(L, 1, middle);
        LuaRawGetInt(L, 1, lo);
        if (LuaSortLess(L, -2, -1)) {
            SetPair(L, middle, lo);
        } else {
            LuaPop(L, 1);
            LuaRawGetInt(L, 1, hi);
            if (LuaSortLess(L, -1, -2)) {
                SetPair(L, middle, hi);
            } else {
                LuaPop(L, 2);
            }
        }
        // Three elements are fully sorted by the steps above.
        if (hi - lo == 2) return;
        // The pivot a[middle] goes to hi - 1 and stays on the stack.
        LuaRawGetInt(L, 1, middle);
        // Two copies are needed: SetPair pops one into a[hi - 1], the other stays on the stack for
        // Partition.
        LuaPushValue(L, -1);
        LuaRawGetInt(L, 1, hi - 1);
        SetPair(L, middle, hi - 1);
        const int32_t place = Partition(L, lo, hi);
        // Swaps the pivot, still in a[hi - 1], with a[place], which is not less than it. The pivot
        // is then final and belongs to neither part below.
        LuaRawGetInt(L, 1, hi - 1);
        LuaRawGetInt(L, 1, place);
        SetPair(L, hi - 1, place);
        // The smaller part by recursion, the larger one in this loop.
        if (place - lo < hi - place) {
            // Recursing into the smaller part gives each level less than half of the range, so the
            // depth stays within log2 of the list length.
            LuaSortRange(L, lo, place - 1);
            lo = place + 1;
        } else {
            LuaSortRange(L, place + 1, hi);
            hi = place - 1;
        }
    }
}

int LuaOpenTableLibrary(lua_State* L) {
    LuaRegisterLibrary(L, "table", kTableFunctions, 0);
    return 1;
}
