/*
 * Checks the life of the process-wide logger: lines logged before Configure are stored, Configure
 * builds the destinations from the configuration and replays the store to them, later lines go
 * straight out, and Shutdown ends it all so that the next use starts afresh. A capture destination
 * collects what arrives, and TakeCaptured hands over the lines and empties the collection. Since
 * the logger is shared state, the fixture shuts it down around each test. The last two tests log
 * from several threads while the logger is being configured or shut down.
 */
#include "basic/debug_logger.h"

#include "basic/file_log_target.h"
#include "log_test_support.h"
#include "platform/device_root.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using log_test::CAPTURED_LINE;
using log_test::MAP_CONFIG;
using log_test::TakeCaptured;

// Every test starts with a fresh logger holding only its start-up store.
class DebugLoggerTest : public ::testing::Test {
protected:
    // Shutdown comes before TakeCaptured because it may itself write a closing line to a capture
    // destination; taking the lines afterwards throws that one away too.
    void SetUp() override {
        log_test::RegisterCaptureKind();
        DEBUG_LOGGER::Shutdown();
        TakeCaptured();
    }
    void TearDown() override {
        DEBUG_LOGGER::Shutdown();
        TakeCaptured();
    }
};

TEST_F(DebugLoggerTest, ReplaysStartupLinesWithTheirTimesBannerFirst) {
    const uint64_t before = log_test::NowFileTime();
    EXPECT_TRUE(DEBUG_LOGGER::IsEnabled());
    LOG(main, 4, "one %d", 1);
    LOG(other, 2, "two %s", "x");
    const uint64_t after = log_test::NowFileTime();

    // The value reads as destination, channel filter and highest level. An empty filter lets all
    // channels through, so this one gets both stored lines and the banner.
    MAP_CONFIG config({{"log_1", "capture,A::5"}});
    DEBUG_LOGGER::Configure(config);
    EXPECT_TRUE(DEBUG_LOGGER::IsEnabled());
    LOG(main, 3, "three");

    const std::vector<CAPTURED_LINE> lines = TakeCaptured();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, DEBUG_LOGGER::LOG_STARTED_TEXT);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].channel, "DEBUG_LOGGER");
    EXPECT_EQ(lines[0].source, "");
    EXPECT_EQ(lines[1].text, "one 1");
    EXPECT_EQ(lines[1].channel, "main");
    EXPECT_EQ(lines[1].level, 4);
    EXPECT_EQ(lines[1].source, __FILE__);
    EXPECT_EQ(lines[2].text, "two x");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(lines[i].timeSet);
        // Both sides drop their last four digits, so a stored time that was rounded down to a
        // multiple of 10000 still passes. The upper bound needs no such slack, as rounding down
        // can't exceed it.
        EXPECT_GE(lines[i].fileTime / 10000, before / 10000);
        EXPECT_LE(lines[i].fileTime, after);
    }
    // After the replay the destination shows the current time again.
    EXPECT_EQ(lines[3].text, "three");
    EXPECT_FALSE(lines[3].timeSet);
}

TEST_F(DebugLoggerTest, ReplayGoesToEachDestinationThatAcceptsTheLine) {
    LOG(main, 5, "debug line");
    LOG(lua, 2, "lua line");
    // B refuses the banner and the lua line by channel and the debug line by its level, 5 against
    // 4. A takes all channels but lua. The lua line therefore reaches neither.
    MAP_CONFIG config({{"log_2", "capture,B:main:4"}, {"log_1", "capture,A:!lua:5"}});
    DEBUG_LOGGER::Configure(config);

    std::vector<std::string> seen;
    for (const CAPTURED_LINE& line : TakeCaptured()) seen.push_back(line.target + ":" + line.text);
    // Destinations in key order; B takes main up to level 4 only.
    EXPECT_EQ(seen, (std::vector<std::string>{"A:" + std::string(DEBUG_LOGGER::LOG_STARTED_TEXT), "A:debug line"}));
}

TEST_F(DebugLoggerTest, WithoutDestinationsLoggingIsOffAndStartupLinesAreGone) {
    LOG(main, 1, "lost");
    // An empty value makes no destination, and the second key is ignored although its value would
    // be a valid one.
    MAP_CONFIG config({{"log_1", ""}, {"other", "capture::5"}});
    DEBUG_LOGGER::Configure(config);
    EXPECT_FALSE(DEBUG_LOGGER::IsEnabled());
    LOG(main, 1, "also lost");
    DEBUG_LOGGER::Flush();
    EXPECT_TRUE(TakeCaptured().empty());
}

TEST_F(DebugLoggerTest, CutsMessagesAt1000Characters) {
    MAP_CONFIG config({{"log_1", "capture::5"}});
    DEBUG_LOGGER::Configure(config);
    // Throws away the banner so that the long line is the one left to count.
    TakeCaptured();
    const std::string longText(1500, 'x');
    LOG(main, 1, "%s", longText.c_str());
    const std::vector<CAPTURED_LINE> lines = TakeCaptured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, std::string(1000, 'x'));
}

TEST_F(DebugLoggerTest, StartupStoreKeepsTheBannerAndTheNewestLines) {
    const int total = 5000;
    for (int i = 0; i < total; ++i) LOG(main, 4, "line %d", i);
    MAP_CONFIG config({{"log_1", "capture::5"}});
    DEBUG_LOGGER::Configure(config);
    const std::vector<CAPTURED_LINE> lines = TakeCaptured();
    ASSERT_EQ(lines.size(), 4096u);
    EXPECT_EQ(lines[0].text, DEBUG_LOGGER::LOG_STARTED_TEXT);
    EXPECT_EQ(lines[1].text, "line " + std::to_string(total - 4095));
    EXPECT_EQ(lines.back().text, "line " + std::to_string(total - 1));
}

TEST_F(DebugLoggerTest, ShutdownLogsLogStoppedToTheDestinations) {
    MAP_CONFIG config({{"log_1", "capture:DEBUG_LOGGER:1"}});
    DEBUG_LOGGER::Configure(config);
    // The start banner passes the same filter, so it is removed before the closing line is looked
    // for.
    TakeCaptured();
    DEBUG_LOGGER::Shutdown();
    const std::vector<CAPTURED_LINE> lines = TakeCaptured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, DEBUG_LOGGER::LOG_STOPPED_TEXT);
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].channel, "DEBUG_LOGGER");
}

TEST_F(DebugLoggerTest, ShutdownBeforeConfigurationDiscardsStoredLines) {
    LOG(main, 1, "never configured");
    DEBUG_LOGGER::Shutdown();
    // The next use starts a new logger whose store holds only its banner.
    LOG(main, 1, "after");
    MAP_CONFIG config({{"log_1", "capture::5"}});
    DEBUG_LOGGER::Configure(config);
    std::vector<std::string> seen;
    for (const CAPTURED_LINE& line : TakeCaptured()) seen.push_back(line.text);
    EXPECT_EQ(seen, (std::vector<std::string>{DEBUG_LOGGER::LOG_STARTED_TEXT, "after"}));
}

// Threads log before, during and after the configuration: every line
// arrives exactly once (stored and replayed, or written directly).
TEST_F(DebugLoggerTest, ThreadsLoggingDuringConfigureLoseNothing) {
    const int threadCount = 8;
    // 8 * 300 lines plus the banner are 2401, below the 4096 the store holds. Even if all of them
    // are logged before Configure, none is pushed out.
    const int perThread = 300;
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &started] {
            started.fetch_add(1);
            for (int i = 0; i < perThread; ++i) {
                LOG(main, 4, "t%d line %d", t, i);
                if (i % 50 == 0) DEBUG_LOGGER::Flush();
            }
        });
    }
    while (started.load() < threadCount) std::this_thread::yield();
    MAP_CONFIG config({{"log_1", "capture::5"}});
    DEBUG_LOGGER::Configure(config);
    for (std::thread& thread : threads) thread.join();

    const std::vector<CAPTURED_LINE> lines = TakeCaptured();
    ASSERT_EQ(lines.size(), 1u + threadCount * perThread);
    EXPECT_EQ(lines[0].text, DEBUG_LOGGER::LOG_STARTED_TEXT);
    // Each thread's lines arrive in the order it logged them.
    std::vector<int> next(threadCount, 0);
    for (size_t k = 1; k < lines.size(); ++k) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(lines[k].text.c_str(), "t%d line %d", &t, &i), 2);
        // The range checks guard the index into next below.
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threadCount);
        // Going up by one from 0 rules out gaps, repeats and swaps; with the total checked above,
        // no line is missing at the end either.
        EXPECT_EQ(i, next[t]);
        next[t] = i + 1;
    }
}

// Threads keep logging while the logger is shut down and configured again:
// no destination is destroyed under a writer (the sanitizers watch), and
// once the threads are done the last configuration gets every line.
TEST_F(DebugLoggerTest, ThreadsLoggingDuringShutdownAndReconfiguration) {
    testing_support::TempDir dir;
    platform::SetDeviceRoot(dir.path());
    MAP_CONFIG config({{"log_1", "capture::5"},
                       {"log_2", "cached.txt,cached,1:main:5"},
                       {"log_3", "init.txt,cached_at_init:main:5"},
                       {"log_4", "plain.txt::5"}});
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &stop] {
            for (int i = 0; !stop.load(); ++i) {
                LOG(main, 4, "t%d line %d", t, i);
                if (i % 100 == 0) DEBUG_LOGGER::Flush();
            }
        });
    }
    for (int round = 0; round < 20; ++round) {
        DEBUG_LOGGER::Configure(config);
        if (round % 5 == 0) FlushCachedLogFiles();
        DEBUG_LOGGER::Shutdown();
    }
    // Configured before the threads are told to stop, so their last lines meet a live
    // configuration and the logger is ready for the single line below.
    DEBUG_LOGGER::Configure(config);
    stop.store(true);
    for (std::thread& thread : threads) thread.join();
    TakeCaptured();

    LOG(main, 1, "after the threads");
    const std::vector<CAPTURED_LINE> lines = TakeCaptured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "after the threads");
    // The files are read after Shutdown, so that cached text has been written out. The cached file
    // ends its lines with \r\n, the plain one with \n.
    DEBUG_LOGGER::Shutdown();
    EXPECT_NE(testing_support::ReadFile(dir.file("cached.txt")).find("after the threads\r\n"), std::string::npos);
    EXPECT_NE(testing_support::ReadFile(dir.file("plain.txt")).find("after the threads\n"), std::string::npos);
    // The root is global and the directory goes away with dir, so later tests mustn't keep using
    // it.
    platform::SetDeviceRoot("");
}

}  // namespace
