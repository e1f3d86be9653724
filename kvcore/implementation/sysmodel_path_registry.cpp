// The model path lookup of the data-binding layer reaches the system model
// registry through this adapter, installed at start-up. It asks for the
// registry on every call, so it follows the registry's construction and
// destruction. "my" paths resolve in the current script scope.
#include "databind/model_path.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace {

constexpr int32_t CURRENT_SCOPE = -1;

class SYSMODEL_PATH_REGISTRY : public MODEL_PATH_REGISTRY {
public:
    bool IsAvailable() override { return GetSysModelLookup() != nullptr; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
        return lookup != nullptr && lookup->ModelExists(kind, path, length, CURRENT_SCOPE);
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
        return lookup != nullptr ? lookup->GetModel(kind, path, length, CURRENT_SCOPE) : nullptr;
    }
};

SYSMODEL_PATH_REGISTRY g_pathRegistry;
const bool g_pathRegistryInstalled = (SetModelPathRegistry(&g_pathRegistry), true);

}  // namespace
