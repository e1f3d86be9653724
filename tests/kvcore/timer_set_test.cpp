/*
 * Checks when timers fire, in what order, and who frees them. Where a worker runs the timers, they
 * follow a fake kernel clock, except in one test on the real one: the test's thread sets the time,
 * wakes the worker and waits for a full round, while the callbacks write to a shared, locked
 * FIRES. The plain TimerSet tests work on a set directly on the test's thread instead. Timers
 * point to a PROBE on the test's stack, so they have to be removed before their probe goes away.
 */
#include "kvcore/implementation/timer_set.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "kvcore/implementation/app_state.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/clock.h"
#include "tests/kvcore/thread_test_support.h"

using thread_test::FAKE_CLOCK;
using thread_test::ThreadServerTest;
using thread_test::WaitUntil;

namespace {

// One callback call: `tick` is the low 32 bits of the kernel clock, `periods` how many periods the
// call stands for. `data` may already be freed when a test reads it, so it is only compared as a
// pointer.
struct FIRE {
    int id;
    uint32_t tick;
    uint32_t periods;
    TIMER_DATA* data;
};

// What the timers of a test did, in order; callbacks run on the worker.
class FIRES {
public:
    void Add(const FIRE& fire) {
        std::lock_guard<std::mutex> guard(mutex_);
        fires_.push_back(fire);
    }
    std::vector<FIRE> Get() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return fires_;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        fires_.clear();
    }
    size_t Count(int id) const {
        size_t n = 0;
        // Get() copies under the lock; taking mutex_ here as well would deadlock, since it is not
        // recursive.
        for (const FIRE& fire : Get()) n += fire.id == id ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex mutex_;
    std::vector<FIRE> fires_;
};

// One timer's callback context.
struct PROBE {
    int id = 0;
    FIRES* fires = nullptr;
    // Run inside the callback after the fire is recorded.
    std::function<void()> during;

    static void Fire(PROBE* probe, const TIMER_PAYLOAD* payload) {
        // Recorded before `during` runs, so that code can count its own fire. The lock of FIRES is
        // free again by then.
        probe->fires->Add(FIRE{probe->id, payload->tick, payload->periods, payload->data});
        if (probe->during) probe->during();
    }
};

class COUNTED_DATA : public TIMER_DATA {
public:
    explicit COUNTED_DATA(std::atomic<int>* destroyed) : destroyed_(destroyed) {}
    ~COUNTED_DATA() override { ++*destroyed_; }

private:
    std::atomic<int>* destroyed_;
};

class TimerTest : public ThreadServerTest {
protected:
    void SetUp() override {
        ThreadServerTest::SetUp();
        worker_ = server_->GetThread("timers");
    }
    void TearDown() override {
        // The server and its threads go first, then the state they read is cleared; this also
        // covers a test that left early on a failed ASSERT.
        ThreadServerTest::TearDown();
        GetAppState().Clear();
    }

    CALLBACK_HOLDER Add(PROBE* probe, uint32_t period, uint32_t flags, TIMER_DATA* data = nullptr) {
        probe->fires = &fires_;
        TIMER_SPEC spec{period, flags, data};
        CALLBACK_HOLDER holder = worker_->AddTimer(NewCallback(probe, &PROBE::Fire), &spec, 0, nullptr);
        RunOn(worker_, []() {});  // added at the current time
        return holder;
    }
    // Moves the clock and has the worker run a round; waits for `count`
    // fires in all.
    void AdvanceTo(FAKE_CLOCK& clock, uint64_t now, size_t count) {
        clock.Set(now);
        Wake(worker_);
        EXPECT_TRUE(WaitUntil([&]() { return fires_.Get().size() >= count; })) << "at " << now;
        // The round that may still fire more has ended by now.
        PassRound(worker_);
        // `count` is the total since the last Clear, not an increase. When it was reached already,
        // the wait above returns at once, and only the finished round makes an unwanted extra fire
        // visible here.
        EXPECT_EQ(fires_.Get().size(), count) << "at " << now;
    }
    // The next due time of the normal list, read on the worker.
    uint64_t HeadDue() {
        uint64_t due = 0;
        // The list belongs to the worker, so it is read there; an empty list gives 0.
        RunOn(worker_, [&]() {
            const TIMER_ENTRY* head = worker_->GetLoop()->GetTimers()->GetNormalList().head;
            due = head ? head->due : 0;
        });
        return due;
    }

    WORKER_THREAD* worker_ = nullptr;
    FIRES fires_;
};

TEST_F(TimerTest, AfterABlockedLoopAFixedRateTimerCatchesUpAndAPlainOneRestartsAfterItsCallback) {
    struct Case {
        uint32_t flags;
        uint32_t periodsAtFirst;
        uint64_t nextDue;  // fixed rate: on the grid; plain: 100 after the callback ended (20 ms long)
    };
    // Due at 1100 and served at 1350. Fixed rate (0x08 set) counts 1100, 1200 and 1300 in one fire
    // of 3 periods and stays on the grid at 1400; the plain timer fires for 1 period, its callback
    // ends at 1370, and the next due time is 1370 + 100 = 1470.
    const Case cases[] = {{0x0B, 3, 1400}, {0x03, 1, 1470}};
    for (const Case& c : cases) {
        FAKE_CLOCK clock(1000);
        fires_.Clear();
        PROBE probe;
        probe.during = [&clock]() { clock.Advance(20); };
        CALLBACK_HOLDER holder = Add(&probe, 100, c.flags);
        EXPECT_EQ(HeadDue(), 1100u);

        AdvanceTo(clock, 1350, 1);  // the loop was blocked for 350 ms
        const FIRE first = fires_.Get()[0];
        // The time at which the round ran the timer, not the 1370 reached inside the callback.
        EXPECT_EQ(first.tick, 1350u) << c.flags;
        EXPECT_EQ(first.periods, c.periodsAtFirst) << c.flags;
        EXPECT_EQ(HeadDue(), c.nextDue) << c.flags;

        AdvanceTo(clock, c.nextDue - 1, 1);
        AdvanceTo(clock, c.nextDue, 2);
        EXPECT_EQ(fires_.Get()[1].tick, c.nextDue);
        EXPECT_EQ(fires_.Get()[1].periods, 1u);
        holder.Reset(2);
    }
}

TEST_F(TimerTest, ATimerRemovingItselfFiresNoMoreAndItsDataIsDestroyedOnceAfterTheCallback) {
    for (uint32_t flags : {0x13u, 0x1Bu}) {
        FAKE_CLOCK clock(5000);
        fires_.Clear();
        std::atomic<int> destroyed{0};
        int destroyedDuringCallback = -1;
        CALLBACK_HOLDER holder;
        PROBE probe;
        probe.during = [&]() {
            // Removal from inside the callback must put off the freeing: the payload still points
            // to `data` until the callback returns.
            holder.Reset(2);
            destroyedDuringCallback = destroyed.load();
        };
        COUNTED_DATA* data = new COUNTED_DATA(&destroyed);
        TIMER_SPEC spec{100, flags, data};
        probe.fires = &fires_;
        holder = worker_->AddTimer(NewCallback(&probe, &PROBE::Fire), &spec, 0, nullptr);
        // AddTimer clears 0x10 in the caller's spec once it has taken the data, 0x13 becoming 0x03
        // and 0x1B becoming 0x0B, so using the spec again would not hand over the same data twice.
        EXPECT_EQ(spec.flags, flags & ~0x10u) << "the data belongs to the timer now";
        RunOn(worker_, []() {});

        AdvanceTo(clock, 5100, 1);
        EXPECT_EQ(fires_.Get()[0].data, data);
        EXPECT_EQ(destroyedDuringCallback, 0) << flags;
        EXPECT_EQ(destroyed.load(), 1) << flags;
        AdvanceTo(clock, 5300, 1);
        EXPECT_EQ(destroyed.load(), 1) << flags;
        EXPECT_EQ(HeadDue(), 0u);
    }
}

TEST_F(TimerTest, OnlyTimersKeptAfterCloseGoOnFiringAfterCloseSignal) {
    FAKE_CLOCK clock(0);
    PROBE kept;
    kept.id = 7;
    PROBE stopped;
    stopped.id = 3;
    // Bit 4 is the only difference between the two: 7 goes on after the close, 3 is disabled.
    CALLBACK_HOLDER keptHolder = Add(&kept, 100, 7);
    CALLBACK_HOLDER stoppedHolder = Add(&stopped, 100, 3);
    AdvanceTo(clock, 100, 2);

    RunOn(worker_, [this]() { worker_->GetLoop()->OnCloseSignal(); });
    // Both fired at 100; from here only `kept` adds one at 200 and one at 300, so the totals go 2,
    // 3, 4.
    AdvanceTo(clock, 200, 3);
    AdvanceTo(clock, 300, 4);
    EXPECT_EQ(fires_.Count(7), 3u);
    EXPECT_EQ(fires_.Count(3), 1u);

    uint32_t disabled = 0;
    RunOn(worker_, [&]() { disabled = worker_->GetLoop()->GetTimers()->GetDisabledList().count; });
    EXPECT_EQ(disabled, 1u);
    stoppedHolder.Reset(2);  // a disabled timer is freed when removed
    RunOn(worker_, [&]() { disabled = worker_->GetLoop()->GetTimers()->GetDisabledList().count; });
    EXPECT_EQ(disabled, 0u);
    keptHolder.Reset(2);
}

TEST_F(TimerTest, TimersDueAtTheSameTimeFireInReverseOrderOfInsertion) {
    FAKE_CLOCK clock(0);
    PROBE probes[3];
    std::vector<CALLBACK_HOLDER> holders;
    for (int i = 0; i < 3; ++i) {
        probes[i].id = i + 1;
        // The clock stays at 0 meanwhile, so all three are due at exactly 100 and only the
        // insertion order can decide.
        holders.push_back(Add(&probes[i], 100, 3));
    }
    AdvanceTo(clock, 100, 3);
    const std::vector<FIRE> fires = fires_.Get();
    EXPECT_EQ(fires[0].id, 3);
    EXPECT_EQ(fires[1].id, 2);
    EXPECT_EQ(fires[2].id, 1);
    for (CALLBACK_HOLDER& holder : holders) holder.Reset(2);
}

TEST_F(TimerTest, AfterARemovalFromAnotherThreadReturnsTheCallbackNeverStartsAgain) {
    // The real clock: the timer fires every millisecond.
    std::atomic<bool> inCallback{false};
    std::atomic<int> count{0};
    PROBE probe;
    probe.during = [&]() {
        inCallback = true;
        // Longer than the period of 1 ms, so the removal is likely to meet a callback in progress;
        // Reset must then wait for it to end.
        platform::Sleep(2);
        ++count;
        inCallback = false;
    };
    CALLBACK_HOLDER holder = Add(&probe, 1, 3);
    ASSERT_TRUE(WaitUntil([&]() { return count.load() >= 3; }));
    holder.Reset(2);
    EXPECT_FALSE(inCallback.load());
    const int after = count.load();
    platform::Sleep(30);
    EXPECT_EQ(count.load(), after);
    EXPECT_TRUE(holder.IsEmpty());
}

TEST_F(TimerTest, APeriodicTimerKeepsFiringAcrossTheWrapOfTheLow32Bits) {
    const uint64_t wrap = uint64_t(1) << 32;
    FAKE_CLOCK clock(wrap - 50);
    PROBE probe;
    CALLBACK_HOLDER holder = Add(&probe, 100, 3);
    // Due times are kept in 64 bits and do not wrap here; the ticks handed to callbacks are the
    // low half, so wrap + 50 is seen as 50.
    EXPECT_EQ(HeadDue(), wrap + 50);
    AdvanceTo(clock, wrap + 49, 0);
    AdvanceTo(clock, wrap + 50, 1);
    AdvanceTo(clock, wrap + 150, 2);
    AdvanceTo(clock, wrap + 250, 3);
    const std::vector<FIRE> fires = fires_.Get();
    EXPECT_EQ(fires[0].tick, 50u);
    EXPECT_EQ(fires[1].tick, 150u);
    EXPECT_EQ(fires[2].tick, 250u);
    holder.Reset(2);
}

TEST_F(TimerTest, ATimerHeldBackByTheApplicationStateParksAndFiresAfterTheRestore) {
    struct Case {
        const char* state;
        uint32_t heldBack;  // flags of a timer that must park
        uint32_t allowed;   // flags of one that fires all the same
    };
    // 0x01 lets a timer fire while minimized and 0x02 while unfocused, so each state holds back
    // the timer that has only the other bit.
    const Case cases[] = {{"minimized", 0x02, 0x01}, {"unfocused", 0x01, 0x02}};
    for (const Case& c : cases) {
        FAKE_CLOCK clock(0);
        fires_.Clear();
        const bool minimized = std::string(c.state) == "minimized";
        if (minimized) {
            GetAppState().minimized = true;
        } else {
            GetAppState().focused = false;
        }
        PROBE parked;
        parked.id = 1;
        PROBE firing;
        firing.id = 2;
        CALLBACK_HOLDER parkedHolder = Add(&parked, 100, c.heldBack);
        CALLBACK_HOLDER firingHolder = Add(&firing, 100, c.allowed);
        AdvanceTo(clock, 100, 1);
        AdvanceTo(clock, 250, 2);
        EXPECT_EQ(fires_.Count(1), 0u) << c.state;
        uint32_t parkedCount = 0;
        RunOn(worker_, [&]() { parkedCount = worker_->GetLoop()->GetTimers()->GetParkedList().count; });
        EXPECT_EQ(parkedCount, 1u) << c.state;

        // Cleared before Unpark, or the timer would be held back and parked again.
        GetAppState().Clear();
        // Due again at once: it fires in the round that follows.
        RunOn(worker_, [this]() { worker_->GetLoop()->GetTimers()->Unpark(); });
        ASSERT_TRUE(WaitUntil([&]() { return fires_.Count(1) == 1; })) << c.state;
        EXPECT_EQ(fires_.Get().back().tick, 250u);
        // Then one period after it fired, with the other one.
        AdvanceTo(clock, 349, 3);
        // Both are due at 350: three fires so far plus two gives 5, two of them from `parked`.
        AdvanceTo(clock, 350, 5);
        EXPECT_EQ(fires_.Count(1), 2u) << c.state;
        parkedHolder.Reset(2);
        firingHolder.Reset(2);
    }
}

TEST(TimerSet, TimersStillHeldAreFreedWithTheirSet) {
    std::atomic<int> destroyed{0};
    {
        TIMER_SET set;
        PROBE probe;
        FIRES fires;
        probe.fires = &fires;
        // Both pass their data to the set through 0x10. 0x34 is also frame-aligned (0x20) and kept
        // after a close (0x04), so DisableAll moves only the first timer, and the set's destructor
        // has to free timers from two different lists.
        set.Add(NewCallback(&probe, &PROBE::Fire), TIMER_SPEC{10, 0x10, new COUNTED_DATA(&destroyed)});
        set.Add(NewCallback(&probe, &PROBE::Fire), TIMER_SPEC{10, 0x34, new COUNTED_DATA(&destroyed)});
        set.DisableAll();
        EXPECT_EQ(set.GetDisabledList().count, 1u);
        EXPECT_EQ(set.GetFrameAlignedList().count, 1u);
        // Nothing running: removing an unknown callback changes nothing.
        TIMER_CALLBACK* stranger = NewCallback(&probe, &PROBE::Fire);
        EXPECT_FALSE(set.Remove(stranger));
        delete stranger;
    }
    EXPECT_EQ(destroyed.load(), 2);
}

TEST(TimerSet, ATimerOfPeriodZeroFiresOncePerRunAndHoldsNoOtherTimerBack) {
    // Plain and fixed rate, normal and frame-aligned.
    for (uint32_t flags : {0x03u, 0x0Bu, 0x23u, 0x2Bu}) {
        FAKE_CLOCK clock(1000);
        TIMER_SET set;
        FIRES fires;
        PROBE everyRun{1, &fires, {}};
        PROBE later{2, &fires, {}};
        TIMER_CALLBACK* everyRunCallback = NewCallback(&everyRun, &PROBE::Fire);
        // A run that fired it again and again ends here all the same.
        everyRun.during = [&]() {
            // Two runs give two fires, so 4 is reached only when a run repeats the timer; removing
            // it then makes the test fail on its counts, not hang.
            if (fires.Count(1) == 4) set.Remove(everyRunCallback);
        };
        set.Add(everyRunCallback, TIMER_SPEC{0, flags, nullptr});
        set.Add(NewCallback(&later, &PROBE::Fire), TIMER_SPEC{10, flags, nullptr});
        TIMER_LIST& list = (flags & TIMER_SPEC::FRAME_ALIGNED) ? set.GetFrameAlignedList() : set.GetNormalList();

        // Period 0 is due at once, at 1000, and again in the run at 1010, when the 10 ms timer
        // becomes due too.
        TimerQueueRunDue(&set, &list, 1000);
        EXPECT_EQ(fires.Count(1), 1u) << flags;
        EXPECT_EQ(fires.Count(2), 0u) << flags;

        clock.Set(1010);
        TimerQueueRunDue(&set, &list, 1010);
        EXPECT_EQ(fires.Count(1), 2u) << flags;
        EXPECT_EQ(fires.Count(2), 1u) << flags;
    }
}

TEST_F(TimerTest, TheRestoreAndFocusEventsUnparkTheTimersOnTheirOwnThread) {
    // The event server exists before the threads, as at start-up.
    delete server_;
    EVENT_SERVER events;
    EVENT_SERVER::SetGlobal(&events);
    server_ = new THREAD_SERVER;
    server_->Init();
    worker_ = server_->GetThread("timers");
    RunOn(server_->GetMainThread(), []() {});  // the subscription made on the main thread

    for (bool minimize : {true, false}) {
        FAKE_CLOCK clock(0);
        fires_.Clear();
        if (minimize) {
            GetAppState().minimized = true;
        } else {
            GetAppState().focused = false;
        }
        PROBE probe;
        // Flags 0 allow neither state, so the same timer parks whether minimized or unfocused.
        CALLBACK_HOLDER holder = Add(&probe, 100, 0);
        AdvanceTo(clock, 100, 0);
        GetAppState().Clear();
        clock.Set(130);
        if (minimize) {
            APPLICATION_RESTORED_EVENT::Fire(APPLICATION_RESTORED_EVENT::GetSignal(&events), nullptr);
        } else {
            APPLICATION_FOCUSED_EVENT::Fire(APPLICATION_FOCUSED_EVENT::GetSignal(&events), nullptr);
        }
        // No Wake here: the event alone has to bring the worker to unpark the timer, which was due
        // at 100 and now fires at 130.
        ASSERT_TRUE(WaitUntil([&]() { return fires_.Get().size() == 1; })) << minimize;
        EXPECT_EQ(fires_.Get()[0].tick, 130u);
        holder.Reset(2);
    }

    // After SingleThreaded the events reach the timer set no more. The
    // callback runs on the main thread, where the event server lives (the
    // worker's queue has been handed over by then).
    FAKE_CLOCK clock(0);
    fires_.Clear();
    GetAppState().minimized = true;
    PROBE probe;
    CALLBACK_HOLDER holder = Add(&probe, 100, 0);
    AdvanceTo(clock, 100, 0);
    uint32_t parkedCount = 0;
    RunOn(worker_, [&]() { parkedCount = worker_->GetLoop()->GetTimers()->GetParkedList().count; });
    EXPECT_EQ(parkedCount, 1u);
    GetAppState().Clear();
    worker_->GetLoop()->OnSingleThreaded();
    APPLICATION_RESTORED_EVENT::Fire(APPLICATION_RESTORED_EVENT::GetSignal(&events), nullptr);
    // The state is cleared and a round runs at 300, yet nothing fires: the timer stays parked
    // because the event no longer reaches its set.
    AdvanceTo(clock, 300, 0);
    holder.Reset(2);

    delete server_;  // drops the remaining subscriptions before the event server goes
    // `events` dies with this function, before TearDown runs, so the server is deleted here; null
    // turns the delete there into a no-op.
    server_ = nullptr;
    EVENT_SERVER::SetGlobal(nullptr);
}

TEST_F(TimerTest, SubscriptionsDroppedOnAWorkerAreUnlinkedOnlyByTheMainThread) {
    delete server_;
    EVENT_SERVER events;
    EVENT_SERVER::SetGlobal(&events);
    server_ = new THREAD_SERVER;
    server_->Init();
    WORKER_THREAD* main = server_->GetMainThread();
    WORKER_THREAD* workers[] = {server_->GetThread("first"), server_->GetThread("second")};
    auto listeners = [&events]() {
        return std::make_pair(APPLICATION_RESTORED_EVENT::GetSignal(&events)->GetConnections().count,
                              APPLICATION_FOCUSED_EVENT::GetSignal(&events)->GetConnections().count);
    };
    const std::pair<int32_t, int32_t> before = listeners();
    ASSERT_GE(before.first, 2);
    ASSERT_GE(before.second, 2);

    // SingleThreaded reached while the workers still run their own queues
    // (both at once: their unlinks from the same lists would race).
    for (WORKER_THREAD* worker : workers) {
        WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_ALWAYS_POST,
                                    [worker]() { worker->GetLoop()->OnSingleThreaded(); });
    }
    // Returns after the posted OnSingleThreaded has run on each worker; the main queue is not
    // served, so no connection is gone yet.
    for (WORKER_THREAD* worker : workers) PassRound(worker);
    EXPECT_EQ(listeners(), before);
    main->ProcessMessages();
    // The unlinks queued by the two workers are done now, one less per worker on each signal.
    EXPECT_EQ(listeners(), std::make_pair(before.first - 2, before.second - 2));

    delete server_;
    server_ = nullptr;
    EVENT_SERVER::SetGlobal(nullptr);
}

}  // namespace
