// OSFILE over real files in a temporary device root; failures come from the
// fault hook and every pause goes to a clock that never waits.
#include "filesys/osfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/hash128.h"
#include "basic/memory_buffer.h"
#include "filesys/file_events.h"
#include "filesys/file_info.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/interface/callback_holder.h"
#include "tests/support/log_capture.h"
#include "tests/filesys/filesys_test_support.h"

using filesys_test::DEVICE_ROOT;
using filesys_test::FAKE_RETRY_CLOCK;
using filesys_test::FAULT_HOOK;
using platform::FILE_OP_FLUSH;
using platform::FILE_OP_OPEN;
using platform::FILE_OP_READ;
using platform::FILE_OP_SEEK;
using platform::FILE_OP_SIZE;
using platform::FILE_OP_WRITE;

namespace {

// Keeps copies of the path text and the position, because the record behind the pointer belongs to
// whoever fires the event, while the test looks at the values after Seek has returned.
struct SEEK_ERRORS {
    void On(const FILE_PROBLEM_INFO* info) { seen.push_back({std::string(info->path.GetText()), info->position}); }
    std::vector<std::pair<std::string, int32_t>> seen;
};

// Collects the reported milliseconds in order, so that a test can compare the number of events and
// their values in one step.
struct BLOCKED_REPORTS {
    void On(const int32_t* ms) { seen.push_back(*ms); }
    std::vector<int32_t> seen;
};

// Sets up the global event server, a repository and an origin that points at "data" in the
// temporary device root. Each test keeps its files in local variables, so they close at the end of
// the test body, while the servers deleted in TearDown still exist.
class OsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        events_ = new EVENT_SERVER();
        EVENT_SERVER::SetGlobal(events_);
        // The repository is handed the address of this member, which outlives it: TearDown deletes
        // the repository before the fixture's members are destroyed.
        executable_ = MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
        repository_ = new REPOSITORY(&executable_);
        std::filesystem::create_directories(root_.file("data"));
        // The same folder in two spellings. basePath finds the file on the device and appears in
        // error reports ("/data/t.bin"); directoryPath is what GetName puts in front
        // ("\\data\\t.bin").
        origin_.basePath = CSTRING::ConstructLiteral("/data");
        origin_.directoryPath = WSTRING::ConstructLiteral(u"\\data");
        origin_.canWrite = true;
        // The flush setting is static and so shared by all OSFILE objects; a value left behind
        // would change the flush counts of another test.
        OSFILE::SetFlushFilesAfterWrite(0);
    }
    // Runs after a failed ASSERT too, so a test that stops while the flush setting is 4096 does
    // not pass it on. The repository goes first, while the event server is still registered, and
    // the global pointer is cleared before the server it points to is deleted.
    void TearDown() override {
        OSFILE::SetFlushFilesAfterWrite(0);
        delete repository_;
        EVENT_SERVER::SetGlobal(nullptr);
        delete events_;
    }

    // The defaults open an existing file for reading. Tests that write pass bits 3 (read and
    // write) and disposition 2 (create always).
    std::unique_ptr<OSFILE> Open(const char* path, uint32_t bits = 1, int32_t disposition = 3) {
        // Starts at a value that is neither expected result, so an open that leaves the error
        // unset fails the check below: 0 is required with a file, 12 without one.
        int32_t error = -1;
        std::unique_ptr<OSFILE> file(OSFILE::Open(origin_, CSTRING::ConstructCopy(path), bits, disposition, &error));
        EXPECT_EQ(error, file ? 0 : 12);
        return file;
    }
    // Creates "data/t.bin" anew and opens it for reading only. The result is null if the open
    // failed.
    std::unique_ptr<OSFILE> OpenWith(const std::string& content) {
        testing_support::WriteFile(root_.file("data/t.bin"), content);
        return Open("t.bin");
    }

    DEVICE_ROOT root_;
    FAKE_RETRY_CLOCK clock_;
    FAULT_HOOK faults_;
    EVENT_SERVER* events_ = nullptr;
    MODULE_RECORD executable_;
    REPOSITORY* repository_ = nullptr;
    OSFILE_ORIGIN origin_;
};

TEST_F(OsFileTest, OpensReadsAndNamesAFileBelowItsDirectory) {
    auto file = OpenWith("0123456789");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(filesys_test::Text(file->GetName()), u"\\data\\t.bin");
    EXPECT_EQ(file->GetSize(), 10);
    char buffer[4];
    EXPECT_EQ(file->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(file->GetPosition(), 4);
    EXPECT_EQ(file->GetStreamFlags(), 0u);
    EXPECT_TRUE(file->IsSeekable());
    // Opened with bits 1, yet not read-only: this flag tells of a directory that cannot write, as
    // the test of such a directory shows, and not of the bits asked for.
    EXPECT_FALSE(file->IsReadOnly());
    EXPECT_EQ(file->GetObjectSize(), sizeof(OSFILE));
}

TEST_F(OsFileTest, AMissingFileFailsTheOpenWithTwelve) {
    // The error code itself is checked inside the helper, which expects 12 whenever no file comes
    // back.
    EXPECT_EQ(Open("missing.bin"), nullptr);
}

TEST_F(OsFileTest, NamesResolveIgnoringCase) {
    testing_support::WriteFile(root_.file("Cased/Sub/T.Bin"), "abc");
    // The case differs in each part of the path: "/cASED" for "Cased", "sub" for "Sub" and "t.bin"
    // for "T.Bin".
    origin_.basePath = CSTRING::ConstructLiteral("/cASED");
    auto file = Open("sub/t.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), 3);
}

TEST_F(OsFileTest, AReadThatFailsOnceIsRetriedAfterAReopenAtThePosition) {
    test_support::LOG_CAPTURE log;
    auto file = OpenWith("0123456789");
    char buffer[4];
    // Moves the position off zero. A reopened file starts at 0, so without a seek back to 3 the
    // retried read would return "0123" instead of "3456".
    ASSERT_EQ(file->Read(buffer, 3), 3);
    faults_.FailNext(FILE_OP_READ, 1);
    EXPECT_EQ(file->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "3456");
    EXPECT_EQ(file->GetError(), 0);
    EXPECT_EQ(file->GetPosition(), 7);
    EXPECT_EQ(log.Count("OSFILE::Read Retry"), 1) << log.Dump();
    EXPECT_EQ(log.Count("OSFILE::Read Retry. File: t.bin Count: 0 Waittime: 0"), 1) << log.Dump();
    // The first retry has a wait of 0, and such a wait does not reach the clock as a sleep.
    EXPECT_TRUE(clock_.sleeps.empty());
}

TEST_F(OsFileTest, AReadThatAlwaysFailsGivesUpAfterFiveAttemptsAndReportsOnce) {
    test_support::LOG_CAPTURE log;
    auto file = OpenWith("0123456789");
    char buffer[4];
    ASSERT_EQ(file->Read(buffer, 3), 3);
    // Drops the open and the three-byte read from the counts, so that they cover the failing read
    // alone.
    faults_.ResetCounts();
    faults_.FailAlways(FILE_OP_READ);
    EXPECT_EQ(file->Read(buffer, 4), -1);
    EXPECT_EQ(faults_.Calls(FILE_OP_READ), 5);
    // After the first retry without a wait, the pauses grow with the square of the retry count:
    // 200 * 1, 200 * 4, 200 * 9 and 200 * 16.
    EXPECT_EQ(clock_.sleeps, (std::vector<uint32_t>{200, 800, 1800, 3200}));
    // The error code names the operation that gave up. In these tests 6 is a read, 7 a write, 10 a
    // seek, 12 an open and 13 a size query.
    EXPECT_EQ(file->GetError(), 6);
    // A read that gave up leaves the position where it began, so the caller can simply repeat it;
    // the read after the fault is healed returns "34", the bytes at 3.
    EXPECT_EQ(file->GetPosition(), 3);
    EXPECT_EQ(log.Count("OSFILE::ReadFile failed, sending event (t.bin, 3)."), 1) << log.Dump();
    // The reporter of last choice logs what it was given.
    EXPECT_EQ(log.Count("EMPTY_FILE_PROBLEM_REPORTER::OnFileReadError, file: /data/t.bin"), 1) << log.Dump();
    // One line per failed attempt, with waits of 0, 200, 800, 1800 and 3200, while the failure
    // message and the event come once for the whole call.
    EXPECT_EQ(log.Count("OSFILE::Read Retry"), 5);

    // The card is back: the next read starts afresh.
    faults_.Heal(FILE_OP_READ);
    EXPECT_EQ(file->Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "34");
    EXPECT_EQ(file->GetError(), 0);
}

TEST_F(OsFileTest, AReadWhoseReopenFailsSkipsTheReadUntilTheFileIsBack) {
    auto file = OpenWith("0123456789");
    faults_.ResetCounts();
    faults_.FailNext(FILE_OP_READ, 1);
    // The file is already open here, so both faults hit reopens. The read fails, the reopen after
    // no wait fails, the one after 200 ms fails, and the one after 800 ms succeeds; then the
    // second read gets its data. That makes two reads, three opens and two sleeps.
    faults_.FailNext(FILE_OP_OPEN, 2);
    char buffer[2];
    EXPECT_EQ(file->Read(buffer, 2), 2);
    EXPECT_EQ(faults_.Calls(FILE_OP_READ), 2);  // not tried while the file was away
    EXPECT_EQ(faults_.Calls(FILE_OP_OPEN), 3);
    EXPECT_EQ(clock_.sleeps, (std::vector<uint32_t>{200, 800}));
}

TEST_F(OsFileTest, FiveFailingWritesWithGoodReopensGiveMinusOneAndKeepThePosition) {
    auto file = Open("w.bin", 3, 2);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("abc", 3), 3);
    faults_.ResetCounts();
    faults_.FailAlways(FILE_OP_WRITE);
    // Each of the five failed writes is followed by a reopen that works, which is why both counts
    // are 5 and the error is that of the write (7), not of an open.
    EXPECT_EQ(file->Write("defg", 4), -1);
    EXPECT_EQ(faults_.Calls(FILE_OP_WRITE), 5);
    EXPECT_EQ(faults_.Calls(FILE_OP_OPEN), 5);
    EXPECT_EQ(file->GetPosition(), 3);
    EXPECT_EQ(file->GetError(), 7);

    faults_.Heal(FILE_OP_WRITE);
    // Lands at offset 3, right behind "abc". The file content checked below would show it if a
    // failed attempt had left part of "defg" behind or had moved the position.
    EXPECT_EQ(file->Write("XY", 2), 2);
    // Closes the file before its content is read back through another path.
    file.reset();
    EXPECT_EQ(testing_support::ReadFile(root_.file("data/w.bin")), "abcXY");
}

TEST_F(OsFileTest, AWriteWhoseReopenFailsForGoodEndsAtOnce) {
    auto file = Open("w.bin", 3, 2);
    faults_.ResetCounts();
    faults_.FailAlways(FILE_OP_WRITE);
    faults_.FailAlways(FILE_OP_OPEN);
    // One write fails, then all five reopen attempts fail, and the write is not tried again
    // without a file. The error left is therefore 12 from the open and not 7 from the write.
    EXPECT_EQ(file->Write("abc", 3), -1);
    EXPECT_EQ(faults_.Calls(FILE_OP_WRITE), 1);
    EXPECT_EQ(faults_.Calls(FILE_OP_OPEN), 5);
    EXPECT_EQ(file->GetError(), 12);
    EXPECT_EQ(file->GetPosition(), 0);
}

TEST_F(OsFileTest, ASeekThatFailsForGoodFiresTheSeekErrorEvent) {
    SEEK_ERRORS errors;
    CALLBACK_HOLDER holder;
    FILE_SEEK_ERROR_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(&errors, &SEEK_ERRORS::On), nullptr,
                                   100);
    auto file = OpenWith("0123456789");
    ASSERT_TRUE(file->Seek(4, 0));
    // Set only after the seek to 4 has succeeded, so that the failure starts from a known position
    // other than 0.
    faults_.FailAlways(FILE_OP_SEEK);
    EXPECT_FALSE(file->Seek(8, 0));
    EXPECT_EQ(file->GetError(), 10);
    EXPECT_EQ(file->GetPosition(), 4);
    // The retries inside one Seek call do not fire the event one by one; it comes once, when the
    // call gives up.
    ASSERT_EQ(errors.seen.size(), 1u);
    EXPECT_EQ(errors.seen[0].first, "/data/t.bin");
    // The event carries the position the file still has, 4, and not the target 8.
    EXPECT_EQ(errors.seen[0].second, 4);
    holder.Reset(0);
}

TEST_F(OsFileTest, ASeekIsRetriedAfterAReopen) {
    auto file = OpenWith("0123456789");
    faults_.FailNext(FILE_OP_SEEK, 1);
    // Origin 2 counts from the end: 10 - 2 = 8.
    EXPECT_TRUE(file->Seek(-2, 2));
    EXPECT_EQ(file->GetPosition(), 8);
    EXPECT_EQ(file->GetError(), 0);
    char buffer[2];
    // GetPosition alone could be right while the reopened file stands elsewhere. Reading "89"
    // proves that the real position is 8 as well.
    EXPECT_EQ(file->Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "89");
}

TEST_F(OsFileTest, ASeekToThePositionMakesNoSystemCall) {
    auto file = OpenWith("0123456789");
    ASSERT_TRUE(file->Seek(6, 0));
    faults_.ResetCounts();
    EXPECT_TRUE(file->Seek(6, 0));
    // Origin 1 counts from the current position, so an offset of 0 names position 6 again.
    EXPECT_TRUE(file->Seek(0, 1));
    EXPECT_EQ(faults_.Calls(FILE_OP_SEEK), 0);
    // Shows that the hook does count seeks, so the 0 above means that no call was made.
    EXPECT_TRUE(file->Seek(2, 0));
    EXPECT_EQ(faults_.Calls(FILE_OP_SEEK), 1);
}

TEST_F(OsFileTest, TheBlockedEventFiresOnTheMainThreadOnlyAndAtMostEveryThreeSeconds) {
    BLOCKED_REPORTS reports;
    CALLBACK_HOLDER holder;
    MAIN_THREAD_BLOCKED_IN_FILE_READ_EVENT::Connect(GetGlobalEventServer(), &holder,
                                                    NewCallback(&reports, &BLOCKED_REPORTS::On), nullptr, 100);
    THREAD_SERVER* server = new THREAD_SERVER;
    server->Init();  // this thread becomes the main thread
    auto file = OpenWith("0123456789");
    faults_.FailAlways(FILE_OP_SEEK);

    // Pauses of 0, 200, 800, 1800 and 3200 ms: only the last attempt ends
    // more than 3000 ms after the start.
    EXPECT_FALSE(file->Seek(5, 0));
    EXPECT_EQ(reports.seen, (std::vector<int32_t>{6000}));

    // Another thread waits just as long and fires nothing.
    reports.seen.clear();
    // The lambda uses the file by reference; the join right after it keeps both threads from
    // touching the file at once and keeps the reference valid.
    std::thread other([&file] { EXPECT_FALSE(file->Seek(5, 0)); });
    other.join();
    EXPECT_TRUE(reports.seen.empty());

    // When the attempts themselves take time the event repeats, each time
    // more than 3000 ms after the last one.
    reports.seen.clear();
    clock_.step = 1500;
    EXPECT_FALSE(file->Seek(5, 0));
    // Each attempt now costs 1500 ms besides its wait. The second ends at 1500 + 200 + 1500 = 3200
    // and fires. The third adds 800 + 1500 = 2300, too little; with the fourth's 1800 + 1500 it
    // makes 5600 and fires. The fifth adds 3200 + 1500 = 4700 and fires. Each value is the time
    // since the previous report, and the three sum up to 13500.
    EXPECT_EQ(reports.seen, (std::vector<int32_t>{3200, 5600, 4700}));

    holder.Reset(0);
    delete server;
}

TEST_F(OsFileTest, FlushesOnceMoreThanTheSettingWasWritten) {
    const std::string kilo(1000, 'k');
    {
        OSFILE::SetFlushFilesAfterWrite(4096);
        auto file = Open("f.bin", 3, 2);
        faults_.ResetCounts();
        std::vector<int> flushes;
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(file->Write(kilo.data(), 1000), 1000);
            flushes.push_back(faults_.Calls(FILE_OP_FLUSH));
        }
        // Four writes make 4000 bytes, below the setting of 4096; the fifth makes 5000 and brings
        // the flush.
        EXPECT_EQ(flushes, (std::vector<int>{0, 0, 0, 0, 1}));
        file.reset();
        // Nothing was written between the flush at 5000 bytes and the close, and closing flushes
        // all the same.
        EXPECT_EQ(faults_.Calls(FILE_OP_FLUSH), 2);  // and once more at the end
    }
    {
        OSFILE::SetFlushFilesAfterWrite(0);
        auto file = Open("g.bin", 3, 2);
        faults_.ResetCounts();
        for (int i = 0; i < 5; ++i) ASSERT_EQ(file->Write(kilo.data(), 1000), 1000);
        file.reset();
        // With a setting of 0 neither the writes nor the close flush.
        EXPECT_EQ(faults_.Calls(FILE_OP_FLUSH), 0);
    }
}

TEST_F(OsFileTest, AFlushThatFailsIsReported) {
    auto file = Open("f.bin", 3, 2);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->Write("abc", 3), 3);
    // A single fault is enough to make Flush return false, so unlike a read or a seek it is not
    // retried. The next call succeeds.
    faults_.FailNext(FILE_OP_FLUSH, 1);
    EXPECT_FALSE(file->Flush());
    EXPECT_TRUE(file->Flush());
}

TEST_F(OsFileTest, ADirectoryThatCannotWriteOpensForReadingOnly) {
    testing_support::WriteFile(root_.file("data/t.bin"), "keep me");
    origin_.canWrite = false;
    // The request is cut down in two ways: bits 3 become 1, and "create always" must not empty or
    // create a file.
    auto file = Open("t.bin", 3, 2);  // create always, read and write
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsReadOnly());
    EXPECT_EQ(file->GetError(), 0);
    EXPECT_EQ(file->GetOpenBits(), 1u);
    EXPECT_EQ(file->GetSize(), 7);  // not emptied
    // Refused, and the content compared below stays as it was.
    EXPECT_EQ(file->Write("x", 1), -1);
    file.reset();
    EXPECT_EQ(testing_support::ReadFile(root_.file("data/t.bin")), "keep me");
    EXPECT_EQ(Open("new.bin", 3, 2), nullptr);  // nothing is created
    EXPECT_FALSE(std::filesystem::exists(root_.file("data/new.bin")));
}

TEST_F(OsFileTest, ACloneReadsFromTheStart) {
    std::string content(1000, '\0');
    // A pattern with period 97 makes the two places differ: offset 0 holds 0, 1, 2, 3 and offset
    // 500 holds 15, 16, 17, 18. A clone that took over the position would return the latter.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 97);
    auto file = OpenWith(content);
    ASSERT_TRUE(file->Seek(500, 0));
    std::unique_ptr<FILE_STREAM> clone(file->Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetPosition(), 0);
    char buffer[4];
    ASSERT_EQ(clone->Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), content.substr(0, 4));
    // The read through the clone must not move the original, as it would if both shared one system
    // file position.
    EXPECT_EQ(file->GetPosition(), 500);
}

TEST_F(OsFileTest, ASparseFileBeyondTwoGigabytesReportsItsSize) {
    testing_support::WriteFile(root_.file("data/big.bin"), "");
    // 5368709127 bytes; cut to 32 bits this would read as 1073741831. resize_file sets the length
    // without writing the data.
    const uint64_t size = (uint64_t(5) << 30) + 7;  // also beyond 32 bits
    std::filesystem::resize_file(root_.file("data/big.bin"), size);
    auto file = Open("big.bin");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetSize(), static_cast<int64_t>(size));
    ASSERT_TRUE(file->Seek(-3, 2));
    EXPECT_EQ(file->GetPosition(), static_cast<int64_t>(size - 3));
    // The same low word at another high word is a real seek.
    EXPECT_TRUE(file->Seek(static_cast<int64_t>(size - 3 - (uint64_t(1) << 32)), 0));
    // From 5368709124 to 1073741828, exactly 4294967296 lower. A test for "already there" that
    // compared just the low 32 bits would skip this seek.
    EXPECT_EQ(file->GetPosition(), static_cast<int64_t>(size - 3 - (uint64_t(1) << 32)));
}

TEST_F(OsFileTest, AFailedSizeQuerySetsThirteen) {
    auto file = OpenWith("abc");
    // One fault is enough for -1, so the size query has no retry either.
    faults_.FailNext(FILE_OP_SIZE, 1);
    EXPECT_EQ(file->GetSize(), -1);
    EXPECT_EQ(file->GetError(), 13);
    faults_.FailNext(FILE_OP_SIZE, 1);
    // ReadAll needs the size first. When that query fails it returns null before anything is read,
    // so the position stays at 0.
    EXPECT_EQ(file->ReadAll(false), nullptr);
    EXPECT_EQ(file->GetPosition(), 0);
    EXPECT_EQ(file->GetSize(), 3);
    // A size query that succeeds clears the 13 left by the failed ones.
    EXPECT_EQ(file->GetError(), 0);
}

TEST_F(OsFileTest, TruncateEndsTheFileAtThePosition) {
    auto file = Open("t.bin", 3, 2);
    ASSERT_EQ(file->Write("0123456789", 10), 10);
    ASSERT_TRUE(file->Seek(4, 0));
    // Cuts away the bytes behind position 4, so 10 bytes become 4.
    EXPECT_TRUE(file->Truncate());
    EXPECT_EQ(file->GetSize(), 4);
}

TEST_F(OsFileTest, TheFingerprintMixesThePathTheSizeAndTheFileInformation) {
    auto file = OpenWith("0123456789");
    HASH128 hash;
    file->Fingerprint(hash);

    HASH128 expected;
    // The path goes in as it was given to Open, without the base path. The file information below
    // is looked up by the full device path.
    expected.UpdateWString(u"t.bin");
    // The size of the content, ten digits.
    expected.MixWord(10);
    std::unique_ptr<FILE_INFO> info(OS::GetFileInfo(CSTRING::ConstructLiteral("/data/t.bin"), false));
    ASSERT_NE(info, nullptr);
    FileInfoFingerprint(*info, expected);
    EXPECT_TRUE(HASH128::Equals(hash, expected));
}

}  // namespace
