/*
 * Checks how a FRAME_PACER turns passing time into frames, each worth a number of ticks, and hands
 * them to its listeners. A fake clock is stepped by hand and its time passed to Tick, so no test
 * waits in real time and the results are exact. A recording listener appends a FRAME for each
 * frame delivered, and the tests derive periods and tick counts from that list. Settings, the
 * schedule controller, the application state and its events are changed around these runs to show
 * their effect on the pace.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "databind/value_models.h"
#include "kvcore/implementation/app_state.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/frame_pacer.h"
#include "kvcore/implementation/schedule_controller.h"
#include "tests/kvcore/config_test_support.h"
#include "tests/kvcore/thread_test_support.h"

namespace frame_pacer_test {

namespace {

using thread_test::FAKE_CLOCK;

// Adapts a function object to TICK_LISTENER, so that a test can write its listener as a lambda.
// What a lambda captures by reference must live as long as the pacer may still tick it.
class LISTENER : public TICK_LISTENER {
public:
    explicit LISTENER(std::function<void(const TICK_PAYLOAD*)> function) : function_(std::move(function)) {}
    void Invoke(const TICK_PAYLOAD* payload) override { function_(payload); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<void(const TICK_PAYLOAD*)> function_;
};

// One delivered frame. The time is in fake milliseconds; realTicks is the elapsed time in ticks
// and exceeds ticks when part of a long block was dropped.
struct FRAME {
    uint64_t at;
    int32_t ticks;
    int32_t realTicks;
};

class FramePacerTest : public ::testing::Test {
protected:
    FramePacerTest() : clock_(1000000) {}

    // A test body may call this again to start over with a new pacer. It leaves frames_,
    // controller_ and the clock as they are, so the caller has to reset those itself.
    void SetUp() override {
        pacer_.reset(new FRAME_PACER);
        pacer_->SetScheduleController(&controller_);
        pacer_->ReadConfig();
        pacer_->AddListener(new LISTENER([this](const TICK_PAYLOAD* payload) {
                                frames_.push_back(FRAME{clock_.Now(), payload->ticks, payload->realTicks});
                            }),
                            TICK_LISTENER_SPEC{0, 0, 100});
    }

    // Calls Tick every millisecond for `ms`, as a busy loop would.
    void Run(uint64_t ms) {
        // The clock moves before each call, so a recorded frame time is exact to the millisecond.
        for (uint64_t i = 0; i < ms; ++i) {
            clock_.Advance(1);
            pacer_->Tick(clock_.Now(), false);
        }
    }

    // The distinct periods and tick counts of the frames after the first.
    void Cadence(std::vector<uint64_t>* periods, std::vector<int32_t>* ticks) const {
        // Starts at 1 because a period needs a preceding frame. Each value is stored once, so a
        // result with one element proves an even pace; with fewer than two frames both vectors
        // stay empty and the comparisons fail.
        for (size_t i = 1; i < frames_.size(); ++i) {
            const uint64_t period = frames_[i].at - frames_[i - 1].at;
            if (std::find(periods->begin(), periods->end(), period) == periods->end()) periods->push_back(period);
            if (std::find(ticks->begin(), ticks->end(), frames_[i].ticks) == ticks->end()) {
                ticks->push_back(frames_[i].ticks);
            }
        }
    }

    FAKE_CLOCK clock_;
    config_test::TEST_CONFIG config_;
    // The pacer is given this object's address. Members are destroyed in reverse order, so pacer_
    // goes before the controller and the clock.
    SCHEDULE_CONTROLLER controller_;
    std::unique_ptr<FRAME_PACER> pacer_;
    std::vector<FRAME> frames_;
};

TEST_F(FramePacerTest, FramesComeAtThePaceOfTheModeWithItsTicks) {
    struct CASE {
        const char* mode;
        uint64_t period;
        int32_t ticks;
    };
    // The default period is the 40 ms burst plus one 20 ms tick, so 60 ms, worth 60 / 20 = 3
    // ticks. Low performance has a burst of 200 ms: 220 ms and 11 ticks. Smooth frames come at
    // every single tick.
    const CASE cases[] = {{"default", 60, 3}, {"smooth", 20, 1}, {"low performance", 220, 11}};
    for (const CASE& c : cases) {
        SetUp();
        frames_.clear();
        const std::string mode = c.mode;
        if (mode == "smooth") controller_.RequestSmoothFrames(1000);
        if (mode == "low performance") pacer_->EnterLowPerformance();
        Run(2000);
        std::vector<uint64_t> periods;
        std::vector<int32_t> ticks;
        Cadence(&periods, &ticks);
        EXPECT_EQ(periods, std::vector<uint64_t>{c.period}) << c.mode;
        EXPECT_EQ(ticks, std::vector<int32_t>{c.ticks}) << c.mode;
        // SetUp does not replace the controller, so a request left standing would carry over into
        // the next case.
        controller_.RequestSmoothFrames(0);
    }
}

TEST_F(FramePacerTest, AfterALongBlockAtMostTheBacklogTurnsIntoTicks) {
    Run(200);
    const size_t before = frames_.size();
    // One jump with no Tick in between, as when the main loop is blocked.
    clock_.Advance(5000);
    EXPECT_TRUE(pacer_->Tick(clock_.Now(), true));
    ASSERT_EQ(frames_.size(), before + 1);
    // 250 / 20 is 12.5, and only whole ticks count. The real figure is 4960 / 20 = 248.
    EXPECT_EQ(frames_.back().ticks, 12) << "250 ms of backlog at 20 ms a tick";
    EXPECT_EQ(frames_.back().realTicks, 248) << "the real time elapsed (4960 ms) is still reported";
    // Time beyond the backlog is dropped: the usual pace follows.
    frames_.clear();
    Run(600);
    std::vector<uint64_t> periods;
    std::vector<int32_t> ticks;
    Cadence(&periods, &ticks);
    EXPECT_EQ(periods, std::vector<uint64_t>{60});
    EXPECT_EQ(ticks, std::vector<int32_t>{3});
}

TEST_F(FramePacerTest, MaxFpsSetsTheBurst) {
    EXPECT_DOUBLE_EQ(pacer_->GetMaxFpsModel()->Get(), 1000.0 / 60);
    EXPECT_EQ(pacer_->GetCurrentBurst(), 40) << "setting the start value is not a change";
    struct CASE {
        double fps;
        int32_t burst;
    };
    // The burst is the frame period less one 20 ms tick: 10 a second gives 1000 / 10 - 20 = 80.
    // From 50 a second upwards it is held at 0. Zero, negative and NaN rates get the longest
    // period, 10000 ms, hence 9980; 0.05 a second would be 20000 ms and meets the same limit.
    const CASE cases[] = {
        {10, 80},     {0, 9980},    {-3, 9980}, {std::numeric_limits<double>::quiet_NaN(), 9980},
        {50, 0},      {51, 0},      {1000, 0},  {std::numeric_limits<double>::infinity(), 0},
        {25, 20},     {0.05, 9980},
    };
    for (const CASE& c : cases) {
        pacer_->GetMaxFpsModel()->Set(c.fps);
        EXPECT_EQ(pacer_->GetCurrentBurst(), c.burst) << c.fps;
    }
    // Ten a second: a frame every 100 ms.
    pacer_->GetMaxFpsModel()->Set(10);
    Run(50);
    frames_.clear();
    Run(1000);
    std::vector<uint64_t> periods;
    std::vector<int32_t> ticks;
    Cadence(&periods, &ticks);
    EXPECT_EQ(periods, std::vector<uint64_t>{100});
}

// The longer of the two bursts applies, the mode's or the cap's. Two a second gives 500 - 20 =
// 480, which beats both 200 and 40; five gives 180, which loses to 200; forty gives 5, which loses
// to 40.
TEST_F(FramePacerTest, MaxFpsNeverMakesLowPerformanceFaster) {
    pacer_->EnterLowPerformance();
    EXPECT_EQ(pacer_->GetCurrentBurst(), 200);
    pacer_->GetMaxFpsModel()->Set(100);
    EXPECT_EQ(pacer_->GetCurrentBurst(), 200) << "a faster cap leaves low performance as it is";
    pacer_->GetMaxFpsModel()->Set(2);
    EXPECT_EQ(pacer_->GetCurrentBurst(), 480) << "a slower cap wins";
    pacer_->LeaveLowPerformance();
    EXPECT_EQ(pacer_->GetCurrentBurst(), 480) << "the cap also slows the configured pace";
    pacer_->GetMaxFpsModel()->Set(5);
    pacer_->EnterLowPerformance();
    EXPECT_EQ(pacer_->GetCurrentBurst(), 200) << "low performance at 220 ms is slower than 5 a second";
    pacer_->GetMaxFpsModel()->Set(40);
    pacer_->LeaveLowPerformance();
    EXPECT_EQ(pacer_->GetCurrentBurst(), 40) << "the configured pace is slower than the cap";
}

TEST_F(FramePacerTest, ListenersTickInPriorityOrderAndMayRemoveOthers) {
    std::vector<std::string> order;
    std::vector<TICK_LISTENER*> listeners;
    auto add = [&](const std::string& name, int32_t priority) {
        TICK_LISTENER* listener = new LISTENER([&order, name](const TICK_PAYLOAD*) { order.push_back(name); });
        listeners.push_back(listener);
        pacer_->AddListener(listener, TICK_LISTENER_SPEC{0, 0, priority});
    };
    // Lower numbers tick first, and equal ones in the order they were added, so b5 comes before
    // c5.
    add("b5", 5);
    add("a1", 1);
    add("c5", 5);
    add("d3", 3);
    Run(20);
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "d3", "b5", "c5"}));
    // "d3" removes the one after it; the frame goes on with the rest.
    TICK_LISTENER* b5 = listeners[0];
    order.clear();
    // Priority 4 puts this unnamed listener between d3 and b5, so it removes b5 in the same frame,
    // just before its turn. The walk must still reach c5.
    pacer_->AddListener(new LISTENER([&](const TICK_PAYLOAD*) { pacer_->RemoveListener(b5); }),
                        TICK_LISTENER_SPEC{0, 0, 4});
    Run(60);
    EXPECT_EQ(order, (std::vector<std::string>{"a1", "d3", "c5"}));
    EXPECT_FALSE(pacer_->RemoveListener(b5));
    // The fixture's recorder, a1, d3, c5 and the remover.
    EXPECT_EQ(pacer_->GetListenerCount(), 5);
}

TEST_F(FramePacerTest, AListenerAddedWhileMinimizedWithoutBitZeroWaitsForTheRestore) {
    EVENT_SERVER events;
    // The server must be global before the pacer is constructed, as the constructor subscribes to
    // it.
    EVENT_SERVER::SetGlobal(&events);
    pacer_.reset(new FRAME_PACER);  // subscribes to the global server
    pacer_->ReadConfig();
    int parked = 0;
    int kept = 0;
    GetAppState().minimized = true;
    pacer_->AddListener(new LISTENER([&](const TICK_PAYLOAD*) { ++parked; }), TICK_LISTENER_SPEC{0, 0, 100});
    pacer_->AddListener(new LISTENER([&](const TICK_PAYLOAD*) { ++kept; }),
                        TICK_LISTENER_SPEC{0, TICK_LISTENER_SPEC::KEEP_WHEN_MINIMIZED, 100});
    Run(300);
    EXPECT_EQ(parked, 0);
    // 300 ms at 60 ms a frame.
    EXPECT_EQ(kept, 5);
    // The flag changes before the event fires, so that a handler reading the state finds the new
    // one.
    GetAppState().minimized = false;
    APPLICATION_RESTORED_EVENT::Fire(APPLICATION_RESTORED_EVENT::GetSignal(&events), nullptr);
    Run(300);
    EXPECT_EQ(parked, 5);
    EXPECT_EQ(kept, 10);
    // Minimizing parks it again.
    GetAppState().minimized = true;
    APPLICATION_MINIMIZED_EVENT::Fire(APPLICATION_MINIMIZED_EVENT::GetSignal(&events), nullptr);
    Run(300);
    EXPECT_EQ(parked, 5);
    EXPECT_EQ(kept, 15);
    // The application state and the global server pointer outlast this test, so both are reset.
    // The pacer goes first, while the local server it subscribed to still exists.
    GetAppState().Clear();
    pacer_.reset();
    EVENT_SERVER::SetGlobal(nullptr);
}

TEST_F(FramePacerTest, SettingsBelowTheirMinimumAreReportedAndTheDefaultsUsed) {
    thread_test::THREAD_LOG log;
    config_.Set(u"scheduler", u"logic_tick_length", u"0");
    config_.Set(u"scheduler", u"logic_burst_length", u"-10");
    // A valid value that differs from the default of 200, so it is used while the two settings
    // above fall back.
    config_.Set(u"scheduler", u"logic_burst_length_low_performance", u"100");
    pacer_->ReadConfig();
    EXPECT_EQ(pacer_->GetTickLength(), 20);
    EXPECT_EQ(pacer_->GetCurrentBurst(), 40);
    EXPECT_EQ(log.Count("scheduler", 2, "invalid logic_tick_length 0"), 1) << log.Dump();
    EXPECT_EQ(log.Count("scheduler", 2, "invalid logic_burst_length -10"), 1) << log.Dump();
    pacer_->EnterLowPerformance();
    EXPECT_EQ(pacer_->GetCurrentBurst(), 100);
    // Frames keep coming.
    frames_.clear();
    Run(1000);
    // 100 + 20 = 120 ms a frame, and 1000 / 120 gives 8 whole periods.
    EXPECT_GE(frames_.size(), 8u);
}

}  // namespace

}  // namespace frame_pacer_test
