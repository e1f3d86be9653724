/*
 * Forwards service requests to the current repository. Without a repository, lookups give null,
 * the implementation test answers false and a release does nothing.
 */
#include "kvcore/interface/service_ref.h"

#include "kvcore/implementation/repository.h"

#include <memory>

SERVICE_OBJECT* AcquireServiceRef(const INTERFACE_NAME& holder) {
    REPOSITORY* repository = GetRepository();
    return repository ? repository->GetService(holder) : nullptr;
}

SERVICE_OBJECT* AcquireExistingServiceRef(const INTERFACE_NAME& holder) {
    REPOSITORY* repository = GetRepository();
    return repository ? repository->PeekService(holder) : nullptr;
}

bool IsServiceImplemented(const INTERFACE_NAME& holder) {
    REPOSITORY* repository = GetRepository();
    // This function owns the returned list and frees it on return; only its existence counts, not
    // its entries.
    std::unique_ptr<CSTRINGLIST> names(repository ? repository->ListImplementations(holder) : nullptr);
    return names != nullptr;
}

void ReleaseServiceRef(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance) {
    if (!instance) return;
    if (REPOSITORY* repository = GetRepository()) repository->ReleaseService(holder, instance);
}
