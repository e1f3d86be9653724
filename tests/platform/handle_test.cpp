/*
 * Checks that a closed handle value stays dead even if its slot is used again, and that a
 * duplicate is a reference of its own to the same event.
 */
#include "platform/handle.h"

#include <gtest/gtest.h>

#include "platform/event.h"
#include "platform/wait.h"

namespace {

using namespace platform;

TEST(Handle, ClosedHandlesAreRefusedEvenWhenTheirSlotIsReused) {
    HANDLE first = CreateEvent(true, true);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_FALSE(CloseHandle(first));
    HANDLE second = CreateEvent(true, false);  // likely takes the freed slot
    EXPECT_NE(second, first);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(first));
    // second starts unsignalled, so a timeout here also proves that SetEvent on the stale handle
    // did not reach it.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_FALSE(CloseHandle(nullptr));
    EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1))));
}

TEST(Handle, ADuplicateKeepsTheObjectAlive) {
    HANDLE event = CreateEvent(true, false);
    HANDLE copy = DuplicateHandle(event);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, event);
    EXPECT_TRUE(CloseHandle(event));
    // The first handle is already closed, so signal and wait both work through the copy alone.
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(copy));
    EXPECT_EQ(DuplicateHandle(copy), nullptr);
}

}  // namespace
