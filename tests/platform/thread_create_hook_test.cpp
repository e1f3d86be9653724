/*
 * Checks two sides of thread creation: the stack size a new thread really gets, and the hook that
 * makes creation fail for chosen names. MeasureStack runs on the new thread and leaves its finding
 * in a global, which the test reads after the join.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <string>

#include "platform/handle.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace {

using namespace platform;

std::atomic<size_t> g_stackSize{0};

uint32_t MeasureStack(void*) {
    pthread_attr_t attr;
    size_t size = 0;
    // Asks for the attributes of the running thread, not those requested. On failure the size
    // stays 0 and the caller's comparison fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &size);
        pthread_attr_destroy(&attr);
    }
    g_stackSize = size;
    return 0;
}

bool FailNamedVictim(const std::string& name) { return name == "victim"; }

TEST(ThreadCreation, RaisesSmallStacksToTheFloor) {
    // The last size lies 65536 bytes above the floor and must not be cut down to it.
    for (size_t asked : {size_t(16384), size_t(32768), MIN_THREAD_STACK + 4096 * 16}) {
        g_stackSize = 0;
        THREAD_OPTIONS options;
        options.name = "stack";
        options.stackSize = asked;
        HANDLE thread = CreateThread(&MeasureStack, nullptr, options, nullptr);
        ASSERT_NE(thread, nullptr);
        ASSERT_TRUE(JoinThread(thread, INFINITE));
        CloseHandle(thread);
        EXPECT_GE(g_stackSize.load(), asked < MIN_THREAD_STACK ? MIN_THREAD_STACK : asked) << asked;
    }
}

TEST(ThreadCreation, FailsWhileTheFaultHookRefusesTheName) {
    EXPECT_EQ(SetThreadCreateFaultHook(&FailNamedVictim), nullptr);
    THREAD_OPTIONS options;
    options.name = "victim";
    EXPECT_EQ(CreateThread(&MeasureStack, nullptr, options, nullptr), nullptr);
    options.name = "other";
    HANDLE other = CreateThread(&MeasureStack, nullptr, options, nullptr);
    EXPECT_NE(other, nullptr);
    // Setting a hook returns the one it replaces, and passing null removes it for the threads
    // created afterwards.
    EXPECT_EQ(SetThreadCreateFaultHook(nullptr), &FailNamedVictim);
    if (other) {
        JoinThread(other, INFINITE);
        CloseHandle(other);
    }
    // The same name now works, so the refusal came from the hook.
    options.name = "victim";
    HANDLE again = CreateThread(&MeasureStack, nullptr, options, nullptr);
    ASSERT_NE(again, nullptr);
    JoinThread(again, INFINITE);
    CloseHandle(again);
}

}  // namespace
