// The crash log: when a thread faults, a record is appended to "crash.txt"
// beside the program (in the current folder when that cannot be written):
// the time, the process with its modules and threads, the exception, the
// call stack with symbols from the program's ".map" file, the registers
// with the memory around them, the BlackBox of recent allocations and the
// script call stack.
//
// InstallCrashHandler sets everything up once at start: the writer works
// from a fault handler and only uses what was prepared then.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kvcore/implementation/debug_file.h"
#include "kvcore/slots.h"

namespace platform {
struct FAULT_RECORD;
}

// Where the records go instead of "crash.txt" beside the program (tests
// keep theirs apart); null or empty: beside the program again, as of the
// next InstallCrashHandler.
void SetCrashLogPath(const char* path);

// Prepares the paths of "crash.txt" and of the ".map" file and the
// program's load range, makes DumpCrashLog the crash log writer and
// installs the fault handlers with CrashExceptionFilter for threads
// without a guard of their own. Once per process; later calls only
// refresh the prepared values.
void InstallCrashHandler();

// Writes the crash log (WriteCrashLog) and answers
// FAULT_CONTINUE_EXECUTION for a breakpoint, else FAULT_EXECUTE_HANDLER.
int CrashExceptionFilter(const platform::FAULT_RECORD* fault);

// Appends one crash record (null: without the exception items).
void DumpCrashLog(const platform::FAULT_RECORD* fault);

// Opens `name` beside the program ("at" to append, else "wt"), else the
// bare name in the current folder; null when both fail.
DEBUG_FILE* OpenFileBesideProgram(const char16_t* name, bool append);
// "crash.txt" beside the program, for appending.
DEBUG_FILE* OpenCrashFile();
void CrashLogPrintf(DEBUG_FILE* file, const char* format, ...);
void CrashLogClose(DEBUG_FILE* file);
