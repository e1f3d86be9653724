/*
 * Checks a lock that its holder may enter repeatedly and that is released only by the last
 * matching Leave. One test follows the count on a single thread, the other lets four threads
 * compete for it.
 */
#include "basic/counted_lock.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CountedLock, CountsNestingAndReportsTheOutermostLeave) {
    COUNTED_LOCK lock;
    EXPECT_EQ(lock.GetCount(), 0);
    lock.Enter();
    lock.Enter();
    lock.Enter();
    EXPECT_EQ(lock.GetCount(), 3);
    EXPECT_FALSE(lock.Leave());
    EXPECT_FALSE(lock.Leave());
    EXPECT_EQ(lock.GetCount(), 1);
    EXPECT_TRUE(lock.Leave());
    EXPECT_EQ(lock.GetCount(), 0);
}

TEST(CountedLock, ExcludesOtherThreadsUntilTheOutermostLeave) {
    COUNTED_LOCK lock;
    long total = 0;  // guarded by lock, deliberately not atomic
    int depthSeen = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            lock.Enter();
            lock.Enter();
            // Only the holder's own levels are counted.
            if (lock.GetCount() != 2) ++depthSeen;
            ++total;
            lock.Leave();
            // Runs after the inner Leave, so updates could get lost if that call already released
            // the lock. The full total is 4 * 20000 * 2 = 160000.
            ++total;
            lock.Leave();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(total, 4L * 20000 * 2);
    EXPECT_EQ(depthSeen, 0);
    EXPECT_EQ(lock.GetCount(), 0);
}

}  // namespace
