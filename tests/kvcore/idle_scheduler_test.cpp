/*
 * Tests how an IDLE_SCHEDULER divides spare time among its tasks. The tasks move a fake clock
 * forward as they run, so a round uses up its time only through their steps, and the recorded
 * start times show exactly who ran and when. Tasks come in three kinds: those that fill the time
 * at the head of the list, those that run at an interval, and those that earn credit for a share
 * of the time. The fixture reads the settings first, because the scheduler runs nothing before
 * that.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "databind/value_models.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/schedule_controller.h"
#include "tests/kvcore/config_test_support.h"
#include "tests/kvcore/thread_test_support.h"

namespace {

using thread_test::FAKE_CLOCK;

// An idle task whose step takes `stepMs` of fake time and records when it
// began.
class TASK : public IDLE_TASK_CALLBACK {
public:
    TASK(FAKE_CLOCK* clock, uint64_t stepMs) : clock_(clock), stepMs_(stepMs) {}
    void Invoke() override {
        // Recorded before the clock moves, so it is the start of the step and not its end.
        starts.push_back(clock_->Now());
        clock_->Advance(stepMs_);
        // The step may remove (and so delete) this task.
        const std::function<void()> step = onStep;
        // Runs last and from the local copy: once the task is deleted, neither its members nor the
        // stored function may be touched.
        if (step) step();
    }
    bool IsBoundTo(const void*) const override { return false; }

    std::vector<uint64_t> starts;
    std::function<void()> onStep;

private:
    FAKE_CLOCK* clock_;
    uint64_t stepMs_;
};

class IdleSchedulerTest : public ::testing::Test {
protected:
    IdleSchedulerTest() : clock_(1000000) {}

    void Configure() {
        idle_.SetScheduleController(&controller_);
        idle_.ReadConfig();
        controller_.ReadConfig();
    }
    void SetUp() override { Configure(); }

    // The task is owned by the scheduler.
    TASK* Add(const char* name, uint32_t priority, int32_t share, int32_t interval, int32_t threshold,
              uint64_t stepMs) {
        TASK* task = new TASK(&clock_, stepMs);
        idle_.Add(task, IDLE_TASK_SPEC{name, priority, share, interval, threshold});
        return task;
    }
    // One round at the current time, as the main loop starts it.
    void Round(uint32_t budget = 50, uint32_t averageFrameMs = 0) {
        // Adding or removing tasks can leave the earliest due time invalid, so it is computed
        // before the round starts.
        if (!idle_.IsMinimumDueValid()) idle_.ComputeMinimumDue();
        idle_.RunIdleTasks(clock_.Now(), budget, averageFrameMs);
    }

    FAKE_CLOCK clock_;
    thread_test::THREAD_LOG log_;
    config_test::TEST_CONFIG config_;
    SCHEDULE_CONTROLLER controller_;
    // Declared last and so destroyed first, while the clock its tasks point to and the controller
    // it was given still exist.
    IDLE_SCHEDULER idle_;
};

TEST_F(IdleSchedulerTest, NothingRunsUntilTheSettingsAreRead) {
    IDLE_SCHEDULER fresh;
    TASK* task = new TASK(&clock_, 1);
    fresh.Add(task, IDLE_TASK_SPEC{"t", 100, 0, -1, -1});
    fresh.RunIdleTasks(clock_.Now(), 50, 0);
    EXPECT_TRUE(task->starts.empty());
    fresh.ReadConfig();
    fresh.RunIdleTasks(clock_.Now(), 50, 0);
    EXPECT_FALSE(task->starts.empty());
    EXPECT_EQ(fresh.GetTaskCount(), 1);
    EXPECT_EQ(fresh.GetTaskCountModel()->Get(), 1);
}

TEST_F(IdleSchedulerTest, AFillTaskRunsStepAfterStepUpToTheMaximumSliceAndOnlyWhenItLeads) {
    TASK* fill = Add("fill", 1000, 0, -1, -1, 3);
    const uint64_t start = clock_.Now();
    Round();
    // The time is checked between steps: 33 steps make 99 ms, so one more starts and ends at 102.
    EXPECT_EQ(fill->starts.size(), 34u) << "3 ms steps until 100 ms have passed";
    EXPECT_EQ(clock_.Now() - start, 102u);

    // Behind a more urgent group it never runs: it earns nothing (share 0)
    // and has no interval.
    TASK* urgent = Add("urgent", 100, 0, -1, -1, 1);
    fill->starts.clear();
    // Taken before the rounds, to show that a share of 0 earns nothing while 3000 ms pass.
    const int64_t credit = idle_.FindTask(fill)->credit;
    for (int round = 0; round < 30; ++round) Round();
    EXPECT_TRUE(fill->starts.empty());
    EXPECT_EQ(urgent->starts.size(), 30u * 100u);
    EXPECT_EQ(idle_.FindTask(fill)->credit, credit);
}

TEST_F(IdleSchedulerTest, AnIntervalTaskRunsAtMostOnceEveryIntervalAfterTheEndOfItsLastStep) {
    Add("fill", 100, 0, -1, -1, 1);
    TASK* periodic = Add("periodic", 500, 0, 500, -1, 7);
    const uint64_t start = clock_.Now();
    while (clock_.Now() - start < 5000) Round();
    // Starts are at most 617 ms apart, so with the first at about 600 ms the eighth comes by 600 +
    // 7 * 617 = 4919.
    ASSERT_GE(periodic->starts.size(), 8u);
    EXPECT_GE(periodic->starts[0], start + 500);
    for (size_t i = 1; i < periodic->starts.size(); ++i) {
        // Its step ended 7 ms after it began.
        EXPECT_GE(periodic->starts[i], periodic->starts[i - 1] + 7 + 500) << i;
        // A due task may have to wait for a round of about 100 ms to end, with 10 ms of slack on
        // top.
        EXPECT_LE(periodic->starts[i], periodic->starts[i - 1] + 7 + 500 + 110) << i;
    }
}

TEST_F(IdleSchedulerTest, AShareTaskEarnsHalfAMillisecondPerMillisecondCappedAtTwiceItsThreshold) {
    Add("fill", 100, 0, -1, -1, 1);
    TASK* share = Add("share", 500, 500, -1, -1, 10);
    const IDLE_TASK* record = idle_.FindTask(share);
    ASSERT_NE(record, nullptr);
    // Credit is counted in 1/256 ms. A share of 500 in a thousand earns 256 / 2 = 128 units per
    // millisecond, so the threshold of 500 ms is reached after 1000 ms.
    EXPECT_EQ(record->creditThreshold, 500 * 256);
    EXPECT_EQ(record->rate, 128);
    const uint64_t start = clock_.Now();
    clock_.Advance(400);
    Round();
    EXPECT_TRUE(share->starts.empty());
    EXPECT_EQ(record->credit, 400 * 128) << "0.5 ms earned per ms";
    while (share->starts.empty()) Round();
    EXPECT_EQ(share->starts[0], start + 1000) << "500 ms of credit after 1000 ms";

    // A long pause earns at most 1000 ms of credit. The round then runs it
    // until its hard deadline (100 ms, 10 steps) while the credit stays
    // above the threshold.
    clock_.Advance(20000);
    share->starts.clear();
    Round();
    EXPECT_EQ(share->starts.size(), 10u);
    // The cap is twice the threshold, 256000 units. Ten steps of 10 ms cost 100 * 256 = 25600,
    // which leaves 230400, still above the threshold of 128000.
    EXPECT_EQ(record->credit, 2 * 500 * 256 - 100 * 256);
}

TEST_F(IdleSchedulerTest, AShareStepOverQuarterOfASecondIsReported) {
    struct CASE {
        const char* name;
        int32_t share;
        int32_t threshold;
        uint64_t stepMs;
        int warnings;
    };
    // The limit is exclusive: a step of exactly 250 ms is not reported. Each step here is longer
    // than the 200 ms round, so a task runs once and can give at most one warning.
    const CASE cases[] = {
        {"slow_share", 500, -1, 300, 1},
        {"quick_share", 500, -1, 250, 0},
        {"slow_plain", 1000, -1, 300, 0},  // threshold 0: not a share task
    };
    for (const CASE& c : cases) {
        // Leads the list, so the fill pass runs it at once.
        TASK* task = Add(c.name, 1, c.share, -1, c.threshold, c.stepMs);
        Round();
        ASSERT_FALSE(task->starts.empty()) << c.name;
        const std::string line = "WARNING!!! IDLE TASK TOOK " + std::to_string(c.stepMs) + " msec to run (" + c.name + ")";
        EXPECT_EQ(log_.Count("scheduler", 2, line), c.warnings) << c.name << "\n" << log_.Dump();
        // Deletes the task, so that the next one leads the list alone.
        idle_.Remove(task);
    }
    // The statistics name the task and count its time.
    const IDLE_STATISTICS& statistics = GetIdleStatistics();
    EXPECT_STREQ(statistics.names[statistics.index], "slow_plain");
    EXPECT_GE(statistics.milliseconds[statistics.index], 300);
}

TEST_F(IdleSchedulerTest, RemovingATaskInsideItsOwnStepEndsTheRound) {
    TASK* first = Add("first", 100, 0, -1, -1, 1);
    TASK* second = Add("second", 100, 0, -1, -1, 1);
    // The task deletes itself in the middle of a round, so the scheduler cannot go on from its
    // record. Ending the round avoids that, and the second task gets its turn in the next one.
    first->onStep = [&]() { idle_.Remove(first); };
    Round();
    EXPECT_TRUE(second->starts.empty()) << "the round ended with the removal";
    EXPECT_EQ(idle_.GetTaskCount(), 1);
    Round();
    EXPECT_EQ(second->starts.size(), 100u);
}

TEST_F(IdleSchedulerTest, WithOneIdleTickPerFrameIdleWorkRunsOncePerFrame) {
    config_.Set(u"scheduler", u"one_idle_tick_per_frame", u"1");
    idle_.ReadConfig();
    TASK* task = Add("task", 100, 0, -1, -1, 50);
    Round();
    Round();
    Round();
    // Two steps of 50 ms fill the first round; the next two rounds do nothing until SetFrameDone
    // allows another.
    EXPECT_EQ(task->starts.size(), 2u) << "one round of 100 ms";
    idle_.SetFrameDone();
    Round();
    Round();
    EXPECT_EQ(task->starts.size(), 4u);
}

TEST_F(IdleSchedulerTest, AHighPriorityTaskAtTheHeadGetsLongerRounds) {
    struct CASE {
        const char* settingsMax;  // "idle_high_priority_time_slice_absolute_max", null: unset
        uint32_t averageFrameMs;
        uint64_t roundMs;
    };
    // The round lasts 60 / 40 of the average frame time but at least 200 ms, and the setting caps
    // it: 750 becomes 300. A setting of 0 does not shorten it to nothing. Settings stay in place
    // between cases, so the unset ones must come first.
    const CASE cases[] = {
        {nullptr, 60, 200},   // max(200, 60 * 60 / 40 = 90)
        {nullptr, 500, 750},  // 60 * 500 / 40
        {u8"300", 500, 300},
        {u8"0", 0, 200},
    };
    TASK* task = Add("urgent", 10, 0, -1, -1, 1);
    for (const CASE& c : cases) {
        if (c.settingsMax) {
            // Widened character by character, which is enough for plain digits.
            const std::string text = c.settingsMax;
            config_.Set(u"scheduler", u"idle_high_priority_time_slice_absolute_max", std::u16string(text.begin(), text.end()));
            idle_.ReadConfig();
        }
        task->starts.clear();
        Round(50, c.averageFrameMs);
        // Each step takes 1 ms, so the number of starts equals the length of the round.
        EXPECT_EQ(task->starts.size(), c.roundMs) << c.averageFrameMs;
    }
    EXPECT_TRUE(idle_.HasHighPriorityTask());
    // The model can be changed from outside.
    idle_.GetHighPrioritySliceModel()->Set(400);
    task->starts.clear();
    Round(50, 0);
    EXPECT_EQ(task->starts.size(), 400u);
    idle_.Remove(task);
    EXPECT_FALSE(idle_.HasHighPriorityTask());
}

}  // namespace
