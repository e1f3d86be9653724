/*
 * Six threads block on one event while the test sets it and counts how many get through. A GATE
 * carries the event and the counter to the threads; Waiters starts them, joins them and closes
 * their handles. The counter is read after a sleep, a bounded poll or a join. The last test covers
 * initial states, closed handles and null.
 */
#include "platform/event.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/clock.h"
#include "platform/thread.h"
#include "platform/wait.h"

namespace {

using namespace platform;

constexpr int WAITERS = 6;

struct GATE {
    HANDLE event;
    std::atomic<int> released{0};
};

uint32_t WaitOnGate(void* parameter) {
    GATE* gate = static_cast<GATE*>(parameter);
    // The ten-second limit turns a lost wakeup into a missing count instead of a hung test.
    if (WaitForSingleObject(gate->event, 10000) != WAIT_OBJECT_0) return 1;
    gate->released++;
    return 0;
}

struct Waiters {
    HANDLE threads[WAITERS];
    explicit Waiters(GATE* gate) {
        for (HANDLE& t : threads) t = CreateThread(WaitOnGate, gate, THREAD_OPTIONS(), nullptr);
    }
    bool JoinAll() { return WaitForMultipleObjects(WAITERS, threads, true, 10000) == WAIT_OBJECT_0; }
    ~Waiters() {
        for (HANDLE t : threads) CloseHandle(t);
    }
};

TEST(Event, AutoResetReleasesExactlyOneWaiterPerSet) {
    GATE gate;
    gate.event = CreateEvent(false, false);
    Waiters waiters(&gate);
    Sleep(30);  // let them block (if not, the set stays pending for one of them)
    EXPECT_EQ(gate.released.load(), 0);
    SetEvent(gate.event);
    Sleep(100);
    EXPECT_EQ(gate.released.load(), 1);
    EXPECT_EQ(WaitForSingleObject(gate.event, 0), WAIT_TIMEOUT) << "the release reset the event";
    // One thread is already through, so each set must bring the count to i + 1, from 2 up to 6.
    // Waiting for the count before the next set matters: two quick sets could merge into one
    // pending signal and leave a thread blocked.
    for (int i = 1; i < WAITERS; ++i) {
        SetEvent(gate.event);
        const uint64_t deadline = GetTickCount64() + 5000;
        while (gate.released.load() < i + 1 && GetTickCount64() < deadline) Sleep(1);
        EXPECT_EQ(gate.released.load(), i + 1);
    }
    EXPECT_TRUE(waiters.JoinAll());
    CloseHandle(gate.event);
}

TEST(Event, ManualResetReleasesAllWaitersAndStaysSet) {
    GATE gate;
    gate.event = CreateEvent(true, false);
    Waiters waiters(&gate);
    Sleep(30);
    EXPECT_EQ(gate.released.load(), 0);
    SetEvent(gate.event);
    EXPECT_TRUE(waiters.JoinAll());
    EXPECT_EQ(gate.released.load(), WAITERS);
    EXPECT_EQ(WaitForSingleObject(gate.event, 0), WAIT_OBJECT_0);
    // Asked twice because a successful wait must not consume a manual-reset event.
    EXPECT_EQ(WaitForSingleObject(gate.event, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(gate.event));
    EXPECT_EQ(WaitForSingleObject(gate.event, 0), WAIT_TIMEOUT);
    CloseHandle(gate.event);
}

TEST(Event, InitialStateAndWrongHandles) {
    HANDLE on = CreateEvent(false, true);
    EXPECT_EQ(WaitForSingleObject(on, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(on, 0), WAIT_TIMEOUT);
    CloseHandle(on);
    EXPECT_FALSE(SetEvent(on)) << "closed";
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(ResetEvent(nullptr));
}

}  // namespace
