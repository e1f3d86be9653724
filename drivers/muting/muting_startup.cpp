#include "drivers/muting/muting_startup.h"

#include <memory>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "drivers/muting/std_external_muting_device.h"
#include "drivers/muting/waveout_based_muting_device.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/service_ref.h"

namespace {

// A device with the manager it was added to.
template <typename DEVICE>
struct INSTALLED {
    SERVICE_REF<IEXTERNAL_PLAYBACK_MANAGER> manager;
    std::unique_ptr<DEVICE> device;
};

INSTALLED<STD_EXTERNAL_MUTING_DEVICE>* g_external = nullptr;
INSTALLED<WAVEOUT_BASED_MUTING_DEVICE>* g_waveout = nullptr;

template <typename DEVICE>
INSTALLED<DEVICE>* Install() {
    std::unique_ptr<INSTALLED<DEVICE>> installed(new INSTALLED<DEVICE>);
    if (!installed->manager.Acquire()) return nullptr;
    installed->device.reset(new DEVICE());
    installed->manager->AddMutingDevice(installed->device.get());
    return installed.release();
}

template <typename DEVICE>
int Destroy(INSTALLED<DEVICE>** slot) {
    if (*slot == nullptr) return 0;
    std::unique_ptr<INSTALLED<DEVICE>> installed(*slot);
    *slot = nullptr;
    // The device leaves the manager before the reference goes.
    installed->device.reset();
    return 1;
}

HOOK_REGISTRATION g_externalHook(PHASE_STARTUP, &InstallExternalMutingDevice, nullptr, 100);
HOOK_REGISTRATION g_waveoutHook(PHASE_STARTUP, &InstallWaveoutMutingDevice, nullptr, 100);
CLEANUP_NODE g_externalCleanup{0, &DestroyExternalMutingDevice};
CLEANUP_REGISTRATION g_externalLink(&g_releaseChains.preRelease, &g_externalCleanup);
CLEANUP_NODE g_waveoutCleanup{0, &DestroyWaveoutMutingDevice};
CLEANUP_REGISTRATION g_waveoutLink(&g_releaseChains.preRelease, &g_waveoutCleanup);

}  // namespace

void InstallExternalMutingDevice(void*) {
    if (g_external != nullptr) return;
    const bool first = ReadConfigBool(u"sound", u"std_muting_device_needed", false);
    const bool second = ReadConfigBool(u"sound", u"muting_device_needed", false);
    if (!first && !second) {
        LOG(sound_bgp, 3, "STD_EXTERNAL_MUTING_DEVICE not added: flag1=%i flag2=%i", first ? 1 : 0, second ? 1 : 0);
        return;
    }
    g_external = Install<STD_EXTERNAL_MUTING_DEVICE>();
    if (g_external != nullptr) LOG(sound_bgp, 3, "STD_EXTERNAL_MUTING_DEVICE added");
}

void InstallWaveoutMutingDevice(void*) {
    if (g_waveout != nullptr || !ReadConfigBool(u"sound", u"enable_waveout_based_ebp", false)) return;
    LOG(sound_bgp, 1, "you should be using the SILENCE_PLAYING_MUTING_DEVICE instead of the waveout_based_ebp!");
    g_waveout = Install<WAVEOUT_BASED_MUTING_DEVICE>();
}

int DestroyExternalMutingDevice() {
    return Destroy(&g_external);
}

int DestroyWaveoutMutingDevice() {
    return Destroy(&g_waveout);
}

STD_EXTERNAL_MUTING_DEVICE* GetExternalMutingDevice() {
    return g_external != nullptr ? g_external->device.get() : nullptr;
}

WAVEOUT_BASED_MUTING_DEVICE* GetWaveoutMutingDevice() {
    return g_waveout != nullptr ? g_waveout->device.get() : nullptr;
}
