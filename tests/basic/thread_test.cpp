/*
 * Drives THREAD through start, gate, stop, restart, destruction and priority changes with real
 * system threads. A test hands THREAD a delegate whose work ends by itself, spins on an atomic
 * flag or blocks on the thread's stop event, then compares what THREAD reports with what the
 * platform calls and the captured log say. The priority tests share a fixture with one started
 * thread and feed it settings from an in-memory section. Where log lines are counted, the
 * LOG_CAPTURE is created before the calls that write them.
 */
#include "basic/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "basic/text_convert.h"
#include "basic/assertion.h"
#include "basic/config_text_lookup.h"
#include "platform/event.h"
#include "platform/thread.h"
#include "platform/wait.h"
#include "tests/support/log_capture.h"

namespace {

// Wraps a callable as thread work and reports its own destruction through an optional counter,
// which lets a test see when the owning THREAD deletes it. The counter must outlive the delegate.
class FUNCTION_DELEGATE : public THREAD_DELEGATE {
public:
    FUNCTION_DELEGATE(std::function<void()> work, std::atomic<int>* deleted = nullptr)
        : work_(std::move(work)), deleted_(deleted) {}
    ~FUNCTION_DELEGATE() override {
        if (deleted_) ++*deleted_;
    }
    void Run() override { work_(); }

private:
    std::function<void()> work_;
    std::atomic<int>* deleted_;
};

// A configuration section held in a table.
typedef std::map<std::u16string, std::u16string> VALUES;

// The configuration: one thread's section held in a table.
class TABLE_SECTION : public CONFIG_TEXT_LOOKUP {
public:
    explicit TABLE_SECTION(VALUES values) : values_(std::move(values)) {}
    bool GetText(const WSTRING& section, const WSTRING& key, WSTRING* value) override {
        // Just one section name is answered. Another name or a missing key returns false and
        // leaves *value untouched.
        if (section.Compare(u"thread.prio") != 0) return false;
        auto it = values_.find(key.GetText());
        if (it == values_.end()) return false;
        *value = WSTRING::ConstructCopy(it->second.c_str());
        return true;
    }

private:
    VALUES values_;
};

TABLE_SECTION PrioritySection(const char16_t* value) {
    return TABLE_SECTION(VALUES{{u"win32_priority", value}});
}

const WSTRING SECTION = WSTRING::ConstructLiteral(u"thread.prio");

int SystemNice(const THREAD& thread) {
    // 99 lies outside the nice range of -20 to 19, so a failed query can't pass for a real level.
    int nice = 99;
    EXPECT_TRUE(platform::GetThreadPriority(thread.GetHandle(), &nice));
    return nice;
}

// Work that runs until the owning thread's stop event is signalled.
class STOPPABLE_DELEGATE : public THREAD_DELEGATE {
public:
    // Waits without a timeout, so stopEvent must be set before the thread starts, and the thread
    // ends only once the event is signalled.
    void Run() override { platform::WaitForSingleObject(stopEvent, platform::INFINITE); }
    platform::HANDLE stopEvent = nullptr;
};

// The THREAD needs its delegate first, yet the delegate needs the THREAD's stop event, so the
// handle is filled in once both exist. The caller owns the result and has to start it.
THREAD* NewStoppableThread(const char* name) {
    STOPPABLE_DELEGATE* delegate = new STOPPABLE_DELEGATE;
    THREAD* thread = new THREAD(name, delegate);
    delegate->stopEvent = thread->GetStopEvent();
    return thread;
}

TEST(Thread, RunsTheDelegateUnderItsNameAndDeletesIt) {
    // Both atomics live outside the inner block because the delegate's destructor still writes to
    // deleted when the THREAD goes at the end of that block.
    std::atomic<int> deleted{0};
    std::atomic<uint32_t> ranOn{0};
    {
        THREAD thread("worker", new FUNCTION_DELEGATE([&] { ranOn = platform::GetCurrentThreadId(); }, &deleted));
        ASSERT_TRUE(thread.Start(64 * 1024, false));
        EXPECT_NE(thread.GetThreadId(), 0u);
        std::string name;
        EXPECT_TRUE(platform::GetThreadName(thread.GetHandle(), &name));
        EXPECT_EQ(name, "worker");
        EXPECT_TRUE(thread.Join(5000));
        EXPECT_FALSE(thread.IsRunning());
        // Read after Join, when the worker's write is sure to have happened. Join leaves the
        // delegate alone; it is deleted with the THREAD object.
        EXPECT_EQ(ranOn.load(), thread.GetThreadId());
        EXPECT_EQ(deleted.load(), 0);
    }
    EXPECT_EQ(deleted.load(), 1);
}

class RUN_THREAD : public THREAD {
public:
    RUN_THREAD() : THREAD("run", nullptr) {}
    // Joins in the derived destructor: later, in the base destructor, ran would be gone and the
    // virtual Run would no longer be this one.
    ~RUN_THREAD() override { Join(platform::INFINITE); }
    std::atomic<bool> ran{false};
    std::atomic<bool> createdBeforeRun{false};
    uint32_t createdOn = 0;

protected:
    void Run() override { ran = true; }
    void OnCreated() override {
        // A plain integer is enough here, as OnCreated is expected on the creating thread, the
        // same one that reads the value.
        createdOn = platform::GetCurrentThreadId();
        // True only if Run hasn't set ran yet, which pins the order of the two calls and not just
        // the thread.
        createdBeforeRun = !ran;
    }
};

TEST(Thread, WithoutDelegateRunsItsOwnRunAfterOnCreatedOnTheCreator) {
    RUN_THREAD thread;
    ASSERT_TRUE(thread.Start(0, false));
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_TRUE(thread.ran);
    EXPECT_TRUE(thread.createdBeforeRun);
    EXPECT_EQ(thread.createdOn, platform::GetCurrentThreadId());
}

TEST(Thread, ACreatedSuspendedThreadWaitsAtItsStartGateUntilResumed) {
    test_support::LOG_CAPTURE log;
    std::atomic<bool> ran{false};
    THREAD thread("gated", new FUNCTION_DELEGATE([&] { ran = true; }));
    ASSERT_TRUE(thread.Start(0, true));
    // The 100 ms run out and Join gives false: the thread exists but can't pass the gate, so its
    // work hasn't begun.
    EXPECT_FALSE(thread.Join(100));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(thread.IsRunning());
    // Held at the gate it counts as suspended.
    EXPECT_TRUE(thread.Suspend());
    ASSERT_TRUE(thread.Resume());
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_TRUE(ran);
    // Suspending a thread at its gate is not the refused case of the next test, so no such line
    // may appear.
    EXPECT_EQ(log.Count("SuspendThread"), 0) << log.Dump();
}

TEST(Thread, SuspendingARunningThreadIsRefusedAndLogged) {
    test_support::LOG_CAPTURE log;
    std::unique_ptr<THREAD> thread(NewStoppableThread("busy"));
    ASSERT_TRUE(thread->Start(0, false));
    // The refusal has no effect on the thread, which keeps running and can still be stopped.
    EXPECT_FALSE(thread->Suspend());
    EXPECT_EQ(log.Count("SuspendThread() refused for thread busy"), 1) << log.Dump();
    EXPECT_TRUE(thread->IsRunning());
    EXPECT_TRUE(thread->Stop());
}

TEST(Thread, StopEndsACooperatingThreadAndClosesItsHandle) {
    test_support::LOG_CAPTURE log;
    std::unique_ptr<THREAD> thread(NewStoppableThread("cooperative"));
    ASSERT_TRUE(thread->Start(0, false));
    EXPECT_FALSE(thread->IsStopRequested());
    // Stop signals the event the delegate waits on, waits for the end and closes the handle, which
    // is why GetHandle gives null afterwards.
    EXPECT_TRUE(thread->Stop());
    EXPECT_TRUE(thread->IsStopRequested());
    EXPECT_EQ(thread->GetHandle(), nullptr);
    EXPECT_FALSE(thread->IsRunning());
    EXPECT_EQ(log.Count("did not end"), 0) << log.Dump();
}

TEST(Thread, StopOfAThreadThatAlreadyEndedOnlyClosesTheHandle) {
    THREAD thread("short", new FUNCTION_DELEGATE([] {}));
    ASSERT_TRUE(thread.Start(0, false));
    ASSERT_TRUE(thread.Join(5000));
    EXPECT_TRUE(thread.Stop());
    EXPECT_EQ(thread.GetHandle(), nullptr);
    // The work had ended before Stop was called, so nobody had to be asked: the stop flag stays
    // clear, unlike in the test above.
    EXPECT_FALSE(thread.IsStopRequested());
}

TEST(Thread, StopOfAThreadHeldAtItsGateEndsItWithoutRunningItsWork) {
    std::atomic<bool> ran{false};
    THREAD thread("never", new FUNCTION_DELEGATE([&] { ran = true; }));
    ASSERT_TRUE(thread.Start(0, true));
    // Stop closes the THREAD's own handle, so a duplicate is taken first. With it the platform can
    // confirm that the thread has really ended, and the test must close it.
    platform::HANDLE handle = platform::DuplicateHandle(thread.GetHandle());
    EXPECT_TRUE(thread.Stop());
    EXPECT_TRUE(platform::JoinThread(handle, 5000));
    platform::CloseHandle(handle);
    EXPECT_FALSE(ran);
}

TEST(Thread, AThreadIgnoringItsStopFlagIsReportedAndLeftRunning) {
    test_support::LOG_CAPTURE log;
    // Declared before the thread so that the flags outlive it: the destructor may still be waiting
    // for work that reads them.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    THREAD thread("stubborn", new FUNCTION_DELEGATE([&] {
                      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      finished = true;
                  }));
    ASSERT_TRUE(thread.Start(0, false));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(thread.Stop());
    const auto waited = std::chrono::steady_clock::now() - before;
    // Stop waits 100 ms before it gives up; comparing with 90 leaves 10 ms of slack for timer
    // differences.
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_TRUE(thread.IsStopRequested());
    // Not killed: it runs on, its handle is kept, and it finishes its work.
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_NE(thread.GetHandle(), nullptr);
    // EXPECT, not ASSERT: returning early would leave the thread blocked and
    // the destructor waiting for it.
    EXPECT_EQ(log.Count("THREAD::Stop thread stubborn did not end within 100 ms"), 1) << log.Dump();
    // Looks for the one line about the missed stop, since its place among the captured lines isn't
    // fixed.
    for (const test_support::LOGGED& line : log.Lines()) {
        if (line.text.find("did not end") == std::string::npos) continue;
        EXPECT_EQ(line.channel, "main");
        EXPECT_EQ(line.level, 1);
    }
    EXPECT_FALSE(finished);
    release = true;
    EXPECT_TRUE(thread.Join(5000));
    EXPECT_TRUE(finished);
    // The same call that failed above succeeds now that the thread has ended.
    EXPECT_TRUE(thread.Stop());
}

TEST(Thread, DestroyingTheObjectOfAStubbornThreadWaitsForItsEnd) {
    test_support::LOG_CAPTURE log;
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    std::atomic<int> deleted{0};
    // Lives outside the block because it must still run while the THREAD's destructor waits for
    // the release. It has to be joined before it is destroyed, or the program would terminate.
    std::thread releaser;
    {
        THREAD thread("lingering", new FUNCTION_DELEGATE(
                                       [&] {
                                           while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                           finished = true;
                                       },
                                       &deleted));
        ASSERT_TRUE(thread.Start(0, false));
        releaser = std::thread([&] {
            // 300 ms is well beyond the 100 ms that a stop waits. The destructor therefore runs
            // into that timeout and logs it, then logs that it goes on waiting, and returns after
            // release is set at about 300 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            release = true;
        });
    }
    // The work, which uses the delegate, ended before the delegate went.
    EXPECT_TRUE(finished);
    EXPECT_EQ(deleted.load(), 1);
    EXPECT_EQ(log.Count("did not end within 100 ms"), 1) << log.Dump();
    EXPECT_EQ(log.Count("THREAD::~THREAD waiting for thread lingering to end"), 1) << log.Dump();
    releaser.join();
}

TEST(Thread, ThreadObjectCanBeStartedAgainAfterAStop) {
    std::unique_ptr<THREAD> thread(NewStoppableThread("again"));
    ASSERT_TRUE(thread->Start(0, false));
    EXPECT_TRUE(thread->Stop());
    ASSERT_TRUE(thread->Start(0, false));
    // The delegate still waits on the handle it got before the first start, so Start has to clear
    // the earlier stop request. If the event stayed signalled, the second run would end at once.
    EXPECT_FALSE(thread->IsStopRequested());
    EXPECT_TRUE(thread->IsRunning());
    EXPECT_TRUE(thread->Stop());
}

TEST(Thread, ResumeWithoutAThreadFailsAndIsLogged) {
    test_support::LOG_CAPTURE log;
    THREAD thread("none", nullptr);
    // The count isn't tied to this thread or test, so it is compared with a value taken just
    // before the call.
    const int32_t assertions = GetAssertionCount();
    EXPECT_FALSE(thread.Resume());
    EXPECT_EQ(GetAssertionCount(), assertions + 1);
    EXPECT_EQ(log.Count("!!!! ResumeThread() failed with error '6'"), 1) << log.Dump();
    // With no thread there is nothing to wait for or to stop, so Join and Stop report success even
    // though Resume fails.
    EXPECT_TRUE(thread.Join(0));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.Stop());
}

// --- Priorities ---

class PriorityTest : public ::testing::Test {
protected:
    // A fresh running thread for each test, since a lowered priority or a lock would otherwise
    // carry over into the next one.
    void SetUp() override {
        thread_.reset(NewStoppableThread("prio"));
        ASSERT_TRUE(thread_->Start(0, false));
    }
    void TearDown() override {
        if (thread_) {
            // A thread lowered to nice 15 or 19 may wait long for a core on
            // a busy machine: let it end before Stop's short join.
            platform::SetEvent(thread_->GetStopEvent());
            // Up to 30 s for a thread starved of CPU time. Stop then meets a thread that has
            // already ended and just has to close the handle.
            EXPECT_TRUE(thread_->Join(30000));
            EXPECT_TRUE(thread_->Stop());
        }
    }
    std::unique_ptr<THREAD> thread_;
};

TEST_F(PriorityTest, ConfiguredNamesAndNumbersMapToLevels) {
    // A higher level means a lower priority. From level 3 at nice 0, each step adds 5: level 4
    // gives 5 and level 5 gives 10. Level 7 would come to 20, but nice ends at 19.
    struct Case {
        const char16_t* setting;
        int level;
        int nice;
    };
    // Lowered one after another: an unprivileged thread may lower its
    // priority but not raise it again.
    const Case cases[] = {{u"normal", 3, 0}, {u"below_normal", 4, 5}, {u"lowest", 5, 10}, {u"7", 7, 19}};
    for (const Case& c : cases) {
        TABLE_SECTION section = PrioritySection(c.setting);
        thread_->ApplyConfigPriority(section, SECTION);
        EXPECT_EQ(thread_->GetPriority(), c.level) << WideToUtf8(c.setting).GetText();
        EXPECT_EQ(SystemNice(*thread_), c.nice) << WideToUtf8(c.setting).GetText();
        // Even "normal", the level already in force, counts as configured and locks the priority.
        EXPECT_TRUE(thread_->IsPriorityLocked());
    }
}

TEST_F(PriorityTest, RaisingNamesMapToTheirLevels) {
    struct Case {
        const char16_t* setting;
        int level;
    };
    // The system's nice value isn't compared here: an unprivileged process may be refused a raise,
    // while GetPriority still gives the level that was asked for.
    const Case cases[] = {{u"above_normal", 2}, {u"highest", 1}, {u"time_critical", 0}, {u"3", 3}};
    for (const Case& c : cases) {
        TABLE_SECTION section = PrioritySection(c.setting);
        thread_->ApplyConfigPriority(section, SECTION);
        EXPECT_EQ(thread_->GetPriority(), c.level) << WideToUtf8(c.setting).GetText();
    }
}

TEST_F(PriorityTest, IdleFromConfigurationIsAppliedWithoutAWarning) {
    test_support::LOG_CAPTURE log;
    TABLE_SECTION section = PrioritySection(u"7");
    thread_->ApplyConfigPriority(section, SECTION);
    EXPECT_EQ(thread_->GetPriority(), 7);
    EXPECT_EQ(SystemNice(*thread_), 19);
    // Level 7 passes without a log line, although its neighbour 6 draws one in the next test.
    EXPECT_TRUE(log.Lines().empty()) << log.Dump();
}

TEST_F(PriorityTest, AnUnusualConfiguredLevelIsLoggedAndApplied) {
    test_support::LOG_CAPTURE log;
    TABLE_SECTION section = PrioritySection(u"6");
    thread_->ApplyConfigPriority(section, SECTION);
    EXPECT_EQ(thread_->GetPriority(), 6);
    EXPECT_EQ(SystemNice(*thread_), 15);
    ASSERT_EQ(log.Lines().size(), 1u) << log.Dump();
    const test_support::LOGGED line = log.Lines()[0];
    EXPECT_EQ(line.text, "Setting an unusual priority: 6. This might or might not be an error. You're the boss.");
    EXPECT_EQ(line.channel, "main");
    // Level 2, while a rejected setting is logged at level 1: here the value is still applied.
    EXPECT_EQ(line.level, 2);
}

TEST_F(PriorityTest, AnInvalidSettingIsLoggedAndChangesNothing) {
    test_support::LOG_CAPTURE log;
    // The nice level the thread started with (the tests may run niced).
    const int started = SystemNice(*thread_);
    // The match is exact. Case counts, so "Normal" fails; a number must fill the whole text, so
    // "7x" fails; and an empty value is an error, not a missing setting.
    for (const char16_t* setting : {u"fast", u"", u"7x", u"Normal"}) {
        TABLE_SECTION section = PrioritySection(setting);
        thread_->ApplyConfigPriority(section, SECTION);
        EXPECT_EQ(thread_->GetPriority(), 3);
        EXPECT_FALSE(thread_->IsPriorityLocked());
        EXPECT_EQ(SystemNice(*thread_), started);
    }
    // One line for each of the four settings, in the order of the loop, so index 0 belongs to
    // "fast".
    ASSERT_EQ(log.Lines().size(), 4u) << log.Dump();
    EXPECT_EQ(log.Lines()[0].text,
              "Invalid priority setting for thread prio. Setting is \"fast\". Using Normal priority setting");
    EXPECT_EQ(log.Lines()[0].channel, "main");
    EXPECT_EQ(log.Lines()[0].level, 1);
    // Not locked: a later plain request still applies.
    thread_->SetPriority(5, false);
    EXPECT_EQ(SystemNice(*thread_), 10);
}

TEST_F(PriorityTest, NoValueInTheThreadsSectionChangesNothing) {
    test_support::LOG_CAPTURE log;
    // First a section without the priority key, then the right key under another section name.
    // Both count as no setting at all, so nothing is logged, in contrast to the empty value in the
    // test above.
    TABLE_SECTION other(VALUES{{u"stack_size", u"4096"}});
    thread_->ApplyConfigPriority(other, SECTION);
    // Another thread's section.
    TABLE_SECTION section = PrioritySection(u"7");
    thread_->ApplyConfigPriority(section, WSTRING::ConstructLiteral(u"thread.other"));
    EXPECT_EQ(thread_->GetPriority(), 3);
    EXPECT_FALSE(thread_->IsPriorityLocked());
    EXPECT_TRUE(log.Lines().empty()) << log.Dump();
}

TEST_F(PriorityTest, AConfiguredPriorityIsLockedAgainstPlainRequests) {
    TABLE_SECTION section = PrioritySection(u"normal");
    thread_->ApplyConfigPriority(section, SECTION);
    // One request above and one below the configured level, both ignored. The false marks a plain
    // request; true, as used further down, passes the lock.
    thread_->SetPriority(2, false);
    thread_->SetPriority(5, false);
    EXPECT_EQ(thread_->GetPriority(), 3);
    EXPECT_EQ(SystemNice(*thread_), 0);
    // Configuration itself may change it again.
    thread_->SetPriority(5, true);
    EXPECT_EQ(SystemNice(*thread_), 10);
}

TEST_F(PriorityTest, PlainRequestsApplyAndDoNotLock) {
    thread_->SetPriority(4, false);
    EXPECT_EQ(SystemNice(*thread_), 5);
    EXPECT_FALSE(thread_->IsPriorityLocked());
    // Going from 4 to 5 lowers the thread further, which needs no privilege, so a failure here
    // would point to a lock left by the first request.
    thread_->SetPriority(5, false);
    EXPECT_EQ(SystemNice(*thread_), 10);
}

TEST(Thread, APrioritySetBeforeCreationIsAppliedToTheNewThread) {
    std::unique_ptr<THREAD> thread(NewStoppableThread("early"));
    // There is no system thread yet, so the level can only be remembered; Start has to pass it on
    // to the thread it creates.
    thread->SetPriority(5, true);
    ASSERT_TRUE(thread->Start(0, false));
    EXPECT_EQ(SystemNice(*thread), 10);
    EXPECT_TRUE(thread->Stop());
}

}  // namespace
