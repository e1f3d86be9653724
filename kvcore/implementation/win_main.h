// The process entry and the application's main thread. The program's main
// calls WinMain, which starts the thread "main" (1 MB stack) and waits for
// it. The main thread makes sure only one instance runs, starts the
// framework core and runs the program director in passes (one more while a
// restart is asked for), then tears everything down and ends the process
// with ExitProgram.
//
// A fault on the main thread writes the crash log, reports "Fatal error
// occurred in main thread." with the address and the exception code on the
// error stream, and ends the process with the fault's signal.
#pragma once

#include <cstdint>

#include "kvcore/slots.h"

class REPOSITORY;
class THREAD;
class WIN_APP_MAIN;

namespace platform {
struct FAULT_RECORD;
}

// The process entry: stores the instance handle, runs the main thread and
// ends the process with its exit code. Never returns.
[[noreturn]] int WinMain(void* instance, void* previousInstance, const char16_t* commandLine, int showCommand);
void* GetInstanceHandle();

// The main thread object: a THREAD named "main" whose work is
// MainThreadRun. Never destroyed: the exit handlers run on it while WinMain
// may still be joining it.
THREAD& GetMainThreadObject();

// Runs MainThreadBody under the main thread's fault guard.
void MainThreadRun(THREAD* thread);
// The application's life on the main thread (see above).
void MainThreadBody(WIN_APP_MAIN* record, THREAD* thread);
// Starts the core with the runtime's allocator functions and loads the
// modules of the folder "mod" beside the program.
REPOSITORY* StartFrameworkCore();

// The main thread's fault filter: keeps the exception code as the exit
// code and the fault's address and code for the error box, then answers
// as CrashExceptionFilter does.
int MainThreadExceptionFilter(const platform::FAULT_RECORD* fault);
// What MainThreadExceptionFilter kept.
struct MAIN_THREAD_FATAL_ERROR {
    uintptr_t address;
    uint32_t code;
};
MAIN_THREAD_FATAL_ERROR GetMainThreadFatalError();

// The main thread's guard: MainThreadExceptionFilter, then this handler,
// which shows what the filter kept (ShowMainThreadFatalError).
void MainThreadFaultHandler(const platform::FAULT_RECORD* fault);

// The fault handler of the main thread, run inside the signal handler:
// stops the main loop's timers and writes "Fatal Error: Fatal error
// occurred in main thread.\n\nAddress: 0x...\nException: 0x%08x" to the
// error stream, without allocating or locking. The caller then ends the
// process.
void ShowMainThreadFatalError(uint32_t code, uintptr_t address);
// Shows `text` in a box captioned "Fatal Error" while the main loop's
// timers stand still; a second box while one is up is not shown (answers
// 0).
int32_t ShowFatalErrorBox(const char16_t* text);

// The exit handler that runs the installed restorer, if any.
void RestoreTaskBarAtExit();
