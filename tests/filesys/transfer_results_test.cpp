/*
 * Tests the conversion from stream error numbers to job result codes, the lookup from a result
 * code back to its log line, and the state and sink ownership of a job record. The conversion
 * functions differ for source and target and each writes one log line as it returns its code, so
 * the tests capture the log around the calls. The lookup has to agree with those lines but stays
 * silent itself.
 */
#include "filesys/transfer_results.h"

#include <gtest/gtest.h>

#include <atomic>

#include "filesys/job_info.h"
#include "tests/filesys/transfer_test_support.h"
#include "tests/support/log_capture.h"

namespace {

TEST(TransferResults, MapStreamErrorsWithTheirLinesAndLevels) {
    struct Case {
        int32_t error;
        int32_t source;
        // Varies by row: 2 where the source falls back to "Unspecified error", otherwise 1. The
        // target needs no such field because its line is expected at level 1 in every row, even
        // the unspecified one.
        int sourceLevel;
        const char* sourceLine;
        int32_t target;
        const char* targetLine;
    };
    // The two sides differ for the same number: error 7 gives 110 for a source, which has no line
    // for a failed write, but 204 for a target. Errors 0 and 1 also map to the unspecified codes,
    // so a failure that carries no error number still ends with a nonzero result.
    const Case cases[] = {
        {2, 100, 1, "Source file : DEVICE_NOT_FOUND", 200, "Target file : DEVICE_NOT_FOUND"},
        {3, 101, 1, "Source file : DEVICE_REJECTED", 201, "Target file : DEVICE_REJECTED"},
        {4, 102, 1, "Source file : DEVICE_TIMEOUT", 202, "Target file : DEVICE_TIMEOUT"},
        {5, 103, 1, "Source file : DEVICE_BUSY", 203, "Target file : DEVICE_BUSY"},
        {6, 104, 1, "Source file : FILE_READ_FAILED", 104, "Target file : FILE_READ_FAILED"},
        {7, 110, 2, "Source file : Unspecified error", 204, "Target file : FILE_WRITE_FAILED"},
        {8, 106, 1, "Source file : PERMISSION_DENIED", 206, "Target file : PERMISSION_DENIED"},
        {9, 107, 1, "Source file : FILE_NOT_FOUND", 207, "Target file : FILE_NOT_FOUND"},
        {10, 105, 1, "Source file : SEEK_FAILED", 205, "Target file : SEEK_FAILED"},
        {11, 108, 1, "Source file : DATA_PROBLEM", 208, "Target file : DATA_PROBLEM"},
        {12, 109, 1, "Source file : FILE_OPEN_FAILED", 209, "Target file : FILE_OPEN_FAILED"},
        {13, 111, 1, "Source file : GETSIZE_FAILED", 211, "Target file : Unspecified error"},
        {14, 3, 1, "Source file : EXTRACT_FAILED", 3, "Target file : EXTRACT_FAILED"},
        {15, 110, 2, "Source file : Unspecified error", 211, "Target file : Unspecified error"},
        {16, 110, 2, "Source file : Unspecified error", 108,
         "Source file: DATA PROBLEM (AntiVirus program causing problem?)"},
        {0, 110, 2, "Source file : Unspecified error", 211, "Target file : Unspecified error"},
        {1, 110, 2, "Source file : Unspecified error", 211, "Target file : Unspecified error"},
    };
    for (const Case& c : cases) {
        // A new capture for each row keeps indexes 0 and 1 on this row's lines; the source call
        // runs first, so its line is lines[0].
        test_support::LOG_CAPTURE log("power");
        EXPECT_EQ(TransferSourceResult(c.error), c.source) << c.error;
        EXPECT_EQ(TransferTargetResult(c.error), c.target) << c.error;
        const auto lines = log.Lines();
        // This has to be an ASSERT, since the checks below index both entries.
        ASSERT_EQ(lines.size(), 2u) << log.Dump();
        EXPECT_EQ(lines[0].text, c.sourceLine);
        EXPECT_EQ(lines[0].level, c.sourceLevel);
        EXPECT_EQ(lines[1].text, c.targetLine);
        EXPECT_EQ(lines[1].level, 1);
    }
}

// A failed job's result names its cause where one line alone gives the
// code; a code that two different lines give, or none, names nothing.
TEST(TransferResults, AResultCodeNamesItsLineOnlyWhenOneLineGivesIt) {
    struct Case {
        int32_t code;
        const char* line;  // null: none
    };
    // Code 110 comes from several errors, but always with the same text, so it can still be named.
    // Code 104 comes from error 6 on both sides with different texts, and 108 from source error 11
    // and target error 16, so neither can.
    const Case cases[] = {
        {212, "Target file : DISK_FULL"},
        {204, "Target file : FILE_WRITE_FAILED"},
        {100, "Source file : DEVICE_NOT_FOUND"},
        {110, "Source file : Unspecified error"},
        {211, "Target file : Unspecified error"},
        {104, nullptr},  // FILE_READ_FAILED of the source or of the target
        {108, nullptr},  // DATA_PROBLEM, or no byte written
        {3, nullptr},
        {0, nullptr},
        {2, nullptr},
        {301, nullptr},
    };
    for (const Case& c : cases) {
        test_support::LOG_CAPTURE log("power");
        const char* line = TransferResultText(c.code);
        if (c.line == nullptr) {
            // The message is built only when the check fails, and then line is not null, so
            // streaming it is valid.
            EXPECT_EQ(line, nullptr) << c.code << ": " << line;
        } else {
            ASSERT_NE(line, nullptr) << c.code;
            EXPECT_STREQ(line, c.line);
        }
        EXPECT_EQ(log.Lines().size(), 0u) << "naming logs nothing";
    }
}

TEST(JobInfo, AFreshRecordIsEmpty) {
    JOBINFO job;
    EXPECT_EQ(job.type, JOB_NONE);
    EXPECT_EQ(job.id, -1);
    EXPECT_EQ(job.result, 0);
    EXPECT_EQ(job.expectedSize, 0);
    EXPECT_EQ(job.bytesToTransfer, 0);
    EXPECT_EQ(job.startOffset, 0);
    EXPECT_EQ(job.sourceRoot, nullptr);
    EXPECT_EQ(job.sourceDirectory, nullptr);
    EXPECT_EQ(job.sourceStream, nullptr);
    EXPECT_EQ(job.targetDirectory, nullptr);
    EXPECT_EQ(job.sink.Get(), nullptr);
    EXPECT_FALSE(job.sink.IsOwned());
    EXPECT_EQ(job.startedListener, nullptr);
    EXPECT_EQ(job.finishedListener, nullptr);
    EXPECT_EQ(job.reachedListener, nullptr);
    EXPECT_EQ(job.checkpoint.directory, nullptr);
    EXPECT_TRUE(job.checkpoint.name.IsEmpty());
    EXPECT_TRUE(job.digest.IsZero());
    // One sum covers the flags: with each at 0 or 1 it is zero only if all are clear. A failure
    // does not tell which one was set.
    EXPECT_EQ(job.finished + job.handled + job.ignoreErrors + job.acceptEmptyCopy + job.alreadyComplete +
                  job.cancelRequested.load() + job.resumeFromTarget + job.createParentDirectories,
              0);
}

TEST(JobInfo, DestroysTheSinkOnlyWhenItOwnsIt) {
    std::atomic<bool> destroyed{false};
    transfer_test::TEST_SINK sink;
    sink.destroyed = &destroyed;
    {
        JOBINFO job;
        job.sink.Borrow(&sink);
        // TakeOwned hands out nothing for a borrowed sink, so a caller cannot end up deleting an
        // object that belongs to someone else.
        EXPECT_TRUE(job.sink.TakeOwned() == nullptr);
        EXPECT_EQ(job.sink.Get(), &sink);  // a borrowed sink stays
    }
    EXPECT_FALSE(destroyed.load());

    std::atomic<bool> ownedDestroyed{false};
    auto* owned = new transfer_test::TEST_SINK();
    owned->destroyed = &ownedDestroyed;
    {
        JOBINFO job;
        job.sink.Own(std::unique_ptr<STREAM_SINK>(owned));
        EXPECT_EQ(job.sink.Get(), owned);
    }
    // Only the flag may be read here: the job has deleted the sink, and owned now dangles.
    EXPECT_TRUE(ownedDestroyed.load());
    // The local sink dies at the end of the test; with the pointer cleared its destructor sets no
    // flag.
    sink.destroyed = nullptr;
}

}  // namespace
