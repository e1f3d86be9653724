// A program that crashes on purpose, for the crash handler's tests: it runs
// the program's entry (WinMain) with everything in the folder it is given
// and, once the program runs, does on the main thread what the scenario
// names:
//
//   crash_child SCENARIO FOLDER
//
//   run                  writes "running" and closes the program (exit 0)
//   fault-in-allocator   faults while this very thread holds the C
//                        library allocator's lock; exits 77 when the lock
//                        cannot be reached (an allocator of a sanitizer)
//   stack-overflow       recurses, allocating at each level, until the
//                        stack of the thread "main" runs out
//   overflow-on-thread   the same on a thread of its own, "worker"
//   handler-faults       faults; the crash callback faults again
//   handler-hangs        faults; the crash log writer waits for a lock the
//                        faulting thread holds (time limit 1 s)
//
// The crash log goes to FOLDER/crash.txt, the error stream to
// FOLDER/stderr.txt; FOLDER is also the writable folder.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "basic/fatal_exit.h"
#include "basic/implementation_registry.h"
#include "basic/thread.h"
#include "kvcore/implementation/crash_log.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/win_main.h"
#include "kvcore/interface/director_phase.h"
#include "platform/fault_signals.h"
#include "platform/wait.h"
#include "platform/writable_folder.h"

namespace {

constexpr int EXIT_LOCK_NOT_REACHED = 77;

std::string g_scenario;
volatile int* volatile g_bad = reinterpret_cast<int*>(0x10);
volatile int g_never = -1;

// --- A fault under the allocator's lock ---

// The C library's allocator statistics print each arena while holding its
// lock; with the error stream turned into this writer, the fault strikes
// right there.
ssize_t FaultWhilePrinting(void*, const char*, size_t size) {
    *g_bad = 1;
    return ssize_t(size);
}

void FaultInAllocator() {
    cookie_io_functions_t functions = {};
    functions.write = &FaultWhilePrinting;
    FILE* faulting = fopencookie(nullptr, "w", functions);
    if (faulting == nullptr) std::exit(EXIT_LOCK_NOT_REACHED);
    setvbuf(faulting, nullptr, _IONBF, 0);
    FILE* const errors = stderr;
    stderr = faulting;
    malloc_stats();
    stderr = errors;
    std::fputs("the allocator's lock was not reached\n", stderr);
    std::exit(EXIT_LOCK_NOT_REACHED);
}

// --- Stack overflows ---

// Each level allocates, so that the stack may well run out inside the
// allocator.
__attribute__((noinline)) int Recurse(int depth) {
    if (depth == g_never) return 0;
    volatile char frame[512];
    frame[0] = char(depth);
    void* block = std::malloc(size_t(16 + depth % 64));
    const int below = Recurse(depth + 1);
    std::free(block);
    return below + frame[0];
}

class WORKER : public THREAD {
public:
    WORKER() : THREAD("worker", nullptr) {}

protected:
    void Run() override { Recurse(0); }
};

// --- Handlers that fail ---

void FaultAgain() { *g_bad = 2; }

std::mutex g_heldLock;
void WaitForHeldLock(const platform::FAULT_RECORD*) { g_heldLock.lock(); }

void RunScenario(void*) {
    if (g_scenario == "run") {
        std::fputs("running\n", stderr);
        GetProgramDirector()->RequestClose(0, 0);
        return;
    }
    if (g_scenario == "fault-in-allocator") FaultInAllocator();
    if (g_scenario == "stack-overflow") Recurse(0);
    if (g_scenario == "overflow-on-thread") {
        WORKER worker;
        if (worker.Start(0, false)) worker.Join(platform::INFINITE);
    }
    if (g_scenario == "handler-faults") {
        SetCrashCallback(&FaultAgain);
        *g_bad = 1;
    }
    if (g_scenario == "handler-hangs") {
        platform::SetFaultHandlerTimeLimit(1);
        SetCrashLogWriter(&WaitForHeldLock);
        g_heldLock.lock();
        *g_bad = 1;
    }
    std::fputs("the scenario did not crash\n", stderr);
    std::exit(1);
}

HOOK_REGISTRATION g_runScenario(PHASE_RUNNING, &RunScenario, nullptr, 100);

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    g_scenario = argv[1];
    const std::string folder = argv[2];
    if (!std::freopen((folder + "/stderr.txt").c_str(), "a", stderr)) return 3;
    setvbuf(stderr, nullptr, _IONBF, 0);
    if (!platform::SetWritableFolder(folder) || !platform::EnterWritableFolder()) return 4;
    SetCrashLogPath((folder + "/crash.txt").c_str());
    WinMain(nullptr, nullptr, u"", 0);
}
