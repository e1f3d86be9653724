/*
 * Opens and closes script states through a counting allocator and compares the engine's own memory
 * accounting with what the allocator saw. The tests cover the strings and sizes a new state starts
 * with, the release of tables that refer to each other, and an opening that fails at each of its
 * requests in turn. The last test follows attached handles through their linked list, from linking
 * to the mark hook that visits their objects.
 */
#include "script/engine/core/lua_state.h"

#include "script/engine/core/lua_gc_mark.h"
#include "script/engine/core/lua_reserved_words.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"
#include "tests/script/engine/state_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using script_test::CountingAllocator;

TEST(LuaState, OpeningAccountsForEveryBlockAndInternsTheFixedStrings) {
    CountingAllocator allocator;
    lua_State* L = LuaNewState(&CountingAllocator::Allocate, &allocator);
    ASSERT_NE(L, nullptr);
    LuaGlobalState* g = L->global;
    EXPECT_EQ(allocator.firstRequestName(), "lua_State");
    // 22 reserved words, 17 event names and the memory message make 40.
    EXPECT_EQ(g->strings.count, 40u);
    EXPECT_EQ(g->strings.size, 64);
    EXPECT_EQ(g->bytesInUse, allocator.liveBytes());
    // Compared before the test interns anything new, since a later allocation would move
    // bytesInUse away from the value the threshold was computed from.
    EXPECT_EQ(g->threshold, 4 * g->bytesInUse);
    EXPECT_EQ(L->stackSize, 45);
    EXPECT_EQ(L->stackLast - L->stack, 39);
    EXPECT_EQ(L->callRecordCount, 8);
    // Slot 0 lies below the base, and the first call record reaches 20 slots above it: 1 + 20 =
    // 21. At the far end, 45 - 39 leaves 6 slots from stackLast on.
    EXPECT_EQ(L->base, L->stack + 1);
    EXPECT_EQ(L->callRecords[0].top, L->stack + 21);
    EXPECT_EQ(g->panic, &LuaDefaultPanic);
    EXPECT_EQ(g->markHandles, &LuaMarkAttachedObjects);

    // Reserved words carry their numbers; event names and the memory
    // message are fixed.
    for (int i = 0; i < LUA_RESERVED_WORD_COUNT; ++i) {
        LuaString* word = LuaInternText(L, LuaReservedWords[i]);
        // Numbers start at 1 so that 0 can mark an ordinary string, as "While" shows further down.
        EXPECT_EQ(word->reserved, i + 1) << LuaReservedWords[i];
        EXPECT_NE(word->marks & LUA_MARK_FIXED, 0);
    }
    EXPECT_EQ(LuaReservedWords[2], std::string("continue"));
    EXPECT_EQ(std::string(g->eventNames[0]->Bytes()), "__index");
    EXPECT_EQ(std::string(g->eventNames[16]->Bytes()), "__call");
    EXPECT_NE(LuaInternText(L, "not enough memory")->marks & LUA_MARK_FIXED, 0);
    EXPECT_EQ(LuaInternText(L, "while")->reserved, 22);
    EXPECT_EQ(LuaInternText(L, "While")->reserved, 0);
    EXPECT_EQ(allocator.requests() > 0, true);
    // "While" was a new string, so memory use has grown since the first comparison and the two
    // totals must still agree.
    EXPECT_EQ(g->bytesInUse, allocator.liveBytes());

    LuaCloseState(L);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.lastReleaseName(), "lua.state");
    EXPECT_EQ(allocator.sizeMismatches(), 0);
}

TEST(LuaState, ClosingFreesStringsWideStringsAndNestedTables) {
    CountingAllocator allocator;
    lua_State* L = LuaNewState(&CountingAllocator::Allocate, &allocator);
    ASSERT_NE(L, nullptr);
    const int32_t status = script_test::RunProtected(L, [L] {
        LuaTable* outer = LuaTableCreate(L, 4, 4);
        // 40 entries outgrow the 4 array slots asked for. Each inner table refers to outer and to
        // itself, so these cycles have to be freed by closing the state, whatever still refers to
        // them.
        for (int i = 1; i <= 40; ++i) {
            LuaTable* inner = LuaTableCreate(L, 0, 0);
            LuaSetObject(LuaTableSetInt(L, outer, i), inner);
            const std::string key = "key" + std::to_string(i);
            LuaSetObject(LuaTableSetString(L, inner, LuaInternText(L, key.c_str())), outer);
            const char16_t wide[] = {u'w', static_cast<char16_t>(0x100 + i)};
            LuaSetObject(LuaTableSetWideString(L, inner, LuaInternWideString(L, wide, 2)), inner);
        }
        LuaSetObject(LuaTableSetString(L, LuaAsTable(&L->globals), LuaInternText(L, "outer")), outer);
    });
    ASSERT_EQ(status, LUA_STATUS_OK);
    EXPECT_EQ(L->global->bytesInUse, allocator.liveBytes());
    LuaCloseState(L);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.sizeMismatches(), 0);
}

TEST(LuaState, AFailingRequestDuringOpeningLeavesNothingBehind) {
    int openingRequests;
    {
        CountingAllocator allocator;
        lua_State* L = LuaNewState(&CountingAllocator::Allocate, &allocator);
        ASSERT_NE(L, nullptr);
        // A clean opening gives the number of requests, and the loop below then fails each of them
        // once, with a fresh allocator every time.
        openingRequests = allocator.requests();
        LuaCloseState(L);
    }
    // Guards the loop against a count so small that it would prove little.
    ASSERT_GT(openingRequests, 10);
    for (int n = 1; n <= openingRequests; ++n) {
        CountingAllocator allocator;
        allocator.FailRequest(n);
        EXPECT_EQ(LuaNewState(&CountingAllocator::Allocate, &allocator), nullptr) << n;
        EXPECT_EQ(allocator.liveBlocks(), 0u) << n;
        EXPECT_EQ(allocator.sizeMismatches(), 0) << n;
    }
}

using LuaStateHandles = script_test::StateTest;

TEST_F(LuaStateHandles, AttachedHandlesLinkBetweenTheMarkersAndTheHookMarksTheirObjects) {
    LuaGlobalState* g = L->global;
    LuaTable* held = nullptr;
    ASSERT_EQ(Run([&] { held = LuaTableCreate(L, 0, 0); }), LUA_STATUS_OK);
    LuaAttachedHandle first{};
    LuaAttachedHandle second{};
    LuaAttachedHandle number{};
    first.value.object = held;
    first.tag = LUA_TAG_TABLE;
    second.value.object = LuaInternText(L, "held");
    second.tag = LUA_TAG_STRING;
    // A number has no object behind it, so the hook has to go by the tag before it treats a value
    // as something to mark.
    number.value.number = 7;
    number.tag = LUA_TAG_NUMBER;
    LuaAttachHandle(L, &first);
    LuaAttachHandle(L, &second);
    LuaAttachHandle(L, &number);
    // Newest first, between the head and the tail marker.
    EXPECT_EQ(g->handleHead.next, &number);
    EXPECT_EQ(number.next, &second);
    EXPECT_EQ(second.next, &first);
    EXPECT_EQ(first.next, &g->handleTail);
    EXPECT_EQ(g->handleTail.previous, &first);
    EXPECT_EQ(g->handleHead.previous, nullptr);
    EXPECT_EQ(g->handleTail.next, nullptr);

    // The markers give an attached handle a neighbour on both sides, so detaching works without
    // the state.
    LuaDetachHandle(&second);
    EXPECT_EQ(number.next, &first);
    EXPECT_EQ(first.previous, &number);

    ASSERT_TRUE(LuaIsWhite(held));
    g->markHandles(L);
    EXPECT_FALSE(LuaIsWhite(held));
    // The table is put on the gray list because its contents are still to be visited.
    EXPECT_EQ(g->gray, held);
    EXPECT_TRUE(LuaIsWhite(static_cast<LuaGcHeader*>(second.value.object)));  // detached

    // The handles are locals of this test, so they must leave the list before the state that
    // points at them is torn down.
    LuaDetachHandle(&first);
    LuaDetachHandle(&number);
    EXPECT_EQ(g->handleHead.next, &g->handleTail);
    EXPECT_EQ(g->handleTail.previous, &g->handleHead);
    // The hook ran outside a collection, so the gray list it filled is emptied by hand.
    g->gray = nullptr;
}

}  // namespace
