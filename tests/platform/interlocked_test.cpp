/*
 * Checks the atomic operations on 32-bit, pointer-sized and pointer values, first with several
 * threads sharing two counters, then on one thread for the exact return values.
 */
#include "platform/interlocked.h"

#include <gtest/gtest.h>

#include "platform/thread.h"
#include "platform/wait.h"

namespace interlocked_test {

namespace {

using namespace platform;

struct COUNTERS {
    int32_t narrow = 0;
    intptr_t wide = 0;
};

constexpr int THREADS = 6;
constexpr int ROUNDS = 20000;

// Each thread adds 20000 and takes away 10000, a net 10000 per counter, so six threads must leave
// 60000. A lost update in either direction changes the total.
uint32_t CountUpAndDown(void* parameter) {
    COUNTERS* counters = static_cast<COUNTERS*>(parameter);
    for (int i = 0; i < ROUNDS; ++i) {
        InterlockedIncrement(&counters->narrow);
        InterlockedIncrement(&counters->wide);
    }
    for (int i = 0; i < ROUNDS / 2; ++i) {
        InterlockedDecrement(&counters->narrow);
        InterlockedDecrement(&counters->wide);
    }
    return 0;
}

TEST(Interlocked, ConcurrentCountsLoseNothing) {
    COUNTERS counters;
    HANDLE threads[THREADS];
    for (HANDLE& t : threads) t = CreateThread(CountUpAndDown, &counters, THREAD_OPTIONS(), nullptr);
    // Waits for all threads, since they write to counters on this stack frame until they end.
    EXPECT_EQ(WaitForMultipleObjects(THREADS, threads, true, 60000), WAIT_OBJECT_0);
    for (HANDLE t : threads) CloseHandle(t);
    EXPECT_EQ(counters.narrow, THREADS * ROUNDS / 2);
    EXPECT_EQ(counters.wide, THREADS * ROUNDS / 2);
}

TEST(Interlocked, ExchangeAndCompareExchangeAnswerTheOldValue) {
    int32_t narrow = 5;
    EXPECT_EQ(InterlockedExchange(&narrow, 7), 5);
    // The new value comes before the comparand: 9 is stored only if the target holds 6. Getting
    // back 7 instead of 6 tells the caller that nothing was stored.
    EXPECT_EQ(InterlockedCompareExchange(&narrow, 9, 6), 7);
    EXPECT_EQ(narrow, 7) << "comparand did not match";
    EXPECT_EQ(InterlockedCompareExchange(&narrow, 9, 7), 7);
    EXPECT_EQ(narrow, 9);
    // Unlike the exchanges, increment and decrement answer the new value.
    EXPECT_EQ(InterlockedIncrement(&narrow), 10);
    EXPECT_EQ(InterlockedDecrement(&narrow), 9);

    // Starts near the top of the range so that, where pointers have 64 bits, an operation working
    // on 32 bits would show.
    intptr_t wide = INTPTR_MAX - 1;
    EXPECT_EQ(InterlockedIncrement(&wide), INTPTR_MAX);
    EXPECT_EQ(InterlockedExchange(&wide, 1), INTPTR_MAX);
    EXPECT_EQ(InterlockedCompareExchange(&wide, 2, 1), 1);
    EXPECT_EQ(wide, 2);

    int a = 0;
    int b = 0;
    void* pointer = &a;
    EXPECT_EQ(InterlockedExchangePointer(&pointer, &b), &a);
    EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &a, &a), &b);
    EXPECT_EQ(pointer, &b);
    EXPECT_EQ(InterlockedCompareExchangePointer(&pointer, &a, &b), &b);
    EXPECT_EQ(pointer, &a);
}

}  // namespace

}  // namespace interlocked_test
