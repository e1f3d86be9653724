#include "kvcore/interface/service_ref.h"

#include "kvcore/implementation/repository.h"

SERVICE_OBJECT* AcquireServiceRef(const INTERFACE_NAME& holder) {
    REPOSITORY* repository = GetRepository();
    return repository ? repository->GetService(holder) : nullptr;
}

SERVICE_OBJECT* AcquireExistingServiceRef(const INTERFACE_NAME& holder) {
    REPOSITORY* repository = GetRepository();
    return repository ? repository->PeekService(holder) : nullptr;
}

void ReleaseServiceRef(const INTERFACE_NAME& holder, SERVICE_OBJECT* instance) {
    if (!instance) return;
    if (REPOSITORY* repository = GetRepository()) repository->ReleaseService(holder, instance);
}
