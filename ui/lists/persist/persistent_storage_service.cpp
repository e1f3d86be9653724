/*
 * Registers the repository service that owns the screen's store between Open and Close. Open
 * creates and loads it, Bind forwards variables to it and answers false while there is none, and
 * Close destroys it, which lets the store save its last changes.
 */
#include "ui/lists/persist/persistent_storage.h"

#include "basic/implementation_registry.h"
#include "kvcore/interface/ipersistent_storage.h"
#include "ui/description/kvui_namespace.h"
#include "ui/lists/persist/persistent_vars_setup.h"

#include <memory>

namespace {

// The repository's face of the screen's store: the screen opens and
// closes it, variables bind into it.
class PERSISTENT_STORAGE_SERVICE : public IPERSISTENT_STORAGE {
public:
    ~PERSISTENT_STORAGE_SERVICE() override { Close(); }

    bool Bind(const std::vector<uint32_t>& path, uint32_t name, VALUE_OBJECT* variable) override {
        return storage_ != nullptr && storage_->Bind(path, name, variable);
    }
    void Open(DYNAMIC_OBJECT* globalNamespace) override {
        // A second Open keeps the store already there, with its bound variables, until Close.
        if (storage_ != nullptr) return;
        // An object of another class casts to null: the store is then made but not published.
        storage_ = CreatePersistentVars(dynamic_cast<KVUI_NAMESPACE*>(globalNamespace));
    }
    void Close() override { storage_.reset(); }

private:
    std::unique_ptr<PERSISTENT_STORAGE> storage_;
};

class PERSISTENT_STORAGE_SERVICE_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new PERSISTENT_STORAGE_SERVICE(); }
    int IsAvailable() override { return 1; }
};

PERSISTENT_STORAGE_SERVICE_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPERSISTENT_STORAGE::NAME(), "PERSISTENT_STORAGE", 2);

}  // namespace
