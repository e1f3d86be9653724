/*
 * Drives the priority juggler on a fake clock and checks which OS priority it gives the main
 * thread. InstallAndRun enables it, has it installed in the Startup phase and runs the walk to
 * Running, so a test sets its intervals in the configuration before that call. Priorities then
 * moves the clock step by step and lets the juggler's thread work before it reads the main
 * thread's priority. The remaining tests cover a juggler that is disabled, has too few valid
 * intervals or does not get to start.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "basic/thread.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/priority_juggler.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/kvcore/main_loop_test_support.h"

namespace {

using main_loop_test::MainLoopDirectorTest;

class PriorityJugglerTest : public MainLoopDirectorTest {
protected:
    void TearDown() override {
        // A juggler still running stops at the close event.
        if (GetPriorityJuggler()) {
            const int32_t code = 0;
            APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(GetGlobalEventServer()), &code);
        }
        // The event server is still needed for the event above, so the base teardown comes last.
        MainLoopDirectorTest::TearDown();
    }

    // Enables the juggler, installs it at Startup and runs to Running.
    void InstallAndRun() {
        config_->Set(u"scheduler", u"mt_priority_juggler_enabled", u"1");
        Register(PHASE_STARTUP, 100, []() { InstallPriorityJuggler(nullptr); });
        // After the juggler's own Running callback.
        bool started = false;
        Register(PHASE_RUNNING, 200, [&started]() { started = true; });
        director_->Start();
        ASSERT_TRUE(RoundsUntil([&]() { return started; }));
        // Its first timer is added on its thread while the clock stands.
        if (PRIORITY_JUGGLER* juggler = GetPriorityJuggler()) thread_test::PassRound(Track(juggler->GetThread()));
    }

    // The main thread's priority after each period of the fake clock.
    std::vector<int> Priorities(const std::vector<uint64_t>& periods) {
        // Periods are steps, not absolute times: {1, 749} samples at 1 and at 750.
        std::vector<int> priorities;
        PRIORITY_JUGGLER* juggler = GetPriorityJuggler();
        for (uint64_t period : periods) {
            clock_->Advance(period);
            // A due timer runs on the juggler's thread, so that thread gets a round before the
            // priority is read; otherwise the old value could be sampled.
            thread_test::PassRound(juggler->GetThread());
            priorities.push_back(Main()->GetOsThread()->GetPriority());
        }
        return priorities;
    }
};

TEST_F(PriorityJugglerTest, WithTheDefaultsTheMainThreadAlternatesNormalAndBelowNormal) {
    InstallAndRun();
    PRIORITY_JUGGLER* juggler = GetPriorityJuggler();
    ASSERT_NE(juggler, nullptr);
    ASSERT_NE(juggler->GetThread(), nullptr);
    EXPECT_EQ(juggler->GetThread()->GetOsThread()->GetPriority(), THREAD::PRIORITY_HIGHEST);
    const int before = Main()->GetOsThread()->GetPriority();
    // Nothing before the start delay.
    EXPECT_EQ(Priorities({4999}), std::vector<int>{before});
    // The first step completes the 5000 start delay and normal (3) begins. 749 later it still
    // holds, 1 more makes 750 and gives below normal (4), which lasts 249 + 1 = 250 before normal
    // returns.
    EXPECT_EQ(Priorities({1, 749, 1, 249, 1, 749, 1}),
              (std::vector<int>{3, 3, 4, 4, 3, 3, 4}));
}

TEST_F(PriorityJugglerTest, TheSuspendedStateRunsTheMainThreadAtIdlePriority) {
    config_->Set(u"scheduler", u"mt_priority_juggler_suspended_interval", u"100");
    config_->Set(u"scheduler", u"mt_priority_juggler_high_interval", u"-5");
    config_->Set(u"scheduler", u"mt_priority_juggler_start_delay", u"0");
    InstallAndRun();
    ASSERT_NE(GetPriorityJuggler(), nullptr);
    // normal 750, (high skipped), suspended 100, low 250, normal ...
    EXPECT_EQ(Priorities({1, 750, 100, 250, 750}), (std::vector<int>{3, 7, 4, 3, 7}));
    EXPECT_TRUE(Main()->GetOsThread() != nullptr);

    // The close event restores normal priority and ends the juggler.
    const int32_t code = 0;
    APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(GetGlobalEventServer()), &code);
    EXPECT_EQ(GetPriorityJuggler(), nullptr);
    EXPECT_EQ(Main()->GetOsThread()->GetPriority(), THREAD::PRIORITY_NORMAL);
}

TEST_F(PriorityJugglerTest, ThreeInvalidIntervalsStopTheJuggler) {
    // By default just the normal and low steps run, so zeroing low leaves one valid interval out
    // of four.
    config_->Set(u"scheduler", u"mt_priority_juggler_low_interval", u"0");
    InstallAndRun();
    EXPECT_EQ(GetPriorityJuggler(), nullptr);
    EXPECT_EQ(log_->Count("scheduler", 1, "Too many of MT Priority Juggler's interval are invalid"), 1)
        << log_->Dump();
}

TEST_F(PriorityJugglerTest, ItIsInstalledOnlyWhenEnabled) {
    Register(PHASE_STARTUP, 100, []() { InstallPriorityJuggler(nullptr); });
    director_->Start();
    ASSERT_TRUE(RoundsToPhase(PHASE_RUNNING));
    EXPECT_EQ(GetPriorityJuggler(), nullptr);
}

TEST_F(PriorityJugglerTest, ACloseBeforeRunningIsNotHeldByTheJugglersSkippedStart) {
    config_->Set(u"scheduler", u"mt_priority_juggler_enabled", u"1");
    Register(PHASE_STARTUP, 100, []() { InstallPriorityJuggler(nullptr); });
    // Priority 200 puts the close after the install in the same phase, so the juggler is installed
    // but its Running callback is skipped.
    Register(PHASE_STARTUP, 200, [this]() { director_->RequestClose(0, 1); });
    director_->Start();
    EXPECT_TRUE(RoundsToPhase(PHASE_CLOSE_START));
}

TEST_F(PriorityJugglerTest, ANonZeroSleepPerSecondOnlyWarns) {
    // Without the setting nothing is logged, so the count of 1 below comes from the second call.
    WarnObsoleteSleepEnforcer(nullptr);
    config_->Set(u"scheduler", u"sleep_per_second", u"20");
    WarnObsoleteSleepEnforcer(nullptr);
    EXPECT_EQ(log_->Count("scheduler", 1, "Sleep enforcer is obsolete! Use the thread priority juggler instead!"), 1);
}

}  // namespace
