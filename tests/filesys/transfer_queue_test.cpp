/*
 * Exercises the TRANSFER job queue through its public calls: jobs are enqueued, Start hands them
 * to a worker thread that runs them in order, and the tests then check results, byte progress,
 * listener events and files. The worker can stop at a gate in step mode, at a pause marker or
 * after a failed job; Continue opens the gate, and WaitForEnd lets the run go through to its end.
 * Custom jobs with atomic flags hold the worker at a known point, so a test can act while a job
 * runs. Calls that wait for the running job need a helper thread to release it.
 */
#include "filesys/transfer_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "filesys/transfer_results.h"
#include "kvcore/implementation/worker_thread.h"
#include "platform/thread.h"
#include "tests/filesys/transfer_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_config.h"

namespace transfer_queue_test {

namespace {

using namespace transfer_test;

// Polls the condition for up to five seconds.
bool WaitUntil(const std::function<bool()>& condition) {
    // 500 sleeps of 10 ms make the five seconds. A condition that already holds returns without a
    // sleep.
    for (int i = 0; i < 500; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One more look after the last sleep, so a change during those final 10 ms still counts.
    return condition();
}

// A custom job that runs until it is released, and counts its runs.
class BLOCKING_JOB : public JOBINFO {
public:
    // The destroyed counter is optional. When given it must outlive the job, because the
    // destructor writes to it.
    explicit BLOCKING_JOB(int64_t weight, std::atomic<int>* destroyed = nullptr) : destroyed_(destroyed) {
        type = JOB_CUSTOM;
        bytesToTransfer = weight;
    }
    ~BLOCKING_JOB() override {
        if (destroyed_) ++*destroyed_;
    }
    // Sets entered first, so a test can tell that the worker is inside the job, then spins until
    // released. It does not look for a stop request: whoever waits for the worker meanwhile needs
    // another thread to set released.
    void Execute() override {
        entered = true;
        while (!released.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++runs;
    }

    std::atomic<bool> entered{false};
    // Starts as true, so the job runs straight through by default. A test that wants it to block
    // sets this to false before Start, while no worker can read it yet.
    std::atomic<bool> released{true};
    std::atomic<int> runs{0};

private:
    std::atomic<int>* destroyed_;
};

// A record that counts its destruction.
class COUNTED_JOB : public JOBINFO {
public:
    // Takes any type number, valid or not, so that Enqueue's refusal can be tested. The counter is
    // required here, as the destructor writes to it without a null check.
    COUNTED_JOB(int32_t jobType, std::atomic<int>* destroyed) : destroyed_(destroyed) { type = jobType; }
    ~COUNTED_JOB() override { ++*destroyed_; }

private:
    std::atomic<int>* destroyed_;
};

// Fixture with a work directory and a queue. The member order matters: dir_ is made from device_,
// and the jobs in queue_ are given dir_ as a plain pointer. Members are destroyed in reverse, so
// the queue goes first, then the directory, then the folder.
class TransferQueue : public ::testing::Test {
protected:
    TransferQueue() : dir_(device_.Directory("work")) {}

    WSTRING Path(const char* path) { return Wide(path); }
    bool AddDir(const char* path, int32_t user = 0, bool ignore = false) {
        return queue_.AddCreateDirectory(W(u"mkdir"), dir_.get(), Path(path), ignore, user);
    }
    bool Exists(const std::string& path) { return device_.Exists("work/" + path); }
    // Returns the pair as (done, total), which lets a test compare both numbers in one check.
    std::pair<int64_t, int64_t> Progress() {
        int64_t done = 0, total = 0;
        queue_.GetProgress(done, total);
        return {done, total};
    }

    DEVICE_FOLDER device_;
    std::unique_ptr<ROOTDIR> dir_;
    TRANSFER queue_;
};

TEST_F(TransferQueue, EnqueueRejectsAndDestroysInvalidJobs) {
    std::atomic<int> destroyed{0};
    EXPECT_FALSE(queue_.AddPause(W(u"pause"), -1, 0));
    EXPECT_FALSE(queue_.Enqueue(new COUNTED_JOB(JOB_NONE, &destroyed)));
    EXPECT_FALSE(queue_.Enqueue(new COUNTED_JOB(9, &destroyed)));
    // Enqueue owns the job even when it refuses it: both the JOB_NONE record and the one of type 9
    // are gone, and the caller must not delete them.
    EXPECT_EQ(destroyed.load(), 2);
    // The next refusals each lack one needed part: a target name, a root directory, a writable
    // root, a sink. None of them may leave a job or any bytes behind, which the last two checks
    // confirm.
    EXPECT_FALSE(queue_.AddRename(W(u"rename"), dir_.get(), Path("a"), WSTRING(), 0));
    EXPECT_FALSE(queue_.AddRemove(W(u"remove"), nullptr, Path("a"), false, 0));
    // A directory that cannot write is no valid target.
    OS_ROOTDIR readOnly(Wide("/work"), false);
    EXPECT_FALSE(queue_.AddCreateDirectory(W(u"mkdir"), &readOnly, Path("a"), false, 0));
    EXPECT_FALSE(queue_.AddCopyToSink(W(u"sink"), dir_.get(), Path("a"), nullptr, 5, nullptr, nullptr, 0));
    EXPECT_EQ(queue_.GetCount(), 0);
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(0)));
}

TEST_F(TransferQueue, ACopyToASinkDestroysItsOwnSinkAfterSuccessOrWithTheJobAndNeverABorrowedOne) {
    device_.Write("work/a.bin", Pattern(5000));
    struct Case {
        const char* name;
        bool owned;
        const char* source;  // null: no valid source, the job is refused
        bool copied;
        // Also true for the refused job, which has no run: there the sink is already gone when
        // AddCopyToSink returns.
        bool destroyedAfterRun;
    };
    const Case cases[] = {
        {"owned, copied", true, "a.bin", true, true},
        {"owned, copy failed", true, "missing.bin", false, false},
        {"owned, refused", true, nullptr, false, true},
        {"borrowed, copied", false, "a.bin", true, false},
        {"borrowed, copy failed", false, "missing.bin", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        queue_.Clear();
        std::atomic<bool> destroyed{false};
        TEST_SINK borrowed;
        auto owned = std::make_unique<TEST_SINK>();
        // The raw pointer is taken before the unique_ptr is moved away. It serves only to hook up
        // the flag, since after the call an owned sink may no longer exist.
        TEST_SINK* sink = c.owned ? owned.get() : &borrowed;
        sink->destroyed = &destroyed;
        const WSTRING source = c.source ? Path(c.source) : WSTRING();
        const bool added = c.owned ? queue_.AddCopyToSink(W(u"sink"), dir_.get(), source, std::move(owned), 5000,
                                                          nullptr, nullptr, 0)
                                   : queue_.AddCopyToSink(W(u"sink"), dir_.get(), source, &borrowed, 5000, nullptr,
                                                          nullptr, 0);
        ASSERT_EQ(added, c.source != nullptr);
        if (added) {
            ASSERT_TRUE(queue_.Start());
            // In the failing cases the queue would pause at the gate after the error; WaitForEnd
            // carries it past that, so no Continue is needed.
            queue_.WaitForEnd();
            EXPECT_EQ(queue_.GetJob(0)->result == 0, c.copied);
            // An owned sink that is gone is no longer the job's.
            EXPECT_EQ(queue_.GetJob(0)->sink.Get() == nullptr, c.destroyedAfterRun);
        }
        EXPECT_EQ(destroyed.load(), c.destroyedAfterRun);
        if (!c.owned && c.copied) {
            EXPECT_TRUE(borrowed.Bytes() == Pattern(5000));
        }
        // Clear deletes the job while borrowed is still in scope, because the job keeps its
        // pointer to it after the run. The owned sink of a failed copy goes only here, so the flag
        // is now set in the owned cases and still unset in the borrowed ones.
        queue_.Clear();
        EXPECT_EQ(destroyed.load(), c.owned);
        borrowed.destroyed = nullptr;
    }
}

TEST_F(TransferQueue, RenameReplacesAnExistingTargetOnlyWhenAsked) {
    struct Case {
        const char* name;
        bool replace;
        int32_t failed;        // 0 when the rename succeeds
        const char* target;    // content of the target afterwards
    } cases[] = {
        {"plain rename refuses", false, 1, "old"},
        {"replacing rename", true, 0, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A queue of its own for each case, so job 0 is the rename just added and the failure of
        // the first case does not carry over.
        TRANSFER queue;
        // Both files are written anew for each case, so the content of the target shows which of
        // the two survived.
        device_.Write("work/a_temp", "new");
        device_.Write("work/a", "old");
        ASSERT_TRUE(queue.AddRename(W(u"mv"), dir_.get(), Path("a_temp"), Path("a"), 0, c.replace));
        ASSERT_TRUE(queue.Start());
        queue.WaitForEnd();
        // Folds any error code into 1, as the test cares only whether the rename failed and not
        // with which code.
        EXPECT_EQ(queue.GetJob(0)->result != 0 ? 1 : 0, c.failed);
        EXPECT_EQ(device_.Read("work/a"), c.target);
        EXPECT_EQ(Exists("a_temp"), c.failed != 0);
    }
}

TEST_F(TransferQueue, EnqueueWeighsCopiesBySourceElseByExpectedSize) {
    device_.Write("work/source.bin", std::string(1000, 'x'));
    // The source exists, so its real size counts and not the expected 5000: 1000 minus the start
    // offset 100 gives 900.
    EXPECT_TRUE(queue_.AddCopy(W(u"copy"), dir_.get(), Path("source.bin"), nullptr, dir_.get(), Path("t1"), false,
                               100, 5000, COPY_CHECKPOINT_REF(), false, 0, nullptr, nullptr, false));
    // Without a source to measure, the expected size is used: 5000 - 200 = 4800.
    EXPECT_TRUE(queue_.AddCopy(W(u"copy"), dir_.get(), Path("missing.bin"), nullptr, dir_.get(), Path("t2"), false,
                               200, 5000, COPY_CHECKPOINT_REF(), false, 0, nullptr, nullptr, false));
    // The offset -1 asks to resume from what the target already holds. It is stored as offset 0
    // with resumeFromTarget set, so the weight is the full 700.
    EXPECT_TRUE(queue_.AddCopy(W(u"copy"), dir_.get(), Path("missing.bin"), nullptr, dir_.get(), Path("t3"), false,
                               -1, 700, COPY_CHECKPOINT_REF(), false, 0, nullptr, nullptr, false));
    EXPECT_TRUE(AddDir("d"));
    EXPECT_TRUE(queue_.AddRemove(W(u"rm"), dir_.get(), Path("x"), false, 0));
    EXPECT_TRUE(queue_.AddRename(W(u"mv"), dir_.get(), Path("x"), Path("y"), 0));
    EXPECT_TRUE(queue_.AddPause(W(u"pause"), 0, 0));
    EXPECT_TRUE(queue_.AddNotification(W(u"note"), Path("x"), Path("y"), dir_.get(), 0, nullptr));

    // The three copies carry bytes; each of the other five jobs weighs 1, so it still moves the
    // progress. The sum is 900 + 4800 + 700 + 5 = 6405.
    const int64_t weights[] = {900, 4800, 700, 1, 1, 1, 1, 1};
    ASSERT_EQ(queue_.GetCount(), 8);
    int64_t sum = 0;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(queue_.GetJob(i)->bytesToTransfer, weights[i]) << i;
        sum += weights[i];
    }
    EXPECT_EQ(queue_.GetJob(2)->startOffset, 0);
    EXPECT_EQ(queue_.GetJob(2)->resumeFromTarget, 1);
    // Copies enqueued before the start add their start offsets to the done count.
    EXPECT_EQ(Progress(), std::make_pair(int64_t(300), sum));
    EXPECT_EQ(queue_.GetRemainingCount(), 8);
    EXPECT_EQ(queue_.GetCurrentJobSummary(), nullptr);
    // Valid indexes are 0 to 7; one past the end gives null.
    EXPECT_EQ(queue_.GetJob(8), nullptr);
}

TEST_F(TransferQueue, AnEmptyQueueEndsAtOnce) {
    ASSERT_TRUE(queue_.Start());
    // Polls instead of calling WaitForEnd, to show that the worker ends by itself when there is
    // nothing to run.
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsRunning(); }));
    EXPECT_TRUE(queue_.IsFinished());
    EXPECT_TRUE(queue_.IsGateOpen());
    EXPECT_FALSE(queue_.HasFailed());
    EXPECT_EQ(queue_.GetLastResult(), 0);
}

TEST_F(TransferQueue, RunsItsJobsInOrderAndCountsThem) {
    RECORDING_LISTENER listener;
    device_.Write("work/old.txt", "x");
    ASSERT_TRUE(AddDir("a/b", 11));
    ASSERT_TRUE(queue_.AddRename(W(u"mv"), dir_.get(), Path("old.txt"), Path("a/b/new.txt"), 12));
    ASSERT_TRUE(queue_.AddNotification(W(u"note"), Path("s"), Path("t"), dir_.get(), 13, &listener));
    // Fields of a queued job are set directly here, which is possible because the worker has not
    // been started yet.
    queue_.GetJob(0)->startedListener = &listener;
    queue_.GetJob(0)->finishedListener = &listener;
    queue_.GetJob(0)->id = 5;
    ASSERT_TRUE(queue_.Start());
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("a/b/new.txt"));
    EXPECT_FALSE(Exists("old.txt"));
    EXPECT_EQ(Progress(), std::make_pair(int64_t(3), int64_t(3)));
    EXPECT_FALSE(queue_.HasFailed());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue_.GetJob(i)->finished, 1) << i;
        EXPECT_EQ(queue_.GetJob(i)->result, 0) << i;
    }
    const auto events = listener.Events();
    // Job 0 reports its start and its end, the notification job only its end, and the rename has
    // no listener. That makes three events, told apart by the user values 11 and 13.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].userValue, 11);
    EXPECT_EQ(events[0].jobId, 5);
    EXPECT_EQ(events[0].event, JOB_EVENT_STARTED);
    EXPECT_EQ(events[1].userValue, 11);
    EXPECT_EQ(events[1].event, JOB_EVENT_FINISHED);
    EXPECT_EQ(events[2].userValue, 13);
    EXPECT_EQ(events[2].event, JOB_EVENT_FINISHED);
    // The caller owns the snapshot, and the job summary below as well, hence the unique_ptr around
    // each.
    std::unique_ptr<TRANSFER_SNAPSHOT> snapshot(queue_.CreateSnapshot());
    ASSERT_EQ(snapshot->count, 3);
    EXPECT_EQ(snapshot->jobs[1].type, JOB_RENAME);
    EXPECT_EQ(snapshot->jobs[1].done, 1);
    EXPECT_EQ(snapshot->bytesTotal, 3);
    // After the run the summary still describes the last job that ran, whereas before a first
    // start it is null.
    std::unique_ptr<JOB_SUMMARY> last(queue_.GetCurrentJobSummary());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->type, JOB_NOTIFICATION);
}

// The calling thread's nice value, from /proc.
int CurrentThreadNice() {
    // Linux keeps the nice value per thread, so the file must be that of the calling thread;
    // /proc/self would show the main thread.
    std::ifstream stat("/proc/thread-self/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the name in parentheses: the state is field 3, nice 19.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    // Each read overwrites field, so the empty body is enough: i goes from 3 to 19, and after 17
    // reads field holds number 19.
    for (int i = 3; i <= 19 && fields >> field; ++i) {
    }
    return std::stoi(field);
}

// Notes the nice value of the thread that runs it.
class NICE_PROBE_JOB : public JOBINFO {
public:
    NICE_PROBE_JOB() { type = JOB_CUSTOM; }
    void Execute() override { nice = CurrentThreadNice(); }
    // -100 lies outside the nice range of -20 to 19, so a probe that did not run cannot match an
    // expected value.
    std::atomic<int> nice{-100};
};

// "thread.transfer" sets the copy thread's priority as the framework's
// threads get theirs; a bad value is reported and changes nothing.
TEST(TransferQueueConfig, TheTransferSectionSetsTheWorkersPriority) {
    struct Case {
        const char* priority;
        const char* applyAt;
        int nice;  // UNCHANGED: the test's own
        const char* logged;
    };
    // A marker outside the nice range, replaced by the test's own nice value before the
    // comparison.
    const int UNCHANGED = -100;
    const Case cases[] = {
        {nullptr, nullptr, UNCHANGED, nullptr},
        {"lowest", nullptr, 10, nullptr},
        {"below_normal", "running_phase", 5, nullptr},
        {"7", nullptr, 19, nullptr},
        {"fast", nullptr, UNCHANGED,
         "Invalid priority setting for thread transfer. Setting is \"fast\". Using Normal priority setting"},
        {"lowest", "later", UNCHANGED, "Invalid config for thread.transfer. ApplyConfigAt unrecognized: later"},
    };
    const int own = CurrentThreadNice();
    // Raising a nice value is open to every thread, but lowering it needs a privilege. The
    // smallest value set here is 5, so a process that starts above 5 could fail without any error
    // in the queue.
    if (own > 5) GTEST_SKIP() << "the tests run at nice " << own << ": lower values cannot be set";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority ? c.priority : "(none)");
        const int expected = c.nice == UNCHANGED ? own : c.nice;
        test_support::TEST_CONFIG config;
        if (c.priority) config.Set("thread.transfer", "win32_priority", c.priority);
        if (c.applyAt) config.Set("thread.transfer", "apply_config_at", c.applyAt);
        // Swaps the shared config lookup and puts the previous one back on destruction, so a
        // failed ASSERT that leaves the test early restores it too. The config is declared before
        // the scope and so outlives its use as the lookup.
        struct THREAD_CONFIG_SCOPE {
            explicit THREAD_CONFIG_SCOPE(CONFIG_TEXT_LOOKUP* lookup) : previous(WORKER_THREAD::GetConfigLookup()) {
                WORKER_THREAD::SetConfigLookup(lookup);
            }
            ~THREAD_CONFIG_SCOPE() { WORKER_THREAD::SetConfigLookup(previous); }
            CONFIG_TEXT_LOOKUP* previous;
        };
        test_support::LOG_CAPTURE log;
        std::unique_ptr<THREAD_CONFIG_SCOPE> scope(new THREAD_CONFIG_SCOPE(&config));
        TRANSFER queue;
        // Twice: the priority holds for every run's thread, read once.
        for (int run = 0; run < 2; ++run) {
            NICE_PROBE_JOB* probe = new NICE_PROBE_JOB;
            ASSERT_TRUE(queue.Enqueue(probe));
            ASSERT_TRUE(queue.Start());
            queue.WaitForEnd();
            // The probe must be read before Clear, which deletes it.
            EXPECT_EQ(probe->nice.load(), expected) << "run " << run;
            queue.Clear();
        }
        // Restores the lookup before the log is checked; this early reset is why the scope sits in
        // a unique_ptr.
        scope.reset();
        if (c.logged) {
            // Exactly one entry for two runs: a bad setting is reported once and not again for
            // each new worker thread.
            EXPECT_EQ(log.Count(c.logged), 1) << log.Dump();
        }
        EXPECT_EQ(log.Count("main", 1, "") + log.Count("scheduler", 1, ""), c.logged ? 1 : 0) << log.Dump();
    }
}

TEST_F(TransferQueue, StepModeRunsOneJobPerContinue) {
    queue_.SetContinuous(false);
    ASSERT_TRUE(AddDir("one"));
    ASSERT_TRUE(AddDir("two"));
    ASSERT_TRUE(AddDir("three"));
    ASSERT_TRUE(queue_.Start());
    // The gate closes before the first job.
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(3)));
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsGateOpen(); }));
    EXPECT_FALSE(Exists("one"));

    queue_.Continue(0);
    // Both halves are needed. The directory shows that the job ran, and the closed gate shows that
    // the worker has reached the next stop; without the latter the next Continue could come before
    // there is a stop to release.
    ASSERT_TRUE(WaitUntil([&] { return Exists("one") && !queue_.IsGateOpen(); }));
    EXPECT_FALSE(Exists("two"));
    queue_.Continue(0);
    ASSERT_TRUE(WaitUntil([&] { return Exists("two") && !queue_.IsGateOpen(); }));
    EXPECT_FALSE(Exists("three"));
    EXPECT_TRUE(queue_.IsRunning());

    // The gate is closed here with "three" still waiting. WaitForEnd opens it itself, with no
    // Continue.
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("three"));
    EXPECT_FALSE(queue_.IsRunning());
    EXPECT_EQ(Progress(), std::make_pair(int64_t(3), int64_t(3)));
}

TEST_F(TransferQueue, APauseMarkerStopsTheQueueUntilContinue) {
    ASSERT_TRUE(AddDir("before"));
    ASSERT_TRUE(queue_.AddPause(W(u"pause"), 4, 0));
    ASSERT_TRUE(AddDir("after"));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsGateOpen(); }));
    EXPECT_TRUE(Exists("before"));
    EXPECT_FALSE(Exists("after"));
    EXPECT_EQ(queue_.GetCurrentIndex(), 1);

    // The value given to Continue becomes the marker's result. Although 7 is not 0, the queue does
    // not stop a second time for it, and "after" runs.
    queue_.Continue(7);
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsRunning(); }));
    EXPECT_TRUE(Exists("after"));
    EXPECT_EQ(queue_.GetJob(1)->result, 7);
    // HasFailed covers the whole run, while GetLastResult follows the latest job, so the two can
    // disagree.
    EXPECT_TRUE(queue_.HasFailed());
    EXPECT_EQ(queue_.GetLastResult(), 0);  // the job after the marker succeeded
    // The marker counts as done in spite of its result 7. It weighs 1 like the directories; the 4
    // passed to AddPause is not its weight.
    EXPECT_EQ(Progress(), std::make_pair(int64_t(3), int64_t(3)));
}

TEST_F(TransferQueue, ContinueWithAValueMarksTheMarkerFailed) {
    ASSERT_TRUE(AddDir("before"));
    ASSERT_TRUE(queue_.AddPause(W(u"pause"), 0, 0));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsGateOpen(); }));
    EXPECT_FALSE(queue_.HasFailed());
    queue_.Continue(7);
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsRunning(); }));
    EXPECT_EQ(queue_.GetJob(1)->result, 7);
    EXPECT_TRUE(queue_.HasFailed());
    // Here the marker is the last job, so no later success replaces its 7.
    EXPECT_EQ(queue_.GetLastResult(), 7);
}

TEST_F(TransferQueue, AFailedJobWithPauseOnErrorWaitsAtTheGate) {
    test_support::LOG_CAPTURE log("power");
    ASSERT_TRUE(AddDir("first"));
    ASSERT_TRUE(queue_.AddRename(W(u"mv"), dir_.get(), Path("missing.txt"), Path("new.txt"), 0));
    ASSERT_TRUE(AddDir("last"));
    ASSERT_TRUE(queue_.Start());
    // Waits for both signs, so the checks below run only once the worker has come to rest after
    // the failure. Pausing on an error is the default, as the test does not switch it on.
    ASSERT_TRUE(WaitUntil([&] { return queue_.HasFailed() && !queue_.IsGateOpen(); }));
    EXPECT_TRUE(queue_.IsRunning());
    EXPECT_FALSE(Exists("last"));
    const int32_t code = queue_.GetJob(1)->result;
    EXPECT_GE(code, 200);
    EXPECT_EQ(queue_.GetLastResult(), code);
    // The failed job's bytes are out of the done count.
    EXPECT_EQ(Progress(), std::make_pair(int64_t(1), int64_t(3)));
    EXPECT_EQ(log.Count("power", 1, "JOB finished with error. id=1 type=3 status=" + std::to_string(code)), 1)
        << log.Dump();
    EXPECT_EQ(log.Count("power", 1, "JOB finished with error. id=1 source=missing.txt"), 1);
    EXPECT_EQ(log.Count("power", 1, "JOB finished with error. id=1 target=new.txt"), 1);
    EXPECT_EQ(log.Count("power", 1, "JOB finished with error. id=1 source=/work"), 1);
    EXPECT_EQ(log.Count("power", 1, "JOB finished with error. id=1 target=/work"), 1);
    EXPECT_EQ(log.Count("power", 1, "Job rename, Target file : /work\\new.txt"), 1);

    // Continue goes on with the next job and does not retry the failed one. The success of "last"
    // then resets the last result to 0.
    queue_.Continue(0);
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsRunning(); }));
    EXPECT_TRUE(Exists("last"));
    EXPECT_EQ(queue_.GetLastResult(), 0);
}

TEST_F(TransferQueue, StopOnErrorEndsTheRunAtTheFailure) {
    queue_.SetStopOnError(true);
    ASSERT_TRUE(queue_.AddRename(W(u"mv"), dir_.get(), Path("missing.txt"), Path("new.txt"), 0));
    ASSERT_TRUE(AddDir("never"));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsRunning(); }));
    EXPECT_FALSE(Exists("never"));
    EXPECT_TRUE(queue_.HasFailed());
    EXPECT_NE(queue_.GetLastResult(), 0);
    // Stop on error wins over the default pause on error: the worker ends and does not wait at the
    // gate.
    EXPECT_TRUE(queue_.IsGateOpen());
}

TEST_F(TransferQueue, IgnoredErrorsCountAsSuccess) {
    queue_.SetStopOnError(true);
    ASSERT_TRUE(queue_.AddRename(W(u"mv"), dir_.get(), Path("missing.txt"), Path("new.txt"), 0));
    // The rename still fails, but its result is stored as 0, so neither the stop nor the pause on
    // error takes effect.
    queue_.GetJob(0)->ignoreErrors = 1;
    ASSERT_TRUE(AddDir("next"));
    ASSERT_TRUE(queue_.Start());
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("next"));
    EXPECT_FALSE(queue_.HasFailed());
    EXPECT_EQ(queue_.GetJob(0)->result, 0);
    EXPECT_EQ(queue_.GetLastResult(), 0);
}

TEST_F(TransferQueue, RemoveJobsDeleteFilesAndFoldersButNothingOutside) {
    test_support::LOG_CAPTURE log("power");
    device_.Write("work/folder/a.txt", "a");
    device_.Write("work/folder/sub/b.txt", "b");
    device_.Write("work/file.txt", "f");
    device_.Write("outside/x", "keep");
    // Makes "a" a real directory, so that "a/../../outside" truly leads out of the work folder: up
    // from a to work, then up again. Without it the path would lead nowhere, and the intact file
    // outside would prove little.
    device_.Write("work/a/keep.txt", "keep");
    // Two of the jobs are meant to fail; without this the queue would pause after each of them.
    queue_.SetPauseOnError(false);
    ASSERT_TRUE(queue_.AddRemove(W(u"rm"), dir_.get(), Path("folder"), false, 0));
    ASSERT_TRUE(queue_.AddRemove(W(u"rm"), dir_.get(), Path("file.txt"), false, 0));
    ASSERT_TRUE(queue_.AddRemove(W(u"rm"), dir_.get(), Path("missing"), false, 0));
    ASSERT_TRUE(queue_.AddRemove(W(u"rm"), dir_.get(), Path("a/../../outside/x"), false, 0));
    ASSERT_TRUE(queue_.AddRemove(W(u"rm"), dir_.get(), Path("a/../../outside"), false, 0));
    ASSERT_TRUE(queue_.Start());
    queue_.WaitForEnd();
    EXPECT_FALSE(Exists("folder"));
    EXPECT_FALSE(Exists("file.txt"));
    EXPECT_EQ(queue_.GetJob(0)->result, 0);
    EXPECT_EQ(queue_.GetJob(1)->result, 0);
    // Removing something that does not exist counts as success, unlike renaming it.
    EXPECT_EQ(queue_.GetJob(2)->result, 0);
    EXPECT_EQ(queue_.GetJob(3)->result, 206);
    EXPECT_EQ(queue_.GetJob(4)->result, 206);
    EXPECT_EQ(device_.Read("outside/x"), "keep");
    EXPECT_TRUE(Exists("a/keep.txt"));
    // The text is matched as part of a line, so it finds the entry for "outside/x" as well as the
    // one for "outside".
    EXPECT_EQ(log.Count("power", 1, "Job remove, Target file : /work\\a/../../outside"), 2) << log.Dump();
}

TEST_F(TransferQueue, ClearStopsARunningWorkerAndEmptiesTheList) {
    std::atomic<int> destroyed{0};
    BLOCKING_JOB* job = new BLOCKING_JOB(10, &destroyed);
    job->released = false;
    ASSERT_TRUE(queue_.Enqueue(job));
    ASSERT_TRUE(queue_.Enqueue(new BLOCKING_JOB(20, &destroyed)));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return job->entered.load(); }));
    // Clear waits for the running job, and that job waits for released, so the release has to come
    // from another thread. The 50 ms give Clear time to start waiting. After setting the flag the
    // thread leaves the job alone, since Clear may delete it from then on.
    std::thread release([job] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        job->released = true;
    });
    queue_.Clear();
    release.join();
    EXPECT_FALSE(queue_.IsRunning());
    EXPECT_EQ(queue_.GetCount(), 0);
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(0)));
    // -1 means that there is no current job.
    EXPECT_EQ(queue_.GetCurrentIndex(), -1);

    // Filled again and started, it runs its new jobs.
    ASSERT_TRUE(AddDir("again"));
    ASSERT_TRUE(queue_.Start());
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("again"));
}

TEST_F(TransferQueue, ClearWhilePausedAtAClosedGate) {
    ASSERT_TRUE(AddDir("one"));
    ASSERT_TRUE(queue_.AddPause(W(u"pause"), 1, 0));
    ASSERT_TRUE(AddDir("two"));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsGateOpen(); }));
    // No helper thread is needed: a worker held at the gate, unlike one inside a job, is woken by
    // Clear itself. It then ends without running "two".
    queue_.Clear();
    EXPECT_FALSE(queue_.IsRunning());
    EXPECT_FALSE(Exists("two"));
    EXPECT_EQ(queue_.GetCount(), 0);
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(0)));
}

// A custom job that waits for a permit each time it runs.
class PERMIT_JOB : public JOBINFO {
public:
    explicit PERMIT_JOB(int64_t weight) {
        type = JOB_CUSTOM;
        bytesToTransfer = weight;
    }
    // Each run uses up one permit, so a second run of the same job blocks again, which a flag left
    // set would not do. The weak exchange may fail even with a permit there; the loop then simply
    // tries again.
    void Execute() override {
        ++entries;
        for (;;) {
            int have = permits.load();
            if (have > 0 && permits.compare_exchange_weak(have, have - 1)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::atomic<int> permits{0};
    std::atomic<int> entries{0};
};

TEST_F(TransferQueue, StartOnALiveWorkerStopsItAndStartsAgain) {
    PERMIT_JOB* job = new PERMIT_JOB(10);
    ASSERT_TRUE(queue_.Enqueue(job));
    ASSERT_TRUE(AddDir("after"));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return job->entries.load() == 1; }));
    std::thread permit([job] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ++job->permits;
    });
    // This Start returns only after the old worker has ended, which needs the permit from the
    // helper thread.
    ASSERT_TRUE(queue_.Start());  // the first run ends after its current job
    permit.join();
    EXPECT_FALSE(Exists("after"));
    // A custom job is no handled type: the new run takes it up again.
    ASSERT_TRUE(WaitUntil([&] { return job->entries.load() == 2; }));
    // The new run counts from the beginning: the bytes of the job's first run are not kept, and
    // the total is again 10 + 1.
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(11)));
    ++job->permits;
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("after"));
    EXPECT_EQ(Progress(), std::make_pair(int64_t(11), int64_t(11)));
}

TEST_F(TransferQueue, RemoveJobDropsAWaitingJobWithItsBytes) {
    queue_.SetContinuous(false);
    ASSERT_TRUE(AddDir("one"));
    ASSERT_TRUE(queue_.Enqueue(new BLOCKING_JOB(50)));
    ASSERT_TRUE(AddDir("three"));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return !queue_.IsGateOpen(); }));
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(52)));
    // While the gate is closed the waiting job goes at once.
    queue_.RemoveJob(1);
    EXPECT_EQ(queue_.GetCount(), 2);
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(2)));
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("one"));
    EXPECT_TRUE(Exists("three"));
    EXPECT_EQ(Progress(), std::make_pair(int64_t(2), int64_t(2)));
    // A finished job can be removed too. Its byte leaves both the done count and the total, so the
    // progress stays complete at 1 of 1.
    EXPECT_TRUE(queue_.RemoveLastJob());
    EXPECT_EQ(queue_.GetCount(), 1);
    EXPECT_EQ(Progress(), std::make_pair(int64_t(1), int64_t(1)));
}

TEST_F(TransferQueue, RemoveJobDropsAWaitingJobWhileAnotherRuns) {
    BLOCKING_JOB* job = new BLOCKING_JOB(50);
    job->released = false;
    ASSERT_TRUE(queue_.Enqueue(job));
    ASSERT_TRUE(queue_.Enqueue(new BLOCKING_JOB(30)));
    ASSERT_TRUE(AddDir("last"));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return job->entered.load(); }));
    // Must return while job 0 is still blocked, since released is set only further down. The total
    // falls from 50 + 30 + 1 = 81 to 51.
    queue_.RemoveJob(1);
    EXPECT_EQ(queue_.GetCount(), 2);
    EXPECT_EQ(Progress(), std::make_pair(int64_t(0), int64_t(51)));
    job->released = true;
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("last"));
    EXPECT_EQ(Progress(), std::make_pair(int64_t(51), int64_t(51)));
}

TEST_F(TransferQueue, RemoveJobOfTheRunningJobCancelsIt) {
    BLOCKING_JOB* job = new BLOCKING_JOB(50);
    job->released = false;
    ASSERT_TRUE(queue_.Enqueue(job));
    ASSERT_TRUE(AddDir("next"));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(WaitUntil([&] { return job->entered.load(); }));
    std::thread release([job] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        job->released = true;
    });
    // Removing the running job waits until it has returned, hence the helper thread. The job's 50
    // bytes then count neither as done nor in the total, "next" moves up to index 0, and the run
    // goes on with it.
    queue_.RemoveJob(0);
    release.join();
    queue_.WaitForEnd();
    EXPECT_EQ(queue_.GetCount(), 1);
    EXPECT_EQ(queue_.GetJob(0)->type, JOB_CREATE_DIRECTORY);
    EXPECT_TRUE(Exists("next"));
    EXPECT_EQ(Progress(), std::make_pair(int64_t(1), int64_t(1)));
}

// Puts remove jobs ahead of the others. Two removes, or two jobs of other types, compare as equal
// in both directions, which is what a sort needs and what leaves their order to the stable sort.
class BY_TYPE : public JOB_ORDER {
public:
    bool Before(const JOBINFO* a, const JOBINFO* b) override { return a->type == JOB_REMOVE && b->type != JOB_REMOVE; }
};

TEST_F(TransferQueue, StableSortKeepsEqualJobsInOrder) {
    for (int i = 0; i < 6; ++i) {
        if (i % 2) {
            ASSERT_TRUE(queue_.AddRemove(W(u"rm"), dir_.get(), Path("x"), false, i));
        } else {
            ASSERT_TRUE(AddDir("d", i));
        }
    }
    // The user values record the order of adding, with the removes at the odd ones. They come
    // first as 1, 3, 5 and the directories follow as 0, 2, 4, each group in its old order.
    queue_.SortJobs(new BY_TYPE(), true);
    const int32_t expected[] = {1, 3, 5, 0, 2, 4};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(queue_.GetJob(i)->userValue, expected[i]) << i;
}

// Picks out the queue's worker by its thread name, so the creation of other threads is not
// disturbed.
bool FailTransferThread(const std::string& name) { return name == "transfer"; }

TEST_F(TransferQueue, AThreadThatCannotBeCreatedFailsTheStart) {
    ASSERT_TRUE(AddDir("never"));
    platform::SetThreadCreateFaultHook(&FailTransferThread);
    const bool started = queue_.Start();
    // The hook applies beyond this queue, so it is taken off right after Start and before the
    // checks.
    platform::SetThreadCreateFaultHook(nullptr);
    EXPECT_FALSE(started);
    EXPECT_FALSE(queue_.IsRunning());
    EXPECT_TRUE(queue_.HasFailed());
    // A failed start is reported like a failed run: HasFailed is set and the last result is 2,
    // though no job has run.
    EXPECT_EQ(queue_.GetLastResult(), 2);
    EXPECT_TRUE(queue_.IsGateOpen());
    queue_.WaitForEnd();  // returns at once
    // Drops the job that did not run, after which the same queue can be filled and started as
    // usual.
    queue_.Clear();
    EXPECT_FALSE(Exists("never"));

    ASSERT_TRUE(AddDir("later"));
    ASSERT_TRUE(queue_.Start());
    queue_.WaitForEnd();
    EXPECT_TRUE(Exists("later"));
}

}  // namespace

}  // namespace transfer_queue_test
