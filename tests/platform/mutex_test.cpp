/*
 * Checks who may take, release and inherit a platform mutex. The tests hold the mutex in the main
 * thread and probe it from short-lived threads, because a wait by the owner succeeds at once and
 * cannot show that the mutex is held. Each probe returns its finding as the thread's exit code,
 * which is read once the thread has been joined.
 */
#include "platform/mutex.h"

#include <gtest/gtest.h>

#include "platform/event.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace {

using namespace platform;

uint32_t TryTake(void* mutex) {
    return WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
}

// The result of a zero-time wait on `mutex` from another thread.
uint32_t TakeFromOtherThread(HANDLE mutex) {
    HANDLE thread = CreateThread(TryTake, mutex, THREAD_OPTIONS(), nullptr);
    uint32_t code = 0;
    JoinThread(thread, 5000);
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code;
}

TEST(Mutex, OwnerTakesItAgainAndMustReleaseEachTake) {
    HANDLE mutex = CreateMutex(true);
    // CreateMutex(true) already gave this thread one take, so this is the second. Two releases
    // must follow, and a third has nothing left to give back.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_EQ(TakeFromOtherThread(mutex), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(TakeFromOtherThread(mutex), WAIT_TIMEOUT) << "still held once";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(mutex)) << "not owned any more";
    CloseHandle(mutex);
}

uint32_t TakeAndRelease(void* mutex) {
    // The result tells the failures apart: 1 when the mutex could not be taken, 2 when it was
    // taken but not released, 0 when both worked.
    if (WaitForSingleObject(static_cast<HANDLE>(mutex), 0) != WAIT_OBJECT_0) return 1;
    return ReleaseMutex(static_cast<HANDLE>(mutex)) ? 0 : 2;
}

uint32_t ReleaseForeign(void* mutex) {
    return ReleaseMutex(static_cast<HANDLE>(mutex)) ? 1 : 0;
}

TEST(Mutex, OnlyTheOwnerReleases) {
    HANDLE mutex = CreateMutex(true);
    HANDLE thread = CreateThread(ReleaseForeign, mutex, THREAD_OPTIONS(), nullptr);
    // ReleaseForeign returns only 0 or 1, so a 99 left here shows that no exit code was stored.
    uint32_t code = 99;
    ASSERT_TRUE(JoinThread(thread, 5000));
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u) << "another thread released it";
    CloseHandle(thread);
    EXPECT_TRUE(ReleaseMutex(mutex));
    thread = CreateThread(TakeAndRelease, mutex, THREAD_OPTIONS(), nullptr);
    ASSERT_TRUE(JoinThread(thread, 5000));
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
    CloseHandle(mutex);
}

// Returns without a release on purpose, so the thread ends as the owner.
uint32_t TakeAndEnd(void* mutex) {
    return WaitForSingleObject(static_cast<HANDLE>(mutex), 0);
}

TEST(Mutex, AThreadEndingWithTheMutexAbandonsIt) {
    HANDLE mutex = CreateMutex(false);
    HANDLE other = CreateEvent(true, false);
    HANDLE thread = CreateThread(TakeAndEnd, mutex, THREAD_OPTIONS(), nullptr);
    ASSERT_TRUE(JoinThread(thread, 5000));
    uint32_t code = 99;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
    HANDLE both[] = {other, mutex};
    // The event is never set, so only the mutex at index 1 can end the wait. The index is added to
    // WAIT_ABANDONED_0, just as it is to WAIT_OBJECT_0.
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_ABANDONED_0 + 1);
    // Now owned normally by this thread.
    EXPECT_EQ(TakeFromOtherThread(mutex), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandoned only once";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_FALSE(ReleaseMutex(other)) << "not a mutex";
    CloseHandle(thread);
    CloseHandle(other);
    CloseHandle(mutex);
}

}  // namespace
