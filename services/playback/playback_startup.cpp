/*
 * Static objects register two start-up hooks and two pre-release clean-ups while the program
 * loads. The hooks fill the two process-wide holders when PHASE_STARTUP runs, and the clean-ups
 * empty them again. The getters answer null before the first and after the last.
 */
#include "services/playback/playback_startup.h"

#include <memory>

#include "basic/config_text_lookup.h"
#include "basic/implementation_registry.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/interface/iprogram_director.h"
#include "services/playback/ebp_script_models.h"
#include "services/playback/installed_muting_device.h"
#include "services/playback/model_based_muting_device.h"

namespace {

EBP_SCRIPT_MODELS* g_scriptModels = nullptr;
INSTALLED_MUTING_DEVICE<MODEL_BASED_MUTING_DEVICE> g_modelBased;

HOOK_REGISTRATION g_scriptModelsHook(PHASE_STARTUP, &CreateEbpScriptModels, nullptr, 100);
HOOK_REGISTRATION g_modelBasedHook(PHASE_STARTUP, &InstallModelBasedMutingDevice, nullptr, 100);
CLEANUP_NODE g_scriptModelsCleanup{0, &DestroyEbpScriptModels};
CLEANUP_REGISTRATION g_scriptModelsLink(&g_releaseChains.preRelease, &g_scriptModelsCleanup);
CLEANUP_NODE g_modelBasedCleanup{0, &DestroyModelBasedMutingDevice};
CLEANUP_REGISTRATION g_modelBasedLink(&g_releaseChains.preRelease, &g_modelBasedCleanup);

}  // namespace

void CreateEbpScriptModels(void*) {
    if (g_scriptModels == nullptr) g_scriptModels = new EBP_SCRIPT_MODELS();
}

void InstallModelBasedMutingDevice(void*) {
    // A device already in place ends the hook before the configuration is read; the default is
    // off.
    if (g_modelBased.Get() || !ReadConfigBool(u"sound", u"enable_model_based_ebp", false)) return;
    g_modelBased.Install();
}

int DestroyEbpScriptModels() {
    if (g_scriptModels == nullptr) return 0;
    std::unique_ptr<EBP_SCRIPT_MODELS> models(g_scriptModels);
    // The global is cleared while the models still live, so GetEbpScriptModels already answers
    // null during their destructor.
    g_scriptModels = nullptr;
    return 1;
}

int DestroyModelBasedMutingDevice() {
    return g_modelBased.Remove() ? 1 : 0;
}

EBP_SCRIPT_MODELS* GetEbpScriptModels() {
    return g_scriptModels;
}

MODEL_BASED_MUTING_DEVICE* GetModelBasedMutingDevice() {
    return g_modelBased.Get();
}
