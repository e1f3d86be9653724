/*
 * Checks how a table divides its keys between an array part and a hash part, and what length,
 * resizing and traversal make of that. The fixture's helpers create tables and store numbers
 * through Run, which turns a raised error into a status the test can compare. Some tests look
 * directly at sizes, nodes and flags, while the last one treats the table as a map and compares it
 * with std::map after thousands of random changes.
 */
#include "script/engine/core/lua_table.h"

#include "script/engine/core/lua_string_table.h"
#include "tests/script/engine/state_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>

namespace {

class LuaTables : public script_test::StateTest {
protected:
    // EXPECT is used because the ASSERT macros need a function returning void. If creation raises,
    // t stays null and is returned that way.
    LuaTable* NewTable(int32_t arraySize, int32_t hashSize) {
        LuaTable* t = nullptr;
        EXPECT_EQ(Run([&] { t = LuaTableCreate(L, arraySize, hashSize); }), LUA_STATUS_OK);
        return t;
    }
    void SetInt(LuaTable* t, LuaNumber key, LuaNumber value) {
        // The set call returns the slot for the key and the value is written through it. A failed
        // ASSERT leaves this helper only, not the test that called it.
        ASSERT_EQ(Run([&] { LuaSetNumber(LuaTableSetInt(L, t, key), value); }), LUA_STATUS_OK);
    }
    void ClearInt(LuaTable* t, LuaNumber key) {
        // Clearing means writing nil into the slot; there is no separate removal call.
        ASSERT_EQ(Run([&] { LuaSetNil(LuaTableSetInt(L, t, key)); }), LUA_STATUS_OK);
    }
    // An empty hash part counts as 0 here, whatever the node count says of it.
    int32_t HashNodes(const LuaTable* t) { return LuaTableHasEmptyHash(t) ? 0 : LuaTableNodeCount(t); }
};

TEST_F(LuaTables, DenseKeysGoToTheArrayPartAndTheLengthFollows) {
    LuaTable* t = NewTable(0, 0);
    // Key 9 no longer fits in 8 array slots. Nine of the slots 1 to 16 are then in use, more than
    // half, so the array part grows to 16 and nothing is left for the hash part.
    for (int k = 1; k <= 10; ++k) SetInt(t, k, k * 10);
    EXPECT_EQ(t->arraySize, 16);
    EXPECT_EQ(HashNodes(t), 0);
    // The length is the last filled position, not the array size of 16, so clearing 10 moves it to
    // 9.
    EXPECT_EQ(LuaTableLength(t), 10);
    ClearInt(t, 10);
    EXPECT_EQ(LuaTableLength(t), 9);
    EXPECT_EQ(LuaTableGetInt(t, 7)->value.number, 70);
    // An absent key yields the address of one shared nil value, which is why pointers are
    // compared.
    EXPECT_EQ(LuaTableGetInt(t, 0), &LuaNilValue);
    EXPECT_EQ(LuaTableGetInt(t, -3), &LuaNilValue);
}

TEST_F(LuaTables, LengthSearchesTheHashPartBeyondTheArray) {
    // Four nodes are reserved, so keys 1 to 3 fit without a rehash that would move them into the
    // array part.
    LuaTable* t = NewTable(0, 4);
    for (int k = 1; k <= 3; ++k) SetInt(t, k, k);
    EXPECT_EQ(t->arraySize, 0);
    EXPECT_EQ(LuaTableLength(t), 3);
    LuaTable* empty = NewTable(0, 0);
    EXPECT_EQ(LuaTableLength(empty), 0);
    // Here the end of the list lies inside the array part: slots 3 and 4 exist but are nil.
    LuaTable* holes = NewTable(4, 0);
    SetInt(holes, 1, 1);
    SetInt(holes, 2, 2);
    EXPECT_EQ(LuaTableLength(holes), 2);
}

TEST_F(LuaTables, KeyPlacementAndTheRehashBySlices) {
    LuaTable* t = NewTable(0, 4);
    SetInt(t, 0, 5);
    EXPECT_EQ(t->node[0].keyTag, LUA_TAG_NUMBER);
    EXPECT_EQ(t->node[0].keyValue.number, 0);

    LuaTable* u = NewTable(0, 4);
    // These four keys fill the four nodes exactly.
    for (int k : {1, 2, 4, 100}) SetInt(u, k, k);
    EXPECT_EQ(u->arraySize, 0);
    EXPECT_EQ(HashNodes(u), 4);
    // No node is free for a fifth key, so the table is rehashed. Keys 1 to 4 now fill an array
    // part of 4, and 100 is left alone in a hash part of one node.
    SetInt(u, 3, 3);
    EXPECT_EQ(u->arraySize, 4);
    EXPECT_EQ(HashNodes(u), 1);
    for (int k : {1, 2, 3, 4, 100}) EXPECT_EQ(LuaTableGetInt(u, k)->value.number, k) << k;

    // Shrinking the array part moves its upper entries into the hash part.
    ASSERT_EQ(Run([&] { LuaTableResize(L, u, 2, 4); }), LUA_STATUS_OK);
    EXPECT_EQ(u->arraySize, 2);
    // Keys 3 and 4 now have to be found in the hash part, next to 100.
    for (int k : {1, 2, 3, 4, 100}) EXPECT_EQ(LuaTableGetInt(u, k)->value.number, k) << k;
}

TEST_F(LuaTables, NilKeysAndForeignTraversalKeysRaise) {
    LuaTable* t = NewTable(0, 0);
    std::string message;
    EXPECT_EQ(Run([&] { LuaTableSet(L, t, &LuaNilValue); }, &message), LUA_STATUS_RUNTIME);
    EXPECT_EQ(message, "table index is nil");
    SetInt(t, 50, 1);
    // The traversal works on two neighbouring slots, key and value. Raising the top reserves them,
    // so that pushes made meanwhile do not land on them.
    LuaValue* slot = L->top;
    L->top += 2;
    // Key 51 was never stored, so the traversal has no place to go on from and must raise.
    LuaSetNumber(slot, 51);
    EXPECT_EQ(Run([&] { LuaTableNext(L, t, slot); }, &message), LUA_STATUS_RUNTIME);
    EXPECT_EQ(message, "invalid key to 'next'");
    L->top = slot;
}

TEST_F(LuaTables, TraversalContinuesFromClearedAndDeadKeys) {
    // The sizes match the four keys: 1 and 2 go to the array part, "name" and 10 to the hash part.
    // No rehash can then reorder the entries.
    LuaTable* t = NewTable(2, 4);
    LuaString* key = LuaInternText(L, "name");
    ASSERT_EQ(Run([&] {
                  LuaSetNumber(LuaTableSetInt(L, t, 1), 1);
                  LuaSetNumber(LuaTableSetInt(L, t, 2), 2);
                  LuaSetNumber(LuaTableSetString(L, t, key), 3);
                  LuaSetNumber(LuaTableSetInt(L, t, 10), 4);
              }),
              LUA_STATUS_OK);
    LuaValue* slot = L->top;
    L->top += 2;
    // The order in the hash part is not fixed, so values are collected unordered; a multiset still
    // shows one that comes up twice.
    std::multiset<LuaNumber> seen;
    // A nil key starts the traversal.
    LuaSetNil(slot);
    bool cleared = false;
    while (true) {
        bool more = false;
        ASSERT_EQ(Run([&] { more = LuaTableNext(L, t, slot); }), LUA_STATUS_OK);
        if (!more) break;
        seen.insert(slot[1].value.number);
        if (slot->tag == LUA_TAG_STRING && !cleared) {
            // The key exists already, so this set adds nothing and moves nothing. The next step
            // must still find its way on from the cleared entry.
            ASSERT_EQ(Run([&] { LuaSetNil(LuaTableSet(L, t, slot)); }), LUA_STATUS_OK);
            cleared = true;
        }
    }
    EXPECT_TRUE(cleared);
    EXPECT_EQ(seen, (std::multiset<LuaNumber>{1, 2, 3, 4}));

    // A collected key stays acceptable to the traversal and leads on to
    // the same next entry.
    bool liveMore = false;
    LuaSetObject(slot, key);
    ASSERT_EQ(Run([&] { liveMore = LuaTableNext(L, t, slot); }), LUA_STATUS_OK);
    // Copied, because the next traversal call overwrites the slot. Whether 10 follows "name" or
    // the traversal ends depends on their nodes, so the live result is the reference.
    const LuaValue liveNext = *slot;
    for (int32_t i = 0; i < LuaTableNodeCount(t); ++i) {
        // Marks the cleared entry's key as dead by hand, in place of a collection. The slot still
        // holds the live string, so the two tags differ when the key is looked up.
        if (t->node[i].keyTag == LUA_TAG_STRING) t->node[i].keyTag = LUA_TAG_DEADKEY;
    }
    LuaSetObject(slot, key);
    bool deadMore = true;
    ASSERT_EQ(Run([&] { deadMore = LuaTableNext(L, t, slot); }), LUA_STATUS_OK);
    EXPECT_EQ(deadMore, liveMore);
    if (liveMore) {
        EXPECT_TRUE(LuaRawEqualValues(slot, &liveNext));
    }
    L->top = slot;
}

TEST_F(LuaTables, GeneralSetsClearTheAbsenceFlagsTypedSetsDoNot) {
    LuaTable* t = NewTable(0, 2);  // room, so no rehash runs the general set
    EXPECT_EQ(t->absenceFlags, 0xFF);
    // A set through the string call leaves all the flags standing, while the general set below
    // clears them.
    ASSERT_EQ(Run([&] { LuaSetNumber(LuaTableSetString(L, t, LuaInternText(L, "x")), 1); }), LUA_STATUS_OK);
    EXPECT_EQ(t->absenceFlags, 0xFF);
    LuaValue key;
    LuaSetBoolean(&key, true);
    ASSERT_EQ(Run([&] { LuaSetNumber(LuaTableSet(L, t, &key), 2); }), LUA_STATUS_OK);
    EXPECT_EQ(t->absenceFlags, 0);
    EXPECT_EQ(LuaTableGet(t, &key)->value.number, 2);
}

TEST_F(LuaTables, MixedKeysBehaveLikeAMap) {
    LuaTable* t = NewTable(0, 0);
    std::map<std::string, LuaNumber> expected;
    // The seed is fixed and the generator is defined by the standard, so each run makes the same
    // changes.
    std::mt19937 random(7);
    // Turns a number into one of four kinds of key and a unique name for the map. For n = 200, 200
    // % 4 is 0 and 200 / 4 - 50 is 0, giving key 0 and "n0"; over the whole range the number keys
    // run from -50 to 99.
    auto keyOf = [&](int n, LuaValue* key) -> std::string {
        switch (n % 4) {
            case 0:
                LuaSetNumber(key, n / 4 - 50);
                return "n" + std::to_string(n / 4 - 50);
            case 1: {
                const std::string text = "s" + std::to_string(n);
                LuaSetObject(key, LuaInternText(L, text.c_str()));
                return text;
            }
            case 2: {
                const char16_t units[] = {u's', static_cast<char16_t>(n)};
                LuaSetObject(key, LuaInternWideString(L, units, 2));
                return "w" + std::to_string(n);
            }
            default:
                // The low 32 bits of these pointers are all zero, so keys of this kind differ in
                // the upper half alone.
                LuaSetLightUserdata(key, reinterpret_cast<void*>(static_cast<uintptr_t>(n) << 36));
                return "p" + std::to_string(n);
        }
    };
    for (int step = 0; step < 4000; ++step) {
        const int n = static_cast<int>(random() % 600);
        LuaValue key;
        const std::string name = keyOf(n, &key);
        const bool remove = random() % 3 == 0;
        ASSERT_EQ(Run([&] {
                      // Removing a key that is absent goes through the set call as well, so
                      // entries with nil values arise that the traversal has to skip.
                      LuaValue* slot = LuaTableSet(L, t, &key);
                      if (remove) {
                          LuaSetNil(slot);
                      } else {
                          // The step is the value, so an outdated value left behind by a later
                          // overwrite would be noticed.
                          LuaSetNumber(slot, step);
                      }
                  }),
                  LUA_STATUS_OK);
        if (remove) {
            expected.erase(name);
        } else {
            expected[name] = step;
        }
    }
    std::map<std::string, LuaNumber> traversed;
    LuaValue* slot = L->top;
    L->top += 2;
    LuaSetNil(slot);
    for (;;) {
        bool more = false;
        ASSERT_EQ(Run([&] { more = LuaTableNext(L, t, slot); }), LUA_STATUS_OK);
        if (!more) break;
        // The traversed key is turned back into its name by trying all 600. This works for strings
        // because interning the same content gives the same object.
        for (int n = 0; n < 600; ++n) {
            LuaValue key;
            const std::string name = keyOf(n, &key);
            if (LuaRawEqualValues(&key, slot)) {
                // A key that the traversal delivers twice is caught here; the map alone would hide
                // it.
                EXPECT_EQ(traversed.count(name), 0u) << name;
                traversed[name] = slot[1].value.number;
            }
        }
    }
    L->top = slot;
    EXPECT_EQ(traversed, expected);
}

}  // namespace
