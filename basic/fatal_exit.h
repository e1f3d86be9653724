// The program's exits and the crash-log entry point, as small replaceable
// hook slots: the application shell installs its exit callback, its crash
// log writer and its crash callback; until then the exits end the process
// with the code and the crash log is only counted.
#pragma once

#include <cstdint>

#include "basic/slots.h"

namespace platform {
struct FAULT_RECORD;
}

// Set by the restart-mode handler when the device must restart as the
// program ends; the exits then run RebootDevice first.
void SetRebootOnExit(bool reboot);
bool GetRebootOnExit();

// Logs the message on "main" and writes the crash log, flushes the logger,
// shows the message (when given) in a box captioned "Error", restarts the
// device when asked, then ends the program: through the exit callback,
// else (or when the callback returns) with exit status `code`.
[[noreturn]] void FatalExit(int32_t code, const char16_t* message);

// Restarts the device when asked, clears the main-program-running flag,
// ends the display thread (platform::StopDisplay), then ends the program
// through the exit callback, else (or when it returns) through the
// runtime's exit with `code` (static destructors and exit handlers run).
[[noreturn]] void ExitProgram(int32_t code);

// Clears the main-program-running flag, ends the display thread and ends
// the process at once with `code` (after the exit callback, when one is
// installed): exit handlers and static destructors do not run. Not for a
// fault handler (the crash path re-raises its signal instead).
[[noreturn]] void QuickExit(int32_t code);

// Set by the program's entry while the program runs; the exits clear it.
void SetMainProgramRunning(bool running);
bool IsMainProgramRunning();

// Runs the crash log writer with `fault` (refused beyond three nested
// writes; a fault inside the writer ends only that write), then the crash
// callback. Returns. Safe in a fault handler as long as the writer and the
// callback are.
void WriteCrashLog(const platform::FAULT_RECORD* fault = nullptr);

// Process-wide flags read on the way out.
class CRASH_FLAGS {
public:
    // The do-not-exit byte, 0 at start: while it is set the default
    // out-of-memory handler returns instead of ending the program.
    static void SetDoNotExit(uint8_t value);
    static uint8_t GetDoNotExit();
};

// The crash record's fields that the crash log prints.
class CRASH_RECORD {
public:
    // The byte count of the allocation that could not be served.
    static void SetRequestedSize(uint32_t bytes);
    static uint32_t GetRequestedSize();
};
