/*
 * Checks how TRANSFER_JOB_SINK turns file operations into jobs, in which order they stand in the
 * queue and what happens when they run. The main sink takes all operations; the removal sink
 * queues only the removals. Renames that follow copies are held back and queued as a group:
 * copies, a sync, the renames, another sync. EndList closes the last group, so it has to come
 * before the queue starts. Jobs run on a worker thread and stay in the queue with their results
 * until Reset or Clear, which is why the tests read results first and reset afterwards.
 */
#include "app/engine/transfer_job_sink.h"

#include <atomic>
#include <filesystem>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/engine/file_data.h"
#include "app/engine/ini_file_writer_job.h"
#include "app/engine/job_list_listener.h"
#include "app/engine/mergebox_engine.h"
#include "app/engine/root_file_access.h"
#include "filesys/content_crc.h"
#include "filesys/filesys_root.h"
#include "filesys/os_rootdir.h"
#include "filesys/transfer_queue.h"
#include "filesys/transfer_results.h"
#include "kvcore/interface/ifilesys.h"
#include "tests/app/engine_test_support.h"
#include "platform/file_fault_hook.h"
#include "platform/retry_clock.h"
#include "tests/support/test_config.h"

namespace {

using namespace engine_test;

// Polls for about ten seconds, 1000 times 10 ms, and looks once more after the last sleep. A false
// answer thus means a timeout.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// A failed ASSERT leaves only this function, not the test that called it, so callers go on to
// their own checks.
void RunToEnd(TRANSFER& queue) {
    ASSERT_TRUE(queue.Start());
    ASSERT_TRUE(WaitUntil([&] { return !queue.IsRunning(); }));
}

// A custom job that tells when it starts, takes its time and fails when
// told to. Counts its destruction.
class TEST_JOB : public JOBINFO {
public:
    // Kept outside the job so that it can be read after the job is destroyed; it must outlive the
    // job. The counters are atomic because the worker changes them while the test thread reads
    // them.
    struct TRACE {
        std::atomic<int> started{0};
        std::atomic<int> finished{0};
        std::atomic<int> destroyed{0};
    };
    TEST_JOB(TRACE* trace, int32_t failWith, int sleepMs) : trace_(trace), failWith_(failWith), sleepMs_(sleepMs) {
        type = JOB_CUSTOM;
        bytesToTransfer = 10;
    }
    ~TEST_JOB() override { ++trace_->destroyed; }
    void Execute() override {
        ++trace_->started;
        std::this_thread::sleep_for(std::chrono::milliseconds(sleepMs_));
        // The result is stored before finished is counted, so whoever sees the count can rely on
        // the result.
        result = failWith_;
        ++trace_->finished;
    }

private:
    TRACE* trace_;
    int32_t failWith_;
    int sleepMs_;
};

// Holds the engine and the device's directory as borrowed pointers; the environment owns both.
// SetUp asserts them, so the tests use them without checking.
class TransferJobSink : public ENGINE_ENVIRONMENT {
protected:
    void SetUp() override {
        ENGINE_ENVIRONMENT::SetUp();
        engine = Engine();
        ASSERT_NE(engine, nullptr);
        device = ROOT_FILE_ACCESS::Get().GetDirectory();
        ASSERT_NE(device, nullptr);
    }

    MERGEBOX_ENGINE* engine = nullptr;
    ROOTDIR* device = nullptr;
};

// The directory is looked up on each call and not remembered: it must stay the device while a
// package is mounted above it, vanish with the unmounting and return with a later mount.
TEST_F(TransferJobSink, RootFileAccessIsTheRootAndItsFirstDirectory) {
    FILESYS_ROOT* root = fileSystem_->GetRoot("root");
    EXPECT_EQ(ROOT_FILE_ACCESS::Get().GetRoot(), root);
    EXPECT_EQ(ROOT_FILE_ACCESS::Get().GetDirectory(), deviceDirectory_);
    // A package mounted above the device does not displace it.
    WRITABLE_OS_ROOTDIR* package = new WRITABLE_OS_ROOTDIR(Wide("/package"), true, false);
    root->Mount(package, 1101);
    EXPECT_EQ(ROOT_FILE_ACCESS::Get().GetDirectory(), deviceDirectory_);

    // Nothing mounted (yet): no directory, and no job is queued without one.
    std::unique_ptr<ROOTDIR> device(root->Unmount(deviceDirectory_));
    // Unmount gives the directory back to the caller. The package is freed at the end of the test,
    // while the device is released into Mount again further down.
    std::unique_ptr<ROOTDIR> unmountedPackage(root->Unmount(package));
    EXPECT_EQ(ROOT_FILE_ACCESS::Get().GetDirectory(), nullptr);
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    // Without a directory each operation answers false and leaves the queue empty.
    EXPECT_FALSE(sink->AddWriteFile(Wide("/dev/s.ini"), CSTRING::ConstructLiteral("a=1")));
    EXPECT_FALSE(sink->AddCopy(Wide("/media/a.bin"), Wide("/dev/a.bin"), MD5_DIGEST(), nullptr));
    EXPECT_FALSE(sink->AddDelete(Wide("/dev/a.bin"), 0));
    EXPECT_EQ(sink->GetQueue()->GetCount(), 0);
    // Mounted later: found.
    root->Mount(device.release(), 100);
    EXPECT_EQ(ROOT_FILE_ACCESS::Get().GetDirectory(), deviceDirectory_);
}

// On the removal sink the copies, writes and renames still answer true although they queue
// nothing, so the code that walks the files can feed either sink without telling them apart.
TEST_F(TransferJobSink, OperationsBecomeJobsOfTheirKind) {
    enum OP { COPY, DELETE, DELETE_IGNORING, WRITE, WRITE_WIDE, RENAME };
    struct Case {
        OP op;
        bool removeSink;
        int32_t kind;  // of the job queued; 0: nothing queued
    };
    const Case cases[] = {
        {COPY, false, JOB_COPY},      {DELETE, false, JOB_REMOVE},    {DELETE_IGNORING, false, JOB_REMOVE},
        {WRITE, false, JOB_CUSTOM},   {WRITE_WIDE, false, JOB_CUSTOM}, {RENAME, false, JOB_RENAME},
        {COPY, true, 0},              {DELETE, true, JOB_REMOVE},     {DELETE_IGNORING, true, JOB_REMOVE},
        {WRITE, true, 0},             {WRITE_WIDE, true, 0},          {RENAME, true, 0},
    };
    Write("/media/a.bin", "source bytes");
    const MD5_DIGEST digest = Md5Of("source bytes");
    EXPECT_FALSE(engine->GetMainSink()->IsVirtual());
    EXPECT_TRUE(engine->GetRemoveSink()->IsVirtual());
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << (c.removeSink ? " removal sink" : " main sink"));
        TRANSFER_JOB_SINK* sink = c.removeSink ? engine->GetRemoveSink() : engine->GetMainSink();
        TRANSFER* queue = sink->GetQueue();
        // Leaves the queue empty, so that job 0 is the one this case adds.
        queue->Clear();
        bool answer = false;
        switch (c.op) {
            case COPY: answer = sink->AddCopy(Wide("/media/a.bin"), Wide("/dev/a.bin"), digest, nullptr); break;
            case DELETE: answer = sink->AddDelete(Wide("/dev/x.bin"), 0); break;
            case DELETE_IGNORING: answer = sink->AddDelete(Wide("/dev/x.bin"), 7); break;
            case WRITE: answer = sink->AddWriteFile(Wide("/dev/s.ini"), CSTRING::ConstructLiteral("a=1")); break;
            case WRITE_WIDE: answer = sink->AddWriteFileWide(Wide("/dev/s.ini"), Wide("a=1")); break;
            // No copy stands before this rename, so it is not held: it is in the queue at once,
            // without EndList.
            case RENAME: answer = sink->AddRename(Wide("/dev/a_temp"), Wide("/dev/a")); break;
        }
        EXPECT_TRUE(answer);
        if (c.kind == 0) {
            EXPECT_EQ(queue->GetCount(), 0);
            continue;
        }
        ASSERT_EQ(queue->GetCount(), 1);
        const JOBINFO* job = queue->GetJob(0);
        EXPECT_EQ(job->type, c.kind);
        EXPECT_TRUE(job->label.IsEmpty());
        EXPECT_EQ(job->targetDirectory, device);
        switch (c.op) {
            case COPY:
                EXPECT_EQ(job->sourceRoot, fileSystem_->GetRoot("root"));
                EXPECT_EQ(job->sourceDirectory, device);
                EXPECT_EQ(Narrow(job->sourcePath), "/media/a.bin");
                EXPECT_EQ(Narrow(job->targetPath), "/dev/a.bin");
                EXPECT_EQ(job->startOffset, 0);
                // The size is not looked up when the job is queued: the source has 12 bytes, yet
                // the job says 1. The removals below say 1 too, for a file that does not exist.
                EXPECT_EQ(job->expectedSize, 1);
                EXPECT_EQ(job->createParentDirectories, 1);
                EXPECT_EQ(job->acceptEmptyCopy, 1);
                EXPECT_EQ(job->ignoreErrors, 0);
                EXPECT_EQ(job->resumeFromTarget, 0);
                EXPECT_TRUE(job->expectedDigest.Equals(digest));
                // The digest taken during the copy is still unset, as the job has not run; only
                // the expected one is known.
                EXPECT_TRUE(job->digest.IsZero());
                break;
            case DELETE:
            case DELETE_IGNORING:
                EXPECT_EQ(Narrow(job->targetPath), "/dev/x.bin");
                EXPECT_EQ(job->expectedSize, 1);
                // The argument counts as a yes or no: the 7 passed in arrives as 1.
                EXPECT_EQ(job->ignoreErrors, c.op == DELETE_IGNORING ? 1 : 0);
                break;
            case WRITE:
            case WRITE_WIDE:
                EXPECT_EQ(job->sourceDirectory, device);
                EXPECT_EQ(Narrow(job->targetPath), "/dev/s.ini");
                EXPECT_EQ(job->createParentDirectories, 1);
                EXPECT_EQ(job->bytesToTransfer, 3);
                // JOB_CUSTOM does not tell the class, so the cast relies on both kinds of write
                // creating an INI_FILE_WRITER_JOB. The wide text has been turned into narrow bytes
                // by now, three of them.
                EXPECT_STREQ(static_cast<const INI_FILE_WRITER_JOB*>(job)->GetContent().GetText(), "a=1");
                break;
            case RENAME:
                EXPECT_EQ(Narrow(job->sourcePath), "/dev/a_temp");
                EXPECT_EQ(Narrow(job->targetPath), "/dev/a");
                EXPECT_EQ(job->userValue, 0);
                break;
        }
    }
}

// A later job may depend on an earlier one, so neither queue may go on after a failure. The
// removal of later.bin stands behind the failing job, and the file must survive.
TEST_F(TransferJobSink, BothSinksStopTheirQueueAtTheFirstFailedJob) {
    for (bool removeSink : {false, true}) {
        SCOPED_TRACE(removeSink ? "removal sink" : "main sink");
        TRANSFER_JOB_SINK* sink = removeSink ? engine->GetRemoveSink() : engine->GetMainSink();
        TEST_JOB::TRACE trace;
        Write("/dev/later.bin", "x");
        // The code 204 has to come back unchanged as the queue's last result.
        ASSERT_TRUE(sink->GetQueue()->Enqueue(new TEST_JOB(&trace, 204, 0)));
        ASSERT_TRUE(sink->AddDelete(Wide("/dev/later.bin"), 0));
        RunToEnd(*sink->GetQueue());
        EXPECT_EQ(trace.finished, 1);
        EXPECT_EQ(sink->GetQueue()->GetLastResult(), 204);
        EXPECT_TRUE(Exists("/dev/later.bin"));
        // Destroys the job while trace still exists; the job's destructor writes to it.
        sink->Reset();
        EXPECT_EQ(trace.destroyed, 1);
    }
}

// A missing file is no failure even without ignoreErrors. Of the four cases only the refused
// folder with ignoreErrors 0 stops the queue.
TEST_F(TransferJobSink, RemovalsWithIgnoreErrorsDoNotStopTheQueue) {
    // A folder the device refuses to delete.
    test_support::TEST_CONFIG config;
    config.Set("folders", "dont_create_files", "1");
    // Called after the setting has changed, and once more after it is removed below, so that the
    // guards follow the setting.
    WRITABLE_OS_ROOTDIR::ResetCreateGuards();
    Write("/dev/keep/file.bin", "x");
    struct Case {
        const char* path;
        int32_t ignoreErrors;
        bool goesOn;
    };
    const Case cases[] = {
        {"/dev/missing.bin", 1, true},
        {"/dev/missing.bin", 0, true},
        {"/dev/keep", 1, true},
        {"/dev/keep", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.ignoreErrors);
        TRANSFER_JOB_SINK* sink = engine->GetRemoveSink();
        // Written again for each round, because a round that goes on deletes it.
        Write("/dev/after.bin", "x");
        ASSERT_TRUE(sink->AddDelete(Wide(c.path), c.ignoreErrors));
        ASSERT_TRUE(sink->AddDelete(Wide("/dev/after.bin"), 0));
        RunToEnd(*sink->GetQueue());
        EXPECT_EQ(!Exists("/dev/after.bin"), c.goesOn);
        EXPECT_EQ(sink->GetQueue()->GetLastResult() == 0, c.goesOn);
        // Ignoring the error does not force the removal: the folder's file stays in all cases.
        EXPECT_TRUE(Exists("/dev/keep/file.bin"));
        sink->Reset();
    }
    config.Remove("folders", "dont_create_files");
    WRITABLE_OS_ROOTDIR::ResetCreateGuards();
}

// The kinds of the queued jobs in order: renames as 'R', copies as 'C',
// removals as 'D', the syncs as '-'.
std::string JobKinds(TRANSFER& queue) {
    // The '-' stands for any other type. It can be read as a sync here because the callers queue
    // no custom jobs of their own.
    std::string text;
    for (int32_t i = 0; i < queue.GetCount(); ++i) {
        const int32_t type = queue.GetJob(i)->type;
        text.push_back(type == JOB_RENAME ? 'R' : type == JOB_COPY ? 'C' : type == JOB_REMOVE ? 'D' : '-');
    }
    return text;
}

// A copy to the source of a held rename must wait for it: the group closes
// first. The path is matched ignoring case and separator runs; a rename
// queued with its group holds nothing back any more.
TEST_F(TransferJobSink, ACopyToAHeldRenamesSourceClosesTheGroupFirst) {
    struct Case {
        const char* target;  // of the second copy
        bool waits;
    };
    // The leading separator counts, so "dev/a_temp" is a different path, and a longer name with
    // the same beginning does not match either.
    const Case cases[] = {
        {"/dev/a_temp", true},   {"/DEV/A_temp", true},   {"\\dev\\a_temp", true},
        {"/dev//a_temp", true},  {"dev/a_temp", false},   {"/dev/b_temp", false},
        {"/dev/a_temp_temp", false},
    };
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    TRANSFER* queue = sink->GetQueue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        queue->Clear();
        ASSERT_TRUE(sink->AddCopy(Wide("/media/a.bin"), Wide("/dev/a_temp"), MD5_DIGEST(), nullptr));
        ASSERT_TRUE(sink->AddRename(Wide("/dev/a_temp"), Wide("/dev/a")));
        ASSERT_TRUE(sink->AddCopy(Wide("/media/b.bin"), Wide(c.target), MD5_DIGEST(), nullptr));
        // When the copy waits, the first group is closed before it: copy, sync, rename, sync, then
        // the new copy. Otherwise the second copy joins the open group and the rename stays out of
        // the queue.
        EXPECT_EQ(JobKinds(*queue), c.waits ? "C-R-C" : "CC");
        // A copy to the exact source waits while the rename is held; once
        // the rename is queued it holds back nothing.
        ASSERT_TRUE(sink->AddCopy(Wide("/media/c.bin"), Wide("/dev/a_temp"), MD5_DIGEST(), nullptr));
        // In the waiting case the rename has already been queued, so this copy simply follows the
        // second one. In the other case it is this copy that closes the group, giving "CC-R-" and
        // then "C".
        EXPECT_EQ(JobKinds(*queue), c.waits ? "C-R-CC" : "CC-R-C");
        ASSERT_TRUE(sink->EndList());
        // The copies left at the end have no rename, yet the end of the list still adds one sync
        // for them.
        EXPECT_EQ(JobKinds(*queue), c.waits ? "C-R-CC-" : "CC-R-C-");
    }
    queue->Clear();
}

// A removal waits for the held renames only where it could meet one: at a
// held rename's source or target, or a folder above them. Elsewhere it
// runs before them, as the group's copies do.
TEST_F(TransferJobSink, ARemovalClosesTheGroupOnlyWhereItMeetsAHeldRename) {
    struct Case {
        const char* path;  // removed after the first file's copy and rename
        bool waits;
    };
    // Whole path components are compared: /dev/mapsold only shares its beginning with /dev/maps. A
    // path below the rename's target, /dev/maps/a/x, does not wait either.
    const Case cases[] = {
        {"/dev/maps/a", true},      {"/DEV/Maps/A", true},   {"\\dev\\maps\\a_temp", true},
        {"/dev/maps", true},        {"/dev", true},          {"/dev/maps/b", false},
        {"/dev/mapsold", false},    {"/other/maps/a", false}, {"/dev/maps/a/x", false},
    };
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    TRANSFER* queue = sink->GetQueue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        queue->Clear();
        ASSERT_TRUE(sink->AddCopy(Wide("/media/a"), Wide("/dev/maps/a_temp"), MD5_DIGEST(), nullptr));
        ASSERT_TRUE(sink->AddRename(Wide("/dev/maps/a_temp"), Wide("/dev/maps/a")));
        ASSERT_TRUE(sink->AddDelete(Wide(c.path), 0));
        ASSERT_TRUE(sink->AddCopy(Wide("/media/c"), Wide("/dev/voices/c_temp"), MD5_DIGEST(), nullptr));
        ASSERT_TRUE(sink->AddRename(Wide("/dev/voices/c_temp"), Wide("/dev/voices/c")));
        ASSERT_TRUE(sink->EndList());
        // A waiting removal splits the list into two full groups with the removal between them.
        // Otherwise it runs between the two copies, and both renames share one pair of syncs at
        // the end.
        EXPECT_EQ(JobKinds(*queue), c.waits ? "C-R-DC-R-" : "CDC-RR-");
    }
    queue->Clear();
}

// The sorting is stable on both sides: A, X, B, Y becomes X, Y, A, B. There are no renames and
// EndList is not called, so the queue holds just these four jobs.
TEST_F(TransferJobSink, DeleteFirstSortingMovesRemovalsAheadKeepingOrder) {
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    const MD5_DIGEST none;
    ASSERT_TRUE(sink->AddCopy(Wide("/m/A"), Wide("/d/A"), none, nullptr));
    ASSERT_TRUE(sink->AddDelete(Wide("/d/X"), 0));
    ASSERT_TRUE(sink->AddCopy(Wide("/m/B"), Wide("/d/B"), none, nullptr));
    ASSERT_TRUE(sink->AddDelete(Wide("/d/Y"), 0));
    SortJobsDeleteFirst(sink);
    const char* order[] = {"/d/X", "/d/Y", "/d/A", "/d/B"};
    ASSERT_EQ(sink->GetQueue()->GetCount(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Narrow(sink->GetQueue()->GetJob(i)->targetPath), order[i]) << i;
}

// The digest given to AddCopy is compared with what was copied. A mismatch fails the copy and
// stops the queue before the rename, so bad content never gets its final name; without a digest
// the copy passes unchecked.
TEST_F(TransferJobSink, CopiesWithAKnownDigestAreVerified) {
    enum DIGEST { OF_SOURCE, OF_OTHER, NONE };
    struct Case {
        const char* name;
        DIGEST digest;
        int32_t result;
    };
    const Case cases[] = {
        {"digest of the source", OF_SOURCE, 0},
        {"source changed since", OF_OTHER, TRANSFER_DIGEST_MISMATCH},
        {"no digest known", NONE, 0},
    };
    const std::string bytes = Pattern(100000, 5);
    Write("/media/content/a.fbl", bytes);
    std::filesystem::create_directories(Host("/dev"));  // the device's volume
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TRANSFER_JOB_SINK* sink = engine->GetMainSink();
        // One byte more than the source gives a valid digest that cannot match the copied bytes.
        const MD5_DIGEST expected = c.digest == OF_SOURCE  ? Md5Of(bytes)
                                    : c.digest == OF_OTHER ? Md5Of(bytes + "!")
                                                           : MD5_DIGEST();
        ASSERT_TRUE(sink->AddCopy(Wide("/media/content/a.fbl"), Wide("/dev/content/a.fbl_temp"), expected, nullptr));
        ASSERT_TRUE(sink->AddRename(Wide("/dev/content/a.fbl_temp"), Wide("/dev/content/a.fbl")));
        ASSERT_TRUE(sink->EndList());
        // The copy, the volume's sync, the rename and the folder's sync.
        ASSERT_EQ(sink->GetQueue()->GetCount(), 4);
        // Makes sure that index 2, used below, is the rename.
        ASSERT_EQ(sink->GetQueue()->GetJob(2)->type, JOB_RENAME);
        RunToEnd(*sink->GetQueue());
        EXPECT_EQ(sink->GetQueue()->GetJob(0)->result, c.result);
        EXPECT_EQ(sink->GetQueue()->GetLastResult(), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(Read("/dev/content/a.fbl") == bytes);
        } else {
            // The rename after the failed copy never ran.
            EXPECT_FALSE(Exists("/dev/content/a.fbl"));
            // Still in the queue but never run, as the queue stopped at job 0.
            EXPECT_EQ(sink->GetQueue()->GetJob(2)->finished, 0);
        }
        sink->Reset();
        std::error_code ignored;
        // The next round must not find a.fbl from this one: the mismatch case checks that the file
        // does not exist.
        std::filesystem::remove_all(Host("/dev/content"), ignored);
    }
}

// A source whose MD5 the medium check found to be the expected one is
// checked by the crc32 taken with it; any other copy by its MD5.
TEST_F(TransferJobSink, CopiesOfACheckedSourceAreCheckedByTheirCrc) {
    const std::string bytes = Pattern(100000, 6);
    Write("/media/content/a.fbl", bytes);
    std::filesystem::create_directories(Host("/dev"));
    struct Case {
        const char* name;
        bool checked;
        bool expectSource;
        bool byCrc;
        int32_t result;
    };
    const Case cases[] = {
        {"checked, as expected", true, true, true, 0},
        {"checked, other digest expected", true, false, false, TRANSFER_DIGEST_MISMATCH},
        {"not checked", false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        REAL_FILE_DATA content(fileSystem_->GetRoot("root"), Wide("/media/content/a.fbl"), Wide("\\a.fbl"), nullptr);
        // Reads the file once and keeps its MD5 and crc32 in content; AddCopy decides by them.
        // Without this call content has no digest to compare.
        if (c.checked) content.ComputeDigest();
        const MD5_DIGEST expected = c.expectSource ? Md5Of(bytes) : Md5Of(bytes + "!");
        TRANSFER_JOB_SINK* sink = engine->GetMainSink();
        ASSERT_TRUE(sink->AddCopy(Wide("/media/content/a.fbl"), Wide("/dev/content/a.fbl_temp"), expected, &content));
        // The pointer stays valid through the run, because a finished job remains in the queue
        // until Reset.
        const JOBINFO* job = sink->GetQueue()->GetJob(0);
        EXPECT_EQ(job->checkCrc, c.byCrc ? 1 : 0);
        if (c.byCrc) {
            EXPECT_EQ(job->expectedCrc, ContentCrc(0, bytes.data(), bytes.size()));
        }
        RunToEnd(*sink->GetQueue());
        EXPECT_EQ(job->result, c.result);
        // The copy takes an MD5 of the target only when it checks that.
        EXPECT_EQ(job->digest.IsZero(), c.byCrc || c.result != 0);
        sink->Reset();
        std::error_code ignored;
        std::filesystem::remove_all(Host("/dev/content"), ignored);
    }
}

// Every read fails; retries pass without waiting.
class FAILING_READS : public platform::FILE_FAULT_HOOK, public platform::RETRY_CLOCK {
public:
    // Hooks and clock are set for the whole process, so the object's lifetime is the time span in
    // which reads fail. The destructor sets both back to null.
    FAILING_READS() {
        platform::SetFileFaultHook(this);
        platform::SetRetryClock(this);
    }
    ~FAILING_READS() override {
        platform::SetFileFaultHook(nullptr);
        platform::SetRetryClock(nullptr);
    }
    bool Fail(platform::FILE_OPERATION operation) override { return operation == platform::FILE_OP_READ; }
    // Each query moves the time on by 10, so a loop that waits for a deadline comes to its end
    // even if it never sleeps.
    uint64_t Now() override { return now_ += 10; }
    // Adds the time without waiting, which lets long retry delays pass at once.
    void Sleep(uint32_t ms) override { now_ += ms; }

private:
    // Atomic because the copying worker may use the clock while the test thread does.
    std::atomic<uint64_t> now_{1000000};
};

// Both copies could end with zero bytes read, and the job has to tell them apart: the empty source
// succeeds and leaves an empty file, while the failed read must end with an error code.
TEST_F(TransferJobSink, AnEmptySourceCopiesAsAnEmptyFileButAReadErrorFails) {
    std::filesystem::create_directories(Host("/dev"));
    Write("/media/empty.bin", "");
    Write("/media/data.bin", "data");
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    ASSERT_TRUE(sink->AddCopy(Wide("/media/empty.bin"), Wide("/dev/empty.bin"), Md5Of(""), nullptr));
    RunToEnd(*sink->GetQueue());
    EXPECT_EQ(sink->GetQueue()->GetJob(0)->result, 0);
    ASSERT_TRUE(Exists("/dev/empty.bin"));
    EXPECT_EQ(Read("/dev/empty.bin"), "");
    sink->Reset();

    ASSERT_TRUE(sink->AddCopy(Wide("/media/data.bin"), Wide("/dev/data.bin"), MD5_DIGEST(), nullptr));
    {
        // The block keeps the faults in place until the worker has ended; they are gone before the
        // result is read.
        FAILING_READS failing;
        RunToEnd(*sink->GetQueue());
    }
    const int32_t result = sink->GetQueue()->GetJob(0)->result;
    // The exact code is left open: a failed read has to give one from 100 to 199.
    EXPECT_GE(result, 100);
    EXPECT_LT(result, 200);
}

// Counts its calls and its destruction.
template <typename ARG>
class COUNTING_CALLBACK : public CALLBACK_OBJECT<void(ARG)> {
public:
    // The counters belong to the test, so they can still be read after the callback is gone.
    COUNTING_CALLBACK(int* calls, int* destroyed) : calls_(calls), destroyed_(destroyed) {}
    ~COUNTING_CALLBACK() override { ++*destroyed_; }
    void Invoke(ARG) override { ++*calls_; }
    bool IsBoundTo(const void*) const override { return false; }

private:
    int* calls_;
    int* destroyed_;
};

// Reset is called while the first of four jobs runs. It has to wait for that job, drop the other
// three unstarted, free all four and give up the listener without calling it.
TEST_F(TransferJobSink, ResetLetsTheJobInHandFinishAndDropsTheRest) {
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    TRANSFER* queue = sink->GetQueue();
    int calls = 0;
    int destroyed = 0;
    // Passes the listener to the sink, and with it the two callbacks; both must be destroyed by
    // Reset, hence 2 further down.
    sink->SetListener(new JOB_LIST_LISTENER(new COUNTING_CALLBACK<int32_t>(&calls, &destroyed),
                                            new COUNTING_CALLBACK<bool>(&calls, &destroyed)));
    TEST_JOB::TRACE trace;
    // Only the first job takes time, 300 ms, which leaves the worker busy with it when Reset
    // comes.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(queue->Enqueue(new TEST_JOB(&trace, 0, i == 0 ? 300 : 0)));
    ASSERT_TRUE(queue->Start());
    // Without this wait Reset could come before the worker has taken up a job, and the counts
    // below would differ.
    ASSERT_TRUE(WaitUntil([&] { return trace.started.load() == 1; }));
    sink->Reset();
    EXPECT_EQ(trace.started, 1);
    EXPECT_EQ(trace.finished, 1);  // the job in hand ended on its own
    EXPECT_EQ(trace.destroyed, 4);
    EXPECT_FALSE(queue->IsRunning());
    EXPECT_EQ(queue->GetCount(), 0);
    // Starting from -1 shows that GetProgress really writes both values.
    int64_t done = -1, total = -1;
    queue->GetProgress(done, total);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(total, 0);
    EXPECT_EQ(sink->GetListener(), nullptr);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(sink->GetTimer().IsEmpty());
}

// Destroying the engine has to do for both queues what Reset does for one: wait for the job in
// hand and free the rest, including a queue that was never started.
TEST_F(TransferJobSink, DestroyingTheEngineStopsARunningWorkerAndFreesEveryJob) {
    // The traces are locals of the test and outlive the engine, so the jobs can still count their
    // destruction into them.
    TEST_JOB::TRACE mainTrace;
    TEST_JOB::TRACE removeTrace;
    TRANSFER& mainQueue = engine->GetMainQueue();
    TRANSFER& removeQueue = engine->GetRemoveQueue();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(mainQueue.Enqueue(new TEST_JOB(&mainTrace, 0, i == 0 ? 300 : 0)));
    // A fourth job behind the test jobs. It is not in the trace, so 3 destructions are expected
    // below, and its file must not appear.
    ASSERT_TRUE(engine->GetMainSink()->AddWriteFile(Wide("/dev/never.ini"), CSTRING::ConstructLiteral("x")));
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(removeQueue.Enqueue(new TEST_JOB(&removeTrace, 0, 0)));
    engine->GetMainSink()->SetListener(new JOB_LIST_LISTENER(nullptr, nullptr));
    ASSERT_TRUE(mainQueue.Start());
    ASSERT_TRUE(WaitUntil([&] { return mainTrace.started.load() == 1; }));
    // The engine, its sinks and both queue references are gone after this line; from here on only
    // the traces and the disk may be looked at.
    DestroyRepository();
    EXPECT_EQ(mainTrace.finished, 1);
    EXPECT_EQ(mainTrace.destroyed, 3);
    EXPECT_EQ(removeTrace.started, 0);
    EXPECT_EQ(removeTrace.destroyed, 2);
    EXPECT_FALSE(Exists("/dev/never.ini"));
}

}  // namespace
