#include "platform/fault_signals.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

#define FAULT_TLS __attribute__((tls_model("initial-exec")))

struct SECTION {
    sigjmp_buf jump;
    SECTION* previous;
};

thread_local FAULT_GUARD* t_guard FAULT_TLS = nullptr;
thread_local SECTION* t_section FAULT_TLS = nullptr;
thread_local void* t_altStack FAULT_TLS = nullptr;
// Set while this thread handles a fault: a fault outside a guarded section
// then ends the process at once.
thread_local bool t_handling FAULT_TLS = false;

std::atomic<FAULT_FILTER> g_processFilter{nullptr};
std::atomic<bool> g_installed{false};
std::atomic<unsigned> g_timeLimitSeconds{FAULT_HANDLER_TIME_LIMIT_SECONDS};
pthread_key_t g_stackKey;

// The crash log writer's buffers and three nested records fit with room to
// spare. Below the stack lies a page that cannot be touched: a handler that
// overflows it faults where no handler can run, and the kernel ends the
// process instead of letting it write into the memory below.
constexpr size_t ALT_STACK_BYTES = 256 * 1024;
const int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGABRT};

size_t PageBytes() {
    static const size_t bytes = size_t(sysconf(_SC_PAGESIZE));
    return bytes;
}

void FreeAlternateStack(void* mapping) {
    stack_t disable = {};
    disable.ss_flags = SS_DISABLE;
    sigaltstack(&disable, nullptr);
    munmap(mapping, PageBytes() + ALT_STACK_BYTES);
}

void FillRecord(int signal, const siginfo_t* info, const void* context, FAULT_RECORD* record) {
    record->signal = signal;
    record->code = FaultCodeOfSignal(signal);
#if defined(__x86_64__)
    if (context) {
        const mcontext_t& mc = static_cast<const ucontext_t*>(context)->uc_mcontext;
        static const int GREGS[FAULT_REGISTER_COUNT] = {REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP,
                                                        REG_RSI, REG_RDI, REG_R8,  REG_R9,  REG_R10, REG_R11,
                                                        REG_R12, REG_R13, REG_R14, REG_R15, REG_RIP};
        for (int i = 0; i < FAULT_REGISTER_COUNT; ++i) record->registers[i] = uintptr_t(mc.gregs[GREGS[i]]);
        record->hasContext = true;
        record->address = record->registers[FAULT_RIP];
        // An int3 leaves the instruction pointer behind itself.
        if (signal == SIGTRAP && info && info->si_code == SI_KERNEL) record->address -= 1;
        if (signal == SIGSEGV || signal == SIGBUS) {
            record->parameterCount = 2;
            // Bit 1 of the page-fault error code: the access was a write.
            record->parameters[0] = (mc.gregs[REG_ERR] & 2) ? 1 : 0;
            record->parameters[1] = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
        }
        return;
    }
#endif
    if (info && (signal == SIGSEGV || signal == SIGBUS)) {
        record->parameterCount = 2;
        record->parameters[1] = reinterpret_cast<uintptr_t>(info->si_addr);
    }
}

void SetDefaultAction(int signal, struct sigaction* previous) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

void UnblockSignal(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

[[noreturn]] void EndWithDefaultAction(int signal) {
    SetDefaultAction(signal, nullptr);
    UnblockSignal(signal);
    raise(signal);
    _exit(128 + signal);
}

// Ends the process when the handler has not ended it in time, whatever it
// waits for: SIGALRM with its default action, deliverable to this thread.
// The mask goes back with the handler's return; the rest on Cancel.
class HANDLER_WATCHDOG {
public:
    HANDLER_WATCHDOG() {
        SetDefaultAction(SIGALRM, &previousAction_);
        UnblockSignal(SIGALRM);
        previousSeconds_ = alarm(g_timeLimitSeconds.load());
    }
    void Cancel() {
        alarm(previousSeconds_);
        sigaction(SIGALRM, &previousAction_, nullptr);
    }

private:
    struct sigaction previousAction_ = {};
    unsigned previousSeconds_ = 0;
};

// Everything here must be async-signal-safe: the fault may have struck
// inside the allocator, the C library or any lock.
void OnFault(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    if (SECTION* section = t_section) {
        t_section = section->previous;
        siglongjmp(section->jump, 1);
    }
    // The handler itself faulted: it cannot be trusted to end.
    if (t_handling) EndWithDefaultAction(signal);
    t_handling = true;
    HANDLER_WATCHDOG watchdog;
    FAULT_RECORD record;
    FillRecord(signal, info, context, &record);
    FAULT_GUARD* guard = t_guard;
    const FAULT_FILTER filter = guard ? guard->filter : g_processFilter.load();
    const int verdict = filter ? filter(&record) : FAULT_EXECUTE_HANDLER;
    // Only a breakpoint can go on: any other fault would come straight back.
    if (verdict == FAULT_CONTINUE_EXECUTION && record.code == EXCEPTION_BREAKPOINT) {
        watchdog.Cancel();
        t_handling = false;
        errno = savedErrno;
        return;
    }
    if (guard && guard->handler) guard->handler(&record);
    EndWithDefaultAction(signal);
}

}  // namespace

const char* FaultRegisterName(int index) {
    static const char* const NAMES[FAULT_REGISTER_COUNT] = {"RAX", "RCX", "RDX", "RBX", "RSP", "RBP",
                                                            "RSI", "RDI", "R8",  "R9",  "R10", "R11",
                                                            "R12", "R13", "R14", "R15", "RIP"};
    return index >= 0 && index < FAULT_REGISTER_COUNT ? NAMES[index] : "";
}

uint32_t FaultCodeOfSignal(int signal) {
    switch (signal) {
        case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
        case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
        case SIGILL: return EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGFPE: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case SIGTRAP: return EXCEPTION_BREAKPOINT;
        case SIGABRT: return EXCEPTION_FATAL_APP_EXIT;
        default: return 0;
    }
}

bool InstallFaultHandlers(FAULT_FILTER processFilter) {
    g_processFilter.store(processFilter);
    if (g_installed.load()) return true;
    if (pthread_key_create(&g_stackKey, &FreeAlternateStack) != 0) return false;
    struct sigaction action = {};
    action.sa_sigaction = &OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : FAULT_SIGNALS) {
        if (sigaction(signal, &action, nullptr) != 0) return false;
    }
    g_installed.store(true);
    EnsureAlternateSignalStack();
    return true;
}

bool AreFaultHandlersInstalled() { return g_installed.load(); }

void SetFaultHandlerTimeLimit(unsigned seconds) { g_timeLimitSeconds.store(seconds > 0 ? seconds : 1); }

void EnsureAlternateSignalStack() {
    if (!g_installed.load() || t_altStack) return;
    stack_t current;
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const size_t guardBytes = PageBytes();
    void* mapping = mmap(nullptr, guardBytes + ALT_STACK_BYTES, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return;
    stack_t alternate = {};
    alternate.ss_sp = static_cast<char*>(mapping) + guardBytes;
    alternate.ss_size = ALT_STACK_BYTES;
    if (mprotect(mapping, guardBytes, PROT_NONE) != 0 || sigaltstack(&alternate, nullptr) != 0) {
        munmap(mapping, guardBytes + ALT_STACK_BYTES);
        return;
    }
    t_altStack = mapping;
    pthread_setspecific(g_stackKey, mapping);
}

FAULT_GUARD::FAULT_GUARD(FAULT_FILTER filterFunction, FAULT_HANDLER handlerFunction)
    : filter(filterFunction), handler(handlerFunction), previous(t_guard) {
    t_guard = this;
}

FAULT_GUARD::~FAULT_GUARD() { t_guard = previous; }

bool RunFaultGuarded(void (*function)(void* context), void* context) {
    SECTION section;
    section.previous = t_section;
    if (sigsetjmp(section.jump, 1) != 0) return false;  // the handler unlinked the section
    t_section = &section;
    function(context);
    t_section = section.previous;
    return true;
}

}  // namespace platform
