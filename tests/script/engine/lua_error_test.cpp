/*
 * Checks how script errors are raised, caught and turned into messages. Code runs inside a
 * protected run, which returns a status; the error value is then placed in a stack slot by a
 * separate step. The tests also cover failed and oversized allocations, message formatting and
 * errors with no protected run around them. Those last ones end the process, so they run as death
 * tests.
 */
#include "script/engine/core/lua_error.h"

#include "script/engine/core/lua_format.h"
#include "script/engine/core/lua_memory.h"
#include "script/engine/core/lua_stack.h"
#include "script/engine/core/lua_string_table.h"
#include "script/engine/core/lua_table.h"
#include "tests/script/engine/state_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using LuaErrors = script_test::StateTest;

// Its destructor shows whether the error unwound the native frame or jumped over it.
struct DestroyedFlag {
    bool* flag;
    ~DestroyedFlag() { *flag = true; }
};

TEST_F(LuaErrors, ARuntimeErrorUnwindsNativeFramesToTheProtectedRun) {
    bool destroyed = false;
    bool continued = false;
    // Saved before the run, because the error leaves the stack top wherever it was at that moment.
    LuaValue* slot = L->top;
    const int32_t status = script_test::RunProtected(L, [&] {
        DestroyedFlag guard{&destroyed};
        LuaRunError(L, "bad %s #%d", "thing", 3);
        continued = true;
    });
    EXPECT_EQ(status, LUA_STATUS_RUNTIME);
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(continued);
    EXPECT_EQ(L->errorCatcher, nullptr);
    // Places the message in the slot and sets the top just above it, dropping what the failed code
    // had left.
    LuaSetErrorObject(L, status, slot);
    EXPECT_EQ(L->top, slot + 1);
    EXPECT_EQ(script_test::ValueText(slot), "bad thing #3");
}

TEST_F(LuaErrors, NestedRunsCatchTheirOwnErrorsOnly) {
    int32_t inner = -1;
    const int32_t outer = script_test::RunProtected(L, [&] {
        inner = script_test::RunProtected(L, [&] { LuaThrow(L, LUA_STATUS_SYNTAX); });
        // After the inner run has ended, the outer catcher must be active again to receive the
        // next error.
        EXPECT_NE(L->errorCatcher, nullptr);
        LuaThrow(L, LUA_STATUS_ERROR_HANDLING);
    });
    EXPECT_EQ(inner, LUA_STATUS_SYNTAX);
    EXPECT_EQ(outer, LUA_STATUS_ERROR_HANDLING);
    EXPECT_EQ(script_test::RunProtected(L, [] {}), LUA_STATUS_OK);
}

TEST_F(LuaErrors, AnAllocationFailureGivesStatus4AndItsFixedMessageWithoutAllocating) {
    // Makes the very next request fail. The text below must be new, since a string already in the
    // table would need no allocation.
    allocator_.FailRequest(allocator_.requests() + 1);
    std::string message;
    const uint32_t before = L->global->bytesInUse;
    EXPECT_EQ(Run([&] { LuaInternText(L, "a string never seen before"); }, &message), LUA_STATUS_MEMORY);
    EXPECT_EQ(message, "not enough memory");
    EXPECT_EQ(L->global->bytesInUse, before);
    // The failed request was the last one: the error value cost nothing.
    const int requestsAfterFailure = allocator_.requests();
    // The error value is set a second time with the request count watched: memory is short at this
    // point, so its message must exist beforehand.
    LuaValue* slot = L->top;
    LuaSetErrorObject(L, LUA_STATUS_MEMORY, slot);
    EXPECT_EQ(allocator_.requests(), requestsAfterFailure);
    L->top = slot;
}

TEST_F(LuaErrors, Status5GivesErrorInErrorHandling) {
    std::string message;
    EXPECT_EQ(Run([&] { LuaThrow(L, LUA_STATUS_ERROR_HANDLING); }, &message), LUA_STATUS_ERROR_HANDLING);
    EXPECT_EQ(message, "error in error handling");
}

TEST_F(LuaErrors, RequestsPastTheAccountingAreOutOfMemory) {
    const uint32_t before = L->global->bytesInUse;
    const int requests = allocator_.requests();
    // The size is the first that no longer fits the 32-bit count: added to the bytes in use it
    // gives 2^32. The request fails before the allocator is called, as the unchanged count below
    // shows.
    EXPECT_EQ(Run([&] { LuaMemRealloc(L, nullptr, 0, size_t{UINT32_MAX} - before + 1); }), LUA_STATUS_MEMORY);
    EXPECT_EQ(allocator_.requests(), requests);
    EXPECT_EQ(L->global->bytesInUse, before);
}

TEST_F(LuaErrors, SizeLimitsAreRefusedBeforeTheAllocatorIsAsked) {
    LuaTable* t = nullptr;
    ASSERT_EQ(Run([&] { t = LuaTableCreate(L, 0, 0); }), LUA_STATUS_OK);
    struct Case {
        const char* what;
        std::function<void()> request;
        const char* message;
    };
    // The sizes are one above each limit. The string cases can pass a null text because the size
    // is refused before the text is read.
    const Case cases[] = {
        {"array part", [&] { LuaTableResize(L, t, 536870911, 0); }, "memory allocation error: block too big"},
        {"hash part", [&] { LuaTableResize(L, t, 0, (1 << 26) + 1); }, "table overflow"},
        {"string", [&] { LuaInternString(L, nullptr, 4294967277u); }, "memory allocation error: block too big"},
        {"wide string", [&] { LuaInternWideString(L, nullptr, 2147483638u); },
         "memory allocation error: block too big"},
        {"stack", [&] { LuaReallocStack(L, 536870905); }, "memory allocation error: block too big"},
    };
    for (const Case& c : cases) {
        std::string message;
        // A size limit is a runtime error with its own message, not the memory status.
        EXPECT_EQ(Run(c.request, &message), LUA_STATUS_RUNTIME) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
    // Shows that no huge request reached the allocator. The table must also be unchanged, so the
    // checks have to come before its fields are touched.
    EXPECT_LT(allocator_.largestRequest(), size_t{1} << 20);
    EXPECT_EQ(t->arraySize, 0);
    EXPECT_TRUE(LuaTableHasEmptyHash(t));
    // One below each limit passes the check.
    EXPECT_EQ(Run([&] {
                  LuaMemCheckCount(L, 536870910, LUA_LIMIT_ARRAY_PART);
                  LuaMemCheckCount(L, 4294967276u, LUA_LIMIT_STRING_BYTES);
                  LuaMemCheckCount(L, 2147483637u, LUA_LIMIT_WIDE_STRING_UNITS);
              }),
              LUA_STATUS_OK);
}

TEST_F(LuaErrors, FormattedMessagesCoverEveryConversion) {
    // Supplies an address for %p, which is expected as 16 upper-case hex digits.
    int marker = 0;
    char pointerText[40];
    std::snprintf(pointerText, sizeof(pointerText), "%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&marker)));
    LuaValue* top = L->top;
    const char* text =
        LuaPushFormattedRaw(L, "%% %c%c|%d %f|%p|%s %s|%q|end", 'A', 0, -2147483647 - 1, 42, &marker, "txt",
                            static_cast<const char*>(nullptr));
    const std::string expected = std::string("% A|-2147483648 42|") + pointerText + "|txt (null)|%q|end";
    EXPECT_EQ(text, expected);
    // The text is also left on the stack as one value, which the caller has to remove.
    EXPECT_EQ(L->top, top + 1);
    EXPECT_EQ(script_test::ValueText(top), expected);
    L->top = top;
}

TEST_F(LuaErrors, TheFormattedPushGrowsAFullStack) {
    LuaValue* const oldStack = L->stack;
    // Leaves no free slot, so the push has to grow the stack. That moves it, and pointers into the
    // old one become invalid; the checks below therefore read top and base from the state again.
    L->top = L->stackLast;
    LuaPushFormattedRaw(L, "x%d", 1);
    EXPECT_NE(L->stack, oldStack);
    EXPECT_GT(L->stackSize, 45);
    EXPECT_EQ(L->top - L->stack, 40);
    EXPECT_EQ(script_test::ValueText(L->top - 1), "x1");
    EXPECT_EQ(L->base, L->stack + 1);
    L->top = L->base;
}

int g_panicCalls = 0;

int CountingPanic(lua_State* L) {
    ++g_panicCalls;
    // Written to stderr because the death test matches that stream. The call number and the count
    // of values above the base are part of the expected line.
    std::fprintf(stderr, "panic %d: %s at base %d\n", g_panicCalls, script_test::ValueText(L->base).c_str(),
                 static_cast<int>(L->top - L->base));
    // The panic function returns normally, and the process must still end.
    return 0;
}

TEST(LuaErrorsDeathTest, AnErrorOutsideEveryProtectedRunPanicsOnceAndExitsWith1) {
    // The statement runs in a child process, so neither the exit nor the counter affects the other
    // tests. The pattern spans the whole output, and a second panic would add a line and fail it.
    EXPECT_EXIT(
        {
            script_test::CountingAllocator allocator;
            lua_State* L = LuaNewState(&script_test::CountingAllocator::Allocate, &allocator);
            L->global->panic = &CountingPanic;
            LuaRunError(L, "unprotected %d", 1);
        },
        ::testing::ExitedWithCode(1), "^panic 1: unprotected 1 at base 1\n$");
}

// A null panic function must be skipped, not called. LuaThrow is used directly, so no message is
// put on the stack before the exit.
TEST(LuaErrorsDeathTest, WithoutAPanicFunctionTheProgramStillEndsWith1) {
    EXPECT_EXIT(
        {
            script_test::CountingAllocator allocator;
            lua_State* L = LuaNewState(&script_test::CountingAllocator::Allocate, &allocator);
            L->global->panic = nullptr;
            LuaThrow(L, LUA_STATUS_MEMORY);
        },
        ::testing::ExitedWithCode(1), "");
}

}  // namespace

namespace {

TEST_F(LuaErrors, OtherExceptionsPassThroughAndRestoreTheCatcher) {
    bool caught = false;
    try {
        // A C++ exception that is not a script error must not be turned into a status.
        script_test::RunProtected(L, [] { throw std::runtime_error("not a script error"); });
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
    // The catcher has to be reset on this way out too, or a later error would find one whose run
    // has already ended.
    EXPECT_EQ(L->errorCatcher, nullptr);
}

}  // namespace
