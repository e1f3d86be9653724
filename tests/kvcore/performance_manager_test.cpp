/*
 * Checks how requests for low performance and suspension combine into one mode, and what follows
 * from a change. Mode 2 is the state without requests, 1 is low performance and 0 is suspended;
 * the lowest one requested applies. A request lasts until its holder is reset, until the next
 * focus event, or without end, depending on its kind. The fixture records each mode change event,
 * and the tests compare that record with the frame pacing, the suspend flag, the log, the cache
 * and the main loop's waits.
 */
#include <gtest/gtest.h>

#include <vector>

#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/frame_pacer.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/performance_manager.h"
#include "kvcore/interface/icache.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/wait.h"
#include "tests/kvcore/cache_test_support.h"
#include "tests/kvcore/main_loop_test_support.h"

namespace {

using main_loop_test::MainLoopDirectorTest;

// Copies both numbers out of the payload, so the record does not depend on how long the payload
// lives.
struct MODES {
    std::vector<std::pair<int32_t, int32_t>> changes;  // {new, old}
    static void OnChanged(MODES* modes, const PERFORMANCE_MODE_CHANGED_PAYLOAD* payload) {
        modes->changes.push_back({payload->newMode, payload->oldMode});
    }
};

class PerformanceManagerTest : public MainLoopDirectorTest {
protected:
    void SetUp() override {
        MainLoopDirectorTest::SetUp();
        manager_ = static_cast<PERFORMANCE_MANAGER*>(repository_->GetService(IPERFORMANCE_MANAGER::NAME()));
        ASSERT_NE(manager_, nullptr);
        PERFORMANCE_MODE_CHANGED::Connect(GetGlobalEventServer(), &connection_,
                                          NewCallback(&modes_, &MODES::OnChanged), nullptr, 100);
    }
    // The connection points at modes_, so it is cut first. The manager is then returned while the
    // repository still exists, before the base class takes that down.
    void TearDown() override {
        connection_.Reset(0);
        if (repository_) repository_->ReleaseService(IPERFORMANCE_MANAGER::NAME(), manager_);
        MainLoopDirectorTest::TearDown();
    }
    int32_t Burst() const { return Loop()->GetFramePacer()->GetCurrentBurst(); }
    // Fires the event with no payload, as if the application had gained focus, which is what
    // withdraws until-focus requests.
    void Focus() {
        APPLICATION_FOCUSED_EVENT::Fire(APPLICATION_FOCUSED_EVENT::GetSignal(GetGlobalEventServer()), nullptr);
    }

    PERFORMANCE_MANAGER* manager_ = nullptr;
    CALLBACK_HOLDER connection_;
    MODES modes_;
};

// Requests are counted for each mode: with two low-performance holders, resetting one leaves mode
// 1 in force, and only the second reset returns to 2. A suspension on top of a low request gives
// 0, and its end gives 1, not 2.
TEST_F(PerformanceManagerTest, TheModeIsTheLowestRequestedAndReturnsWhenEveryHolderIsReset) {
    CALLBACK_HOLDER low1;
    CALLBACK_HOLDER low2;
    manager_->RequestLowPerformance(&low1, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
    manager_->RequestLowPerformance(&low2, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
    EXPECT_EQ(manager_->GetMode(), 1);
    EXPECT_EQ(Burst(), 200) << "low-performance pacing";
    low1.Reset(0);
    EXPECT_EQ(manager_->GetMode(), 1) << "one holder is left";
    EXPECT_EQ(Burst(), 200);
    low2.Reset(0);
    EXPECT_EQ(manager_->GetMode(), 2);
    EXPECT_EQ(Burst(), 40);

    CALLBACK_HOLDER low;
    CALLBACK_HOLDER suspend;
    manager_->RequestLowPerformance(&low, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
    manager_->RequestSuspend(&suspend, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
    EXPECT_EQ(manager_->GetMode(), 0);
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 1);
    suspend.Reset(0);
    EXPECT_EQ(manager_->GetMode(), 1) << "back to the mode still requested";
    EXPECT_EQ(MAIN_LOOP_SUSPEND_FLAG.load(), 0);
    EXPECT_EQ(Burst(), 200);
    low.Reset(0);

    // Six changes from eight calls: the second low request and the reset of low1 leave the mode at
    // 1 and so add nothing.
    EXPECT_EQ(modes_.changes, (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {2, 1}, {1, 2}, {0, 1}, {1, 0}, {2, 1}}));
    for (const char* line : {"LeaveMode 2", "EnterMode 1", "LeaveMode 1", "EnterMode 2", "EnterMode 0", "LeaveMode 0"}) {
        EXPECT_GE(log_->Count("scheduler", 3, line), 1) << line << "\n" << log_->Dump();
    }
    // One line for each of the six changes, so an update that keeps the mode must not log an entry
    // either.
    EXPECT_EQ(log_->Count("scheduler", 3, "EnterMode"), 6);
}

TEST_F(PerformanceManagerTest, AnUpdateEndingInTheCurrentModeFiresNothing) {
    CALLBACK_HOLDER first;
    CALLBACK_HOLDER second;
    manager_->RequestSuspend(&first, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
    EXPECT_EQ(modes_.changes, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
    manager_->RequestSuspend(&second, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
    // A null holder is allowed for kind 0, as there is nothing to give back. The mode stays 0
    // because the suspensions rank lower than this request.
    manager_->RequestLowPerformance(nullptr, 0);
    first.Reset(0);
    EXPECT_EQ(modes_.changes.size(), 1u);
    // With the last suspension gone the mode rises to 1, not 2, since the request without a holder
    // still counts.
    second.Reset(0);
    // The lasting low-performance request (kind 0) stays, also after a focus.
    Focus();
    EXPECT_EQ(manager_->GetMode(), 1);
    EXPECT_EQ(modes_.changes, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}, {1, 0}}));
}

TEST_F(PerformanceManagerTest, AnUntilFocusRequestIsWithdrawnAtTheNextFocus) {
    // Starts non-empty on purpose, so that IsEmpty below proves the request wrote to it. The owner
    // is a made-up address, so the request must overwrite the holder without calling that owner.
    CALLBACK_HOLDER empty(reinterpret_cast<CALLBACK_OWNER*>(1), nullptr);
    manager_->RequestSuspend(&empty, IPERFORMANCE_MANAGER::REQUEST_UNTIL_FOCUS);
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(manager_->GetMode(), 0);
    Focus();
    EXPECT_EQ(log_->Count("scheduler", 3, "OnApplicationFocused"), 1);
    EXPECT_EQ(manager_->GetMode(), 2);
    // A second focus has nothing left to withdraw. The count must stay at 0 and not drop below it.
    Focus();
    EXPECT_EQ(manager_->GetMode(), 2);
    EXPECT_EQ(manager_->GetRequestCount(0), 0);
}

TEST_F(PerformanceManagerTest, SuspendedTheMainLoopServesOnlyWhatEndsItsWaitAndTheCacheIsPurged) {
    ICACHE* cache = static_cast<ICACHE*>(repository_->GetService(ICACHE::NAME()));
    ASSERT_NE(cache, nullptr);
    cache_test::TALLY tally;
    {
        cache_test::TEST_PROVIDER provider("P", &tally);
        // Fetched and released at once, so the object stays in the cache without a user. That
        // makes it a candidate for the purge that the suspension starts.
        cache->Release(cache->GetObj(1, provider.High(), nullptr));
        CALLBACK_HOLDER suspend;
        manager_->RequestSuspend(&suspend, IPERFORMANCE_MANAGER::REQUEST_HOLDER);
        EXPECT_EQ(tally.destroyed.load(), 1) << "entering mode 0 purges what is unused";

        int frames = 0;
        class FRAME : public FRAME_LISTENER {
        public:
            explicit FRAME(int* frames) : frames_(frames) {}
            void Invoke() override { ++*frames_; }
            bool IsBoundTo(const void*) const override { return false; }

        private:
            int* frames_;
        };
        CALLBACK_HOLDER frameListener = Main()->AddFrameListener(new FRAME(&frames), 0, 0, nullptr);
        int infinite = 0;
        // Runs in place of each wait without a timeout. The first wake leaves the mode at 0, so
        // the loop has to wait again; the second resets the holder and lets the round go on. The
        // clock moves by 1000 each time, so a frame held back until then is not explained by
        // missing time.
        Reactor()->onInfinite = [&]() {
            clock_->Advance(1000);
            // A message: the holder is given back on the second one.
            if (++infinite == 2) suspend.Reset(0);
            return true;
        };
        Loop()->RunRound();
        EXPECT_EQ(infinite, 2);
        EXPECT_EQ(Reactor()->waits.back().timeout, platform::INFINITE);
        EXPECT_EQ(frames, 1) << "the round goes on once the mode is left";
        // The listener writes to a local counter, so it is detached before that counter goes out
        // of scope.
        frameListener.Reset(0);
    }
    repository_->ReleaseService(ICACHE::NAME(), cache);
}

}  // namespace
