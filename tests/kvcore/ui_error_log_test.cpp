/*
 * Drives the error reporting functions with a hook in place of the message box and compares the
 * box arguments, the answers and the log file with what is expected. Each child enters its own
 * folder first and scripts the hook through g_boxes. Most cases gather failed checks in a string
 * and hand it to Finish, which turns it into exit code 0 or 1 for the parent. The Abort and
 * file-open cases are ended by the tested code itself, so there the parent looks for that code's
 * own exit status.
 */
#include "kvcore/implementation/ui_error_log.h"

#include "basic/platform_helpers.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "tests/support/test_config.h"
#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace ui_error_log_test {

// Every case runs in a child process: the log's header is written once per
// run, and the exits end the process.
namespace {

struct BOXES {
    int count = 0;
    // The cases use 5 to get false from ReportUIError, 4 to get true, and 3 to end the process.
    int32_t answer = 5;  // Ignore
    uint32_t lastStyle = 0;
    std::u16string lastText;
    std::u16string lastCaption;
    // Makes the hook report once more from inside the box, leaving that nested answer in
    // innerResult.
    bool reenter = false;
    bool innerResult = false;
};
BOXES g_boxes;
std::filesystem::path g_childFolder;

// Steps out of the folder before deleting it. The error_code overloads keep a failed removal from
// throwing, which matters because DumpLog calls this from an exit handler.
void RemoveChildFolder() {
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
    std::filesystem::remove_all(g_childFolder, ignored);
}

// The count goes up before the nested report, so a second box opened by that report would show as
// a count of 2.
int32_t BoxHook(const char16_t* text, const char16_t* caption, uint32_t style) {
    ++g_boxes.count;
    g_boxes.lastStyle = style;
    g_boxes.lastText = text;
    g_boxes.lastCaption = caption;
    if (g_boxes.reenter) g_boxes.innerResult = ReportUIError("inner.cpp", 1, u"inner", "x", "y");
    return g_boxes.answer;
}

// A fresh folder as the current folder, with the box hook installed.
void EnterChild() {
    // Made below the test program's folder for its children, which goes
    // with the program when an exit skips RemoveChildFolder.
    static const testing_support::TempDir folder;
    const std::filesystem::path dir = folder.path();
    std::filesystem::current_path(dir);
    g_childFolder = dir;
    std::filesystem::remove(UI_ERROR_LOG_NAME);
    SetMessageBoxFullHook(&BoxHook);
}

// The log decoded from UTF-16LE (ASCII only), or "<no log>".
std::string ReadLog() {
    std::ifstream in(UI_ERROR_LOG_NAME, std::ios::binary);
    if (!in) return "<no log>";
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    // Pairs the bytes low byte first, so 41 00 becomes 'A', and drops an odd last byte. The
    // uint8_t casts stop a byte such as 0xFF from being sign-extended. A unit of 128 or more, a
    // byte-order mark included, turns into '?' and so breaks the comparison.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned unit = unsigned(uint8_t(bytes[i])) | (unsigned(uint8_t(bytes[i + 1])) << 8);
        text.push_back(unit < 128 ? char(unit) : '?');
    }
    return text;
}

// Ends the child: 0 when every check held, else 1 with the failures on
// stderr.
[[noreturn]] void Finish(const std::string& failures) {
    std::fputs(failures.c_str(), stderr);
    std::fflush(stderr);
    RemoveChildFolder();
    // _Exit runs neither exit handlers nor static destructors, so the folder has to be removed
    // before this line.
    std::_Exit(failures.empty() ? 0 : 1);
}

// Collects instead of stopping, so one run shows all failed checks. An EXPECT failing in the child
// would not count as a failure in the parent.
void Check(std::string& failures, bool ok, const std::string& what) {
    if (!ok) failures += "FAILED: " + what + "\n";
}

// Runs as an exit handler. The brackets let the parent match the log from its first to its last
// character, and the log is read before its folder goes.
void DumpLog() {
    std::fputs(("LOG[" + ReadLog() + "]").c_str(), stderr);
    std::fflush(stderr);
    RemoveChildFolder();
}

const char* const PRESS = "\n\nPress Abort to exit, Retry to debug or Ignore to continue.";

// The first report gives "In ui/screen.ui:12" and a blank line before the message. The second has
// a null file and line -1, so the message follows "In " directly, and its null strings are logged
// as <NULL>.
TEST(UIErrorLogDeathTest, TheHeaderComesOnceThenEachReport) {
    // In this style the child is the test program started anew, so it begins with an unused log
    // and fresh globals, not a copy of the parent's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EnterChild();
            std::string failures;
            Check(failures, !ReportUIError("ui/screen.ui", 12, u"bad attribute", "width", "abc"), "Ignore is false");
            Check(failures, g_boxes.count == 1 && g_boxes.lastStyle == 0x10232 && g_boxes.lastCaption == u"Mergebox",
                  "the box");
            Check(failures, !ReportUIError(nullptr, -1, u"no display", nullptr, nullptr), "second report");
            const std::string expected = std::string("\nKVUI ERROR LOG STARTED\n") +
                                         "\nUI ERROR:\nIn ui/screen.ui:12\n\nbad attribute\nwidth\nabc" + PRESS +
                                         "\n" + "\nUI ERROR:\nIn no display\n<NULL>\n<NULL>" + PRESS + "\n";
            Check(failures, ReadLog() == expected, "log was [" + ReadLog() + "]");
            Check(failures, GetUIErrorCount() == 2, "count");
            Check(failures, MAIN_LOOP_SUSPEND_FLAG.load() == 0, "stop flag restored");
            Finish(failures);
        },
        testing::ExitedWithCode(0), "");
}

// The flag starts at 7 so that a plain reset to 0 would be noticed. The answer is already 4 during
// the silent report: had a box been shown, the report would have returned true.
TEST(UIErrorLogDeathTest, SilentReportsShowNoBoxAndLaterOnesDo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EnterChild();
            std::string failures;
            test_support::TEST_CONFIG settings;
            settings.Set("debug", "kvuierror_log_silently", "1");
            MAIN_LOOP_SUSPEND_FLAG.store(7);
            g_boxes.answer = 4;
            Check(failures, !ReportUIError("a.ui", 1, u"quiet", "e", "d"), "silent is false");
            Check(failures, g_boxes.count == 0, "no box");
            Check(failures, MAIN_LOOP_SUSPEND_FLAG.load() == 7, "stop flag restored");
            settings.Remove("debug", "kvuierror_log_silently");
            Check(failures, ReportUIError("a.ui", 2, u"loud", "e", "d"), "Retry is true");
            Check(failures, g_boxes.count == 1, "a box after the silent one");
            Check(failures, ReadLog().find("quiet") != std::string::npos, "the silent report is logged");
            Finish(failures);
        },
        testing::ExitedWithCode(0), "");
}

// The hook answers 5, which makes the outer report false, so the inner true cannot come from a
// box. reenter is cleared before UIAssertionFailed, or its box would report again.
TEST(UIErrorLogDeathTest, AReportWhileTheBoxIsUpAnswersTrueWithoutASecondBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EnterChild();
            std::string failures;
            g_boxes.reenter = true;
            Check(failures, !ReportUIError("outer.cpp", 3, u"outer", "x", "y"), "outer Ignore");
            Check(failures, g_boxes.innerResult, "inner answers true");
            Check(failures, g_boxes.count == 1, "one box");
            Check(failures, ReadLog().find("inner") != std::string::npos, "the inner report is logged");
            g_boxes.reenter = false;
            g_boxes.answer = 4;
            UIAssertionFailed("f.cpp", 9, u"retry", "x", "y");  // no debugger asks for a break
            Check(failures, g_boxes.count == 2, "UIAssertionFailed shows the box");
            Finish(failures);
        },
        testing::ExitedWithCode(0), "");
}

void SayExitHandlerRan() { std::fputs("exit handler ran\n", stderr); }

// Were ReportUIError to return, Finish would exit with 1 and not 3. The handler's text must be
// missing from stderr, which shows that this exit skips the handlers.
TEST(UIErrorLogDeathTest, AbortEndsTheProcessWithThreeWithoutExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            EnterChild();
            std::atexit(&SayExitHandlerRan);
            g_boxes.answer = 3;
            ReportUIError("a.ui", 1, u"fatal", "e", "d");
            Finish("FAILED: Abort returned\n");
        },
        testing::ExitedWithCode(3), testing::Not(testing::HasSubstr("exit handler ran")));
}

// Here the exit handlers do run. DumpLog is registered after EnterChild has built its static
// folder, and handlers run in reverse order, so the log still exists when DumpLog reads it. The
// path has 9 + 600 + 3 = 612 characters and must arrive in the log uncut.
TEST(UIErrorLogDeathTest, AFileThatCannotBeOpenedEndsTheProgramWithOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::u16string longPath = u"%app%/ui/" + std::u16string(600, u'p') + u".ui";
    const std::string longPathText = "%app%/ui/" + std::string(600, 'p') + ".ui";
    EXPECT_EXIT(
        {
            EnterChild();
            std::atexit(&DumpLog);
            ExitOnFileOpenError(longPath.c_str());
        },
        testing::ExitedWithCode(1),
        testing::HasSubstr("LOG[\nKVUI ERROR LOG STARTED\n\nUI ERROR:\nFailed to open file:\n" + longPathText +
                           "\nexiting application.\n]"));
}

}  // namespace

}  // namespace ui_error_log_test
