/*
 * Checks that the reporter turns direct calls and file error events into lines of the "main" log
 * channel at level 1, and that events stop reaching it once it is destroyed. The fixture makes a
 * fresh event server the global one before each test, and the reporter and the fired events meet
 * through that server. CACHE_LOG captures the lines, so it is created before the reporter in the
 * tests that count them.
 */
#include "kvcore/implementation/empty_file_problem_reporter.h"

#include <gtest/gtest.h>

#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/event_types.h"
#include "tests/kvcore/cache_test_support.h"

using cache_test::CACHE_LOG;

namespace {

class ReporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = new EVENT_SERVER();
        EVENT_SERVER::SetGlobal(server_);
    }
    void TearDown() override {
        // The global pointer is cleared before the server is deleted, so it does not point at a
        // dead object.
        EVENT_SERVER::SetGlobal(nullptr);
        delete server_;
    }
    static void FireAll(const CSTRING& name) {
        IEVENT_SERVER* server = GetGlobalEventServer();
        // Each event carries the address of the file name, and the listeners run inside Fire, so
        // the caller's string only has to live through the call.
        FILE_CHECKSUM_ERROR_EVENT::Fire(FILE_CHECKSUM_ERROR_EVENT::GetSignal(server), &name);
        FILE_RENAME_ERROR_EVENT::Fire(FILE_RENAME_ERROR_EVENT::GetSignal(server), &name);
        FILE_DISAPPEARED_ERROR_EVENT::Fire(FILE_DISAPPEARED_ERROR_EVENT::GetSignal(server), &name);
    }

    EVENT_SERVER* server_ = nullptr;
};

TEST_F(ReporterTest, ReportsGoToTheMainChannelAtLevelOne) {
    CACHE_LOG log;
    EMPTY_FILE_PROBLEM_REPORTER reporter;
    IFILE_PROBLEM_REPORTER& service = reporter;
    service.MissingSet(2);
    service.OnFileReadError(CSTRING::ConstructLiteral("maps/a.bin"));
    EXPECT_EQ(log.Count("main", 1, "EMPTY_FILE_PROBLEM_REPORTER::MissingSet: 2"), 1) << log.Dump();
    EXPECT_EQ(log.Count("main", 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileReadError, file: maps/a.bin"), 1)
        << log.Dump();
}

TEST_F(ReporterTest, TheFileErrorEventsAreLoggedOncePerFireUntilTheReporterGoes) {
    CACHE_LOG log;
    const CSTRING name = CSTRING::ConstructLiteral("voice/info.ini");
    {
        EMPTY_FILE_PROBLEM_REPORTER reporter;
        IEVENT_SERVER* server = GetGlobalEventServer();
        FILE_RENAME_ERROR_EVENT::Fire(FILE_RENAME_ERROR_EVENT::GetSignal(server), &name);
        EXPECT_EQ(log.Count("main", 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileRenameError, file: voice/info.ini"), 1);
        FILE_RENAME_ERROR_EVENT::Fire(FILE_RENAME_ERROR_EVENT::GetSignal(server), &name);
        EXPECT_EQ(log.Count("main", 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileRenameError, file: voice/info.ini"), 2);
        // Adds one line per event type: the two rename lines from before become three, and with
        // one checksum and one disappeared line the log holds five.
        FireAll(name);
        EXPECT_EQ(log.Count("main", 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileChecksumError, file: voice/info.ini"), 1);
        EXPECT_EQ(log.Count("main", 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileDisappearedError, file: voice/info.ini"),
                  1);
        EXPECT_EQ(log.Count("main", 1, "EMPTY_FILE_PROBLEM_REPORTER::OnFileRenameError, file: voice/info.ini"), 3);
        EXPECT_EQ(log.Lines().size(), 5u) << log.Dump();
    }
    // The reporter was destroyed at the end of the block. Had its connections survived, these
    // three events would raise the count from 5 to 8.
    FireAll(name);
    EXPECT_EQ(log.Lines().size(), 5u) << log.Dump();
}

// A derived reporter receives the events through its own operations.
class COUNTING_REPORTER : public EMPTY_FILE_PROBLEM_REPORTER {
public:
    // Counts instead of logging, so the test can tell this override from the base operation.
    void OnFileDisappearedError(const CSTRING&) override { ++disappeared; }
    int disappeared = 0;
};

TEST_F(ReporterTest, EventsReachTheOperationsOfADerivedReporter) {
    COUNTING_REPORTER reporter;
    const CSTRING name = CSTRING::ConstructLiteral("x");
    // The connection is made by the base class, so the count reaches 1 only if its handler calls
    // the operation virtually.
    FILE_DISAPPEARED_ERROR_EVENT::Fire(FILE_DISAPPEARED_ERROR_EVENT::GetSignal(GetGlobalEventServer()), &name);
    EXPECT_EQ(reporter.disappeared, 1);
}

}  // namespace
