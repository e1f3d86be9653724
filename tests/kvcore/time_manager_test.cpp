// The time manager on an injected kernel clock and system clock, with the
// test's thread as the main thread.
#include "kvcore/implementation/time_manager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/thread_loop.h"
#include "kvcore/implementation/timer_set.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/time_provider.h"
#include "tests/kvcore/director_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using director_test::DirectorTest;

// --- log capture of the channel "time_manager" ---

class TIME_LOG : public test_support::LOG_CAPTURE {
public:
    TIME_LOG() : LOG_CAPTURE("time_manager") {}
};

// --- providers ---

class PROVIDER : public TIME_PROVIDER {
public:
    PROVIDER(const char16_t* name, int32_t priority, bool reliable = false, uint32_t capabilities = 0)
        : TIME_PROVIDER(WSTRING::ConstructLiteral(name), priority), reliable_(reliable), capabilities_(capabilities) {}
    uint32_t GetCapabilities() override { return capabilities_; }
    bool IsReliable() override { return reliable_; }
    // Counts failed calls too, so a test can follow the retries through `gets`; on failure `out`
    // is left untouched.
    bool GetUtc(DATETIMETYPE* out, int32_t) override {
        ++gets;
        if (!answer) return false;
        *out = utc;
        return true;
    }
    bool StartUpdate() override {
        ++starts;
        return startResult;
    }

    bool reliable_;
    uint32_t capabilities_;
    bool answer = false;
    DATETIMETYPE utc;
    bool startResult = false;
    int gets = 0;
    int starts = 0;
};

DATETIMETYPE At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return DATETIMETYPE(DATETYPE(year, month, day), TIMETYPE(hour, minute, second, ms));
}

std::string Text(const DATETIMETYPE& value) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", value.date.GetYear(), value.date.GetMonth(),
                  value.date.GetDay(), value.time.GetHour(), value.time.GetMinute(), value.time.GetSecond(),
                  value.time.GetMillisecond());
    return text;
}

// The third field is the weekday, not the day: this is Monday (1), 14 December 2026, 10:30:15.250,
// the value expected wherever the manager falls back to the system clock.
void SystemClock(platform::SYSTEM_TIME* time) {
    *time = platform::SYSTEM_TIME{2026, 12, 1, 14, 10, 30, 15, 250};
}

// One delivered event of either kind. `jumpMs` is 0 for a plain change, and `thread` is the one
// the callback ran on.
struct CHANGE {
    std::string utc;
    bool jump;
    int64_t jumpMs;
    std::thread::id thread;
};

class TimeManagerTest : public DirectorTest {
protected:
    void SetUp() override {
        DirectorTest::SetUp();
        // clock_ was built with the fixture, so both clocks are already replaced when the manager
        // is created and no read of it depends on the real time.
        TIME_MANAGER::SetSystemClockSource(&SystemClock);
        manager_ = new TIME_MANAGER();
        UTC_CHANGED_EVENT::Connect(GetGlobalEventServer(), &changed_, NewCallback(this, &TimeManagerTest::OnChanged),
                                   nullptr, 100);
        UTC_JUMP_EVENT::Connect(GetGlobalEventServer(), &jumped_, NewCallback(this, &TimeManagerTest::OnJump), nullptr,
                                100);
    }
    void TearDown() override {
        // The callbacks point into this fixture, so both subscriptions are dropped before the
        // manager and the base are torn down. The system clock is put back only once the manager
        // is destroyed.
        changed_.Reset(0);
        jumped_.Reset(0);
        manager_->Self();
        manager_->Destroy();
        TIME_MANAGER::SetSystemClockSource(nullptr);
        DirectorTest::TearDown();
    }
    void OnChanged(const DATETIMETYPE* utc) {
        std::lock_guard<std::mutex> guard(mutex_);
        changes_.push_back(CHANGE{Text(*utc), false, 0, std::this_thread::get_id()});
    }
    void OnJump(const UTC_JUMP_PAYLOAD* payload) {
        std::lock_guard<std::mutex> guard(mutex_);
        changes_.push_back(CHANGE{Text(payload->utc), true, payload->jump.value, std::this_thread::get_id()});
    }
    std::vector<CHANGE> TakeChanges() {
        std::lock_guard<std::mutex> guard(mutex_);
        std::vector<CHANGE> changes;
        // Swapping empties the record, so each call returns only the events since the one before.
        changes.swap(changes_);
        return changes;
    }
    // Fires the main thread's due timers (the test's thread runs no loop).
    void RunMainTimers() {
        TIMER_SET* timers = main_->GetLoop()->GetTimers();
        // Only the normal list is run, at the fake time; advancing clock_ alone fires nothing.
        TimerQueueRunDue(timers, &timers->GetNormalList(), clock_.Now());
    }
    std::string Now() {
        DATETIMETYPE utc;
        manager_->GetUtc(&utc);
        return Text(utc);
    }

    thread_test::FAKE_CLOCK clock_{1000};
    TIME_MANAGER* manager_ = nullptr;
    CALLBACK_HOLDER changed_;
    CALLBACK_HOLDER jumped_;
    std::mutex mutex_;
    std::vector<CHANGE> changes_;
};

// The kernel clock stands at 1000 ms at the first read, which ties 10:30:15.250 to that tick; 1000
// ms later the value is one second on.
TEST_F(TimeManagerTest, TheFirstReadTakesTheSystemClockAndThenRunsWithTheTicks) {
    EXPECT_EQ(Now(), "2026-12-14 10:30:15.250");
    clock_.Advance(1000);
    EXPECT_EQ(Now(), "2026-12-14 10:30:16.250");
    // Past the re-base interval the value still follows the ticks.
    clock_.Advance(TIME_MANAGER::REBASE_MS + 10);
    // This read comes after the interval, so it may move the base. The 5 ms that follow must be
    // added to what it returned: 10:30:16.250 plus REBASE_MS + 10 + 5, with nothing lost or
    // counted twice.
    Now();
    clock_.Advance(5);
    DATETIMETYPE expected = At(2026, 12, 14, 10, 30, 16, 250);
    expected.AddMilliseconds(TIMESPAN(int64_t(TIME_MANAGER::REBASE_MS) + 15));
    EXPECT_EQ(Now(), Text(expected));
    EXPECT_FALSE(manager_->HasReliableUtc());
}

TEST_F(TimeManagerTest, TicksAreTheLowBitsOfTheKernelClock) {
    // The upper half is cut off: 4294967301 gives 5.
    clock_.Set((uint64_t(1) << 32) + 5);
    EXPECT_EQ(manager_->GetTicks(), 5u);
}

TEST_F(TimeManagerTest, HigherOrEqualPriorityReplacesLowerAndDisabledAreIgnored) {
    PROVIDER a(u"a", 10), b(u"b", 5), c(u"c", 10), d(u"d", -1);
    struct Step {
        PROVIDER* provider;
        DATETIMETYPE utc;
        std::string expected;
    };
    const Step steps[] = {
        {&a, At(2026, 1, 1, 0, 0, 0), "2026-01-01 00:00:00.000"},
        {&b, At(2026, 2, 1, 0, 0, 0), "2026-01-01 00:00:00.000"},
        {&c, At(2026, 3, 1, 0, 0, 0), "2026-03-01 00:00:00.000"},
        {&d, At(2026, 4, 1, 0, 0, 0), "2026-03-01 00:00:00.000"},
    };
    // The fake clock stands still, so Now() gives back exactly the last accepted value. With a
    // (10) current, b (5) is refused, c (10) wins on the tie, and d is disabled by its priority of
    // -1.
    for (const Step& step : steps) {
        manager_->SetUtc(step.provider, step.utc);
        EXPECT_EQ(Now(), step.expected) << Text(step.utc);
    }
    // The disabled provider is ignored even as the first one.
    TIME_MANAGER fresh;
    fresh.SetUtc(&d, At(2026, 4, 1, 0, 0, 0));
    DATETIMETYPE utc;
    // With d refused nothing has been set, so this first read falls back to SystemClock.
    fresh.GetUtc(&utc);
    EXPECT_EQ(Text(utc), "2026-12-14 10:30:15.250");
}

TEST_F(TimeManagerTest, AfterAReliableSetOnlyReliableProvidersCountAndTheLogLineIsWrittenOnce) {
    TIME_LOG log;
    PROVIDER reliable(u"gps", 1, true), unreliable(u"saved", 50, false), second(u"other_gps", 1, true);
    manager_->SetUtc(&reliable, At(2026, 5, 6, 7, 8, 9));
    EXPECT_TRUE(manager_->HasReliableUtc());
    // Priority 50 against 1 does not help: once a reliable time is in, reliability comes before
    // priority.
    manager_->SetUtc(&unreliable, At(2027, 1, 1, 0, 0, 0));
    EXPECT_EQ(Now(), "2026-05-06 07:08:09.000");
    // Reliable with an equal priority, so it is accepted, but it writes no second log line.
    manager_->SetUtc(&second, At(2026, 5, 6, 7, 8, 10));
    EXPECT_EQ(Now(), "2026-05-06 07:08:10.000");
    int count = 0;
    for (const std::string& line : log.Texts()) count += line.find("Reliable UTC received") != std::string::npos;
    EXPECT_EQ(count, 1);
    const std::vector<std::string> lines = log.Texts();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.front().find("Reliable UTC received 2026.05.06 07:08:09 from gps"), std::string::npos)
        << lines.front();
}

TEST_F(TimeManagerTest, AMoveOfMoreThan500MsAlsoFiresTheJumpWithItsSign) {
    PROVIDER provider(u"p", 1);
    manager_->SetUtc(&provider, At(2026, 6, 1, 12, 0, 0));
    ASSERT_EQ(TakeChanges().size(), 2u) << "the first set jumps from 1970";
    struct Case {
        int64_t advance;  // ticks between the sets
        int64_t move;     // the new UTC against the running clock
        bool jump;
    };
    // The move is measured against the running clock, not the last set value, and must exceed 500
    // ms. In the first case the new time is 1500 ms after the last set but only 500 off the clock,
    // so there is no jump; in the last it is 1499 ms after the last set, yet 501 behind the clock,
    // so there is a jump of -501.
    const Case cases[] = {{1000, 500, false}, {1000, -500, false}, {0, 501, true}, {2000, -501, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        clock_.Advance(c.advance);
        DATETIMETYPE utc;
        manager_->GetUtc(&utc);
        utc.AddMilliseconds(TIMESPAN(c.move));
        manager_->SetUtc(&provider, utc);
        const std::vector<CHANGE> changes = TakeChanges();
        ASSERT_EQ(changes.size(), c.jump ? 2u : 1u);
        // The change event comes first, for a small move as well as a large one; the jump, if
        // there is one, follows it.
        EXPECT_FALSE(changes[0].jump);
        EXPECT_EQ(changes[0].utc, Text(utc));
        if (c.jump) {
            EXPECT_EQ(changes[1].utc, Text(utc));
            EXPECT_EQ(changes[1].jumpMs, c.move);
        }
    }
}

TEST_F(TimeManagerTest, ASetFromAWorkerDeliversBothEventsOnTheMainThread) {
    PROVIDER provider(u"p", 1);
    WORKER_THREAD* worker = Worker("time_worker");  // its subscriptions are dropped at tear-down
    std::atomic<bool> done{false};
    WORKER_THREAD::CallOnThread(worker, 0, [&]() {
        manager_->SetUtc(&provider, At(2026, 6, 1, 12, 0, 0));
        done = true;
    });
    // WaitUntil only sleeps between its checks and serves no messages, so the events are still
    // queued for the main thread afterwards.
    ASSERT_TRUE(thread_test::WaitUntil([&]() { return done.load(); }));
    // Nothing fires before the main thread serves its queue.
    EXPECT_TRUE(TakeChanges().empty());
    std::vector<CHANGE> changes;
    ASSERT_TRUE(PumpUntil([&]() {
        // TakeChanges empties the record at every poll, so the events are gathered here in case
        // they arrive in different rounds.
        for (CHANGE& change : TakeChanges()) changes.push_back(change);
        return changes.size() == 2;
    }));
    for (const CHANGE& change : changes) {
        EXPECT_EQ(change.thread, std::this_thread::get_id());
        EXPECT_EQ(change.utc, "2026-06-01 12:00:00.000");
    }
    EXPECT_TRUE(changes[1].jump);
    EXPECT_EQ(Now(), "2026-06-01 12:00:00.000");
}

TEST_F(TimeManagerTest, AProviderWhoseGetFailsIsRetriedEvery5000Ms) {
    PROVIDER provider(u"slow", 1, false, TIME_PROVIDER::CAN_GET_UTC);
    manager_->AddTimeProvider(&provider);
    // 0 means the provider is still pending. The first try is made at 1000 ms, so the retries fall
    // at 6000, 11000 and 16000.
    EXPECT_EQ(manager_->RequestUtc(&provider, 0), 0);
    EXPECT_EQ(provider.gets, 1);
    EXPECT_TRUE(manager_->IsRetryTimerRunning());
    // Each pass stops one millisecond short (5999, then 10999) and then on the due time, so `gets`
    // goes from 1 to 2 to 3.
    for (int retry = 1; retry <= 2; ++retry) {
        clock_.Advance(4999);
        RunMainTimers();
        EXPECT_EQ(provider.gets, retry) << "not before 5000 ms";
        clock_.Advance(1);
        RunMainTimers();
        EXPECT_EQ(provider.gets, retry + 1);
    }
    provider.answer = true;
    provider.utc = At(2026, 7, 1, 0, 0, 0);
    clock_.Advance(5000);
    RunMainTimers();
    EXPECT_EQ(provider.gets, 4);
    EXPECT_EQ(Now(), "2026-07-01 00:00:00.000");
    EXPECT_TRUE(manager_->GetPendingProviders().empty());
    EXPECT_FALSE(manager_->IsRetryTimerRunning());
    clock_.Advance(10000);
    RunMainTimers();
    EXPECT_EQ(provider.gets, 4);
    // The manager keeps plain pointers in its list and outlives this local, so the provider has to
    // be taken out here.
    manager_->RemoveTimeProvider(&provider);
}

TEST_F(TimeManagerTest, ARetryAskedForOnAWorkerIsQueuedOnTheMainThreadWhileTheProviderIsRegistered) {
    PROVIDER kept(u"kept", 1, false, TIME_PROVIDER::CAN_GET_UTC);
    PROVIDER removed(u"removed", 1, false, TIME_PROVIDER::CAN_GET_UTC);
    manager_->AddTimeProvider(&kept);
    manager_->AddTimeProvider(&removed);
    WORKER_THREAD* worker = Worker("time_worker");  // its subscriptions are dropped at tear-down
    // Starts at -1 so that a sum of 0 proves the call ran and both requests were left unsettled.
    std::atomic<int> settled{-1};
    WORKER_THREAD::CallOnThread(worker, WORKER_THREAD::CALL_WAIT, [&]() {
        settled = manager_->RequestUtc(&kept, 0) + manager_->RequestUtc(&removed, 0);
    });
    EXPECT_EQ(settled.load(), 0);
    EXPECT_TRUE(manager_->GetPendingProviders().empty()) << "queued by the main thread only";
    // Done before the main thread serves its queue: the request waiting there for `removed` must
    // then be dropped, not queue a provider that is no longer registered.
    manager_->RemoveTimeProvider(&removed);
    PumpFor(20);
    EXPECT_EQ(manager_->GetPendingProviders(), (std::vector<TIME_PROVIDER*>{&kept}));
    EXPECT_TRUE(manager_->IsRetryTimerRunning());
    manager_->RemoveTimeProvider(&kept);
    EXPECT_FALSE(manager_->IsRetryTimerRunning());
}

TEST_F(TimeManagerTest, RequestsSettleAtOnceUnlessTheProviderMustBeAskedAgain) {
    struct Case {
        const char* what;
        uint32_t capabilities;
        bool enabled;
        bool answer;
        bool startResult;
        int settled;
    };
    // A request stays open (0) only when an enabled provider was asked and failed: GetUtc returned
    // false or StartUpdate did not start. With nothing to ask, because it is disabled or has no
    // capability, it is settled (1).
    const Case cases[] = {
        {"not available", TIME_PROVIDER::CAN_GET_UTC, false, false, false, 1},
        {"answers", TIME_PROVIDER::CAN_GET_UTC, true, true, false, 1},
        {"get fails", TIME_PROVIDER::CAN_GET_UTC, true, false, false, 0},
        {"update started", TIME_PROVIDER::CAN_START_UPDATE, true, false, true, 1},
        {"update not started", TIME_PROVIDER::CAN_START_UPDATE, true, false, false, 0},
        {"no capability", 0, true, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PROVIDER provider(u"p", 1, false, c.capabilities);
        provider.SetEnabled(c.enabled);
        provider.answer = c.answer;
        provider.utc = At(2026, 8, 1, 0, 0, 0);
        provider.startResult = c.startResult;
        manager_->AddTimeProvider(&provider);
        EXPECT_EQ(manager_->RequestUtc(&provider, 0), c.settled);
        EXPECT_EQ(manager_->GetPendingProviders().size(), c.settled ? 0u : 1u);
        // Removal must empty the pending list and stop the timer, also after a case that left the
        // provider waiting, so the next case starts with none registered.
        manager_->RemoveTimeProvider(&provider);
        EXPECT_TRUE(manager_->GetPendingProviders().empty());
        EXPECT_FALSE(manager_->IsRetryTimerRunning());
    }
}

TEST_F(TimeManagerTest, ProvidersAreKeptByDescendingPriorityReadAtEverySort) {
    PROVIDER low(u"low", 1), high(u"high", 20), middle(u"middle", 10);
    manager_->AddTimeProvider(&low);
    manager_->AddTimeProvider(&high);
    manager_->AddTimeProvider(&middle);
    EXPECT_EQ(manager_->GetProviders(), (std::vector<TIME_PROVIDER*>{&high, &middle, &low}));
    low.SetPriority(30);
    manager_->SortTimeProviders();
    EXPECT_EQ(manager_->GetProviders(), (std::vector<TIME_PROVIDER*>{&low, &high, &middle}));
    // A removed current provider no longer blocks lower priorities.
    manager_->SetUtc(&high, At(2026, 9, 1, 0, 0, 0));
    manager_->RemoveTimeProvider(&high);
    // middle has 10 against the 20 of high and would be refused while high was still current.
    manager_->SetUtc(&middle, At(2026, 9, 2, 0, 0, 0));
    EXPECT_EQ(Now(), "2026-09-02 00:00:00.000");
    manager_->RemoveTimeProvider(&low);
    manager_->RemoveTimeProvider(&middle);
    EXPECT_TRUE(manager_->GetProviders().empty());
}

}  // namespace
