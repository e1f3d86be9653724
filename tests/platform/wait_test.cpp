/*
 * Checks waits on one and on many objects: time-outs, which index is reported, what a wait
 * consumes, and which arguments are refused. A queue defined here shows that other kinds of object
 * can join a wait. The stress tests at the end run several threads against the same events and
 * mutexes and use counters and exit codes to reveal lost wake-ups or broken exclusion. Long
 * time-outs turn a hang into a failure.
 */
#include "platform/wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "platform/waitable.h"

namespace {

using namespace platform;

// Closes the handles of a test when it ends.
struct HANDLES {
    std::vector<HANDLE> list;
    HANDLE Add(HANDLE h) {
        list.push_back(h);
        return h;
    }
    // As a destructor this also runs when a failed ASSERT leaves the test early.
    ~HANDLES() {
        for (HANDLE h : list) CloseHandle(h);
    }
};

TEST(Wait, TimesOutWith258AfterTheTimeOut) {
    HANDLES h;
    HANDLE event = h.Add(CreateEvent(true, false));
    HANDLE two[] = {event, h.Add(CreateEvent(false, false))};
    EXPECT_EQ(WAIT_TIMEOUT, 258u);
    // A time-out of 0 only polls and does not block.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    const uint64_t start = GetTickCount64();
    EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
    EXPECT_GE(GetTickCount64() - start, 30u);
    EXPECT_EQ(WaitForMultipleObjects(2, two, false, 10), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, two, true, 10), WAIT_TIMEOUT);
}

TEST(Wait, WaitAnyReportsTheLowestSignalledIndex) {
    HANDLES h;
    HANDLE events[5];
    for (HANDLE& e : events) e = h.Add(CreateEvent(true, false));
    SetEvent(events[3]);
    EXPECT_EQ(WaitForMultipleObjects(5, events, false, 0), WAIT_OBJECT_0 + 3);
    SetEvent(events[1]);
    // Event 3 is manual-reset and still signalled, so both are ready and the lower index wins.
    EXPECT_EQ(WaitForMultipleObjects(5, events, false, 0), WAIT_OBJECT_0 + 1);
    // Indexes count from the start of the array passed: event 3 is entry 1 of the part that begins
    // at event 2.
    EXPECT_EQ(WaitForMultipleObjects(3, events + 2, false, 0), WAIT_OBJECT_0 + 1);
}

uint32_t SetEventLater(void* event) {
    // The delay lets the waiter block first, so that the wake-up is tested and not just the first
    // look.
    Sleep(20);
    SetEvent(static_cast<HANDLE>(event));
    return 0;
}

TEST(Wait, WaitAnyWakesWhenAnotherThreadSignals) {
    HANDLES h;
    // 64 is the largest count accepted, as 65 is refused in the test of bad arguments; the last
    // entry is the one signalled.
    HANDLE events[64];
    for (HANDLE& e : events) e = h.Add(CreateEvent(false, false));
    HANDLE thread = h.Add(CreateThread(SetEventLater, events[63], THREAD_OPTIONS(), nullptr));
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForMultipleObjects(64, events, false, 5000), WAIT_OBJECT_0 + 63);
    // The auto-reset event was taken by the wait.
    EXPECT_EQ(WaitForSingleObject(events[63], 0), WAIT_TIMEOUT);
    EXPECT_TRUE(JoinThread(thread, 5000));
}

TEST(Wait, WaitAllTakesEveryObjectOnlyWhenAllAreSignalled) {
    HANDLES h;
    HANDLE autoEvent = h.Add(CreateEvent(false, true));
    HANDLE manual = h.Add(CreateEvent(true, false));
    HANDLE both[] = {autoEvent, manual};
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), WAIT_TIMEOUT);
    // The failed wait-all left the auto-reset event signalled.
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    // The single wait above consumed the auto-reset event, so it has to be set again.
    SetEvent(autoEvent);
    SetEvent(manual);
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    // A manual-reset event stays signalled after a wait has taken it.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
}

TEST(Wait, BadArgumentsFail) {
    HANDLES h;
    HANDLE event = h.Add(CreateEvent(true, true));
    HANDLE closed = CreateEvent(true, true);
    CloseHandle(closed);
    HANDLE twice[] = {event, event};
    HANDLE withClosed[] = {event, closed};
    HANDLE none = nullptr;
    HANDLE many[65];
    // The handles are all valid, so only their number can be the reason for the refusal.
    for (HANDLE& e : many) e = event;
    struct Case {
        const char* what;
        uint32_t count;
        const HANDLE* handles;
        bool waitAll;
    };
    const Case cases[] = {
        {"no handles", 0, twice, false},
        {"65 handles", 65, many, false},
        {"a closed handle", 2, withClosed, false},
        {"a null handle", 1, &none, false},
        {"one object twice in a wait-all", 2, twice, true},
    };
    // Every call polls, and a refused one must answer WAIT_FAILED, not WAIT_TIMEOUT.
    for (const Case& c : cases) {
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.waitAll, 0), WAIT_FAILED) << c.what;
    }
    // The same object twice is fine in a wait-any.
    EXPECT_EQ(WaitForMultipleObjects(2, twice, false, 0), WAIT_OBJECT_0);
}

// A waitable kind defined outside the usual ones, the way a message queue
// joins the waits: ready while it holds posted items.
class TEST_QUEUE : public WAITABLE {
public:
    bool IsReady(uint32_t) const override { return items_ > 0; }
    // Takes one item for the wait that succeeded, so each posted item satisfies one wait.
    bool Acquire(uint32_t) override {
        --items_;
        return false;
    }
    // The count changes and the waiters are woken under one lock, so a waiter cannot check the
    // count in between and miss the item.
    void Post() {
        KERNEL_LOCK lock;
        ++items_;
        WakeWaiters();
    }

private:
    int items_ = 0;
};

uint32_t PostLater(void* queue) {
    Sleep(20);
    static_cast<TEST_QUEUE*>(queue)->Post();
    return 0;
}

TEST(Wait, AnExtraWaitableIsReportedAfterTheHandles) {
    HANDLES h;
    WAITABLE* objects[2];
    HANDLE events[2];
    for (int i = 0; i < 2; ++i) {
        events[i] = h.Add(CreateEvent(true, false));
        // Each object obtained here is given back with Release at the end, apart from the closing
        // of its handle.
        objects[i] = ReferenceHandle(events[i]);
    }
    TEST_QUEUE* queue = new TEST_QUEUE;
    EXPECT_EQ(WaitOnObjects(objects, 2, false, 0, queue), WAIT_TIMEOUT);

    HANDLE thread = h.Add(CreateThread(PostLater, queue, THREAD_OPTIONS(), nullptr));
    // The queue counts as one more entry after the two handles, so its index is 2.
    EXPECT_EQ(WaitOnObjects(objects, 2, false, 5000, queue), WAIT_OBJECT_0 + 2);
    // The thread uses the queue through a plain pointer, so it must have ended before the queue is
    // released.
    EXPECT_TRUE(JoinThread(thread, 5000));
    EXPECT_EQ(WaitOnObjects(objects, 2, false, 0, queue), WAIT_TIMEOUT) << "the item was taken";

    // Handles come first when both are ready; the queue alone works too.
    queue->Post();
    SetEvent(events[1]);
    // Event 1 wins and the queue's item is left alone; the next wait, on the queue by itself at
    // index 0, still finds it.
    EXPECT_EQ(WaitOnObjects(objects, 2, false, 0, queue), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitOnObjects(nullptr, 0, false, 0, queue), WAIT_OBJECT_0);
    // An extra object cannot be combined with a wait-all.
    EXPECT_EQ(WaitOnObjects(objects, 2, true, 0, queue), WAIT_FAILED);

    queue->Release();
    for (WAITABLE* object : objects) object->Release();
}

// Many threads pass one token around a ring of auto-reset events; any lost
// or doubled wake-up shows in the count or hangs the ring (caught by the
// time-out).
struct RING {
    static constexpr int THREADS = 8;
    static constexpr int ROUNDS = 2000;
    HANDLE events[THREADS];
    int counter = 0;  // only touched by the token holder
    std::atomic<int> failures{0};
};

struct RING_MEMBER {
    RING* ring;
    int index;
};

uint32_t RingWorker(void* parameter) {
    RING_MEMBER* member = static_cast<RING_MEMBER*>(parameter);
    RING* ring = member->ring;
    for (int round = 0; round < RING::ROUNDS; ++round) {
        // The wait consumes the auto-reset event, so this thread now holds the token. If the token
        // is lost, the time-out ends the worker with a failure.
        if (WaitForSingleObject(ring->events[member->index], 10000) != WAIT_OBJECT_0) {
            ring->failures++;
            return 1;
        }
        // A plain int is enough, since the set and the wait that pass the token also order the
        // accesses.
        ring->counter++;
        // The remainder closes the ring: member 7 signals event 0.
        SetEvent(ring->events[(member->index + 1) % RING::THREADS]);
    }
    return 0;
}

TEST(WaitStress, ATokenRingOfAutoResetEventsLosesNoWakeUp) {
    RING ring;
    HANDLES h;
    for (HANDLE& e : ring.events) e = h.Add(CreateEvent(false, false));
    // The workers keep pointers into this array, so it has to live until they end.
    RING_MEMBER members[RING::THREADS];
    HANDLE threads[RING::THREADS];
    for (int i = 0; i < RING::THREADS; ++i) {
        members[i] = {&ring, i};
        threads[i] = h.Add(CreateThread(RingWorker, &members[i], THREAD_OPTIONS(), nullptr));
        ASSERT_NE(threads[i], nullptr);
    }
    // Puts the single token into the ring; until now every worker is blocked.
    SetEvent(ring.events[0]);
    EXPECT_EQ(WaitForMultipleObjects(RING::THREADS, threads, true, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(ring.failures.load(), 0);
    // 8 threads with 2000 rounds each give 16000, one count for each time the token was held.
    EXPECT_EQ(ring.counter, RING::THREADS * RING::ROUNDS);
}

// Threads take two mutexes together with a wait-all and check that nobody
// else is inside; others take them singly.
struct PAIR {
    HANDLE mutexes[2];
    std::atomic<int> inside{0};
    std::atomic<int> violations{0};
    long counter = 0;  // guarded by both mutexes
};

uint32_t PairWorker(void* parameter) {
    PAIR* pair = static_cast<PAIR*>(parameter);
    for (int i = 0; i < 3000; ++i) {
        // Even rounds take both mutexes in one wait. Odd rounds take mutex 0 and then mutex 1, the
        // same order in every thread, so two single takers cannot block each other.
        const bool all = i % 2 == 0;
        const uint32_t r = all ? WaitForMultipleObjects(2, pair->mutexes, true, 10000)
                               : WaitForSingleObject(pair->mutexes[0], 10000);
        if (r != WAIT_OBJECT_0) return 1;
        if (!all && WaitForSingleObject(pair->mutexes[1], 10000) != WAIT_OBJECT_0) return 1;
        // The old value is 0 unless another thread is between the two changes of this counter.
        if (pair->inside.fetch_add(1) != 0) pair->violations++;
        pair->counter++;
        // Leaves the counted section before the mutexes go, or the next owner would be taken for a
        // violation.
        pair->inside.fetch_sub(1);
        ReleaseMutex(pair->mutexes[1]);
        ReleaseMutex(pair->mutexes[0]);
    }
    return 0;
}

TEST(WaitStress, WaitAllOnMutexesIsMutuallyExclusive) {
    PAIR pair;
    HANDLES h;
    pair.mutexes[0] = h.Add(CreateMutex(false));
    pair.mutexes[1] = h.Add(CreateMutex(false));
    constexpr int THREADS = 6;
    HANDLE threads[THREADS];
    for (HANDLE& t : threads) t = h.Add(CreateThread(PairWorker, &pair, THREAD_OPTIONS(), nullptr));
    EXPECT_EQ(WaitForMultipleObjects(THREADS, threads, true, 60000), WAIT_OBJECT_0);
    for (HANDLE t : threads) {
        uint32_t code = 99;
        EXPECT_TRUE(GetExitCodeThread(t, &code));
        // A worker returns 1 when a wait fails or times out, so 0 means that all its rounds were
        // done.
        EXPECT_EQ(code, 0u);
    }
    EXPECT_EQ(pair.violations.load(), 0);
    // 6 threads with 3000 rounds each give 18000; an update lost to a race would leave less.
    EXPECT_EQ(pair.counter, THREADS * 3000L);
}

// Waiters come and go while another thread signals and closes handles.
uint32_t ChurnWaiter(void* parameter) {
    HANDLE event = static_cast<HANDLE>(parameter);
    for (int i = 0; i < 2000; ++i) {
        // A new event each round keeps handles being created and closed while other waits are
        // running. Nobody signals it, so index 0 is a wrong answer.
        HANDLE mine = CreateEvent(false, false);
        HANDLE both[] = {mine, event};
        // The short time-out makes waits expire about when signals arrive, which mixes both ways
        // of leaving a wait.
        const uint32_t r = WaitForMultipleObjects(2, both, false, 1);
        if (r != WAIT_TIMEOUT && r != WAIT_OBJECT_0 + 1) return 1;
        CloseHandle(mine);
    }
    return 0;
}

TEST(WaitStress, WaitersComingAndGoingStayConsistent) {
    HANDLES h;
    HANDLE event = h.Add(CreateEvent(false, false));
    HANDLE threads[4];
    for (HANDLE& t : threads) t = h.Add(CreateThread(ChurnWaiter, event, THREAD_OPTIONS(), nullptr));
    bool running = true;
    while (running) {
        SetEvent(event);
        // Polls whether all four threads have ended and otherwise signals again. A signal frees at
        // most one waiter, as the event is auto-reset.
        running = WaitForMultipleObjects(4, threads, true, 0) == WAIT_TIMEOUT;
    }
    for (HANDLE t : threads) {
        uint32_t code = 99;
        GetExitCodeThread(t, &code);
        EXPECT_EQ(code, 0u);
    }
}

}  // namespace
