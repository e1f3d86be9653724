/*
 * Ends the process in one of three ways and runs the installed hooks on the way. FatalExit logs,
 * writes the crash log and shows its message before joining ExitProgram in EndProgram, while
 * QuickExit leaves without static destructors. Hooks and flags are process-wide atomics, so
 * threads can set and read them without a lock, and an empty hook slot is skipped.
 */
#include "basic/fatal_exit.h"

#include <atomic>
#include <cstdlib>

#include "basic/debug_logger.h"
#include "basic/platform_helpers.h"
#include "platform/display.h"
#include "platform/fault_signals.h"

namespace {

std::atomic<EXIT_CALLBACK> g_exitCallback{nullptr};
std::atomic<CRASH_LOG_WRITER> g_crashLogWriter{nullptr};
std::atomic<CRASH_CALLBACK> g_crashCallback{nullptr};
std::atomic<bool> g_rebootOnExit{false};
std::atomic<int32_t> g_crashLogNesting{0};
std::atomic<uint8_t> g_doNotExit{0};
std::atomic<uint32_t> g_requestedSize{0};
std::atomic<bool> g_mainProgramRunning{false};

[[noreturn]] void EndProgram(int32_t code) {
    if (g_rebootOnExit.load()) RebootDevice();
    g_mainProgramRunning.store(false);
    // No SDL work may run while the exit handlers and static destructors
    // take the process apart.
    platform::StopDisplay();
    if (EXIT_CALLBACK callback = g_exitCallback.load()) callback(code);
    std::exit(code);
}

// Carries the writer and its argument through the single context pointer that RunFaultGuarded
// passes on.
struct WRITER_CALL {
    CRASH_LOG_WRITER writer;
    const platform::FAULT_RECORD* fault;
};

void RunWriter(void* context) {
    const WRITER_CALL* call = static_cast<const WRITER_CALL*>(context);
    call->writer(call->fault);
}

}  // namespace

// The swap is one atomic step and returns the callback replaced, so a caller can put it back
// later.
EXIT_CALLBACK SetExitCallback(EXIT_CALLBACK callback) { return g_exitCallback.exchange(callback); }

CRASH_LOG_WRITER SetCrashLogWriter(CRASH_LOG_WRITER writer) { return g_crashLogWriter.exchange(writer); }

CRASH_CALLBACK SetCrashCallback(CRASH_CALLBACK callback) { return g_crashCallback.exchange(callback); }

void SetRebootOnExit(bool reboot) { g_rebootOnExit.store(reboot); }

bool GetRebootOnExit() { return g_rebootOnExit.load(); }

void FatalExit(int32_t code, const char16_t* message) {
    if (message) LOG(main, 1, "FatalExit(%d): %S", code, message);
    // The crash log is written and the logger flushed before the box appears, so neither depends
    // on showing it; the box in turn must come before EndProgram stops the display.
    WriteCrashLog();
    DEBUG_LOGGER::Flush();
    if (message) ShowMessageBox(message, u"Error", 0);
    EndProgram(code);
}

void ExitProgram(int32_t code) { EndProgram(code); }

void QuickExit(int32_t code) {
    g_mainProgramRunning.store(false);
    platform::StopDisplay();
    if (EXIT_CALLBACK callback = g_exitCallback.load()) callback(code);
    std::_Exit(code);
}

void SetMainProgramRunning(bool running) { g_mainProgramRunning.store(running); }

bool IsMainProgramRunning() { return g_mainProgramRunning.load(); }

void WriteCrashLog(const platform::FAULT_RECORD* fault) {
    // fetch_add returns the old count, so 0, 1 and 2 pass and a fourth nested write is refused.
    // The count is shared by all threads and is given back after a refusal too.
    if (g_crashLogNesting.fetch_add(1) < 3) {
        if (CRASH_LOG_WRITER writer = g_crashLogWriter.load()) {
            WRITER_CALL call{writer, fault};
            platform::RunFaultGuarded(&RunWriter, &call);
        }
    }
    g_crashLogNesting.fetch_sub(1);
    // Runs outside the fault guard, and also when the writer was refused or none is installed.
    if (CRASH_CALLBACK callback = g_crashCallback.load()) callback();
}

void CRASH_FLAGS::SetDoNotExit(uint8_t value) { g_doNotExit.store(value); }

uint8_t CRASH_FLAGS::GetDoNotExit() { return g_doNotExit.load(); }

void CRASH_RECORD::SetRequestedSize(uint32_t bytes) { g_requestedSize.store(bytes); }

uint32_t CRASH_RECORD::GetRequestedSize() { return g_requestedSize.load(); }
