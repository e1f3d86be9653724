/*
 * Checks a main thread loop on its own, without director or repository, for how long it waits and
 * what one round serves. A test registers timers, frame listeners or idle tasks, runs rounds, then
 * reads the recorded waits and step counts. Idle tasks move the fake clock themselves, so a count
 * of 1 ms steps is also the length of the idle round in milliseconds. The suspend flag is global
 * and is cleared after each test of the first fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "kvcore/implementation/frame_listeners.h"
#include "kvcore/implementation/frame_pacer.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/timer_set.h"
#include "platform/wait.h"
#include "tests/kvcore/cache_test_support.h"
#include "tests/kvcore/main_loop_test_support.h"

namespace {

using main_loop_test::LOOP_HARNESS;

class FUNCTION_TIMER : public TIMER_CALLBACK {
public:
    explicit FUNCTION_TIMER(std::function<void()> function) : function_(std::move(function)) {}
    void Invoke(const TIMER_PAYLOAD*) override { function_(); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<void()> function_;
};

class FUNCTION_FRAME : public FRAME_LISTENER {
public:
    explicit FUNCTION_FRAME(std::function<void()> function) : function_(std::move(function)) {}
    void Invoke() override { function_(); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<void()> function_;
};

class STEP_TASK : public IDLE_TASK_CALLBACK {
public:
    // Advancing the clock is what lets an idle round end: with steps of 0 ms its deadline would
    // not come closer.
    STEP_TASK(thread_test::FAKE_CLOCK* clock, uint64_t stepMs) : clock_(clock), stepMs_(stepMs) {}
    void Invoke() override {
        ++steps;
        clock_->Advance(stepMs_);
    }
    bool IsBoundTo(const void*) const override { return false; }

    // Tests read this through the pointer they handed to the scheduler, so it is valid only while
    // the task stays registered.
    int steps = 0;

private:
    thread_test::FAKE_CLOCK* clock_;
    uint64_t stepMs_;
};

class MainThreadLoopTest : public ::testing::Test {
protected:
    // Reads the settings once with the defaults. A test that changes a setting has to call
    // Configure again.
    void SetUp() override { harness_.Configure(); }
    void TearDown() override { MAIN_LOOP_SUSPEND_FLAG.store(0); }

    void AddTimer(uint32_t period, uint32_t flags, std::function<void()> function) {
        harness_.loop.GetTimers()->Add(new FUNCTION_TIMER(std::move(function)), TIMER_SPEC{period, flags, nullptr});
    }

    // Declared before the harness so that it exists while the loop is configured and used.
    config_test::TEST_CONFIG config_;
    LOOP_HARNESS harness_;
};

TEST_F(MainThreadLoopTest, WithNothingRegisteredTheLoopStillWakesForFrames) {
    harness_.Rounds(6);
    std::vector<uint32_t> waits;
    for (const auto& wait : harness_.reactor.waits) waits.push_back(wait.timeout);
    // The first frame is due after 20 ms and the later ones 60 ms apart, so six rounds reach 320
    // ms with one frame each.
    EXPECT_EQ(waits, (std::vector<uint32_t>{20, 60, 60, 60, 60, 60}));
    EXPECT_EQ(harness_.loop.GetFrameCounter(), 6u);
}

TEST_F(MainThreadLoopTest, FramesKeepTheirPaceAndFrameAlignedTimersRunOnlyNearAFrame) {
    const uint64_t start = harness_.clock.Now();
    std::vector<uint64_t> frames;
    std::vector<uint64_t> aligned;
    int plain = 0;
    harness_.loop.GetFrameListeners()->Add(new FUNCTION_FRAME([&]() { frames.push_back(harness_.clock.Now() - start); }),
                                           0);
    AddTimer(10, 0, [&]() { ++plain; });
    AddTimer(5, TIMER_SPEC::FRAME_ALIGNED, [&]() { aligned.push_back(harness_.clock.Now() - start); });
    while (harness_.clock.Now() - start < 620) harness_.loop.RunRound();

    EXPECT_EQ(frames, (std::vector<uint64_t>{20, 80, 140, 200, 260, 320, 380, 440, 500, 560, 620}));
    // A 10 ms timer has 62 periods in 620 ms; the bound leaves room for two of them.
    EXPECT_GE(plain, 60) << "the 10 ms timer woke the loop between the frames";
    ASSERT_FALSE(aligned.empty());
    for (uint64_t at : aligned) {
        // Finds the first frame at or after the timer call. A call at 70 ms would belong to the
        // frame at 80 ms, a gap of 10 ms.
        const auto next = std::lower_bound(frames.begin(), frames.end(), at);
        ASSERT_NE(next, frames.end()) << at;
        EXPECT_LE(*next - at, 20u) << "a frame-aligned timer ran " << (*next - at) << " ms before the frame";
    }
    // The frame-aligned timer never woke the loop on its own: the waits
    // were set by the 10 ms timer and the frames.
    for (const auto& wait : harness_.reactor.waits) EXPECT_EQ(wait.timeout, 10u);
}

TEST_F(MainThreadLoopTest, WhileTheSuspendFlagIsSetOnlyWhatEndsTheWaitIsServed) {
    int timers = 0;
    int frames = 0;
    AddTimer(5, 0, [&]() { ++timers; });
    harness_.loop.GetFrameListeners()->Add(new FUNCTION_FRAME([&]() { ++frames; }), 1);
    STEP_TASK* task = new STEP_TASK(&harness_.clock, 1);
    harness_.loop.GetIdleScheduler()->Add(task, IDLE_TASK_SPEC{"task", 100, 0, -1, -1});
    harness_.clock.Advance(1000);  // everything is due

    MAIN_LOOP_SUSPEND_FLAG.store(1);
    int infiniteWaits = 0;
    harness_.reactor.onInfinite = [&]() {
        EXPECT_EQ(timers + frames + task->steps, 0) << "nothing runs while suspended";
        harness_.clock.Advance(5000);
        // The third message leaves the mode.
        if (++infiniteWaits == 3) MAIN_LOOP_SUSPEND_FLAG.store(0);
        // Tells the reactor that a message was handled, so the wait ends without a time-out and
        // the loop looks at the flag again.
        return true;
    };
    harness_.loop.RunRound();
    EXPECT_EQ(infiniteWaits, 3);
    // Just the three suspended waits: after leaving the mode the round goes on to its work without
    // waiting once more.
    ASSERT_EQ(harness_.reactor.waits.size(), 3u);
    for (const auto& wait : harness_.reactor.waits) EXPECT_EQ(wait.timeout, platform::INFINITE);
    // Left the mode: the same round serves the rest.
    EXPECT_GT(timers, 0);
    // By now 16000 ms have passed since the start, yet one frame runs; frames that were missed are
    // not made up for.
    EXPECT_EQ(frames, 1);
    EXPECT_GT(task->steps, 0);
}

TEST_F(MainThreadLoopTest, AnIdleRoundGetsTheTimeToTheNextTimerButAtLeast50Ms) {
    struct CASE {
        int32_t timerPeriod;  // 0: no timer
        int shareSteps;
    };
    // Expected steps equal the round's length in ms: a timer at 80 gives 80, one at 30 is raised
    // to 50, and one at 1000 is cut to 100. Without a timer the round gets 50.
    const CASE cases[] = {{0, 50}, {80, 80}, {30, 50}, {1000, 100}};
    for (const CASE& c : cases) {
        // A new loop for each case, so that no earned time or timer carries over from the case
        // before.
        LOOP_HARNESS harness;
        harness.Configure();
        IDLE_SCHEDULER* idle = harness.loop.GetIdleScheduler();
        STEP_TASK* fill = new STEP_TASK(&harness.clock, 1);
        idle->Add(fill, IDLE_TASK_SPEC{"fill", 100, 0, -1, -1});
        // Earns 1 ms per ms against 1000 ms: after 1000 ms it runs; after
        // its first step it is below the threshold and goes on only until
        // the round's soft deadline.
        STEP_TASK* share = new STEP_TASK(&harness.clock, 1);
        idle->Add(share, IDLE_TASK_SPEC{"share", 500, 1000, -1, 1000});
        // Earns the 1000 ms that "share" needs. The timer is added after this step, so its period
        // counts from now and it is not yet due.
        harness.clock.Advance(1000);
        if (c.timerPeriod) {
            harness.loop.GetTimers()->Add(new FUNCTION_TIMER([]() {}),
                                          TIMER_SPEC{uint32_t(c.timerPeriod), 0, nullptr});
        }
        harness.loop.RunRound();
        EXPECT_EQ(share->steps, c.shareSteps) << c.timerPeriod;
        EXPECT_EQ(harness.reactor.waits.front().timeout, 0u) << "idle work pending: no sleep";
    }
}

TEST_F(MainThreadLoopTest, SmoothAnimationHoldsBackIdleWorkUnlessAHighPriorityTaskExists) {
    // Has to stay in force for both halves of the test, or the normal task would start to run for
    // another reason.
    harness_.controller.RequestSmoothFrames(1000000);
    STEP_TASK* normal = new STEP_TASK(&harness_.clock, 1);
    harness_.loop.GetIdleScheduler()->Add(normal, IDLE_TASK_SPEC{"normal", 100, 0, -1, -1});
    harness_.Rounds(20);
    EXPECT_EQ(normal->steps, 0);
    for (const auto& wait : harness_.reactor.waits) EXPECT_NE(wait.timeout, 0u) << "nothing pending: the loop sleeps";

    STEP_TASK* urgent = new STEP_TASK(&harness_.clock, 1);
    harness_.loop.GetIdleScheduler()->Add(urgent, IDLE_TASK_SPEC{"urgent", 10, 0, -1, -1});
    harness_.Rounds(1);
    // Steps of 1 ms make this a slice of 200 ms. The normal task gets nothing even in a round that
    // does idle work.
    EXPECT_EQ(urgent->steps, 200) << "a high-priority round lasts idle_high_priority_time_slice";
    EXPECT_EQ(normal->steps, 0);
}

TEST_F(MainThreadLoopTest, AKeyHeldBlocksIdleWorkUntilItsStuckTimeout) {
    config_.Set(u"scheduler", u"stuck_key_timeout", u"3000");
    // SetUp has already read the settings, so the new time-out needs a second read.
    harness_.Configure();
    STEP_TASK* task = new STEP_TASK(&harness_.clock, 1);
    harness_.loop.GetIdleScheduler()->Add(task, IDLE_TASK_SPEC{"task", 100, 0, -1, -1});
    harness_.controller.KeyDown();
    const uint64_t pressed = harness_.clock.Now();
    while (task->steps == 0) harness_.loop.RunRound();
    EXPECT_GT(harness_.clock.Now() - pressed, 3000u);
    // The slack is one frame wait of 60 ms, in which the time-out can pass unnoticed, plus an idle
    // round of up to 100 ms that runs before the clock is read.
    EXPECT_LE(harness_.clock.Now() - pressed, 3000u + 60u + 100u);
    // No key release was sent: the stuck key was dropped by the time-out itself.
    EXPECT_EQ(harness_.controller.GetKeyCount(), 0);
}

// Needs a cache with its idle list and tally, so it uses the cache fixture and makes its own loop
// harness.
class MainLoopPurgeTest : public cache_test::CacheTest {};

TEST_F(MainLoopPurgeTest, TheCachePurgesAfterEveryThousandFrames) {
    cache_test::TEST_PROVIDER provider("P", &tally_);
    LOOP_HARNESS harness;
    // The second pass shows that the count starts over after a purge and that the purge is not a
    // single event.
    for (int purge = 1; purge <= 2; ++purge) {
        // Released at once, so the object sits unused in the idle list, where the purge can
        // destroy it.
        cache_->Release(cache_->GetObj(uint32_t(purge), provider.High(), nullptr));
        ASSERT_EQ(IdleList().size(), 1u);
        // With nothing registered a round makes one frame, so this stops one frame short of the
        // purge.
        harness.Rounds(999);
        EXPECT_EQ(tally_.destroyed.load(), purge - 1) << purge;
        harness.Rounds(1);
        EXPECT_EQ(tally_.destroyed.load(), purge) << purge;
        // The purge at frame 1000 also sets the counter back, which is why the next pass can again
        // count from 0.
        EXPECT_EQ(harness.loop.GetFrameCounter(), 0u);
    }
}

}  // namespace
