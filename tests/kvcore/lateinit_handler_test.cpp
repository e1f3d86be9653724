/*
 * Drives the late-init handler through whole program starts on fake time and checks when a round
 * begins, in which order items run and when done callbacks fire. A test registers items that note
 * their name and move the fake clock by 1 ms a call, starts the director, then runs main loop
 * rounds until the handler reports a finish. Because reactor waits and item calls move the clock
 * by known amounts, the delays and the durations in the log can be compared exactly. The fixture
 * borrows the handler from the repository and has to give it back before the base class deletes
 * that repository.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "basic/thread.h"
#include "databind/value_models.h"
#include "kvcore/implementation/idle_scheduler.h"
#include "kvcore/implementation/lateinit_handler.h"
#include "kvcore/interface/sysmodel_lookup.h"
#include "tests/kvcore/main_loop_test_support.h"

namespace {

using main_loop_test::MainLoopDirectorTest;

// An item that needs `steps` calls, each taking 1 ms, recorded by name.
class ITEM : public LATEINIT_ITEM {
public:
    ITEM(const std::string& name, int steps, std::vector<std::string>* calls, thread_test::FAKE_CLOCK* clock,
         int* destroyed)
        : name_(name), steps_(steps), calls_(calls), clock_(clock), destroyed_(destroyed) {}
    // The counter belongs to the fixture, so it can still be read after the handler has destroyed
    // the item.
    ~ITEM() override { ++*destroyed_; }
    bool Invoke() override {
        calls_->push_back(name_);
        clock_->Advance(1);
        // True means the item is done: with 3 steps the calls return false, false, true. A count
        // of 0 or less still takes one call.
        return --steps_ <= 0;
    }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::string name_;
    int steps_;
    std::vector<std::string>* calls_;
    thread_test::FAKE_CLOCK* clock_;
    int* destroyed_;
};

class DONE : public LATEINIT_DONE_CALLBACK {
public:
    // The functions passed in capture test locals by reference, so those locals must live until
    // the callback has run.
    explicit DONE(std::function<void()> function) : function_(std::move(function)) {}
    void Invoke() override { function_(); }
    bool IsBoundTo(const void*) const override { return false; }

private:
    std::function<void()> function_;
};

class LateInitTest : public MainLoopDirectorTest {
protected:
    void SetUp() override {
        MainLoopDirectorTest::SetUp();
        handler_ = static_cast<LATEINIT_HANDLER*>(repository_->GetService(ILATEINIT_HANDLER::NAME()));
        ASSERT_NE(handler_, nullptr);
    }
    void TearDown() override {
        // The base TearDown deletes the repository, so the service must go back first.
        if (repository_) repository_->ReleaseService(ILATEINIT_HANDLER::NAME(), handler_);
        MainLoopDirectorTest::TearDown();
    }

    void Add(int32_t key, const char* name, int steps) {
        // The item keeps pointers to the fixture's list, counter and clock. All three outlive it,
        // because the base TearDown resets the clock after deleting the repository.
        handler_->Register(key, CSTRING::ConstructCopy(name), new ITEM(name, steps, &calls_, clock_.get(), &destroyed_));
    }
    bool RunningModel() {
        IMODEL* model = GetSysModelLookup()->GetModelByName(MODEL_KIND_BOOL, "other.late_init_running");
        // A model that is not found fails the test here, so the false returned below cannot pass
        // for a model that reads false.
        EXPECT_NE(model, nullptr);
        return model && static_cast<BOOL_VALUE_MODEL*>(model)->Get();
    }

    LATEINIT_HANDLER* handler_ = nullptr;
    std::vector<std::string> calls_;
    int destroyed_ = 0;
};

TEST_F(LateInitTest, WithNoItemsItStartsAfterTheDelayAndFinishesAtTheFirstIdleStep) {
    struct CASE {
        const char16_t* delaySetting;  // null: the default
        uint64_t delay;
    };
    for (const CASE c : {CASE{nullptr, 500}, CASE{u"1200", 1200}}) {
        if (c.delaySetting) {
            // The first pass uses the fixture that gtest has set up. The second needs a director
            // that has not started yet, so it rebuilds everything by hand.
            TearDown();
            SetUp();
            // Set after SetUp, which creates a new configuration object, and before Start.
            config_->Set(u"debug", u"late_init_delay_ms", c.delaySetting);
        }
        uint64_t runningAt = 0;
        uint64_t finishedAt = 0;
        bool runningDuring = false;
        Register(PHASE_RUNNING, 200, [&]() {
            runningAt = clock_->Now();
            runningDuring = RunningModel();
        });
        handler_->AddDoneCallback(new DONE([&]() { finishedAt = clock_->Now(); }));
        director_->Start();
        ASSERT_TRUE(RoundsUntil([&]() { return handler_->IsFinishedOnce(); }));
        EXPECT_TRUE(runningDuring) << "set when the models are bound";
        EXPECT_FALSE(RunningModel());
        // No item moves the clock, so the whole difference is the delay: 500 ms by default, 1200
        // ms when configured.
        EXPECT_EQ(finishedAt - runningAt, c.delay);
        EXPECT_EQ(log_->Count("main", 3, "late init system started: 0 items"), 1) << log_->Dump();
        // One call although there are no items: the idle step that finds nothing left also counts.
        EXPECT_EQ(log_->Count("main", 3, "late init system finished: 0 ms (1 calls)"), 1) << log_->Dump();
        EXPECT_EQ(Loop()->GetIdleScheduler()->GetTaskCount(), 0) << "the idle task is gone";
    }
}

TEST_F(LateInitTest, ItemsRunOneStepPerIdleStepInKeyOrderAndAKeyKeepsItsLastItem) {
    Add(20, "b", 2);
    // Shares key 10 with the next item and is destroyed when that one is registered, so its name
    // must not appear in the calls.
    Add(10, "replaced", 1);
    Add(10, "a", 3);
    EXPECT_EQ(destroyed_, 1) << "the replaced item is destroyed";
    EXPECT_EQ(handler_->GetItemCount(), 2u);
    director_->Start();
    ASSERT_TRUE(RoundsUntil([&]() { return handler_->IsFinishedOnce(); }));
    // Key 10 runs before key 20 although it was registered later, and an item takes all its steps
    // before the next one begins.
    EXPECT_EQ(calls_, (std::vector<std::string>{"a", "a", "a", "b", "b"}));
    // The replaced item, plus the two that ran to their end.
    EXPECT_EQ(destroyed_, 3);
    EXPECT_EQ(log_->Count("main", 3, "late init system started: 2 items"), 1) << log_->Dump();
    // Five steps of 1 ms give 5 ms. The sixth call is the one that finds no item left.
    EXPECT_EQ(log_->Count("main", 3, "late init system finished: 5 ms (6 calls)"), 1) << log_->Dump();
}

TEST_F(LateInitTest, ForceFinishBeforeRunningRunsEveryItemAndLateInitRunsOnceMoreAfterRunning) {
    Add(1, "a", 3);
    Add(2, "b", 2);
    Add(3, "c", 1);
    int done = 0;
    handler_->AddDoneCallback(new DONE([&]() { ++done; }));
    // By name: only that item.
    handler_->ForceFinish(CSTRING::ConstructLiteral("b"));
    EXPECT_EQ(calls_, (std::vector<std::string>{"b", "b"}));
    // Two items are still waiting, so forcing one by name neither finishes the round nor calls the
    // done callback.
    EXPECT_EQ(done, 0);
    EXPECT_FALSE(handler_->IsFinishedOnce());
    handler_->ForceFinish(CSTRING::ConstructLiteral("all"));
    // The item "b" is not run again. The remaining two follow in key order, 1 before 3, with all
    // their steps inside this one call.
    EXPECT_EQ(calls_, (std::vector<std::string>{"b", "b", "a", "a", "a", "c"}));
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(handler_->IsFinishedOnce());
    EXPECT_EQ(log_->Count("scheduler", 3, "forcing init finish for: b"), 1);
    EXPECT_EQ(log_->Count("scheduler", 3, "forcing init finish for: a"), 1);
    EXPECT_EQ(log_->Count("main", 3, "late init system finished:"), 1);
    // Finished and empty: nothing more to force.
    handler_->ForceFinish(CSTRING::ConstructLiteral("all"));
    EXPECT_EQ(log_->Count("main", 3, "late init system finished:"), 1);

    director_->Start();
    ASSERT_TRUE(RoundsToPhase(PHASE_RUNNING));
    // The forced finish logged the first line. The second comes from the regular round after
    // Running, which starts with 0 items.
    ASSERT_TRUE(RoundsUntil([&]() { return log_->Count("main", 3, "late init system finished:") == 2; }));
    EXPECT_EQ(log_->Count("main", 3, "late init system started: 0 items"), 1);
    // The callback was used up by the forced finish, so the second finish does not call it again.
    EXPECT_EQ(done, 1);
}

TEST_F(LateInitTest, ADoneCallbackAddedAfterTheFinishWaitsForTheNextRound) {
    director_->Start();
    ASSERT_TRUE(RoundsUntil([&]() { return handler_->IsFinishedOnce(); }));
    int done = 0;
    handler_->AddDoneCallback(new DONE([&]() { ++done; }));
    const uint64_t start = clock_->Now();
    // Waits out 3000 ms of fake time, six times the default delay, to show that no round starts on
    // its own.
    RoundsUntil([&]() { return clock_->Now() - start > 3000; });
    EXPECT_EQ(done, 0);
    // A late registration starts a new round after the delay.
    Add(7, "late", 2);
    const uint64_t registered = clock_->Now();
    ASSERT_TRUE(RoundsUntil([&]() { return done == 1; }));
    EXPECT_EQ(calls_, (std::vector<std::string>{"late", "late"}));
    // A lower bound, because the two item steps add their own milliseconds after the delay of 500
    // ms.
    EXPECT_GE(clock_->Now() - registered, 500u);
    EXPECT_EQ(log_->Count("main", 3, "late init system started: 1 items"), 1) << log_->Dump();
}

TEST_F(LateInitTest, AThreadConfiguredForLateInitDoneGetsItsPriorityWhenLateInitFinishes) {
    config_test::TEST_CONFIG& config = *config_;
    config.Set(u"thread.lazy_worker", u"apply_config_at", u"late_init_done");
    config.Set(u"thread.lazy_worker", u"win32_priority", u"below_normal");
    // Set before the worker is requested below. The lookup is static and points at the fixture's
    // configuration, so it is cleared again at the end of the test, before TearDown destroys that
    // object.
    WORKER_THREAD::SetConfigLookup(&config);
    WORKER_THREAD* worker = Track(server_->GetThread("lazy_worker"));
    // Its loop runs: the body has handed the deferred step on by now.
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, []() {});
    // The last item sees the priority before the finish.
    class PROBE : public LATEINIT_ITEM {
    public:
        // Reads the worker's priority from inside an item step, the last moment before the round
        // can finish.
        PROBE(WORKER_THREAD* worker, int* seen) : worker_(worker), seen_(seen) {}
        bool Invoke() override {
            *seen_ = worker_->GetOsThread()->GetPriority();
            return true;
        }
        bool IsBoundTo(const void*) const override { return false; }

    private:
        WORKER_THREAD* worker_;
        int* seen_;
    };
    // The value -1 stands for a probe that has not run; the first check below relies on it.
    int seen = -1;
    Add(1, "slow", 3);
    // Key 2 puts the probe behind the three steps of "slow", which makes it the last item of the
    // round.
    handler_->Register(2, CSTRING::ConstructLiteral("probe"), new PROBE(worker, &seen));
    director_->Start();
    ASSERT_TRUE(RoundsUntil([&]() { return handler_->IsFinishedOnce(); }));
    EXPECT_NE(seen, -1);
    // The configured priority must still be pending during the last item; the next check finds it
    // applied after the finish.
    EXPECT_NE(seen, THREAD::PRIORITY_BELOW_NORMAL);
    EXPECT_EQ(worker->GetOsThread()->GetPriority(), THREAD::PRIORITY_BELOW_NORMAL);
    EXPECT_TRUE(worker->GetOsThread()->IsPriorityLocked());
    WORKER_THREAD::SetConfigLookup(nullptr);
}

}  // namespace
