/*
 * Runs copies through a transfer queue and compares result codes, log lines, digests and the bytes
 * that arrive. A test adds jobs, runs the queue to its end and then looks the jobs up by index, in
 * the order they were added. Clearing the queue between rounds restarts the indexes at 0. Device
 * folders cover real files, while memory directories and hand-made streams and sinks let a test
 * delay, refuse or count single reads and writes. Two tests stop a copy halfway, and one of them
 * resumes it from its checkpoints.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "filesys/copy_checkpoint.h"
#include "filesys/transfer_queue.h"
#include "filesys/stream_codes.h"
#include "filesys/transfer_results.h"
#include "platform/thread.h"
#include "tests/filesys/filesys_test_support.h"
#include "tests/filesys/transfer_test_support.h"
#include "tests/support/log_capture.h"

namespace transfer_copy_test {

namespace {

using namespace transfer_test;

// Polls for about 10 seconds, 1000 rounds of 10 ms, and checks once more after the last sleep so
// that a condition met during it still counts.
bool WaitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

class TransferCopy : public ::testing::Test {
protected:
    TransferCopy() : src_(device_.Directory("src")), dst_(device_.Directory("dst")) {
        // Several tests queue failing jobs in a row and wait for the end, so a failure must not
        // hold up the jobs behind it.
        queue_.SetPauseOnError(false);
    }

    // A startOffset of 0 copies from the beginning, a positive one resumes there, and -1 lets the
    // queue work out the offset from what the target already holds.
    bool AddCopy(ROOTDIR* from, const char* source, ROOTDIR* to, const char* target, int64_t startOffset,
                 bool acceptEmpty = false, bool createParents = false, COPY_CHECKPOINT_REF checkpoint = {}) {
        return queue_.AddCopy(W(u"copy"), from, Wide(source), nullptr, to, Wide(target), createParents, startOffset,
                              0, checkpoint, false, 0, nullptr, nullptr, acceptEmpty);
    }
    void RunToEnd() {
        // A failed assertion leaves this helper but not the calling test, which goes on to its own
        // checks. Waiting for the end lets results be read without racing the queue's threads.
        ASSERT_TRUE(queue_.Start());
        queue_.WaitForEnd();
    }
    int32_t Result(int index) { return queue_.GetJob(index)->result; }

    // Members are destroyed in reverse order, so the queue goes first, while the directories and
    // the clock its jobs may use still exist. The device folder must also precede src_ and dst_,
    // which are created from it.
    FAKE_CLOCK clock_;
    DEVICE_FOLDER device_;
    std::unique_ptr<ROOTDIR> src_;
    std::unique_ptr<ROOTDIR> dst_;
    TRANSFER queue_;
};

TEST_F(TransferCopy, SetUpFailuresGiveTheirCodesAndLines) {
    test_support::LOG_CAPTURE log("power");
    device_.Write("src/short.bin", std::string(100, 's'));
    device_.Write("src/data.bin", Pattern(5000));
    device_.Write("dst/blocker", "a file where a folder should be");
    std::filesystem::create_directories(device_.Host("dst/adir"));
    MEMORY_DIR memory(false, false);
    ASSERT_TRUE(AddCopy(&memory, "missing.bin", dst_.get(), "t1.bin", 0));
    // The start offset of 200 lies beyond the 100-byte source, which gives 105.
    ASSERT_TRUE(AddCopy(src_.get(), "short.bin", dst_.get(), "t2.bin", 200));
    // Creating parents is requested, but "blocker" is a file, so no folder can be made below it
    // and the job ends with 300.
    ASSERT_TRUE(AddCopy(src_.get(), "data.bin", dst_.get(), "blocker/sub/t3.bin", 0, false, true));
    ASSERT_TRUE(AddCopy(src_.get(), "data.bin", dst_.get(), "adir", 0));
    // This must stay the last job that uses src_: its expected code is worked out after the run
    // from the last error src_ still holds.
    ASSERT_TRUE(AddCopy(src_.get(), "missing.bin", dst_.get(), "t5.bin", 0));
    RunToEnd();
    EXPECT_EQ(Result(0), 107);
    EXPECT_EQ(log.Count("power", 2, "Source file : mem\\missing.bin"), 1) << log.Dump();
    // A device folder reports a failed open as such.
    EXPECT_EQ(Result(4), TransferSourceResult(src_->GetLastError()));
    EXPECT_EQ(log.Count("power", 2, "Source file : /src\\missing.bin"), 1);
    EXPECT_EQ(Result(1), 105);
    EXPECT_EQ(Result(2), 300);
    EXPECT_EQ(log.Count("power", 1, "TRANSFER::Run()::JOBINFO_TYPE_COPYTOSTREAM Could not create: blocker/sub/t3.bin"),
              1);
    // Read after the run as well, so a job added behind this one must not change the last error of
    // dst_.
    EXPECT_EQ(Result(3), TransferTargetResult(dst_->GetLastError()));
    EXPECT_GE(Result(3), 200);
    EXPECT_EQ(log.Count("power", 1, "Job copy, Target file : /dst\\adir"), 1);
    EXPECT_EQ(device_.Read("dst/blocker"), "a file where a folder should be");
    EXPECT_TRUE(queue_.HasFailed());
}

TEST_F(TransferCopy, ResumeFromTargetVerifiesTheLast1024BytesAndAppendsTheRest) {
    const std::string bytes = Pattern(5000);
    struct Case {
        const char* name;
        int64_t wrongByte;  // changed in the 3000 bytes already there (-1: none)
        int32_t result;
    };
    // With 3000 bytes held, the checked stretch starts at 3000 - 1024 = 1976. The wrong byte at
    // 1000 lies before it and passes unnoticed; the one at 2500 lies inside and gives 208.
    const Case cases[] = {{"a.bin", -1, 0}, {"b.bin", 1000, 0}, {"c.bin", 2500, 208}};
    for (const Case& c : cases) {
        std::string held = bytes.substr(0, 3000);
        // XOR with a nonzero value is certain to change the byte, whatever the pattern holds
        // there.
        if (c.wrongByte >= 0) held[size_t(c.wrongByte)] ^= 0x5A;
        device_.Write(std::string("src/") + c.name, bytes);
        device_.Write(std::string("dst/") + c.name, held);
        ASSERT_TRUE(AddCopy(src_.get(), c.name, dst_.get(), c.name, -1));
    }
    RunToEnd();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(queue_.GetJob(i)->startOffset, i == 2 ? 0 : 1976) << i;  // a failure clears it
        EXPECT_EQ(Result(i), cases[i].result) << i;
    }
    EXPECT_TRUE(device_.Read("dst/a.bin") == bytes);
    // Only the last 1024 bytes are read back: a difference before them stays.
    std::string expected = bytes;
    expected[1000] ^= 0x5A;
    EXPECT_TRUE(device_.Read("dst/b.bin") == expected);
    // The failed check must come before any append, so the target keeps its 3000 bytes.
    EXPECT_EQ(device_.Read("dst/c.bin").size(), 3000u);
}

TEST_F(TransferCopy, AppendsSkipCompleteTargetsAndRefuseOnesTheyCannotVerify) {
    const std::string bytes = Pattern(5000);
    MEMORY_DIR unseekable(true, false);
    unseekable.Put("u.bin", bytes.substr(0, 3000));
    unseekable.seekable = false;
    device_.Write("src/data.bin", bytes);
    device_.Write("src/small.bin", bytes.substr(0, 2000));
    device_.Write("dst/done.bin", bytes.substr(0, 3000));
    std::string longer = bytes.substr(0, 2000) + std::string(500, 'z');
    device_.Write("dst/longer.bin", longer);
    // Offset 1000 lies inside the 3000 bytes held, but a target that cannot seek cannot be read
    // back for checking, hence 205.
    ASSERT_TRUE(AddCopy(src_.get(), "data.bin", &unseekable, "u.bin", 1000));
    // An offset equal to the target's size counts as complete: the job succeeds and the target
    // stays at 3000 bytes although the source has 5000.
    ASSERT_TRUE(AddCopy(src_.get(), "data.bin", dst_.get(), "done.bin", 3000));
    ASSERT_TRUE(AddCopy(src_.get(), "small.bin", dst_.get(), "longer.bin", -1));
    RunToEnd();
    EXPECT_EQ(Result(0), 205);
    EXPECT_EQ(Result(1), 0);
    EXPECT_EQ(queue_.GetJob(1)->alreadyComplete, 1);
    EXPECT_TRUE(device_.Read("dst/done.bin") == bytes.substr(0, 3000));
    // A target that holds more than its source is no copy of it.
    EXPECT_EQ(Result(2), 208);
    EXPECT_TRUE(device_.Read("dst/longer.bin") == longer);
}

TEST_F(TransferCopy, EveryByteArrivesInOrderInLineAndThroughTheBlocks) {
    // The sizes sit on and just beside 64 KiB and 1 MiB, where an off-by-one in splitting a copy
    // into blocks would show; the two largest need several blocks.
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 1 << 20, (1 << 20) + 1, 3 * 1024 * 1024 + 123,
                            9 * 1024 * 1024 + 7};
    // A resumable queue digests every copy on the way (in line, or in the
    // digester between the reader and the writer).
    for (const bool resumable : {false, true}) {
        SCOPED_TRACE(resumable ? "resumable" : "plain");
        queue_.Clear();
        queue_.SetResumable(resumable);
        int index = 0;
        for (size_t size : sizes) {
            const std::string name = "f" + std::to_string(size) + ".bin";
            device_.Write("src/" + name, Pattern(size, uint32_t(size)));
            // Each file is copied once within its own directory and once to another, as the two
            // cases use different pipes. Empty copies are accepted because size 0 would otherwise
            // fail.
            ASSERT_TRUE(AddCopy(src_.get(), name.c_str(), src_.get(), ("copy_" + name).c_str(), 0, true));
            ASSERT_TRUE(AddCopy(src_.get(), name.c_str(), dst_.get(), name.c_str(), 0, true));
            index += 2;
        }
        RunToEnd();
        for (int i = 0; i < index; ++i) EXPECT_EQ(Result(i), 0) << i;
        // The second walk must follow the order of the adds: for each size, the even index is the
        // copy inside src and the odd one the copy in dst.
        index = 0;
        for (size_t size : sizes) {
            const std::string name = "f" + std::to_string(size) + ".bin";
            const std::string bytes = Pattern(size, uint32_t(size));
            EXPECT_TRUE(device_.Read("src/copy_" + name) == bytes) << size;
            EXPECT_TRUE(device_.Read("dst/" + name) == bytes) << size;
            for (int copy = 0; copy < 2; ++copy, ++index) {
                const MD5_DIGEST& digest = queue_.GetJob(index)->digest;
                if (resumable) {
                    EXPECT_EQ(digest.ToHexString().GetText(), Md5Hex(bytes)) << size;
                } else {
                    EXPECT_TRUE(digest.IsZero()) << size;
                }
            }
        }
        int64_t done = 0, total = 0;
        queue_.GetProgress(done, total);
        EXPECT_EQ(done, total);
        EXPECT_FALSE(queue_.HasFailed());
    }
}

// Answering true makes the creation of that one thread fail, while the other threads of the copy
// still start.
bool FailDigesterThread(const std::string& name) { return name == "stream_blockdigester"; }

TEST_F(TransferCopy, ACopyWhoseDigesterCannotStartFailsAndCopiesNothing) {
    // Large enough to go through the pipe's threads; a small copy is digested in line and would
    // not need the digester thread.
    const std::string bytes = Pattern(300000);
    device_.Write("src/a.bin", bytes);
    queue_.SetResumable(true);
    ASSERT_TRUE(AddCopy(src_.get(), "a.bin", dst_.get(), "a.bin", 0));
    platform::SetThreadCreateFaultHook(&FailDigesterThread);
    RunToEnd();
    // The hook is global and has to be removed before the second run, which shows that the queue
    // and the same files work again after the failure.
    platform::SetThreadCreateFaultHook(nullptr);
    EXPECT_EQ(Result(0), TransferSourceResult(FILE_READ_FAILED));
    EXPECT_TRUE(device_.Read("dst/a.bin").empty());
    EXPECT_TRUE(queue_.GetJob(0)->digest.IsZero());

    queue_.Clear();
    ASSERT_TRUE(AddCopy(src_.get(), "a.bin", dst_.get(), "a.bin", 0));
    RunToEnd();
    EXPECT_EQ(Result(0), 0);
    EXPECT_TRUE(device_.Read("dst/a.bin") == bytes);
}

TEST_F(TransferCopy, SmallCopiesEndWhenTheirWriterEndsWithoutWaitingOutAnInterval) {
    // Only a real hang would use up this limit; a timed-out wait moves the
    // fake clock on by the watch interval.
    clock_.realWaitMs = 60000;
    const uint64_t start = clock_.now.load();
    // The sizes are 100, 4100, 8100 and 12100 bytes, each file followed by a short digest text,
    // which makes eight jobs in a row.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "small" + std::to_string(i) + ".bin";
        device_.Write("src/" + name, Pattern(100 + size_t(i) * 4000, uint32_t(i)));
        device_.Write("src/" + name + ".md5", Md5Hex(Pattern(100 + size_t(i) * 4000, uint32_t(i))));
        ASSERT_TRUE(AddCopy(src_.get(), name.c_str(), dst_.get(), name.c_str(), 0));
        ASSERT_TRUE(AddCopy(src_.get(), (name + ".md5").c_str(), dst_.get(), (name + ".md5").c_str(), 0));
    }
    RunToEnd();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(Result(i), 0) << i;
    EXPECT_EQ(clock_.timeouts.load(), 0u);
    EXPECT_EQ(clock_.now.load(), start);
    EXPECT_TRUE(device_.Read("dst/small3.bin") == Pattern(12100, 3));
}

// A source that notes how far its reads run ahead of the sink's writes, and
// a sink that writes slowly and notes the sizes of its writes. Its first
// write waits (up to 5 s) until the reads are `awaitedLead` ahead, so that a
// loaded machine cannot hide how far the pipe lets the reader run.
struct RACE {
    // A plain int, as the test sets it before the job is queued. The other fields are atomic
    // because the reading and writing threads share them.
    int awaitedLead = 0;
    std::atomic<int> reads{0};
    std::atomic<int> writes{0};
    std::atomic<int> lead{0};
    std::atomic<uint32_t> largestWrite{0};
};

class RACE_STREAM : public TEST_STREAM {
public:
    RACE_STREAM(const std::string& bytes, RACE* race) : TEST_STREAM(bytes), race_(race) {}
    int32_t Read(void* buffer, uint32_t length) override {
        // Counts reads begun, this one included, minus writes finished. With a single block the
        // next read has to wait for the write, so the lead stays at 1; four blocks let it reach 4.
        const int lead = ++race_->reads - race_->writes.load();
        if (lead > race_->lead.load()) race_->lead = lead;
        return TEST_STREAM::Read(buffer, length);
    }

private:
    RACE* race_;
};

class RACE_SINK : public TEST_SINK {
public:
    explicit RACE_SINK(RACE* race) : race_(race) {}
    int32_t Write(const void* data, uint32_t length) override {
        // Holding back just the first write lets the reader fill all free blocks. If the expected
        // lead is not reached in time, the copy goes on and the test fails on its lead instead of
        // hanging.
        if (race_->writes.load() == 0) {
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (race_->reads.load() < race_->awaitedLead && std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        if (length > race_->largestWrite.load()) race_->largestWrite = length;
        const int32_t wrote = TEST_SINK::Write(data, length);
        // Counted after the write has finished, so a block still being written is part of the
        // lead.
        ++race_->writes;
        return wrote;
    }

private:
    RACE* race_;
};

TEST_F(TransferCopy, ThePipeHasOneBlockInOneDirectoryElseFourAndUsesTheQueueBlockSizeForAlternateSources) {
    MEMORY_DIR alternateReadOnly(false, true);
    MEMORY_DIR alternateWritable(true, true);
    struct Case {
        ROOTDIR* source;
        bool sameTarget;
        int expectLead;
        uint32_t expectBlock;
    };
    // The queue's block size of 1000 shows up just for the alternate source that is read-only; the
    // writable alternate source keeps blocks of 1 MiB.
    const Case cases[] = {
        {src_.get(), true, 1, 1 << 20},
        {src_.get(), false, 4, 1 << 20},
        {&alternateReadOnly, false, 4, 1000},
        {&alternateWritable, false, 4, 1 << 20},
    };
    queue_.SetBlockSize(1000);
    RACE races[4];
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        races[i].awaitedLead = c.expectLead;
        JOBINFO* job = new JOBINFO();
        job->type = JOB_COPY_TO_SINK;
        job->sourceDirectory = c.source;
        job->sourcePath = W(u"stream.bin");
        // Six full blocks and a tail of 5 bytes, 6005 bytes for blocks of 1000, are more than a
        // pipe of four blocks can hold at once.
        job->sourceStream = new RACE_STREAM(Pattern(c.expectBlock * 6 + 5), &races[i]);
        job->sink.Own(std::make_unique<RACE_SINK>(&races[i]));
        // Deliberately far below the real length: bytesTransferred must still reflect what the
        // stream delivered.
        job->expectedSize = 1;
        // Setting the same directory on both sides is what selects the pipe with one block; the
        // other cases leave the target directory unset.
        if (c.sameTarget) job->targetDirectory = c.source;
        ASSERT_TRUE(queue_.Enqueue(job));
    }
    RunToEnd();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Result(i), 0) << i;
        EXPECT_EQ(races[i].lead.load(), cases[i].expectLead) << i;
        EXPECT_EQ(races[i].largestWrite.load(), cases[i].expectBlock) << i;
        EXPECT_EQ(queue_.GetJob(i)->sink.Get(), nullptr) << i;  // an owned sink goes after success
        EXPECT_EQ(queue_.GetJob(i)->bytesTransferred, int64_t(cases[i].expectBlock) * 6 + 5) << i;
    }
}

TEST_F(TransferCopy, OutcomesMapReadAndWriteFailures) {
    struct Case {
        size_t size;
        int64_t failReadAt;
        int32_t readError;
        int64_t refuseAfter;
        int64_t shortAfter;
        int32_t sinkError;
        bool acceptEmpty;
        int32_t result;
        const char* line;
        int level;
    };
    // The same failure gives different codes depending on the error the stream or sink reports: a
    // failed read is 102 with error 4 and 104 with error 0, a refused write 203 with error 5 and
    // 204 with error 0.
    const Case cases[] = {
        {0, -1, 0, -1, -1, 0, false, 108, "Source file: DATA PROBLEM (AntiVirus program causing problem?)", 1},
        {0, -1, 0, -1, -1, 0, true, 0, nullptr, 0},
        {200000, 70000, 4, -1, -1, 0, false, 102, "Job copy to stream, Source file : /src\\stream.bin", 1},
        {200000, 70000, 0, -1, -1, 0, false, 104, "Job copy to stream, Source file : /src\\stream.bin", 1},
        {200000, -1, 0, 100000, -1, 5, false, 203, "Job copy to stream, Target file : /dst\\out.bin", 1},
        {200000, -1, 0, 100000, -1, 0, false, 204, "Target file : FILE_WRITE_FAILED", 1},
        {200000, -1, 0, -1, 199999, 0, false, 204, "Job copy to stream, Target file : /dst\\out.bin", 1},
        {200000, -1, 0, -1, -1, 0, false, 0, nullptr, 0},
        // Within one block, copied without the pipeline's threads.
        {30000, 20000, 4, -1, -1, 0, false, 102, "Job copy to stream, Source file : /src\\stream.bin", 1},
        {30000, -1, 0, 0, -1, 5, false, 203, "Job copy to stream, Target file : /dst\\out.bin", 1},
        {30000, -1, 0, -1, 0, 0, false, 204, "Job copy to stream, Target file : /dst\\out.bin", 1},
        {30000, -1, 0, -1, -1, 0, false, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        test_support::LOG_CAPTURE log("power");
        // Besides restarting the indexes, this has to reset the failure state: the second case
        // succeeds right after a failed one and expects HasFailed to be false.
        queue_.Clear();
        const std::string bytes = Pattern(c.size);
        TEST_STREAM* source = new TEST_STREAM(bytes);
        source->failAt = c.failReadAt;
        source->error = c.readError;
        TEST_SINK sink;
        sink.refuseAfter = c.refuseAfter;
        sink.shortAfter = c.shortAfter;
        sink.error = c.sinkError;
        JOBINFO* job = new JOBINFO();
        job->type = JOB_COPY_TO_SINK;
        job->sourceDirectory = src_.get();
        job->sourcePath = W(u"stream.bin");
        job->sourceStream = source;
        // Borrowed, because the bytes are compared after the run and an owned sink is gone after a
        // success. The sink lives until the end of this round, past the wait for the queue.
        job->sink.Borrow(&sink);
        job->expectedSize = int64_t(c.size);
        job->acceptEmptyCopy = c.acceptEmpty;
        job->targetDirectory = dst_.get();
        job->targetPath = W(u"out.bin");
        ASSERT_TRUE(queue_.Enqueue(job));
        RunToEnd();
        EXPECT_EQ(Result(0), c.result) << c.size << " " << c.failReadAt << " " << c.refuseAfter;
        if (c.line) {
            EXPECT_EQ(log.Count("power", c.level, c.line), 1) << log.Dump();
        }
        if (c.result == 0) {
            EXPECT_TRUE(sink.Bytes() == bytes);
        }
        EXPECT_EQ(queue_.HasFailed(), c.result != 0);
    }
}

// Through the device folder's own files: a full volume is told apart from
// other write failures.
TEST_F(TransferCopy, AWriteToAFullVolumeGivesTheOutOfSpaceCode) {
    struct Case {
        platform::FILE_FAULT_KIND kind;
        int32_t result;
        const char* line;
    };
    const Case cases[] = {
        {platform::FILE_FAULT_NO_SPACE, 212, "Target file : DISK_FULL"},
        {platform::FILE_FAULT_IO_ERROR, 204, "Target file : FILE_WRITE_FAILED"},
    };
    // Written before a fault hook exists, so the injected write fault can hit the copies alone.
    device_.Write("src/data.bin", Pattern(300000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test_support::LOG_CAPTURE log("power");
        queue_.Clear();
        filesys_test::FAULT_HOOK faults;
        faults.kind = c.kind;
        faults.FailAlways(platform::FILE_OP_WRITE);
        ASSERT_TRUE(AddCopy(src_.get(), "data.bin", dst_.get(), "out.bin", 0));
        RunToEnd();
        EXPECT_EQ(Result(0), c.result);
        EXPECT_EQ(log.Count("power", 1, c.line), 1) << log.Dump();
        // The specific line must replace the general one, not appear beside it.
        EXPECT_EQ(log.Count("power", 1, "Target file : Unspecified error"), 0) << log.Dump();
    }
}

TEST_F(TransferCopy, AStopDuringACopyEndsItWithResult2AfterTheCurrentBlocks) {
    MEMORY_DIR source(true, false);
    MEMORY_DIR target(true, false);
    const size_t block = size_t(1) << 20;  // the pipe's
    const std::string bytes = Pattern(40 * block);
    source.Put("big.bin", bytes);
    // The writer waits past its third block until the stop is asked for,
    // so a slow machine cannot let the copy end before the stop; the
    // remaining blocks then take longer than one watch interval.
    target.writeDelayMs = 20;
    // The limit is 3 MiB, so 37 of the 40 blocks are still to be written when the stop arrives.
    target.HoldWritesFrom(3 * block);
    ASSERT_TRUE(AddCopy(&source, "big.bin", &target, "big.bin", 0));
    ASSERT_TRUE(queue_.Start());
    ASSERT_TRUE(target.WaitUntilWriteHeld());
    // This call must return while the writer is still held, since the release comes after it;
    // waiting here for the end would block for good.
    queue_.Stop(false);
    target.ReleaseWrites();
    queue_.WaitForEnd();
    EXPECT_FALSE(queue_.IsRunning());
    EXPECT_EQ(Result(0), 2);
    const std::string written = target.Content("big.bin");
    EXPECT_LT(written.size(), bytes.size());
    // A remainder of 0 shows that the block in progress was finished whole and not cut off by the
    // stop.
    EXPECT_EQ(written.size() % block, 0u);
    EXPECT_TRUE(written == bytes.substr(0, written.size()));
}

TEST_F(TransferCopy, ResumableCopiesCheckpointAndResumeWithTheWholeFileDigest) {
    MEMORY_DIR source(false, true);  // alternate, read-only: small blocks
    MEMORY_DIR target(true, false);
    MEMORY_DIR checkpoints(true, false);
    // Long enough that however slow the machine, the copy cannot end before
    // the checkpoints the test waits for: its writes alone take 3 s.
    const std::string bytes = Pattern(6 * 1024 * 1024 + 77);
    source.Put("data.bin", bytes);
    target.writeDelayMs = 2;
    COPY_CHECKPOINT_REF ref;
    ref.directory = &checkpoints;
    ref.name = W(u"data.chk");
    queue_.SetResumable(true);
    queue_.SetBlockSize(4096);
    clock_.scale = 10;  // a second per watch tick: checkpoints come often

    ASSERT_TRUE(AddCopy(&source, "data.bin", &target, "data.bin", 0, false, false, ref));
    ASSERT_TRUE(queue_.Start());
    // Each record takes 112 bytes, so this waits for four. The checks below use the first three
    // positions, and the copy has to be still running when it is stopped.
    ASSERT_TRUE(WaitUntil([&] { return checkpoints.Content("data.chk").size() >= 4 * 112; }));
    // The result is read straight after this call, so the stop has to wait until the job has
    // ended, unlike the stop in the test above.
    queue_.Stop(true);
    ASSERT_EQ(Result(0), 2);

    // Records describe the bytes they count, at most one per 3000 ms.
    const std::string file = checkpoints.Content("data.chk");
    ASSERT_EQ(file.size() % 112, 0u);
    const size_t records = file.size() / 112;
    EXPECT_LT(records * 3000, clock_.Now() - 1000000);
    std::vector<int64_t> positions;
    for (size_t i = 0; i < records; ++i) {
        COPY_CHECKPOINT record;
        record.Decode(reinterpret_cast<const uint8_t*>(file.data()) + i * 112);
        if (!positions.empty()) {
            EXPECT_GT(record.position, positions.back());
        }
        positions.push_back(record.position);
        // Finishing the decoded context yields the digest of the bytes before the record's
        // position. It changes this local record alone; the stored one stays open for resuming.
        record.context.Final();
        EXPECT_EQ(record.context.GetDigest().ToHexString().GetText(),
                  Md5Hex(bytes.substr(0, size_t(record.position))));
    }
    const int64_t held = int64_t(target.Content("data.bin").size());
    // Guarantees that the offset used below, ten bytes past the second record, lies inside what
    // the target already holds.
    ASSERT_GE(held, positions[2] + 10);

    // Started again inside the target: from the last record at or before it.
    queue_.Clear();
    target.writeDelayMs = 0;
    ASSERT_TRUE(AddCopy(&source, "data.bin", &target, "data.bin", positions[1] + 10, false, false, ref));
    RunToEnd();
    EXPECT_EQ(Result(0), 0);
    // The copy steps back from the requested offset to the record before it, because a digest can
    // be continued just from a saved context.
    EXPECT_EQ(queue_.GetJob(0)->startOffset, positions[1]);
    EXPECT_TRUE(target.Content("data.bin") == bytes);
    // Matches the digest of the full file although this run read just the later part, so the saved
    // context was carried on.
    EXPECT_EQ(queue_.GetJob(0)->digest.ToHexString().GetText(), Md5Hex(bytes));
    // A finished copy has no more use for its checkpoints, and leftover records could mislead a
    // later copy under the same name.
    EXPECT_FALSE(checkpoints.Has("data.chk"));
}

TEST_F(TransferCopy, AResumableCopyDigestsItsTargetAndAPlainOneDoesNot) {
    const std::string bytes = Pattern(200000);
    device_.Write("src/a.bin", bytes);
    // Runs first, while the queue still has its default setting, to show that digests have to be
    // switched on.
    ASSERT_TRUE(AddCopy(src_.get(), "a.bin", dst_.get(), "plain.bin", 0));
    RunToEnd();
    EXPECT_TRUE(queue_.GetJob(0)->digest.IsZero());
    queue_.Clear();
    queue_.SetResumable(true);
    ASSERT_TRUE(AddCopy(src_.get(), "a.bin", dst_.get(), "digested.bin", 0));
    // Clearing has removed the plain job, so index 0 now means the digested copy.
    RunToEnd();
    EXPECT_EQ(Result(0), 0);
    EXPECT_EQ(queue_.GetJob(0)->digest.ToHexString().GetText(), Md5Hex(bytes));
    EXPECT_TRUE(device_.Read("dst/digested.bin") == bytes);
}

}  // namespace

}  // namespace transfer_copy_test
