/*
 * Exercises the helpers that reach the platform: loading libraries, showing messages and
 * rebooting. Message and notification tests install hooks that append to one shared list, so the
 * order and content of the calls can be compared as text. The hooks and the reboot command outlive
 * a single call, so tests put them back to empty when they finish. Failures are checked through
 * return values and captured log lines.
 */
#include "basic/platform_helpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "basic/text_convert.h"
#include "platform/debug_output.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_support.h"

namespace platform_helpers_test {

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;

WSTRING Wide(const std::string& text) {
    // The size goes along with the text, so its length is not taken from a terminating zero.
    return Utf8ToWString(text.c_str(), static_cast<int32_t>(text.size()));
}

std::string Narrow(const char16_t* text) {
    return WideToUtf8(text).GetText();
}

// --- Libraries ---

typedef int (*ANSWER)();

TEST(Library, LoadsLooksUpAndFrees) {
    // The module's path comes from the build, as does that of the program the reboot test starts.
    platform::MODULE_HANDLE module = LoadDynamicLibrary(Wide(BASIC_TEST_MODULE));
    ASSERT_NE(module, nullptr);
    ANSWER answer = reinterpret_cast<ANSWER>(GetLibrarySymbol(module, "mergebox_test_module_answer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // A missing symbol answers null and leaves the module usable; it is freed afterwards.
    EXPECT_EQ(GetLibrarySymbol(module, "mergebox_test_module_missing"), nullptr);
    FreeDynamicLibrary(module);
    // Freeing null has to be harmless, so callers need no check after a failed load.
    FreeDynamicLibrary(nullptr);
}

TEST(Library, AnExportNameOf260CharactersIsLookedUpWhole) {
    const std::string prefix = "mergebox_export_of_exactly_260_characters_";
    // Pads the prefix with 'x' to exactly 260 characters, whatever the prefix's own length.
    const std::string name = prefix + std::string(260 - prefix.size(), 'x');
    platform::MODULE_HANDLE module = LoadDynamicLibrary(Wide(BASIC_TEST_MODULE));
    ASSERT_NE(module, nullptr);
    ANSWER answer = reinterpret_cast<ANSWER>(GetLibrarySymbol(module, name.c_str()));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 260);
    // Longer names are not cut down to a known export.
    EXPECT_EQ(GetLibrarySymbol(module, (name + "x").c_str()), nullptr);
    FreeDynamicLibrary(module);
}

TEST(Library, AMissingLibraryGivesNullAndIsLogged) {
    test_support::LOG_CAPTURE log;
    TempDir dir;
    EXPECT_EQ(LoadDynamicLibrary(Wide(dir.file("absent.so"))), nullptr);
    EXPECT_EQ(LoadDynamicLibrary(WSTRING()), nullptr);
    // Both the absent file and the empty name are logged, one line each. The lookup in a null
    // module comes after this count, so its logging is not covered.
    EXPECT_EQ(log.Count("LoadDynamicLibrary: cannot load"), 2) << log.Dump();
    EXPECT_EQ(GetLibrarySymbol(nullptr, "mergebox_test_module_answer"), nullptr);
}

// --- Message boxes and notifications ---

std::vector<std::string>* g_calls = nullptr;

void TextHook(const char16_t* text) {
    g_calls->push_back("text:" + Narrow(text));
}

int32_t FullHook(const char16_t* text, const char16_t* caption, uint32_t style) {
    g_calls->push_back("full:" + Narrow(text) + "|" + Narrow(caption) + "|" + std::to_string(style));
    // A value unlike the usual button answers, so a test can tell that it came from this hook.
    return 42;
}

int32_t NotificationHook(const char16_t* text, uint32_t durationMs) {
    g_calls->push_back("note:" + Narrow(text) + "|" + std::to_string(durationMs));
    return 9;
}

class LISTENER : public MESSAGE_BOX_LISTENER {
public:
    void OnMessageBox(const char16_t* text) override { g_calls->push_back("listener:" + Narrow(text)); }
};

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls = &calls_; }
    // The hooks go first: one still installed after the pointer is cleared would write through
    // null on the next message.
    void TearDown() override {
        SetMessageBoxTextHook(nullptr);
        SetMessageBoxFullHook(nullptr);
        SetNotificationHook(nullptr);
        SetMessageBoxListener(nullptr);
        g_calls = nullptr;
    }
    std::vector<std::string> calls_;
};

// With no hook set, the answer follows the style's default button: a yes/no box gives yes, and no
// once the second button is the default. The text still appears on the error stream.
TEST_F(MessageBoxTest, WithoutHooksThePlatformBoxAnswersItsDefaultButton) {
    struct Case {
        uint32_t style;
        int32_t answer;
    };
    const Case cases[] = {
        {platform::MB_OK, platform::IDOK},
        {platform::MB_YESNO, platform::IDYES},
        {platform::MB_YESNO | platform::MB_DEFBUTTON2, platform::IDNO},
        {platform::MB_OKCANCEL | platform::MB_DEFBUTTON2, platform::IDCANCEL},
    };
    for (const Case& c : cases) {
        // Started anew for each case, so text shown by an earlier box cannot satisfy the search.
        testing::internal::CaptureStderr();
        EXPECT_EQ(ShowMessageBox(u"Disk full", u"Mergebox", c.style), c.answer) << c.style;
        const std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find("Disk full"), std::string::npos) << shown;
    }
    EXPECT_TRUE(calls_.empty());
}

// The order is listener, text hook, full hook. Only the full hook returns a value, and that value
// becomes the answer.
TEST_F(MessageBoxTest, HooksAreCalledInOrderAndTheFullHookAnswers) {
    LISTENER listener;
    SetMessageBoxListener(&listener);
    SetMessageBoxTextHook(&TextHook);
    SetMessageBoxFullHook(&FullHook);
    EXPECT_EQ(ShowMessageBox(u"Hello", u"Cap", 4), 42);
    EXPECT_EQ(calls_, (std::vector<std::string>{"listener:Hello", "text:Hello", "full:Hello|Cap|4"}));
}

// A text hook replaces the platform box even though it cannot answer, so the result is 0 rather
// than the default button.
TEST_F(MessageBoxTest, OnlyATextHookAnswersZeroAndShowsNoBox) {
    SetMessageBoxTextHook(&TextHook);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(u"Quiet", nullptr, platform::MB_OK), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(calls_, std::vector<std::string>{"text:Quiet"});
}

// A listener only observes. Unlike a text hook, it does not suppress the platform box.
TEST_F(MessageBoxTest, AListenerAloneStillLetsThePlatformBoxAnswer) {
    LISTENER listener;
    // The setter hands back the previous listener: null here, and this listener when it is removed
    // below.
    EXPECT_EQ(SetMessageBoxListener(&listener), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(u"Seen", u"C", platform::MB_YESNO), platform::IDYES);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(calls_, std::vector<std::string>{"listener:Seen"});
    EXPECT_EQ(SetMessageBoxListener(nullptr), &listener);
}

TEST_F(MessageBoxTest, NotificationsGoToTheHookOnly) {
    // Without a hook a notification answers 0 and has no platform box to fall back on.
    EXPECT_EQ(ShowNotification(u"Nobody listens", 1000), 0);
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(SetNotificationHook(&NotificationHook), nullptr);
    EXPECT_EQ(ShowNotification(u"Copied", 2500), 9);
    EXPECT_EQ(calls_, std::vector<std::string>{"note:Copied|2500"});
    EXPECT_EQ(SetNotificationHook(nullptr), &NotificationHook);
}

// --- Reboot ---

TEST(Reboot, WithoutACommandOnlyLogs) {
    test_support::LOG_CAPTURE log;
    // Clears any command left by an earlier test, since the setting is shared by the whole
    // process.
    SetRebootCommand(WSTRING(), WSTRING());
    EXPECT_FALSE(RebootDevice());
    EXPECT_EQ(log.Count("no reboot command is configured"), 1) << log.Dump();
}

TEST(Reboot, RunsTheConfiguredCommand) {
    test_support::LOG_CAPTURE log;
    TempDir dir;
    const std::string dump = dir.file("dump.txt");
    // Tells the helper program where to write the arguments it received.
    setenv("MERGEBOX_ARGV_DUMP", dump.c_str(), 1);
    SetRebootCommand(Wide(ARGV_DUMP_PROGRAM), Wide("now \"at once\""));
    EXPECT_TRUE(RebootDevice());
    // The quotes group words and are then dropped, so two arguments arrive. Reading the file right
    // away relies on the reboot call waiting for the command to end.
    EXPECT_EQ(ReadFile(dump), "[now]\n[at once]\n--\n");

    // A command that is set but cannot be started fails too, with its own log line; error 2 is the
    // code for a file not found.
    SetRebootCommand(Wide(dir.file("no-reboot-here")), WSTRING());
    EXPECT_FALSE(RebootDevice());
    EXPECT_EQ(log.Count("could not be started (error 2)"), 1) << log.Dump();
    SetRebootCommand(WSTRING(), WSTRING());
    unsetenv("MERGEBOX_ARGV_DUMP");
}

}  // namespace

}  // namespace platform_helpers_test
