/*
 * Holds one pointer to the active store and registers a repository service whose Bind forwards to
 * it. The pointer is borrowed and looked up anew for each Bind, so binding answers false until
 * Activate has set a store and again after that store is gone.
 */
#include "ui/lists/persist/persistent_storage.h"

#include "basic/implementation_registry.h"
#include "kvcore/interface/ipersistent_storage.h"

namespace {

PERSISTENT_STORAGE* g_active = nullptr;

// The repository's face of the active store.
class PERSISTENT_STORAGE_SERVICE : public IPERSISTENT_STORAGE {
public:
    bool Bind(const std::vector<uint32_t>& path, uint32_t name, VALUE_OBJECT* variable) override {
        PERSISTENT_STORAGE* storage = PERSISTENT_STORAGE::GetActive();
        return storage != nullptr && storage->Bind(path, name, variable);
    }
};

class PERSISTENT_STORAGE_SERVICE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new PERSISTENT_STORAGE_SERVICE(); }
    int IsAvailable() override { return 1; }
};

PERSISTENT_STORAGE_SERVICE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPERSISTENT_STORAGE::NAME(), "PERSISTENT_STORAGE", 2);

}  // namespace

PERSISTENT_STORAGE::~PERSISTENT_STORAGE() {
    // Clears the pointer only for the active store; destroying another one leaves the current
    // activation alone.
    if (g_active == this) g_active = nullptr;
}

void PERSISTENT_STORAGE::Activate(PERSISTENT_STORAGE* storage) { g_active = storage; }

PERSISTENT_STORAGE* PERSISTENT_STORAGE::GetActive() { return g_active; }
