/*
 * Starts the phone manager from a start-up hook and stops it from a pre-release cleanup node, both
 * linked in by static registrations. The two functions share g_started, which is set only after a
 * successful Init and serves as an identity to compare with. Each function gets the manager from
 * the repository anew and releases it there.
 */
#include "drivers/phone/phone_startup.h"

#include "basic/implementation_registry.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/interface/iphone_manager.h"
#include "kvcore/interface/iprogram_director.h"

namespace {

// The manager the hook started, until it is stopped.
IPHONE_MANAGER* g_started = nullptr;

HOOK_REGISTRATION g_startupHook(PHASE_STARTUP, &StartPhoneManager, nullptr, 100);
CLEANUP_NODE g_cleanup{0, &StopPhoneManager};
CLEANUP_REGISTRATION g_cleanupLink(&g_releaseChains.preRelease, &g_cleanup);

}  // namespace

void StartPhoneManager(void* repository) {
    REPOSITORY* target = repository ? static_cast<REPOSITORY*>(repository) : GetRepository();
    if (target == nullptr) return;
    auto* manager = static_cast<IPHONE_MANAGER*>(target->GetService(IPHONE_MANAGER::NAME()));
    if (manager == nullptr) return;
    if (manager->Init()) g_started = manager;
    target->ReleaseService(IPHONE_MANAGER::NAME(), manager);
}

int StopPhoneManager() {
    IPHONE_MANAGER* started = g_started;
    // Cleared before anything else, so a second call finds nothing to stop and answers 0.
    g_started = nullptr;
    REPOSITORY* repository = GetRepository();
    if (started == nullptr || repository == nullptr) return 0;
    auto* manager = static_cast<IPHONE_MANAGER*>(repository->PeekService(IPHONE_MANAGER::NAME()));
    if (manager == nullptr) return 0;
    // A manager that has replaced the started one is released but not stopped, since this hook
    // never initialised it.
    if (manager == started) manager->Done();
    repository->ReleaseService(IPHONE_MANAGER::NAME(), manager);
    return manager == started ? 1 : 0;
}
