/*
 * Runs write-file jobs through the engine's main queue and checks what they leave on the device:
 * bytes, size, digest, progress and no stray temporary files. A test adds jobs through the
 * engine's sink, RunToEnd starts the queue and polls until it stops, and the outcome is read from
 * the job records in the queue. The failure tests block the parent folder, put a folder in the
 * target's place or make writes fail through process-wide hooks, then check that what stood there
 * before survives. The conversion of wide text to UTF-8 is also tested by itself, without an
 * engine.
 */
#include "app/engine/ini_file_writer_job.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/engine/mergebox_engine.h"
#include "app/engine/transfer_job_sink.h"
#include "app/engine/wide_content.h"
#include "filesys/transfer_queue.h"
#include "filesys/transfer_results.h"
#include "platform/file_fault_hook.h"
#include "platform/retry_clock.h"
#include "tests/app/engine_test_support.h"

namespace {

using namespace engine_test;

class IniFileWriterJob : public ENGINE_ENVIRONMENT {
protected:
    void SetUp() override {
        ENGINE_ENVIRONMENT::SetUp();
        engine = Engine();
        ASSERT_NE(engine, nullptr);
        std::filesystem::create_directories(Host("/dev"));  // the device's volume
    }
    TRANSFER& Queue() { return engine->GetMainQueue(); }
    // The queue works in the background, so this polls up to 1000 times with sleeps of 5 ms, at
    // least five seconds, before it counts the run as hung. The ASSERTs leave only this helper:
    // after a failure here the calling test still goes on to its own checks.
    void RunToEnd() {
        ASSERT_TRUE(Queue().Start());
        for (int i = 0; i < 1000 && Queue().IsRunning(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(Queue().IsRunning());
    }
    bool TempFilesLeft() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Host("/dev"))) {
            if (entry.path().string().find(".tmp") != std::string::npos) return true;
        }
        return false;
    }

    MERGEBOX_ENGINE* engine = nullptr;
};

TEST_F(IniFileWriterJob, WritesExactlyTheContentAndDigestsIt) {
    struct Case {
        const char* name;
        const char* before;  // the target before the job (null: none)
        bool wide;
        std::u16string wideContent;
        std::string content;  // the bytes the file must hold
    };
    // The second case puts 6 bytes over a longer file: writing in place without cutting the file
    // would leave the old tail, which the size check below would show. The literal in the last
    // case is split after \x9F because the "e" would otherwise be read as another hex digit.
    const Case cases[] = {
        {"new file in a new folder", nullptr, false, u"", "[status]\r\nfree=12\r\n"},
        {"a longer file is replaced whole", "[status]\r\nfree=1234567890\r\ntotal=99\r\n", false, u"", "free=1"},
        {"empty content", "old", false, u"", ""},
        {"wide content as UTF-8 without a mark", nullptr, true, u"os=Gr\u00fc\u00dfe \U0001F600",
         "os=Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80"},
    };
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "/dev/status/device_status.ini";
        if (c.before) Write(path, c.before);
        if (c.wide) {
            ASSERT_TRUE(sink->AddWriteFileWide(Wide(path), WSTRING::ConstructCopy(c.wideContent.c_str())));
        } else {
            ASSERT_TRUE(sink->AddWriteFile(Wide(path), CSTRING::ConstructFromChars(c.content.data(),
                                                                                   int32_t(c.content.size()))));
        }
        // The size is known once the job is added, before the queue starts, and counts encoded
        // bytes: the wide case has 11 UTF-16 units but 15 bytes.
        EXPECT_EQ(Queue().GetJob(0)->bytesToTransfer, int64_t(c.content.size()));
        RunToEnd();
        const JOBINFO* job = Queue().GetJob(0);
        EXPECT_EQ(job->result, 0);
        EXPECT_TRUE(Read(path) == c.content);
        EXPECT_EQ(std::filesystem::file_size(Host(path)), c.content.size());
        EXPECT_TRUE(job->digest.Equals(Md5Of(c.content)));
        EXPECT_FALSE(TempFilesLeft());
        int64_t done = 0, total = 0;
        Queue().GetProgress(done, total);
        EXPECT_EQ(done, total);
        // The next case reads its job at index 0 again, and a case without a "before" text needs
        // the folder and the file gone.
        sink->Reset();
        std::filesystem::remove_all(Host("/dev/status"));
    }
}

TEST_F(IniFileWriterJob, AParentThatCannotBeMadeFailsWithoutAFile) {
    // A plain file takes the place of a parent folder, so "sub" cannot be created below it.
    Write("/dev/blocker", "a file where a folder should be");
    Write("/dev/after.bin", "x");
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    ASSERT_TRUE(sink->AddWriteFile(Wide("/dev/blocker/sub/device_status.ini"), CSTRING::ConstructLiteral("a=1")));
    // This second job is a marker: its file survives only if the queue stops at the failed write
    // before it.
    ASSERT_TRUE(sink->AddDelete(Wide("/dev/after.bin"), 0));
    RunToEnd();
    EXPECT_EQ(Queue().GetJob(0)->result, TRANSFER_PARENT_NOT_CREATED);
    EXPECT_TRUE(Queue().GetJob(0)->digest.IsZero());
    EXPECT_EQ(log_.Count("mergebox", 1, "INI_FILE_WRITER_JOB::Execute() Could not create: /dev/blocker/sub/device_status.ini"),
              1)
        << log_.Dump();
    EXPECT_EQ(Read("/dev/blocker"), "a file where a folder should be");
    EXPECT_FALSE(TempFilesLeft());
    // The queue stopped there.
    EXPECT_TRUE(Exists("/dev/after.bin"));
}

TEST_F(IniFileWriterJob, ATargetThatCannotBeReplacedKeepsItsContent) {
    // A folder stands where the file should go: nothing is written over it.
    std::filesystem::create_directories(Host("/dev/status/device_status.ini"));
    // The inner file shows whether the folder was emptied or replaced on the way to the failure.
    Write("/dev/status/device_status.ini/inner", "kept");
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    ASSERT_TRUE(sink->AddWriteFile(Wide("/dev/status/device_status.ini"), CSTRING::ConstructLiteral("a=1")));
    RunToEnd();
    EXPECT_GE(Queue().GetJob(0)->result, 200);
    EXPECT_EQ(Read("/dev/status/device_status.ini/inner"), "kept");
    EXPECT_FALSE(TempFilesLeft());
}

// Every write and flush fails; retries pass without waiting.
class FAILING_WRITES : public platform::FILE_FAULT_HOOK, public platform::RETRY_CLOCK {
public:
    // The hooks are process-wide, so they are in force for as long as the object lives, and only
    // one such object can be active at a time.
    FAILING_WRITES() {
        platform::SetFileFaultHook(this);
        platform::SetRetryClock(this);
    }
    ~FAILING_WRITES() override {
        platform::SetFileFaultHook(nullptr);
        platform::SetRetryClock(nullptr);
    }
    // Only writing and flushing fail. Other operations go through, so the job gets as far as
    // putting out data before it is stopped.
    bool Fail(platform::FILE_OPERATION operation) override {
        return operation == platform::FILE_OP_WRITE || operation == platform::FILE_OP_FLUSH;
    }
    // Time moves 10 on with every reading, so a retry loop that waits for a deadline reaches it
    // even without sleeping. From the start value, Now() gives 1000010; after Sleep(500) the next
    // Now() gives 1000520.
    uint64_t Now() override { return now_ += 10; }
    void Sleep(uint32_t ms) override { now_ += ms; }

private:
    std::atomic<uint64_t> now_{1000000};
};

TEST_F(IniFileWriterJob, AFailedWriteLeavesTheOldFileWhole) {
    const std::string old = "[status]\r\nfree=1234\r\n";
    Write("/dev/status/device_status.ini", old);
    TRANSFER_JOB_SINK* sink = engine->GetMainSink();
    ASSERT_TRUE(sink->AddWriteFile(Wide("/dev/status/device_status.ini"), CSTRING::ConstructLiteral("free=1")));
    {
        // The faults begin after the old file and the job are in place, and end with this block,
        // before the results are read back.
        FAILING_WRITES failing;
        RunToEnd();
    }
    EXPECT_GE(Queue().GetJob(0)->result, 200);
    EXPECT_TRUE(Queue().GetJob(0)->digest.IsZero());
    EXPECT_EQ(Read("/dev/status/device_status.ini"), old);
    EXPECT_FALSE(TempFilesLeft());
}

TEST(WideContent, EncodesUtf16AsUtf8) {
    struct Case {
        std::u16string text;
        std::string bytes;
    };
    const Case cases[] = {
        {u"", ""},
        {u"ini=1", "ini=1"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U00010348", "\xF0\x90\x8D\x88"},
        {std::u16string(1, char16_t(0xD800)) + u"a", "\xEF\xBF\xBD" "a"},  // unpaired
        {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const CSTRING encoded = EncodeWideContent(WSTRING::ConstructCopy(c.text.c_str()));
        EXPECT_EQ(std::string(encoded.GetText(), size_t(encoded.GetLength())), c.bytes);
    }
}

}  // namespace
