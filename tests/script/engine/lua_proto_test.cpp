/*
 * Checks that a new function prototype starts out empty, that the arrays hung on it go away with
 * the state, and that running out of memory while creating one leaves the object list as it was.
 * The first test fills the arrays inside a protected run and leaves their release to the closing
 * of the state. The second uses its own allocator to fail one chosen request.
 */
#include "script/engine/core/lua_proto.h"

#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_string_table.h"
#include "tests/script/engine/state_fixture.h"

#include <gtest/gtest.h>

namespace {

using LuaProtos = script_test::StateTest;

TEST_F(LuaProtos, ANewPrototypeIsEmptyAndItsArraysAreFreedWithTheState) {
    LuaProto* p = nullptr;
    ASSERT_EQ(Run([&] {
                  p = LuaProtoCreate(L);
                  EXPECT_EQ(L->global->objectList, p);
                  EXPECT_EQ(p->tag, LUA_TAG_PROTO);
                  EXPECT_EQ(p->code, nullptr);
                  EXPECT_EQ(p->codeCount, 0);
                  EXPECT_EQ(p->source, nullptr);
                  EXPECT_EQ(p->maxStackSize, 0);
                  // Each array is set together with its count, so that pointer and length agree
                  // when the prototype is released.
                  p->code = LuaMemResizeVector<LuaInstruction>(L, nullptr, 0, 4, UINT32_MAX);
                  p->codeCount = 4;
                  p->constants = LuaMemResizeVector<LuaValue>(L, nullptr, 0, 2, UINT32_MAX);
                  p->constantCount = 2;
                  p->lineInfo = LuaMemResizeVector<int32_t>(L, nullptr, 0, 4, UINT32_MAX);
                  p->lineInfoCount = 4;
                  p->localVars = LuaMemResizeVector<LuaLocalVarInfo>(L, nullptr, 0, 1, UINT32_MAX);
                  p->localVarCount = 1;
                  p->upvalueNames = LuaMemResizeVector<LuaString*>(L, nullptr, 0, 1, UINT32_MAX);
                  p->upvalueNameCount = 1;
                  p->protos = LuaMemResizeVector<LuaProto*>(L, nullptr, 0, 1, UINT32_MAX);
                  p->protos[0] = LuaProtoCreate(L);
                  p->protoCount = 1;
                  p->source = LuaInternText(L, "=chunk");
              }),
              LUA_STATUS_OK);
    EXPECT_EQ(L->global->bytesInUse, allocator_.liveBytes());
    // TearDown closes the state and finds no block outstanding.
}

TEST(LuaProtoFailure, AFailedAllocationIsTheMemoryError) {
    script_test::CountingAllocator allocator;
    lua_State* L = LuaNewState(&script_test::CountingAllocator::Allocate, &allocator);
    ASSERT_NE(L, nullptr);
    LuaGcHeader* const before = L->global->objectList;
    // This fails the very next request, the first one that creating the prototype makes.
    allocator.FailRequest(allocator.requests() + 1);
    EXPECT_EQ(script_test::RunProtected(L, [L] { LuaProtoCreate(L); }), LUA_STATUS_MEMORY);
    // The head of the list is unchanged, so no half-made object was linked for the close below to
    // trip over.
    EXPECT_EQ(L->global->objectList, before);
    LuaCloseState(L);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
