/*
 * Reports user interface errors by writing them to a log file and, unless configured to be silent,
 * asking the user in a message box whether to exit, debug or continue. ReportUIError formats, logs
 * and counts the error before showing the box, and its result tells UIAssertionFailed whether to
 * go on to the assertion machinery. ExitOnFileOpenError shares the log but ends the program.
 * Atomic flags shared by all reports limit the header to one attempt per run and the error box to
 * one at a time.
 */
#include "kvcore/implementation/ui_error_log.h"

#include "basic/assertion.h"
#include "basic/config_text_lookup.h"
#include "basic/fatal_exit.h"
#include "basic/format_engine.h"
#include "basic/platform_helpers.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "platform/confined_paths.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

const char* const UI_ERROR_LOG_NAME = "kestrel_error.txt";

namespace {

constexpr size_t REPORT_CAPACITY = 2048;
constexpr uint32_t REPORT_BOX_STYLE = 0x10232;  // Abort/Retry/Ignore, exclamation, Ignore default, foreground
constexpr uint32_t EXIT_BOX_STYLE = 0x30;       // OK, exclamation
constexpr int32_t ANSWER_ABORT = 3;
constexpr int32_t ANSWER_RETRY = 4;
const char16_t* const BOX_CAPTION = u"Mergebox";

std::atomic<bool> g_headerWritten{false};
std::atomic<int32_t> g_reportCount{0};
std::atomic<bool> g_dialogOpen{false};

// Renders a wide format whole, however long the result.
std::u16string FormatWhole(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    // The measuring pass uses up args, so the pass that writes the text needs its own copy.
    va_list again;
    va_copy(again, args);
    const int length = FormatToBufferV(static_cast<char16_t*>(nullptr), 0, format, args);
    va_end(args);
    std::u16string text;
    if (length > 0) {
        // One unit more than the measured length, for the terminator, which is left out of the
        // returned string.
        std::vector<char16_t> buffer(size_t(length) + 1, 0);
        FormatToBufferV(buffer.data(), buffer.size(), format, again);
        text.assign(buffer.data(), size_t(length));
    }
    va_end(again);
    return text;
}

// Writes the low byte first whatever the machine's byte order: u'A' (0x0041) becomes 41 00.
void AppendUtf16(std::string& bytes, const std::u16string& text) {
    for (char16_t unit : text) {
        bytes.push_back(char(unit & 0xFF));
        bytes.push_back(char(unit >> 8));
    }
}

// Appends the text to the error log, the header first once per run. A log
// that cannot be opened is skipped.
void AppendToLog(const std::u16string& text) {
    std::FILE* file = platform::OpenConfinedStream(UI_ERROR_LOG_NAME, true);
    if (file == nullptr) return;
    std::string bytes;
    // The exchange lets just one caller write the header, even with several threads reporting. It
    // comes after the open, so a failed open does not use the header up.
    if (!g_headerWritten.exchange(true)) AppendUtf16(bytes, u"\nKVUI ERROR LOG STARTED\n");
    AppendUtf16(bytes, FormatWhole(u"\nUI ERROR:\n%s\n", text.c_str()));
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace

bool ReportUIError(const char* file, int32_t line, const char16_t* message, const char* expression,
                   const char* detail) {
    if (file == nullptr) file = "";
    if (message == nullptr) message = u"";
    if (expression == nullptr) expression = "<NULL>";
    if (detail == nullptr) detail = "<NULL>";
    char16_t report[REPORT_CAPACITY];
    // Line -1 means there is no source position: the message takes the place of file and line.
    if (line == -1) {
        FormatToBuffer(report, REPORT_CAPACITY,
                       u"In %s\n%S\n%S\n\nPress Abort to exit, Retry to debug or Ignore to continue.", message,
                       expression, detail);
    } else {
        FormatToBuffer(report, REPORT_CAPACITY,
                       u"In %S:%d\n\n%s\n%S\n%S\n\nPress Abort to exit, Retry to debug or Ignore to continue.", file,
                       line, message, expression, detail);
    }
    AppendToLog(report);
    ++g_reportCount;

    // While another report's box is open, this one is already logged and counted; it shows no box
    // and returns true, the same answer as Retry.
    if (g_dialogOpen.exchange(true)) return true;
    // The old value is kept and put back afterwards, so a suspension that was already in force
    // outlasts the box.
    const int32_t savedStop = MAIN_LOOP_SUSPEND_FLAG.exchange(1);
    bool debug = false;
    // In silent mode debug stays false, the same result as choosing Ignore.
    if (!ReadConfigBool(u"debug", u"kvuierror_log_silently", false)) {
        const int32_t answer = ShowMessageBox(report, BOX_CAPTION, REPORT_BOX_STYLE);
        if (answer == ANSWER_ABORT) QuickExit(3);
        debug = answer == ANSWER_RETRY;
    }
    g_dialogOpen.store(false);
    MAIN_LOOP_SUSPEND_FLAG.store(savedStop);
    return debug;
}

void UIAssertionFailed(const char* file, int32_t line, const char16_t* message, const char* expression,
                       const char* detail) {
    if (!ReportUIError(file, line, message, expression, detail)) return;
    static ASSERT_HOOKS hooks;
    if (ReportAssertion(&hooks, "", 0, "!\"Breakpoint\"", nullptr)) AssertionBreak();
}

// Logs before the box appears, so the entry is written even if the process ends while the box is
// open. A null path is shown as empty text.
void ExitOnFileOpenError(const char16_t* path) {
    const std::u16string text =
        FormatWhole(u"Failed to open file:\n%s\nexiting application.", path != nullptr ? path : u"");
    AppendToLog(text);
    ShowMessageBox(text.c_str(), BOX_CAPTION, EXIT_BOX_STYLE);
    static ASSERT_HOOKS hooks;
    if (ReportAssertion(&hooks, "", 0, "false", "Exiting")) AssertionBreak();
    ExitProgram(1);
}

int32_t GetUIErrorCount() { return g_reportCount.load(); }
