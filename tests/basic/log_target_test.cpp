/*
 * Checks log destinations from their text description down to the bytes in the file. Some tests
 * configure DEBUG_LOGGER and log through it, others build a target from a spec or directly and
 * write lines to it, and then the files are read back and compared. The logger and the device root
 * are shared by the whole process, so the fixture resets both around each test. Destinations that
 * buffer need a flush or a shutdown before their files are read.
 */
#include "basic/console_log_targets.h"
#include "basic/debug_logger.h"
#include "basic/file_log_target.h"
#include "basic/limited_file_log_target.h"
#include "basic/log_target_kinds.h"
#include "log_test_support.h"
#include "platform/device_root.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using log_test::CAPTURED_LINE;
using log_test::MAP_CONFIG;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Text after the last terminator counts as a line, but an empty rest does not: "a\nb" and "a\nb\n"
// both give two lines. Empty lines in between are kept. Cached files need "\r\n" as the
// terminator.
std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size()) {
        lines.push_back(text.substr(start, at - start));
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Aligns to the right and never cuts: "main" at width 15 gets 11 spaces in front, while "warning"
// at width 6 stays whole.
std::string Padded(const std::string& text, size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The file prefix after the time: channel, level name and source base name.
std::string FilePrefixTail(const std::string& channel, const std::string& levelName, const std::string& source) {
    // Starts with the space after the time. "[hh:mm:ss(mmm)" takes 14 characters, so the tests
    // compare this with substr(14) of a line.
    return " " + Padded(channel, 15) + " " + Padded(levelName, 6) + " - " + Padded(source, 30) + "] ";
}

// Milliseconds of the day of a prefix "[hh:mm:ss(mmm) ...", or -1.
int64_t PrefixMilliseconds(const std::string& line) {
    int hour = 0, minute = 0, second = 0, milliseconds = 0;
    // The shape is checked first because sscanf alone would also take signs, blanks and numbers of
    // other widths.
    if (!log_test::MatchesShape(line.substr(0, 15), "[##:##:##(###) ")) return -1;
    if (std::sscanf(line.c_str(), "[%d:%d:%d(%d) ", &hour, &minute, &second, &milliseconds) != 4) return -1;
    // For example, 01:02:03(004) gives ((60 + 2) * 60 + 3) * 1000 + 4 = 3723004.
    return ((hour * 60 + minute) * 60 + second) * 1000 + milliseconds;
}

// Uses the same scale as PrefixMilliseconds, so the two can be compared directly. The count starts
// again from 0 at midnight.
int64_t NowMilliseconds() {
    platform::SYSTEM_TIME now;
    platform::GetSystemTime(&now);
    return ((now.hour * 60 + now.minute) * 60 + now.second) * 1000 + now.milliseconds;
}

// Log files go to a temporary device root; the logger starts afresh.
class LogFileTest : public ::testing::Test {
protected:
    // Runs before each test in the same process, so both registrations are repeated and must allow
    // that. The device root is set first, so relative log names resolve inside the temporary
    // folder.
    void SetUp() override {
        platform::SetDeviceRoot(dir_.path());
        RegisterLogTargetKinds(LOG_TARGET_KINDS::Get());
        log_test::RegisterCaptureKind();
        DEBUG_LOGGER::Shutdown();
    }
    // Shutdown comes first, while the device root still points to the temporary folder, because it
    // can write last lines. The captured lines are dropped after it, so that none reach the next
    // test.
    void TearDown() override {
        DEBUG_LOGGER::Shutdown();
        log_test::TakeCaptured();
        platform::SetDeviceRoot("");
    }
    std::string Read(const std::string& name) const { return ReadFile(dir_.file(name)); }
    bool Exists(const std::string& name) const { return std::filesystem::exists(dir_.file(name)); }

    // The caller owns the target; a refused spec gives null. The default level 5 and empty filter
    // let every level from 0 to 5 and every channel through.
    static std::unique_ptr<LOG_TARGET> Create(const char* spec, int32_t level = 5, const char* filter = "") {
        return std::unique_ptr<LOG_TARGET>(CreateLogTarget(spec, level, filter));
    }

    testing_support::TempDir dir_;
};

TEST_F(LogFileTest, ConfiguredFileGetsStartupLinesWithTheTimesTheyWereLogged) {
    std::filesystem::create_directories(dir_.file("logs"));
    const int64_t before = NowMilliseconds();
    // Logged before any destination is configured, so the logger has to keep the line and replay
    // it in Configure.
    LOG(main, 4, "early %d", 8);
    const int64_t after = NowMilliseconds();
    // Separates the logging from the replay: a line stamped at replay time would show at least 50
    // ms too much and fail the check against after.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    // The value has three pieces: destination, channel filter and level. DEBUG_LOGGER is listed as
    // a channel so that the start and stop lines pass the filter too. The backslash ends up as a
    // folder separator.
    MAP_CONFIG config({{"log_1", "logs\\out.txt:main,DEBUG_LOGGER:5"}});
    DEBUG_LOGGER::Configure(config);
    LOG(main, 2, "late");
    LOG(other, 1, "filtered out");
    DEBUG_LOGGER::Shutdown();

    const std::vector<std::string> written = Lines(Read("logs/out.txt"));
    // The start line, "early 8", "late" and the stop line; the line of the channel other is
    // filtered out.
    ASSERT_EQ(written.size(), 4u);
    const std::string source = "log_target_test.cpp";
    EXPECT_EQ(written[0].substr(14), FilePrefixTail("DEBUG_LOGGER", "error", "") + DEBUG_LOGGER::LOG_STARTED_TEXT);
    EXPECT_EQ(written[1].substr(14), FilePrefixTail("main", "info", source) + "early 8");
    EXPECT_EQ(written[2].substr(14), FilePrefixTail("main", "warning", source) + "late");
    EXPECT_EQ(written[3].substr(14), FilePrefixTail("DEBUG_LOGGER", "error", "") + DEBUG_LOGGER::LOG_STOPPED_TEXT);
    // A stored line shows when it was logged, not when it was replayed.
    const int64_t shown = PrefixMilliseconds(written[1]);
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
    // The start line comes first in time as well as in place, although the file was configured
    // only after the early line was logged.
    EXPECT_LE(PrefixMilliseconds(written[0]), shown);
    EXPECT_GE(PrefixMilliseconds(written[2]), after + 50);
}

// The first three fields make the target; channel and lineLevel describe the line offered to it.
struct FilterCase {
    const char* spec;
    int32_t level;
    const char* filter;
    const char* channel;
    int32_t lineLevel;
    bool accepted;
};

TEST_F(LogFileTest, FiltersByChannelAndLevel) {
    // Plain names admit only themselves, and a filter holding only "!" names admits everything
    // else. A name listed both ways is admitted. An empty piece between commas admits nothing.
    // Levels pass up to and including the limit, and the limits 9 and -1 both let level 5 through,
    // while 0 leaves only level 0.
    const FilterCase cases[] = {
        {"f.txt", 5, "main,!main", "main", 5, true},
        {"f.txt", 5, "main,!main", "other", 1, false},
        {"f.txt", 5, "!lua", "lua", 1, false},
        {"f.txt", 5, "!lua", "main", 1, true},
        {"f.txt", 5, "", "anything", 5, true},
        {"f.txt", 5, "a,,b", "b", 1, true},
        {"f.txt", 5, "a,,b", "", 1, false},
        {"f.txt", 5, "!x,!", "", 1, false},  // a trailing "!" excludes the empty name
        {"f.txt", 5, "!x,!", "y", 1, true},
        {"f.txt", 4, "", "main", 4, true},
        {"f.txt", 4, "", "main", 5, false},
        {"f.txt", 9, "", "main", 5, true},
        {"f.txt", -1, "", "main", 5, true},
        {"f.txt", 0, "", "main", 1, false},
        {"f.txt", 0, "", "main", 0, true},
        // Plain and open-once files read "-" in their filters as "_".
        {"f.txt", 5, "my-channel", "my_channel", 1, true},
        {"f.txt", 5, "my-channel", "my-channel", 1, false},
        {"f.txt,open_once", 5, "!my-channel", "my_channel", 1, false},
        {"f.txt,cached", 5, "my-channel", "my-channel", 1, true},
        {"f.txt,cached", 5, "my-channel", "my_channel", 1, false},
        {"f.txt,cached_at_init", 5, "my-channel", "my-channel", 1, true},
        {"f.txt,limited,10,3", 5, "my-channel", "my-channel", 1, true},
        {"stdout", 5, "my-channel", "my_channel", 1, false},
        {"syslog", 3, "", "main", 3, true},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(std::string(c.spec) + " level " + std::to_string(c.level) + " filter '" + c.filter +
                     "' channel '" + c.channel + "' at " + std::to_string(c.lineLevel));
        const auto target = Create(c.spec, c.level, c.filter);
        // ASSERT rather than EXPECT, because the next line uses the pointer.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(target->Accepts(c.lineLevel, c.channel), c.accepted);
    }
}

TEST_F(LogFileTest, SpecsMakeTheirDestinationKinds) {
    // The cache size is given in units of 1024 bytes: 64 gives 65536 and 1 gives 1024. A missing,
    // zero or negative size gives 4096, but a number too large for the type refuses the spec. The
    // limited mode needs exactly two numbers, and mode names are case-sensitive. Console kinds
    // ignore what follows the comma.
    struct Case {
        const char* spec;
        const char* name;       // null: no destination
        int32_t cacheCapacity;  // cached modes only
    } cases[] = {
        {"debug.txt,cached,64", "debug.txt", 65536},
        {"debug.txt,cached", "debug.txt", 4096},
        {"debug.txt,cached,0", "debug.txt", 4096},
        {"debug.txt,cached,-3", "debug.txt", 4096},
        {"debug.txt,cached,1", "debug.txt", 1024},
        {"debug.txt,cached,99999999999", nullptr, 0},
        {"debug.txt", "debug.txt", 0},
        {"debug.txt,open_once", "debug.txt", 0},
        {"debug.txt,cached_at_init,2", "debug.txt", 0},
        {"f.txt,limited,1000,1", "f_A.txt", 0},
        {"f.txt,limited,1000", nullptr, 0},
        {"f.txt,limited,1000,3,4", nullptr, 0},
        {"debug.txt,Cached", nullptr, 0},
        {"debug.txt,", nullptr, 0},
        {"", nullptr, 0},
        {"msvc", "msvc", 0},
        {"stdout,extra", "stdout", 0},
        {"syslog", "syslog", 0},
        {"model,3", "model", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const auto target = Create(c.spec);
        if (c.name == nullptr) {
            EXPECT_EQ(target, nullptr);
            continue;
        }
        ASSERT_NE(target, nullptr);
        EXPECT_STREQ(target->GetName(), c.name);
        // Zero means that the case does not check a capacity, not that a capacity of 0 is
        // expected.
        if (c.cacheCapacity != 0) {
            // The cast gives null for any other kind of target, so it also proves that the cached
            // mode made the right class.
            auto* cached = dynamic_cast<CACHED_FILE_LOG_TARGET*>(target.get());
            ASSERT_NE(cached, nullptr);
            EXPECT_EQ(cached->GetCapacity(), c.cacheCapacity);
        }
    }
}

TEST_F(LogFileTest, ConfigurationValuesNeedThreePieces) {
    // The level is read from its leading digits: "2abc" gives 2, while "x" and an empty piece give
    // 0. Values outside the range, such as 9 and -1, act as 5. With fewer or more than three
    // pieces, or an unknown mode, no destination is made.
    struct Case {
        const char* value;
        std::vector<int32_t> passedLevels;  // of the channel "t"; empty: no destination
    } cases[] = {
        {"capture:t:4", {0, 1, 2, 3, 4}},
        {"capture:t:9", {0, 1, 2, 3, 4, 5}},
        {"capture:t:-1", {0, 1, 2, 3, 4, 5}},
        {"capture:t:x", {0}},
        {"capture:t:", {0}},
        {"capture:t:2abc", {0, 1, 2}},
        {"capture:t", {}},
        {"capture:t:5:x", {}},
        {"capture", {}},
        {"nosuchmode,x:t:5", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Removes the destination of the previous case, which would otherwise still be enabled.
        DEBUG_LOGGER::Shutdown();
        MAP_CONFIG config({{"log_3", c.value}});
        DEBUG_LOGGER::Configure(config);
        // The logger counts as enabled exactly when the value produced a destination.
        EXPECT_EQ(DEBUG_LOGGER::IsEnabled(), !c.passedLevels.empty());
        // Empties the capture, so that only the six lines logged below are compared.
        log_test::TakeCaptured();
        for (int32_t level = 0; level <= 5; ++level) {
            const LOG_CHANNEL channel{"t", level, ""};
            DEBUG_LOGGER::Log(channel, "%d", level);
        }
        std::vector<int32_t> passed;
        for (const CAPTURED_LINE& line : log_test::TakeCaptured()) passed.push_back(line.level);
        EXPECT_EQ(passed, c.passedLevels);
    }
}

TEST_F(LogFileTest, CachedConfigurationWritesTheChannelOnlyWhenFlushed) {
    // Neither filter piece names DEBUG_LOGGER, so no start line is stored and the file holds just
    // the one accepted line.
    MAP_CONFIG config({{"log_1", "debug.txt,cached,64:main,!lua:4"}});
    DEBUG_LOGGER::Configure(config);
    LOG(main, 4, "kept");
    LOG(main, 5, "too detailed");
    LOG(lua, 1, "other channel");
    // The file is not even created while the line waits in the cache.
    EXPECT_FALSE(Exists("debug.txt"));
    DEBUG_LOGGER::Flush();
    const std::vector<std::string> lines = Lines(Read("debug.txt"), "\r\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(14), FilePrefixTail("main", "info", "log_target_test.cpp") + "kept");
}

TEST_F(LogFileTest, CachedLineThatDoesNotFitGoesOutWithTheBuffer) {
    // The constructor takes the capacity in bytes, unlike the spec, which counts in units of 1024.
    CACHED_FILE_LOG_TARGET target(5, "", "c.txt", 300);
    const std::string small(10, 's');
    const std::string large(400, 'L');
    target.Write(LOG_LINE{1, "main", small.c_str(), ""});
    EXPECT_FALSE(Exists("c.txt"));
    // 400 characters do not fit even an empty buffer of 300 bytes, so the waiting line and this
    // one are both written at once, in that order.
    target.Write(LOG_LINE{1, "main", large.c_str(), ""});
    std::vector<std::string> lines = Lines(Read("c.txt"), "\r\n");
    ASSERT_EQ(lines.size(), 2u);
    // Only the end of the line is compared, because the prefix holds the current time.
    EXPECT_EQ(lines[0].substr(lines[0].size() - small.size()), small);
    EXPECT_EQ(lines[1].substr(lines[1].size() - large.size()), large);
    // The buffer is empty again: the next line waits for the flush.
    target.Write(LOG_LINE{1, "main", "third", ""});
    EXPECT_EQ(Lines(Read("c.txt"), "\r\n").size(), 2u);
    target.Flush();
    lines = Lines(Read("c.txt"), "\r\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 5), "third");
}

TEST_F(LogFileTest, CachedAtInitSwitchesToDirectWriting) {
    MAP_CONFIG config({{"log_1", "init.txt,cached_at_init:my-chan:5"}});
    DEBUG_LOGGER::Configure(config);
    const LOG_CHANNEL dashed{"my-chan", 3, ""};
    DEBUG_LOGGER::Log(dashed, "buffered");
    EXPECT_FALSE(Exists("init.txt"));
    // Writes the buffered line and ends the caching for this file.
    FlushCachedLogFiles();
    EXPECT_EQ(Lines(Read("init.txt"), "\r\n").size(), 1u);
    DEBUG_LOGGER::Log(dashed, "direct");
    DEBUG_LOGGER::Flush();
    const std::string text = Read("init.txt");
    EXPECT_NE(text.find("buffered\r\n"), std::string::npos);
    // The line ending tells the two ways of writing apart: "\r\n" from the cache, a bare "\n" when
    // written directly. A cached second line would not contain "direct\n".
    EXPECT_NE(text.find("direct\n"), std::string::npos);
}

TEST_F(LogFileTest, PlainAndOpenOnceFilesAppendLines) {
    WriteFile(dir_.file("plain.txt"), "old\n");
    // An empty middle piece admits every channel, so both files also get the start line. The
    // leading backslash still leads to a file directly under the device root.
    MAP_CONFIG config({{"log_1", "\\plain.txt::5"}, {"log_2", "once.txt,open_once::5"}});
    DEBUG_LOGGER::Configure(config);
    LOG(main, 3, "one");
    // Read without a flush: the plain file must show each line as soon as it is logged. The
    // open-once file is read only after the Flush below.
    EXPECT_EQ(Lines(Read("plain.txt")).size(), 3u);  // old, banner, one
    LOG(main, 3, "two");
    DEBUG_LOGGER::Flush();
    const std::vector<std::string> plain = Lines(Read("plain.txt"));
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0], "old");
    EXPECT_EQ(plain[3].substr(plain[3].size() - 3), "two");
    // The start line, one and two; this file did not exist before.
    EXPECT_EQ(Lines(Read("once.txt")).size(), 3u);
}

// A log file, or a folder on its way, that is a link below the device root
// is not written through: whatever it points to stays as it was, in each
// kind of file destination.
TEST_F(LogFileTest, LinksInTheLogPathAreNotFollowed) {
    const testing_support::TempDir outside;
    WriteFile(outside.file("victim.txt"), "keep\n");
    std::filesystem::create_symlink(outside.file("victim.txt"), dir_.file("linked.txt"));
    // The limited target starts with the name ending in _A, so the link has to sit there, not at
    // rotated.txt.
    std::filesystem::create_symlink(outside.file("victim.txt"), dir_.file("rotated_A.txt"));
    // Here the folder is the link, while the last part of the path is an ordinary file.
    std::filesystem::create_symlink(outside.path(), dir_.file("away"));
    MAP_CONFIG config({{"log_1", "linked.txt::5"},
                       {"log_2", "linked.txt,open_once::5"},
                       {"log_3", "away\\victim.txt::5"},
                       {"log_4", "rotated.txt,limited,1000,2::5"},
                       {"log_5", "linked.txt,cached::5"}});
    DEBUG_LOGGER::Configure(config);
    LOG(main, 3, "through a link");
    // The cached target writes only when flushed or shut down, so the victim is checked after
    // this.
    DEBUG_LOGGER::Shutdown();
    EXPECT_EQ(ReadFile(outside.file("victim.txt")), "keep\n");
    EXPECT_EQ(std::filesystem::directory_iterator(outside.path())->path().filename(), "victim.txt");
}

// A thread that ends the process still has its last lines written, after
// its own thread storage is gone, and still through no link.
TEST_F(LogFileTest, LastLinesOfAThreadThatEndsTheProcess) {
    const testing_support::TempDir outside;
    WriteFile(outside.file("victim.txt"), "keep\n");
    std::filesystem::create_symlink(outside.file("victim.txt"), dir_.file("linked.txt"));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The fast style forks the running test, so the child keeps the same dir_. The threadsafe
    // style would start the program again, and SetUp would choose another folder.
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
    EXPECT_EXIT(
        {
            MAP_CONFIG config({{"log_1", "linked.txt::5"}, {"log_2", "cached.txt,cached::5"}});
            DEBUG_LOGGER::Configure(config);
            std::thread([] {
                LOG(main, 3, "last words");
                // Ends the process from the worker while the main thread waits in join. The
                // worker's thread-local objects are destroyed first, then the static ones, so the
                // last lines have to be written without thread storage.
                std::exit(7);
            }).join();
        },
        ::testing::ExitedWithCode(7), "");
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_EQ(ReadFile(outside.file("victim.txt")), "keep\n");
    // Nothing in the child called Flush or Shutdown, so the cached line was written by the process
    // exit itself.
    EXPECT_NE(Read("cached.txt").find("last words"), std::string::npos);
}

// A file opened for each line holds every line whole, however long, in order.
TEST_F(LogFileTest, PlainFileKeepsLinesLongerThanItsBuffer) {
    FILE_LOG_TARGET target(5, "", "long.txt", false);
    // The empty text still makes a line, since the prefix is written for it, so four lines are
    // expected.
    const std::string lines[] = {std::string(10000, 'a'), "short", std::string(4096, 'b'), ""};
    for (const std::string& text : lines) target.Write(LOG_LINE{1, "main", text.c_str(), ""});
    const std::vector<std::string> read = Lines(Read("long.txt"));
    ASSERT_EQ(read.size(), 4u);
    for (size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(i);
        // Guards the next line: with a shorter line the unsigned subtraction would wrap and substr
        // would throw.
        ASSERT_GE(read[i].size(), lines[i].size());
        EXPECT_EQ(read[i].substr(read[i].size() - lines[i].size()), lines[i]);
    }
}

// The plain file keeps its file: lines after the first go to the file it
// opened, not to a file it opens again by name.
TEST_F(LogFileTest, PlainFileIsOpenedOnceForManyLines) {
    FILE_LOG_TARGET target(5, "", "kept.txt", false);
    target.Write(LOG_LINE{1, "main", "first", ""});
    ASSERT_EQ(Lines(Read("kept.txt")).size(), 1u);
    // An open file keeps its identity when renamed, so later writes land in moved.txt. Opening by
    // name again would create a new kept.txt.
    std::filesystem::rename(dir_.file("kept.txt"), dir_.file("moved.txt"));
    for (int i = 0; i < 50; ++i) target.Write(LOG_LINE{1, "main", "next", ""});
    EXPECT_FALSE(Exists("kept.txt"));
    // The first line and the 50 written after the rename.
    EXPECT_EQ(Lines(Read("moved.txt")).size(), 51u);
}

// A process that dies between two lines leaves every line written before
// whole and in order, long lines included.
TEST_F(LogFileTest, PlainFileLinesAreWholeWhenTheProcessDies) {
    std::vector<std::string> texts;
    // The leading number makes the order checkable, and the length cycles through 0, 1500, 3000
    // and 4500 extra characters: text 5 is "5" followed by 1500 x.
    for (int i = 0; i < 40; ++i) texts.push_back(std::to_string(i) + std::string(size_t(i % 4) * 1500, 'x'));
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "fast");  // the child shares this test's folder
    EXPECT_EXIT(
        {
            FILE_LOG_TARGET* target = new FILE_LOG_TARGET(5, "", "dies.txt", false);
            for (const std::string& text : texts) target->Write(LOG_LINE{1, "main", text.c_str(), ""});
            std::_Exit(3);  // no destructor, no stdio flush
        },
        ::testing::ExitedWithCode(3), "");
    GTEST_FLAG_SET(death_test_style, style);
    const std::vector<std::string> read = Lines(Read("dies.txt"));
    // The child wrote into the folder it shares with this process, so the parent can count its
    // lines here.
    ASSERT_EQ(read.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_GE(read[i].size(), texts[i].size());
        EXPECT_EQ(read[i].substr(read[i].size() - texts[i].size()), texts[i]);
    }
}

TEST_F(LogFileTest, LimitedFilesRotate) {
    // The spec asks for one file, yet the rotation below runs through three.
    const auto target = Create("logs/f.txt,limited,1000,1");
    ASSERT_NE(target, nullptr);
    std::filesystem::create_directories(dir_.file("logs"));
    const std::string text(150, 'x');
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        target->Write(LOG_LINE{1, "main", text.c_str(), ""});
        // The name is read after the write, when a switch has already happened, and is noted only
        // when it changes.
        if (names.empty() || names.back() != target->GetName()) names.push_back(target->GetName());
    }
    // 1000 bytes take five lines of about 250 bytes: A, B, C, then A again.
    EXPECT_EQ(names, (std::vector<std::string>{"logs/f_A.txt", "logs/f_B.txt", "logs/f_C.txt", "logs/f_A.txt"}));
    EXPECT_EQ(Lines(Read("logs/f_B.txt")).size(), 5u);
    EXPECT_EQ(Lines(Read("logs/f_C.txt")).size(), 5u);
    // The last five of the 20 lines went here; without emptying, the file would hold ten.
    EXPECT_EQ(Lines(Read("logs/f_A.txt")).size(), 5u);  // emptied when its turn came again
}

TEST_F(LogFileTest, LimitedFilesContinueWithTheNewestFile) {
    WriteFile(dir_.file("r_A.txt"), std::string(10, 'a'));
    WriteFile(dir_.file("r_B.txt"), std::string(995, 'b'));
    // Both files were just written, so A is set back an hour to make B clearly the newest.
    std::filesystem::last_write_time(dir_.file("r_A.txt"),
                                     std::filesystem::last_write_time(dir_.file("r_B.txt")) - std::chrono::hours(1));
    LIMITED_FILE_LOG_TARGET target(5, "", "r.txt", 1000, 3);
    EXPECT_STREQ(target.GetName(), "r_B.txt");
    target.Write(LOG_LINE{1, "main", "first", ""});  // B is below the limit
    // The new line starts right after the 995 old bytes: the file is continued, not emptied. The
    // line goes in whole although it passes the limit of 1000.
    EXPECT_EQ(Read("r_B.txt").substr(995, 1), "[");
    target.Write(LOG_LINE{1, "main", "second", ""});  // B is full: C
    EXPECT_STREQ(target.GetName(), "r_C.txt");
    EXPECT_EQ(Lines(Read("r_C.txt")).size(), 1u);
}

TEST_F(LogFileTest, LimitedFileNamesKeepDirectoryAndExtension) {
    const auto names = LIMITED_FILE_LOG_TARGET::MakeFileNames("logs\\trace.txt", 3);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_STREQ(names[0].GetText(), "logs/trace_A.txt");
    EXPECT_STREQ(names[2].GetText(), "logs/trace_C.txt");
    // Without an extension the dot is still added after the letter.
    EXPECT_STREQ(LIMITED_FILE_LOG_TARGET::MakeFileNames("trace", 2)[1].GetText(), "trace_B.");
}

TEST_F(LogFileTest, ExpandsFileNamePlaceholders) {
    WriteFile(dir_.file("log_0.txt"), "");
    WriteFile(dir_.file("log_1.txt"), "");
    WriteFile(dir_.file("log_3.txt"), "");
    // The counter takes the lowest free number: 0, 1 and 3 exist, so 2 is chosen. Unknown
    // placeholders expand to nothing, and a bracket that is never closed stays as it is.
    struct Case {
        const char* name;
        const char* shape;
    } cases[] = {
        {"[foo]x.txt", "x.txt"},
        {"log_[counter].txt", "log_2.txt"},
        {"a[b.txt", "a[b.txt"},
        {"x[", "x["},
        {"a]b[c", "a]b[c"},
        {"t_[time].txt", "t_##_##_##.txt"},
        {"s_[timestamp]_[nothing].txt", "s_+_.txt"},
        {"[counter]", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies the text into a string at once, because the object returned by the call is gone
        // at the end of this statement.
        const std::string expanded = ExpandLogFileName(c.name).GetText();
        EXPECT_TRUE(log_test::MatchesShape(expanded, c.shape)) << expanded;
    }
}

TEST_F(LogFileTest, ConsoleKindsWriteTheShortPrefix) {
    STDOUT_LOG_TARGET target(5, "");
    testing::internal::CaptureStdout();
    target.Write(LOG_LINE{3, "main", "to stdout", "x.cpp"});
    // The text may still sit in the stdio buffer, where the capture would not see it.
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    // The short prefix pads the channel to 6 characters and leaves out the source, although the
    // line carries x.cpp.
    EXPECT_TRUE(log_test::MatchesShape(out, "[##:##:##(###)   main notice] to stdout\n")) << out;

    // In this test the debugger target's output arrives on stderr, with the same short prefix.
    DEBUGGER_LOG_TARGET debugger(5, "");
    testing::internal::CaptureStderr();
    debugger.Write(LOG_LINE{2, "repo", "to the debugger", ""});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log_test::MatchesShape(err, "[##:##:##(###)   repo warning] to the debugger\n"))
        << err;
}

}  // namespace
