// Processes: start a program with an argument vector and a working folder
// (never through a shell), wait for it (its handle is waitable and signalled
// when it ends), read its exit code, and terminate it (asked politely first,
// forced after a grace period).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handle.h"

namespace platform {

// Why a start failed, grouped as the system's callers tell their users.
enum LAUNCH_STATUS : uint32_t {
    LAUNCH_STARTED = 0,
    LAUNCH_NOT_FOUND = 3,   // no such program or folder, or access denied
    LAUNCH_NO_MEMORY = 4,
    LAUNCH_BAD_FORMAT = 5,  // the file is not a program this system runs
    LAUNCH_BAD_NAME = 6,    // the path is too long or loops
    LAUNCH_FAILED = 7,      // anything else
};

struct LAUNCH_RESULT {
    HANDLE process = nullptr;  // waitable; close it when done (the process runs on)
    uint32_t processId = 0;
    LAUNCH_STATUS status = LAUNCH_FAILED;
    int error = 0;  // the system's errno value, 0 when started
};

// Starts `program` (a UTF-8 path; a relative one is taken from the caller's
// current folder) with `argv` as its argument vector, argv[0] included (an
// empty vector passes {program}), in `workingFolder` (empty: the caller's
// current folder). The environment is the caller's.
LAUNCH_RESULT LaunchProcess(const std::string& program, const std::vector<std::string>& argv,
                            const std::string& workingFolder);

LAUNCH_STATUS LaunchStatusFromErrno(int error);

// Runs argv (argv[0] the program, looked up in PATH) to its end in the
// caller's folder and environment. Its exit status (128 + the signal number
// for a signal), -1 when it could not start; `peakKib`, when given, gets the
// largest resident set of the process and of those it waited for, in KiB.
int RunToEnd(const std::vector<std::string>& argv, long* peakKib);

// The exit status, or STILL_ACTIVE (259) while the process runs. A process
// ended by a signal reports 128 + the signal number. False for a handle that
// is not a process.
bool GetExitCodeProcess(HANDLE process, uint32_t* exitCode);

uint32_t GetProcessId(HANDLE process);

// Asks the process to end (SIGTERM) and, when it has not ended within
// `graceMs`, kills it (SIGKILL) and waits for its end. True once it has
// ended (also when it had already); false for a handle that is not a process.
bool TerminateProcess(HANDLE process, uint32_t graceMs);

// Opens a running process by its id (a pidfd): the handle stays with that
// process, so a signal through it never reaches a later process that got
// the same id. Waitable, signalled when the process ends. Null when there
// is no such process or it cannot be opened.
HANDLE OpenProcess(uint32_t processId);

// Ends the process at once (SIGKILL). An opened process then reports
// `exitCode` as its exit code; a launched one reports its own status. False
// for a handle that is not a process or a process that had already ended.
bool KillProcess(HANDLE process, uint32_t exitCode);

// The host path of the process's executable, read while the process still
// runs; empty when it has ended or the path cannot be read.
std::string GetProcessExecutable(HANDLE process);

// Ends this process at once with `code`: no exit handlers, no flushing.
[[noreturn]] void ExitProcessNow(uint32_t code);

}  // namespace platform
