#include "kvcore/implementation/win_main.h"

#include <atomic>
#include <cstdlib>

#include "basic/allocator_hooks.h"
#include "basic/debug_logger.h"
#include "basic/fatal_exit.h"
#include "basic/format_engine.h"
#include "basic/memory_manager.h"
#include "basic/platform_helpers.h"
#include "basic/thread.h"
#include "basic/virtual_memory_provider.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/core_init.h"
#include "kvcore/implementation/crash_log.h"
#include "kvcore/implementation/main_loop_suspend_flag.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/restart_mode_handler.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/win_app_main.h"
#include "kvcore/interface/iprogram_director.h"
#include "platform/debug_output.h"
#include "platform/fault_signals.h"
#include "platform/wait.h"

namespace {

constexpr size_t MAIN_THREAD_STACK_BYTES = 0x100000;

std::atomic<void*> g_instance{nullptr};
std::atomic<MAIN_WINDOW_CLOSING_MARKER> g_closingMarker{nullptr};
std::atomic<TASK_BAR_RESTORER> g_taskBarRestorer{nullptr};
std::atomic<uintptr_t> g_fatalAddress{0};
std::atomic<uint32_t> g_fatalCode{0};
std::atomic<bool> g_fatalBoxUp{false};
std::atomic<bool> g_taskBarHandlerRegistered{false};
// This executable's copy of the allocator hooks the core installed.
ALLOCATOR_HOOKS g_moduleHooks;

class MAIN_THREAD_OBJECT : public THREAD {
public:
    MAIN_THREAD_OBJECT() : THREAD("main", nullptr) {}

protected:
    void Run() override { MainThreadRun(this); }
};

}  // namespace

void* GetInstanceHandle() { return g_instance.load(); }

// Never destroyed: the process ends on this very thread, in the exit
// handlers that ExitProgram runs, while WinMain's thread may only then come
// to join it. A destroyed object would let that join return at once, and
// its quick exit would end the process before the exit handlers are through.
THREAD& GetMainThreadObject() {
    static MAIN_THREAD_OBJECT* thread = new MAIN_THREAD_OBJECT;
    return *thread;
}

int WinMain(void* instance, void*, const char16_t*, int) {
    SetMainProgramRunning(true);
    g_instance.store(instance);
    InstallCrashHandler();
    THREAD& main = GetMainThreadObject();
    if (!main.Start(MAIN_THREAD_STACK_BYTES, false)) FatalExit(5, nullptr);
    main.Join(platform::INFINITE);
    QuickExit(WIN_APP_MAIN::Get().exitCode);
}

void MainThreadRun(THREAD* thread) {
    platform::EnsureAlternateSignalStack();
    platform::FAULT_GUARD guard(&MainThreadExceptionFilter, &MainThreadFaultHandler);
    MainThreadBody(&WIN_APP_MAIN::Get(), thread);
}

void MainThreadBody(WIN_APP_MAIN* record, THREAD* thread) {
    if (!g_taskBarHandlerRegistered.exchange(true)) std::atexit(&RestoreTaskBarAtExit);
    if (record->CheckSingleInstance()) {
        ExitProgram(0);
        return;
    }
    SetRestartRequested(true);
    REPOSITORY* repository = StartFrameworkCore();
    if (!repository) FatalExit(1, u"The framework core could not be started.");
    while (IsRestartRequested()) {
        SetRestartRequested(false);
        // The thread server first: its main thread's loop registers phase
        // steps, and a director made before it would ask for the server
        // again while the server is being made.
        repository->ReleaseService(ITHREAD_SERVER::NAME(), repository->GetService(ITHREAD_SERVER::NAME()));
        IPROGRAM_DIRECTOR* director =
            static_cast<IPROGRAM_DIRECTOR*>(repository->GetService(IPROGRAM_DIRECTOR::NAME()));
        THREAD_SERVER* server = GetThreadServer();
        if (director && server) {
            director->Start();
            server->RunMainThread(thread);
        } else {
            LOG(main, 1, "MainThreadBody - no program director: nothing runs");
        }
        repository->ReleaseService(IPROGRAM_DIRECTOR::NAME(), director);
        repository->DoneModules();
        // The last cycle: what is freed from here on goes with the process.
        VIRTUAL_MEMORY_PROVIDER::SetProcessEnding(!IsRestartRequested());
        repository->ReleaseAll();
        if (IsRestartRequested()) VIRTUAL_MEMORY_PROVIDER::SetProcessEnding(false);
    }
    repository->FreeModuleLibraries();
    delete repository;
    FreeExecutableRecord();
    ReleaseStaticSingletons();
    MEMORY_MANAGER::FreeTrackingList();
    // The heap itself stays until the process is gone: the exit handlers
    // and static destructors that ExitProgram runs still free blocks of it.
    ExitProgram(record->exitCode);
}

REPOSITORY* StartFrameworkCore() {
    const ALLOCATOR_HOOKS hooks{&std::malloc, &std::free, &std::realloc, &std::calloc, nullptr, nullptr, nullptr};
    REPOSITORY* repository = CoreInit(hooks, false);
    if (!repository) return nullptr;
    GetAllocatorHooks(&g_moduleHooks);
    repository->LoadModuleConfiguration(WSTRING::ConstructLiteral(u"mod"));
    return repository;
}

int MainThreadExceptionFilter(const platform::FAULT_RECORD* fault) {
    WIN_APP_MAIN::Get().exitCode = int32_t(fault->code);
    g_fatalAddress.store(fault->address);
    g_fatalCode.store(fault->code);
    return CrashExceptionFilter(fault);
}

void MainThreadFaultHandler(const platform::FAULT_RECORD*) {
    const MAIN_THREAD_FATAL_ERROR error = GetMainThreadFatalError();
    ShowMainThreadFatalError(error.code, error.address);
}

MAIN_THREAD_FATAL_ERROR GetMainThreadFatalError() { return {g_fatalAddress.load(), g_fatalCode.load()}; }

void ShowMainThreadFatalError(uint32_t code, uintptr_t address) {
    if (MAIN_WINDOW_CLOSING_MARKER marker = g_closingMarker.load()) {
        if (marker()) MAIN_LOOP_SUSPEND_FLAG.store(1);
    }
    // No box: it would need the display's thread and the allocator, either
    // of which the fault may have left locked. The task bar stays too, as
    // finding its window takes the window table's lock.
    char text[160];
    const int length = FormatToBuffer(text, sizeof text,
                                      "Fatal Error: Fatal error occurred in main thread.\n\nAddress: 0x%016I64x\n"
                                      "Exception: 0x%08x\n",
                                      uint64_t(address), code);
    if (length > 0) platform::OutputFaultText(text, size_t(length) < sizeof text ? size_t(length) : sizeof text - 1);
}

int32_t ShowFatalErrorBox(const char16_t* text) {
    if (g_fatalBoxUp.exchange(true)) return 0;
    const int32_t saved = MAIN_LOOP_SUSPEND_FLAG.exchange(1);
    const int32_t result = ShowMessageBox(text, u"Fatal Error", 0);
    MAIN_LOOP_SUSPEND_FLAG.store(saved);
    g_fatalBoxUp.store(false);
    return result;
}

void SetMainWindowClosingMarker(MAIN_WINDOW_CLOSING_MARKER marker) { g_closingMarker.store(marker); }

void SetTaskBarRestorer(TASK_BAR_RESTORER restorer) { g_taskBarRestorer.store(restorer); }

void RestoreTaskBarAtExit() {
    if (TASK_BAR_RESTORER restorer = g_taskBarRestorer.load()) restorer();
}
