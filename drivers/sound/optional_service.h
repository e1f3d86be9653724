// Services the sound graph uses when a build has them (the volume managers,
// the speech capture sink): asked for only when some implementation is
// registered, since asking for one that has none is logged as a warning.
#pragma once

#include <memory>

#include "basic/string_list.h"
#include "kvcore/implementation/repository.h"

inline bool HasImplementation(const INTERFACE_NAME& name) {
    REPOSITORY* repository = GetRepository();
    if (repository == nullptr) return false;
    const std::unique_ptr<CSTRINGLIST> names(repository->ListImplementations(name));
    return names != nullptr;
}
