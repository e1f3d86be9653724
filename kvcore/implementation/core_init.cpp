/*
 * Starts the kernel in a fixed order: application state, allocator hooks, executable record,
 * module loader, repository. g_executable keeps the record for the on-demand loader and for
 * GetExecutableRecord until FreeExecutableRecord takes it back.
 */
#include "kvcore/implementation/core_init.h"

#include <atomic>
#include <new>

#include "basic/memory.h"
#include "kvcore/implementation/app_state.h"
#include "kvcore/implementation/repository.h"

namespace {

std::atomic<MODULE_RECORD*> g_executable{nullptr};
ALLOCATOR_HOOKS g_callerHooks;

// The repository's on-demand loading: a module that is not loaded yet is
// loaded and initialised; the executable and loaded modules have nothing
// more to give.
int LoadModuleOnDemand(REPOSITORY* repository, MODULE_RECORD* module) {
    if (!module || module == g_executable.load() || module->library) return 0;
    return repository->InitModule(module);
}

}  // namespace

REPOSITORY* CoreInit(const ALLOCATOR_HOOKS& hooks, bool useBuiltIn) {
    GetAppState().Clear();
    g_callerHooks = hooks;
    ALLOCATOR_HOOKS installed = hooks;
    if (useBuiltIn) {
        installed = GetBuiltInAllocatorHooks();
        // The built-in set replaces the other hooks, but the caller's lock survives if there is
        // one.
        installed.lock = hooks.lock;
    }
    if (!installed.lock) installed.lock = GetBuiltInAllocatorHooks().lock;
    InstallAllocatorHooks(installed);

    // Must follow InstallAllocatorHooks, so that the record comes from the same allocator that
    // FreeExecutableRecord returns it to.
    void* memory = AllocMemory(sizeof(MODULE_RECORD));
    MODULE_RECORD* executable = memory ? new (memory) MODULE_RECORD{nullptr, WSTRING::ConstructLiteral(u"NA"),
                                                                    WSTRING::ConstructLiteral(u"Executable")}
                                       : nullptr;
    // On failure the hooks stay installed, but no loader is set and no repository exists.
    if (!executable) return nullptr;
    g_executable = executable;
    REPOSITORY::SetModuleLoader(&LoadModuleOnDemand);
    return new REPOSITORY(executable);
}

MODULE_RECORD* GetExecutableRecord() { return g_executable.load(); }

void FreeExecutableRecord() {
    // The exchange hands the record to one caller only; a repeated call finds null and returns.
    MODULE_RECORD* executable = g_executable.exchange(nullptr);
    if (!executable) return;
    REPOSITORY::SetModuleLoader(nullptr);
    // The record was built by placement new in AllocMemory storage, so it is destroyed and freed
    // in two steps instead of with delete.
    executable->~MODULE_RECORD();
    FreeMemory(executable);
}
