/*
 * Exercises CRITICAL_SECTION from several threads: it must let its owner enter again, keep others
 * out, and open only after as many leaves as enters. Worker functions receive their data through
 * the thread parameter and report back through shared memory or the exit code.
 */
#include "platform/critical_section.h"

#include <gtest/gtest.h>

#include "platform/thread.h"
#include "platform/wait.h"

namespace critical_section_test {

namespace {

using namespace platform;

struct SHARED {
    CRITICAL_SECTION section;
    long counter = 0;
};

constexpr int THREADS = 6;
constexpr int ROUNDS = 20000;

uint32_t Hammer(void* parameter) {
    SHARED* shared = static_cast<SHARED*>(parameter);
    for (int i = 0; i < ROUNDS; ++i) {
        // Both guards lock the same section, so a lock without recursion would hang here. The
        // plain counter is protected only by this lock.
        CRITICAL_SECTION_GUARD outer(shared->section);
        CRITICAL_SECTION_GUARD inner(shared->section);  // recursive entry
        shared->counter++;
    }
    return 0;
}

TEST(CriticalSection, RecursiveAndMutuallyExclusive) {
    SHARED shared;
    HANDLE threads[THREADS];
    for (HANDLE& t : threads) t = CreateThread(Hammer, &shared, THREAD_OPTIONS(), nullptr);
    EXPECT_EQ(WaitForMultipleObjects(THREADS, threads, true, 60000), WAIT_OBJECT_0);
    for (HANDLE t : threads) CloseHandle(t);
    // 6 threads times 20000 rounds gives 120000; a smaller count means that increments were lost.
    EXPECT_EQ(shared.counter, static_cast<long>(THREADS) * ROUNDS);
}

uint32_t TryEnterOther(void* section) {
    CRITICAL_SECTION* s = static_cast<CRITICAL_SECTION*>(section);
    if (!s->TryEnter()) return 0;
    s->Leave();
    return 1;
}

TEST(CriticalSection, TryEnterFailsOnlyForOtherThreads) {
    CRITICAL_SECTION section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    HANDLE thread = CreateThread(TryEnterOther, &section, THREAD_OPTIONS(), nullptr);
    // Neither result of TryEnterOther, so a failed read of the exit code cannot pass as 0.
    uint32_t code = 99;
    ASSERT_TRUE(JoinThread(thread, 5000));
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(thread);
    // Two leaves match the Enter and the successful TryEnter above.
    section.Leave();
    section.Leave();
    thread = CreateThread(TryEnterOther, &section, THREAD_OPTIONS(), nullptr);
    ASSERT_TRUE(JoinThread(thread, 5000));
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(thread);
}

}  // namespace

}  // namespace critical_section_test
