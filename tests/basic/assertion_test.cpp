/*
 * Checks that a failed assertion is counted, logged and offered to hooks, and that the last error
 * text is stored and handed to a hook of its own. The fixture routes the logger to a capturing
 * output, so tests can take the logged lines and compare them. Hooks are plain functions that note
 * their calls in file-level vectors, which have to be emptied before each check that reads them.
 * The last error test needs no logger and runs outside the fixture.
 */
#include "basic/assertion.h"

#include "basic/debug_logger.h"
#include "log_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using log_test::CAPTURED_LINE;

std::vector<std::string> hookCalls;

int32_t CountingHook(const char* file, int32_t line, const char* condition, const char* message) {
    hookCalls.push_back(std::string(file) + ":" + std::to_string(line) + ":" + condition + ":" +
                        (message != nullptr ? message : "<null>"));
    return 1;
}
int32_t ZeroHook(const char*, int32_t, const char*, const char*) {
    hookCalls.push_back("zero");
    return 0;
}
int32_t NegativeHook(const char*, int32_t, const char*, const char*) {
    hookCalls.push_back("negative");
    return -2;
}

// Gives each test a freshly configured logger and empty records.
class AssertionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The capture kind must be known before Configure reads a setting that names it. Shutdown
        // drops whatever an earlier test configured, and the final take discards lines captured so
        // far.
        log_test::RegisterCaptureKind();
        DEBUG_LOGGER::Shutdown();
        log_test::MAP_CONFIG config({{"log_1", "capture:main:5"}});
        DEBUG_LOGGER::Configure(config);
        log_test::TakeCaptured();
        hookCalls.clear();
    }
    void TearDown() override {
        DEBUG_LOGGER::Shutdown();
        log_test::TakeCaptured();
    }
};

TEST_F(AssertionTest, LogsTheAssertionLine) {
    ASSERT_HOOKS hooks{};
    // The count runs on across tests, so only the difference can be checked.
    const int32_t before = GetAssertionCount();
    EXPECT_FALSE(ReportAssertion(&hooks, "src/a.cpp", 12, "x > 0", "value %d", 5));
    // Without a format the message line is left out altogether, not left blank.
    EXPECT_FALSE(ReportAssertion(&hooks, "src/b.cpp", 7, "ok", nullptr));
    EXPECT_EQ(GetAssertionCount(), before + 2);

    const std::vector<CAPTURED_LINE> lines = log_test::TakeCaptured();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Assertion failed! src/a.cpp:12\nvalue 5\nCondition: x > 0");
    EXPECT_EQ(lines[0].level, 1);
    EXPECT_EQ(lines[0].channel, "main");
    EXPECT_EQ(lines[0].source, "");
    EXPECT_EQ(lines[1].text, "Assertion failed! src/b.cpp:7\nCondition: ok");
}

TEST_F(AssertionTest, NothingIsLoggedWhenLoggingIsOff) {
    // The fixture has switched logging on, so it is shut down and configured again with no
    // outputs.
    DEBUG_LOGGER::Shutdown();
    log_test::MAP_CONFIG none({});
    DEBUG_LOGGER::Configure(none);
    ASSERT_FALSE(DEBUG_LOGGER::IsEnabled());
    ASSERT_HOOKS hooks{};
    EXPECT_FALSE(ReportAssertion(&hooks, "a.cpp", 1, "c", "m"));
    EXPECT_EQ(FormatAssertion("a.cpp", 1, "c", "m"), 0);
    EXPECT_TRUE(log_test::TakeCaptured().empty());
}

TEST_F(AssertionTest, HooksDecideTheBreak) {
    struct Case {
        ASSERT_HOOKS hooks;
        bool result;
        // The expected calls in order; a negative answer does not keep later hooks from being
        // called.
        std::vector<std::string> calls;
    } cases[] = {
        {{{nullptr, nullptr, nullptr}}, false, {}},
        {{{CountingHook, nullptr, nullptr}}, true, {"f.cpp:3:c:m 1"}},
        {{{ZeroHook, nullptr, CountingHook}}, false, {"zero"}},  // stops at the first empty slot
        {{{CountingHook, NegativeHook, nullptr}}, false, {"f.cpp:3:c:m 1", "negative"}},
        {{{NegativeHook, CountingHook, CountingHook}}, false, {"negative", "f.cpp:3:c:m 1", "f.cpp:3:c:m 1"}},
        {{{ZeroHook, ZeroHook, CountingHook}}, true, {"zero", "zero", "f.cpp:3:c:m 1"}},
    };
    // The results agree with adding up the answers and breaking when the sum is above zero: 1 - 2
    // = -1 and -2 + 1 + 1 = 0 give false, 0 + 0 + 1 = 1 gives true.
    for (Case& c : cases) {
        SCOPED_TRACE(c.calls.size());
        hookCalls.clear();
        EXPECT_EQ(ReportAssertion(&c.hooks, "f.cpp", 3, "c", "m %d", 1), c.result);
        EXPECT_EQ(hookCalls, c.calls);
    }
}

TEST_F(AssertionTest, LongMessagesAreCut) {
    ASSERT_HOOKS hooks{{CountingHook, nullptr, nullptr}};
    const std::string longText(5000, 'm');
    EXPECT_TRUE(ReportAssertion(&hooks, "f.cpp", 1, "c", "%s", longText.c_str()));
    ASSERT_EQ(hookCalls.size(), 1u);
    // The hook sees the message cut from 5000 to 4095 characters, far more than the log line
    // keeps.
    EXPECT_EQ(hookCalls[0], "f.cpp:1:c:" + std::string(4095, 'm'));
    // The log line itself is cut at 1000 characters.
    const std::vector<CAPTURED_LINE> lines = log_test::TakeCaptured();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text.size(), 1000u);
}

TEST_F(AssertionTest, SiteMacroReportsAndGoesOn) {
    int reached = 0;
    // The variable is still 0, so the first two conditions fail and the third holds, giving two
    // lines. Only the ends of the lines are compared, because they begin with this file's path and
    // a line number.
    KV_ASSERT(reached == 1);
    KV_ASSERT_MSG(reached == 2, "reached %d", reached);
    KV_ASSERT(reached == 0);
    reached = 1;
    const std::vector<CAPTURED_LINE> lines = log_test::TakeCaptured();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].text.find("\nCondition: reached == 1"), std::string::npos);
    EXPECT_NE(lines[1].text.find("\nreached 0\nCondition: reached == 2"), std::string::npos);
    EXPECT_EQ(reached, 1);
}

std::vector<std::string> lastErrorSeen;
// Returning 1 claims the text, so it is not stored; WatchingHook returns 0 and lets it through.
int32_t TakingHook(const char* text) {
    lastErrorSeen.push_back(text);
    return 1;
}
int32_t WatchingHook(const char* text) {
    lastErrorSeen.push_back(text);
    return 0;
}

TEST(LastErrorText, RecordsCutsAndHandsToTheHook) {
    char buffer[2048];
    SetLastErrorText("content.voice.unsupported_voice");
    GetLastErrorText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "content.voice.unsupported_voice");
    // Null leaves the stored text as it was.
    SetLastErrorText(nullptr);
    GetLastErrorText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "content.voice.unsupported_voice");

    const std::string longText(1500, 'e');
    SetLastErrorText(longText.c_str());
    GetLastErrorText(buffer, sizeof buffer);
    // The buffer has room for all 1500 characters, so the cut to 1024 comes from the stored text.
    EXPECT_EQ(std::string(buffer), std::string(1024, 'e'));

    lastErrorSeen.clear();
    // Setting a hook returns the one it replaces, here none.
    EXPECT_EQ(SetLastErrorHook(WatchingHook), nullptr);
    SetLastErrorText("engine.crash.module_leaked");
    GetLastErrorText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "engine.crash.module_leaked");
    EXPECT_EQ(SetLastErrorHook(TakingHook), &WatchingHook);
    SetLastErrorText("content.lang.no_lang_file_found");
    GetLastErrorText(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(lastErrorSeen,
              (std::vector<std::string>{"engine.crash.module_leaked", "content.lang.no_lang_file_found"}));
    // The hook outlives the test unless it is removed.
    SetLastErrorHook(nullptr);
}

}  // namespace
