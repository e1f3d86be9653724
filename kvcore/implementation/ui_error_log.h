// Errors met while the UI is built: each report is appended to
// "kestrel_error.txt" (UTF-16LE, in the current folder) and offered to the
// user as Abort, Retry or Ignore; a UI file that cannot be opened ends the
// program. Main thread only.
#pragma once

#include <cstdint>

// The error log's name, opened by its bare name for appending.
extern const char* const UI_ERROR_LOG_NAME;

// Logs the report (header "\nKVUI ERROR LOG STARTED\n" once per run, then
// "\nUI ERROR:\n%s\n") and shows it in a box unless [debug]
// "kvuierror_log_silently" is set. file may be null; expression and detail
// too (written "<NULL>"); line -1 shows no position. Abort ends the
// process at once with 3; true when the user chose Retry (debug), and
// for a report raised while the box is up.
bool ReportUIError(const char* file, int32_t line, const char16_t* message, const char* expression,
                   const char* detail);
// ReportUIError; a Retry goes on to the assertion reporter and, when that
// asks for it, to the debugger.
void UIAssertionFailed(const char* file, int32_t line, const char16_t* message, const char* expression,
                       const char* detail);
// Logs and shows "Failed to open file:\n<path>\nexiting application.",
// then ends the program with 1.
[[noreturn]] void ExitOnFileOpenError(const char16_t* path);

// The number of reports since start.
int32_t GetUIErrorCount();
