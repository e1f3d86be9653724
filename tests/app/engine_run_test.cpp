// Running the update and storing the device status on real files.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/engine/mergebox_engine.h"
#include "app/engine/mergebox_events.h"
#include "app/engine/root_file_access.h"
#include "app/engine/transfer_job_sink.h"
#include "filesys/transfer_queue.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/clock.h"
#include "platform/file_fault_hook.h"
#include "tests/app/engine_run_fixture.h"

namespace {

using namespace engine_test;

// Device \dev\map: a.fbl (replaced), c_gone.fbl (deleted), keep.fbl
// (untouched); the medium also brings the new b.fbl. A static package.
class EngineRun : public ENGINE_RUN_FIXTURE {
protected:
    // The base set-up must come first: the layout writes through the device root and the settings
    // layer that it provides.
    void SetUp() override {
        ENGINE_RUN_FIXTURE::SetUp();
        Layout();
    }
    // Rebuilds both trees from nothing, so a test that loops over cases can call it again and
    // start each case from the same files. It does not clear events_ or log_, and a setting that
    // it does not write itself, such as "sort_jobs_delete_first", keeps its last value.
    void Layout() {
        std::filesystem::remove_all(Host("/media"));
        std::filesystem::remove_all(Host("/dev"));
        Description();
        Groups();
        Setting("device", "validate_devicechecksums", "0");
        Setting("update_media", "use_update_checksum", "0");
        // Device and medium agree in the first field, "EU", and differ in the second. The test of
        // refused starts puts "NA" on the medium instead and gets result 7 from the
        // initialisation.
        Write("/dev/dbver/dbver.pinfo", "EU;Q2015.1;0");
        Write("/media/update/dbver/dbver.pinfo", "EU;Q2016.1;0");
        Write("/dev/map/a.fbl", "old a");
        // The old ".md5" belongs to the old content, so a test of a failed copy can check that
        // both stayed together.
        Write("/dev/map/a.fbl.md5", Hex("old a"));
        Write("/dev/map/c_gone.fbl", "bye");
        // The medium has neither a copy nor an instruction for this file, so an update has no
        // reason to touch it.
        Write("/dev/map/keep.fbl", "keep");
        MediumCopy("a.fbl", newA_);
        MediumCopy("b.fbl", "new b");
        // Only the instruction lies on the medium, not the file it names: "c_gone.fbl.stm" with
        // the purpose delete stands for the removal of c_gone.fbl.
        Write("/media/update/map/c_gone.fbl.stm", "purpose = delete\n");
    }
    // Searches the whole device tree for names ending in "_temp", the ending a copy carries until
    // it is renamed into place. The length is tested first because size() - 5 would wrap around
    // for a shorter path.
    bool AnyTempLeft() {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Host("/dev"))) {
            const std::string name = entry.path().string();
            if (name.size() > 5 && name.compare(name.size() - 5, 5, "_temp") == 0) return true;
        }
        return false;
    }
    // Waits until the queue's worker has ended.
    static void WaitIdle(TRANSFER& queue) {
        // Gives up after 10000 ms without failing the test, so a caller learns of a worker that
        // still runs only through its own later checks.
        const uint64_t deadline = platform::GetTickCount64() + 10000;
        while (queue.IsRunning() && platform::GetTickCount64() < deadline) platform::Sleep(2);
    }
    // Looks at one file for each kind of change: a.fbl would be replaced, c_gone.fbl deleted and
    // b.fbl added. The ".md5" of a.fbl and keep.fbl are not compared.
    bool DeviceUnchanged() {
        return Read("/dev/map/a.fbl") == "old a" && Read("/dev/map/c_gone.fbl") == "bye" && !Exists("/dev/map/b.fbl");
    }

    // Pattern(200000, 8) has the same length but other bytes, which lets tests change the medium's
    // file without changing its size.
    const std::string newA_ = Pattern(200000, 7);
};

// Follows one update through both passes: the removal pass runs on its own queue and sink, and the
// main queue's copies follow once it has succeeded. The test drives the passes by ticks and then
// checks files, log, state and released timers.
TEST_F(EngineRun, ARealUpdateRemovesThenCopiesAndReportsTheEnd) {
    Call("init_update");
    ASSERT_EQ(events_, std::vector<std::string>{"init 0"}) << log_.Dump();
    events_.clear();
    Call("start_update");
    EXPECT_EQ(Engine()->GetState(), ENGINE_UPDATING);
    // A timer on the remove sink right after the start shows that the removal pass is the one
    // under way.
    EXPECT_FALSE(Engine()->GetRemoveSink()->GetTimer().IsEmpty());
    ASSERT_TRUE(RunToEnd()) << log_.Dump();
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), "update 0 1") << log_.Dump();
    // All events but the last must be progress reports. The bound is written as i + 1 < size() so
    // that it cannot wrap around, and rfind with position 0 matches only at the start of the text.
    for (size_t i = 0; i + 1 < events_.size(); ++i) EXPECT_EQ(events_[i].rfind("progress ", 0), 0u) << events_[i];
    EXPECT_EQ(Engine()->GetState(), ENGINE_FINISHED);
    EXPECT_TRUE(Read("/dev/map/a.fbl") == newA_);
    // The ".md5" has to change together with its content, otherwise the device would hold a digest
    // of the old bytes.
    EXPECT_EQ(Read("/dev/map/a.fbl.md5"), Hex(newA_));
    EXPECT_EQ(Read("/dev/map/b.fbl"), "new b");
    EXPECT_FALSE(Exists("/dev/map/c_gone.fbl"));
    EXPECT_EQ(Read("/dev/map/keep.fbl"), "keep");
    EXPECT_FALSE(AnyTempLeft());
    EXPECT_EQ(log_.Count("mergebox", 3, "Remove finished: 1"), 1);
    EXPECT_EQ(log_.Count("mergebox", 3, "Update finished 1"), 1);
    // The run is over: no timer, no listener.
    EXPECT_TRUE(Engine()->GetMainSink()->GetTimer().IsEmpty());
    EXPECT_TRUE(Engine()->GetRemoveSink()->GetTimer().IsEmpty());
    EXPECT_EQ(Engine()->GetMainSink()->GetListener(), nullptr);
}

// DispatchToEnd runs wait handlers and no timers, so a pass can finish here only if the end of its
// worker is itself an event that the main thread waits for. Both the good and the failing copy
// pass are tried.
TEST_F(EngineRun, EachPassEndsWhenItsWorkerEndsWithoutWaitingForATick) {
    struct Case {
        bool changeMedium;  // after the check: the copy pass fails
        // The complete list of events, not just the last one: two passes still give a single
        // progress report.
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {false, {"progress 100", "update 0 1"}},
        {true, {"progress 100", "update 1 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.changeMedium);
        Layout();
        events_.clear();
        Call("init_update");
        ASSERT_EQ(events_, std::vector<std::string>{"init 0"}) << log_.Dump();
        events_.clear();
        // The write comes after init_update, so the medium check has already read and accepted the
        // old bytes. Done earlier, it would make the initialisation see the change instead of the
        // copy.
        if (c.changeMedium) Write("/media/update/map/a.fbl", Pattern(200000, 8));
        const int ticks = Ticks();
        Call("start_update");
        // Both passes end and report with the fake clock standing still.
        ASSERT_TRUE(DispatchToEnd()) << log_.Dump();
        EXPECT_EQ(Ticks(), ticks);
        EXPECT_EQ(events_, c.events);
        // The log is not cleared between the cases, so the count adds up: 1 after the first case,
        // 2 after the second. The removal pass succeeds in both; only the copies fail in the
        // second.
        EXPECT_EQ(log_.Count("mergebox", 3, "Remove finished: 1"), c.changeMedium ? 2 : 1);
        EXPECT_TRUE(c.changeMedium ? Read("/dev/map/a.fbl") == "old a" : Read("/dev/map/a.fbl") == newA_);
        EXPECT_EQ(Engine()->GetState(), ENGINE_FINISHED);
        EXPECT_TRUE(Engine()->GetMainSink()->GetTimer().IsEmpty());
        // The end watches must be released as well as the timers, or a handler of a finished run
        // could still be called in the next case.
        EXPECT_TRUE(Engine()->GetMainSink()->GetEndWatch().IsEmpty());
        EXPECT_TRUE(Engine()->GetRemoveSink()->GetEndWatch().IsEmpty());
        EXPECT_EQ(Engine()->GetMainSink()->GetListener(), nullptr);
    }
}

// Runs the same update with the setting off and on and compares the job order left in the main
// queue. Removals have to move to the front, while the other jobs keep the order they had among
// themselves.
TEST_F(EngineRun, SortingPutsRemovalsFirstAndKeepsTheCopyOrder) {
    std::vector<std::string> unsortedOthers;
    // "0" has to run first: it records the order in unsortedOthers against which the run with "1"
    // is compared.
    for (const char* sort : {"0", "1"}) {
        SCOPED_TRACE(sort);
        Layout();
        Setting("device", "sort_jobs_delete_first", sort);
        events_.clear();
        Engine()->InitUpdate();
        Engine()->StartUpdate(0);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(events_.back(), "update 0 1");
        // The main queue keeps its jobs after the run has ended, and the removals are listed there
        // too, so the order can be read afterwards.
        TRANSFER& queue = Engine()->GetMainQueue();
        std::vector<std::string> others;
        // -1 means not found yet. firstOther takes the first index of a job that is no removal,
        // lastRemove the last index of a removal, so lastRemove < firstOther means that all
        // removals come first.
        int32_t firstOther = -1;
        int32_t lastRemove = -1;
        for (int32_t i = 0; i < queue.GetCount(); ++i) {
            JOBINFO* job = queue.GetJob(i);
            if (job->type == JOB_REMOVE) {
                lastRemove = i;
            } else {
                if (firstOther < 0) firstOther = i;
                // Type and target path are kept as text, because the job pointers belong to a
                // queue that the next run fills again.
                others.push_back(std::to_string(int(job->type)) + " " + Narrow(job->targetPath));
            }
        }
        ASSERT_GE(lastRemove, 0);
        if (std::string(sort) == "1") {
            EXPECT_LT(lastRemove, firstOther);
            EXPECT_EQ(others, unsortedOthers);
        } else {
            EXPECT_GT(lastRemove, firstOther);  // the removal comes last by name
            unsortedOthers = others;
        }
        EXPECT_TRUE(Read("/dev/map/a.fbl") == newA_);
        EXPECT_FALSE(Exists("/dev/map/c_gone.fbl"));
    }
}

// Makes the removal pass end with a job left over, which counts as a failure, and checks that the
// run stops there with the device's other files as they were.
TEST_F(EngineRun, AFailedRemovalPassRunsNoCopy) {
    Engine()->InitUpdate();
    events_.clear();
    Engine()->StartUpdate(0);
    TRANSFER& removal = Engine()->GetRemoveQueue();
    // The worker must have ended before the job below is added. If it were still running, it could
    // take the job, delete keep.fbl and finish the pass successfully.
    WaitIdle(removal);
    // A job the worker never reached: the pass stopped before its end.
    ASSERT_TRUE(removal.AddRemove(WSTRING(), ROOT_FILE_ACCESS::Get().GetDirectory(), Wide("\\dev\\map\\keep.fbl"),
                                  false, 0));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(events_, std::vector<std::string>{"update 1 1"});
    EXPECT_EQ(log_.Count("mergebox", 3, "Remove finished: 0"), 1);
    EXPECT_EQ(log_.Count("Update finished"), 0);
    // A copy pass leaves its jobs in the main queue, as the sorting test shows, so a count of 0
    // means that none is there to run.
    EXPECT_EQ(Engine()->GetMainQueue().GetCount(), 0);
    EXPECT_EQ(Read("/dev/map/a.fbl"), "old a");
    // This is the file named by the added job; its presence proves that the job was not carried
    // out.
    EXPECT_EQ(Read("/dev/map/keep.fbl"), "keep");
    EXPECT_EQ(Result(), 1);
}

// The copy checks what it writes against what the medium check read: a
// medium file changed in between, even in one byte, fails its copy with
// 301 and is not put in place, whether it is copied in line or through
// the pipeline.
TEST_F(EngineRun, AMediumFileChangedAfterTheCheckFailsTheCopyAndKeepsTheOldFile) {
    // Turns over a single bit at offset 123456 of 200000. The size stays the same, so only a
    // comparison of the content can notice the change.
    std::string flipped = newA_;
    flipped[123456] = char(flipped[123456] ^ 0x10);
    struct Case {
        const char* what;
        const char* name;
        std::string changed;
    } cases[] = {
        {"a large file, other bytes", "a.fbl", Pattern(200000, 8)},
        {"a large file, one byte", "a.fbl", flipped},
        {"a small file, one byte", "b.fbl", "new c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout();
        // The log is cleared for each case because exactly one line with status=301 is expected
        // below.
        log_.Clear();
        events_.clear();
        Engine()->InitUpdate();
        ASSERT_EQ(events_, std::vector<std::string>{"init 0"}) << log_.Dump();
        events_.clear();
        // Written between the initialisation and the start: the check has read the original, the
        // copy will read this.
        Write(std::string("/media/update/map/") + c.name, c.changed);
        Engine()->StartUpdate(0);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(events_.back(), "update 1 1");
        EXPECT_EQ(Result(), 1);
        EXPECT_EQ(log_.Count("power", 1, "status=301"), 1) << log_.Dump();
        // a.fbl was on the device before and must keep its old content and ".md5". b.fbl is new,
        // so after a failed copy it must not exist at all.
        if (std::string(c.name) == "a.fbl") {
            EXPECT_EQ(Read("/dev/map/a.fbl"), "old a");
            EXPECT_EQ(Read("/dev/map/a.fbl.md5"), Hex("old a"));
        } else {
            EXPECT_FALSE(Exists("/dev/map/b.fbl"));
        }
        EXPECT_FALSE(AnyTempLeft());
    }
}

// Fails the rename onto a host path ending in renameTo and the writes to
// a file whose host path ends in writeTo.
class REPLACE_FAULTS : public platform::FILE_FAULT_HOOK {
public:
    // Installs itself as the hook and remembers the one before it, which the destructor puts back.
    // The object therefore has to live exactly as long as the faults are wanted, and nested hooks
    // must end in reverse order.
    REPLACE_FAULTS(const std::string& renameTo, const std::string& writeTo) : renameTo_(renameTo), writeTo_(writeTo) {
        previous_ = platform::SetFileFaultHook(this);
    }
    ~REPLACE_FAULTS() override { platform::SetFileFaultHook(previous_); }

    // The general check lets everything pass; the faults come only from FailRename and FailFile.
    bool Fail(platform::FILE_OPERATION) override { return false; }
    bool FailRename(const std::string&, const std::string& to) override { return EndsWith(to, renameTo_); }
    // Records by descriptor whether writes shall fail, since FailFile is given no path. The system
    // reuses descriptor numbers after a close, so opening another file must also erase its number;
    // otherwise writes to an unrelated file would fail.
    void Opened(int fd, const std::string& hostPath) override {
        std::lock_guard<std::mutex> guard(lock_);
        if (EndsWith(hostPath, writeTo_)) {
            failing_.insert(fd);
        } else {
            failing_.erase(fd);
        }
    }
    bool FailFile(platform::FILE_OPERATION operation, int fd) override {
        // The set is shared by the threads that open and write files, among them the queue's
        // worker, so both methods take the lock.
        std::lock_guard<std::mutex> guard(lock_);
        return operation == platform::FILE_OP_WRITE && failing_.count(fd) != 0;
    }

private:
    // An empty end matches nothing, so a fault without a path stays off instead of hitting every
    // file. The size test keeps the subtraction from wrapping around.
    static bool EndsWith(const std::string& text, const std::string& end) {
        return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }
    std::string renameTo_;
    std::string writeTo_;
    std::mutex lock_;
    std::set<int> failing_;
    platform::FILE_FAULT_HOOK* previous_;
};

// A file whose copy cannot be put in place keeps its old content and its
// old ".md5", and none of its copies stays behind.
TEST_F(EngineRun, AFileThatCannotBeReplacedKeepsItsContentAndMd5AndLeavesNoTemp) {
    struct Case {
        const char* what;
        const char* renameTo;
        // The ".md5" is first written under its name plus "_temp", so the fault has to name that
        // file and not the final one.
        const char* writeTo;
    } cases[] = {
        {"the content cannot be renamed into place", "/dev/map/a.fbl", ""},
        {"the .md5 cannot be copied", "", "/dev/map/a.fbl.md5_temp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Layout();
        events_.clear();
        Engine()->InitUpdate();
        ASSERT_EQ(events_, std::vector<std::string>{"init 0"}) << log_.Dump();
        events_.clear();
        {
            // Installed only after the initialisation has succeeded, and gone at the closing
            // brace, so the faults act on the run alone and not on the reads that check the device
            // afterwards.
            REPLACE_FAULTS faults(c.renameTo, c.writeTo);
            Engine()->StartUpdate(0);
            ASSERT_TRUE(RunToEnd()) << log_.Dump();
        }
        EXPECT_EQ(events_.back(), "update 1 1");
        EXPECT_EQ(Result(), 1);
        EXPECT_EQ(Read("/dev/map/a.fbl"), "old a");
        EXPECT_EQ(Read("/dev/map/a.fbl.md5"), Hex("old a"));
        EXPECT_FALSE(AnyTempLeft());
    }
}

// Fails the syncs of folders and volumes.
class FAILING_SYNCS : public platform::FILE_FAULT_HOOK {
public:
    FAILING_SYNCS() { previous_ = platform::SetFileFaultHook(this); }
    ~FAILING_SYNCS() override { platform::SetFileFaultHook(previous_); }
    // Only the flushes that come through the general check fail. Those of single files go through
    // FailFile, which lets them pass, so the copies themselves are written normally.
    bool Fail(platform::FILE_OPERATION operation) override { return operation == platform::FILE_OP_FLUSH; }
    bool FailFile(platform::FILE_OPERATION, int) override { return false; }

private:
    platform::FILE_FAULT_HOOK* previous_;
};

// Copies whose sync failed may not be on the disk: none is renamed into
// place, and none stays behind.
TEST_F(EngineRun, CopiesWhoseSyncFailedAreNotPutInPlace) {
    Engine()->InitUpdate();
    ASSERT_EQ(events_, std::vector<std::string>{"init 0"}) << log_.Dump();
    events_.clear();
    {
        // The hook covers the whole run but not the initialisation, which must still report "init
        // 0".
        FAILING_SYNCS faults;
        Engine()->StartUpdate(0);
        ASSERT_TRUE(RunToEnd()) << log_.Dump();
    }
    EXPECT_EQ(events_.back(), "update 1 1");
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(log_.Count("power", 1, "Job sync, Target folder"), 1) << log_.Dump();
    EXPECT_EQ(Read("/dev/map/a.fbl"), "old a");
    EXPECT_EQ(Read("/dev/map/a.fbl.md5"), Hex("old a"));
    // The new file is checked too: a copy that was never renamed must not appear under its final
    // name.
    EXPECT_FALSE(Exists("/dev/map/b.fbl"));
    EXPECT_FALSE(AnyTempLeft());
}

// Checks the percent calculation and where a report goes. A total of 0 gives 0 instead of a
// division by zero, fractions are cut off (1 of 3 is 33), and a done count above the total gives
// 50, as for 101 of 100.
TEST_F(EngineRun, ProgressIsAPercentOfTheBytes) {
    struct Case {
        uint64_t done;
        uint64_t total;
        int32_t percent;
    } cases[] = {
        {0, 0, 0}, {5, 0, 0}, {1, 3, 33}, {100, 100, 100}, {101, 100, 50}, {0xFFFFFFFFu, 100, 50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MERGEBOX_ENGINE::ProgressPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
    }
    // One report has two effects: the event is fired and the section's "progress" model takes the
    // same value.
    Engine()->OnTransferProgress(42);
    EXPECT_EQ(events_.back(), "progress 42");
    EXPECT_EQ(static_cast<INT_MODEL*>(Engine()->GetSection().GetMember(MODEL_KIND_INT, "progress", 8))->Get(), 42);
}

// One counter for all four event types. It is a global that outlives a test, so the test sets it
// back to 0 before connecting.
int g_fileEvents = 0;
// Takes the payload as a plain pointer so that the callbacks of all four payload types can share
// it; the content is not looked at.
void CountFileEvent(int* count, const void*) { ++*count; }

TEST_F(EngineRun, AVirtualRunFiresOneEventPerOperationAndTouchesNothing) {
    IEVENT_SERVER* server = GetGlobalEventServer();
    CALLBACK_HOLDER holders[4];
    g_fileEvents = 0;
    // Each callback is a lambda without captures; the leading plus turns it into the plain
    // function pointer handed to NewCallback, with the counter's address as the bound first
    // argument.
    MERGEBOX_FILE_COPY_EVENT::Connect(
        server, &holders[0],
        NewCallback(&g_fileEvents, +[](int* n, const MERGEBOX_FILE_COPY_PAYLOAD* p) { CountFileEvent(n, p); }), nullptr,
        100);
    MERGEBOX_FILE_DELETE_EVENT::Connect(
        server, &holders[1],
        NewCallback(&g_fileEvents, +[](int* n, const MERGEBOX_FILE_DELETE_PAYLOAD* p) { CountFileEvent(n, p); }),
        nullptr, 100);
    MERGEBOX_FILE_CREATE_EVENT::Connect(
        server, &holders[2],
        NewCallback(&g_fileEvents, +[](int* n, const MERGEBOX_FILE_CREATE_PAYLOAD* p) { CountFileEvent(n, p); }),
        nullptr, 100);
    MERGEBOX_FILE_RENAME_EVENT::Connect(
        server, &holders[3],
        NewCallback(&g_fileEvents, +[](int* n, const MERGEBOX_FILE_RENAME_PAYLOAD* p) { CountFileEvent(n, p); }),
        nullptr, 100);
    Engine()->InitUpdate();
    events_.clear();
    // The argument 1 selects the virtual run. It is over when the call returns: the checks below
    // follow without a tick or a dispatched handler.
    Engine()->StartUpdate(1);
    // a.fbl and b.fbl: the ".md5" and the content each; c_gone.fbl: a removal.
    EXPECT_EQ(g_fileEvents, 5);
    EXPECT_EQ(events_, std::vector<std::string>{"update 0 1"});
    EXPECT_EQ(Engine()->GetState(), ENGINE_FINISHED);
    EXPECT_TRUE(DeviceUnchanged());
    EXPECT_EQ(Engine()->GetMainQueue().GetCount(), 0);
    // The connections are dropped while the event server still exists; it goes with the repository
    // at tear-down.
    for (CALLBACK_HOLDER& holder : holders) holder.Reset(0);
}

// A start needs a successful initialisation of its own kind directly before it. Each case breaks
// this in another way and expects one failure event, empty queues and untouched files.
TEST_F(EngineRun, StartsThatNoAcceptedInitialisationPrecededAreRefused) {
    struct Case {
        const char* name;
        // Brings the engine into the state to be tested. It runs after Layout, so what it writes
        // over the standard files is not undone before the start.
        std::function<void()> before;
        const char* start;
        const char* event;
        const char* logged;
    } cases[] = {
        {"no initialisation", [] {}, "start_update", "update 1 1", "StartUpdate failed"},
        {"after result 7", [this] { Write("/media/update/dbver/dbver.pinfo", "NA;Q2016.1;0"); Call("init_update"); },
         "start_update", "update 1 1", "StartUpdate failed"},
        {"after result 10",
         [this] {
             // Demands 9000000000000 KB of free space, far more than a test machine's volume
             // offers, so the initialisation ends with result 10.
             Description("space_checking_path_min_kb = 9000000000000\n");
             Call("init_update");
         },
         "start_update", "update 1 1", "StartUpdate failed"},
        {"after init_store_status", [this] { Call("init_store_status"); }, "start_update", "update 1 1",
         "StartUpdate failed"},
        {"store status after init_update", [this] { Call("init_update"); }, "start_store_status", "status 1",
         "StartStoreDeviceStatus() failed. (2)"},
    };
    bool first = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout();
        c.before();
        // Only the first case can see this value, because all cases share one engine and the later
        // ones initialise it.
        if (first) {
            EXPECT_EQ(Engine()->GetLastInitKind(), ENGINE_INIT_NONE);
        }
        first = false;
        // Plants an old error, so the empty error type expected below proves that a refused start
        // resets it.
        Engine()->SetError(11);
        events_.clear();
        log_.Clear();
        Call(c.start);
        EXPECT_EQ(events_, std::vector<std::string>{c.event});
        EXPECT_EQ(Result(), 1);
        EXPECT_EQ(ErrorType(), "");
        EXPECT_EQ(log_.Count("mergebox", 3, c.logged), 1) << log_.Dump();
        EXPECT_TRUE(DeviceUnchanged());
        EXPECT_EQ(Engine()->GetMainQueue().GetCount(), 0);
        EXPECT_EQ(Engine()->GetRemoveQueue().GetCount(), 0);
        // Matters for the store-status case: a refused start must not have begun to write to the
        // medium.
        EXPECT_FALSE(Exists("/media/update/device_status.ini"));
    }
}

// Storing goes the other way round, from the device to the medium: the files of the group are
// copied there beside the status file and the checksum list.
TEST_F(EngineRun, StoringTheStatusWritesItsFilesAndReportsTheEnd) {
    Call("init_store_status");
    ASSERT_EQ(events_, std::vector<std::string>{"init 0"}) << log_.Dump();
    events_.clear();
    Call("start_store_status");
    EXPECT_EQ(Engine()->GetState(), ENGINE_STORING_STATUS);
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(events_.back(), "status 0") << log_.Dump();
    EXPECT_TRUE(Exists("/media/update/device_status.ini"));
    EXPECT_TRUE(Exists("/media/update/checksum/device_checksum.md5"));
    // keep.fbl was not on the medium before, so this copy can only come from the device.
    EXPECT_EQ(Read("/media/update/map/keep.fbl"), "keep");
    EXPECT_EQ(Engine()->GetState(), ENGINE_FINISHED);
}

// The interrupt flag is never lowered: Abort runs in a child process.
#define CHILD_CHECK(condition)                                      \
    do {                                                            \
        if (!(condition)) {                                         \
            std::fprintf(stderr, "child check failed: %s\n", #condition); \
            std::_Exit(1);                                          \
        }                                                           \
    } while (0)

TEST_F(EngineRun, AbortReportsARunningStepAsFailedAndStopsLaterInitialisations) {
    // In this style the child starts the test program anew and runs this test up to its own death
    // statement, instead of forking a process whose worker threads would be lost.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Checks in the child use CHILD_CHECK because a failed gtest expectation there would not reach
    // the parent; the exit code does, 1 for a failed check and 0 for the end of the scenario.
    auto scenario = [this]() {
        // Ready: nothing fired.
        Engine()->InitUpdate();
        events_.clear();
        Engine()->Abort();
        CHILD_CHECK(events_.empty());
        CHILD_CHECK(log_.Count("mergebox", 3, "MERGEBOX_ENGINE::Abort: accessed in main") == 1);
        CHILD_CHECK(log_.Count("mergebox", 1, "Update interrupted") == 1);
        // Every later initialisation fails.
        Engine()->InitUpdate();
        CHILD_CHECK(events_ == std::vector<std::string>{"init 2"});
        CHILD_CHECK(log_.Count("mergebox", 1, "mergebox is interrupted, returning from") >= 1);
        events_.clear();
        Engine()->InitStoreDeviceStatus();
        CHILD_CHECK(events_ == std::vector<std::string>{"init 2"});
        // The child has to exit here: a death test whose statement returns counts as failed. _Exit
        // also skips destructors and the tear-down.
        std::_Exit(0);
    };
    EXPECT_EXIT(scenario(), ::testing::ExitedWithCode(0), "");

    auto updating = [this]() {
        Engine()->InitUpdate();
        Engine()->StartUpdate(0);
        CHILD_CHECK(Engine()->GetState() == ENGINE_UPDATING);
        events_.clear();
        Engine()->Abort();
        CHILD_CHECK((events_ == std::vector<std::string>{"progress 100", "update 1 1"}));
        CHILD_CHECK(Engine()->GetState() == ENGINE_FINISHED);
        CHILD_CHECK(Engine()->GetRemoveSink()->GetTimer().IsEmpty());
        // Finished: nothing more.
        events_.clear();
        Engine()->Abort();
        CHILD_CHECK(events_.empty());
        // No tick or handler ran between the start and Abort, so the run was still in its removal
        // pass and no copy had begun. c_gone.fbl is not checked, since the worker may already have
        // deleted it.
        CHILD_CHECK(Read("/dev/map/a.fbl") == "old a");
        std::_Exit(0);
    };
    EXPECT_EXIT(updating(), ::testing::ExitedWithCode(0), "");

    // The same for a running store step: Abort reports the end by itself, with "status 1" and
    // without a tick.
    auto storing = [this]() {
        Engine()->InitStoreDeviceStatus();
        Engine()->StartStoreDeviceStatus();
        CHILD_CHECK(Engine()->GetState() == ENGINE_STORING_STATUS);
        events_.clear();
        Engine()->Abort();
        CHILD_CHECK((events_ == std::vector<std::string>{"progress 100", "status 1"}));
        CHILD_CHECK(Result() == 1);
        std::_Exit(0);
    };
    EXPECT_EXIT(storing(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
