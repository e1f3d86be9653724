// Faults: the signals of a failing thread (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGTRAP, SIGABRT) caught on an alternate stack and described as the
// system's exceptions, with the equivalent exception code, the faulting
// address and the x86-64 registers.
//
// A fault goes to the faulting thread's guard (FAULT_GUARD), else to the
// process-wide filter. A filter that answers FAULT_CONTINUE_EXECUTION for a
// breakpoint lets the thread go on; otherwise the guard's handler runs and
// the signal is raised again with its default action, which ends the
// process.
//
// Inside RunFaultGuarded a fault ends only the guarded function: the crash
// log writer reads memory and files this way. Everything that runs from the
// handler must be async-signal-safe: the fault may have struck inside the
// allocator or while a lock was held, so nothing there allocates, locks or
// uses stdio.
//
// The handler always ends: a fault in it outside a guarded section ends the
// process with that signal at once, and a handler still running after
// SetFaultHandlerTimeLimit seconds is ended by SIGALRM.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The exception codes that stand for the signals.
constexpr uint32_t EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;     // SIGSEGV
constexpr uint32_t EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;        // SIGBUS
constexpr uint32_t EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;  // SIGILL
constexpr uint32_t EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;   // SIGFPE
constexpr uint32_t EXCEPTION_BREAKPOINT = 0x80000003u;           // SIGTRAP
constexpr uint32_t EXCEPTION_FATAL_APP_EXIT = 0x40000015u;       // SIGABRT

// The registers of a fault's context: the 16 general registers in their
// encoding order, then the instruction pointer.
enum FAULT_REGISTER : int {
    FAULT_RAX, FAULT_RCX, FAULT_RDX, FAULT_RBX, FAULT_RSP, FAULT_RBP, FAULT_RSI, FAULT_RDI,
    FAULT_R8, FAULT_R9, FAULT_R10, FAULT_R11, FAULT_R12, FAULT_R13, FAULT_R14, FAULT_R15,
    FAULT_RIP,
    FAULT_REGISTER_COUNT
};

// "RAX" .. "R15", "RIP".
const char* FaultRegisterName(int index);

struct FAULT_RECORD {
    int signal = 0;
    uint32_t code = 0;
    // The faulting instruction (for a breakpoint instruction, its own
    // address).
    uintptr_t address = 0;
    // An access violation's {1 when writing / 0 when reading, data address}.
    uint32_t parameterCount = 0;
    uintptr_t parameters[2] = {0, 0};
    // Whether `registers` holds the faulting context.
    bool hasContext = false;
    uintptr_t registers[FAULT_REGISTER_COUNT] = {};
};

// What a filter answers.
constexpr int FAULT_CONTINUE_EXECUTION = -1;
constexpr int FAULT_EXECUTE_HANDLER = 1;

typedef int (*FAULT_FILTER)(const FAULT_RECORD* fault);
// Runs before the process ends; may not return.
typedef void (*FAULT_HANDLER)(const FAULT_RECORD* fault);

// The exception code of a signal; 0 for a signal that is not a fault.
uint32_t FaultCodeOfSignal(int signal);

// Installs the handlers (once per process; later calls only replace the
// filter), gives the calling thread its alternate stack and primes the
// call-stack capture, so that the first capture in a handler does not
// load anything. `processFilter` serves threads without a guard; null:
// every fault ends the process.
bool InstallFaultHandlers(FAULT_FILTER processFilter);
bool AreFaultHandlersInstalled();

// How long a fault's handling may take before the process is ended anyway.
constexpr unsigned FAULT_HANDLER_TIME_LIMIT_SECONDS = 10;
// Tests shorten it; 0 counts as 1.
void SetFaultHandlerTimeLimit(unsigned seconds);

// Gives the calling thread its own alternate signal stack (freed when the
// thread ends). Nothing until the handlers are installed, nothing when the
// thread has one. Threads started by this layer get one themselves.
void EnsureAlternateSignalStack();

// The calling thread's guard while the object lives (guards nest).
class FAULT_GUARD {
public:
    FAULT_GUARD(FAULT_FILTER filter, FAULT_HANDLER handler);
    ~FAULT_GUARD();
    FAULT_GUARD(const FAULT_GUARD&) = delete;
    FAULT_GUARD& operator=(const FAULT_GUARD&) = delete;

    FAULT_FILTER filter;
    FAULT_HANDLER handler;
    FAULT_GUARD* previous;
};

// Runs `function(context)`; false when a fault on this thread ended it
// early. Sections nest.
bool RunFaultGuarded(void (*function)(void* context), void* context);

}  // namespace platform
