/*
 * Gives a test a fresh state on a counting allocator, runs bodies under protection and reads their
 * errors as text, and checks after the state is closed that its memory was given back.
 */
#include "tests/script/engine/state_fixture.h"

#include "script/engine/core/lua_object.h"

#include <functional>

namespace script_test {

std::string ValueText(const LuaValue* v) {
    if (v->tag == LUA_TAG_STRING) {
        const LuaString* s = LuaAsString(v);
        return std::string(s->Bytes(), s->length);
    }
    if (v->tag == LUA_TAG_WSTRING) {
        const LuaWideString* s = LuaAsWideString(v);
        std::string text;
        // Keeps the low byte of the unit, so 0x263A and 0x3A read the same.
        for (uint32_t i = 0; i < s->length; ++i) text += static_cast<char>(s->Units()[i]);
        return text;
    }
    return "<not a string>";
}

void StateTest::SetUp() {
    L = LuaNewState(&CountingAllocator::Allocate, &allocator_);
    ASSERT_NE(L, nullptr);
}

void StateTest::TearDown() {
    // Has to come before the counts are read, since an open state still holds blocks.
    if (L != nullptr) LuaCloseState(L);
    EXPECT_EQ(allocator_.liveBlocks(), 0u);
    EXPECT_EQ(allocator_.sizeMismatches(), 0);
}

int32_t StateTest::Run(const std::function<void()>& body, std::string* message) {
    LuaValue* slot = L->top;
    const int32_t status = RunProtected(L, body);
    if (status != LUA_STATUS_OK) {
        LuaSetErrorObject(L, status, slot);
        if (message != nullptr) *message = ValueText(slot);
        // The message is copied out first; after this the error value no longer counts as part of
        // the stack.
        L->top = slot;
    }
    return status;
}

}  // namespace script_test
