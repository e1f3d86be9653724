/*
 * Decides from the "sound" settings which muting devices exist and keeps them in three file-local
 * holders. Static registrations tie the holders to the program's life: startup hooks run the
 * Install functions, and nodes on the preRelease chain run the Destroy functions. The Get
 * functions return what a holder contains at that moment, which is null before installation, after
 * removal, or when the settings left the device out. The three choices are independent, so more
 * than one device can be installed.
 */
#include "drivers/muting/muting_startup.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "drivers/muting/silence_playing_muting_device.h"
#include "drivers/muting/std_external_muting_device.h"
#include "drivers/muting/waveout_based_muting_device.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/interface/iprogram_director.h"
#include "services/playback/installed_muting_device.h"

namespace {

// The holders come ahead of the registrations because statics in one file are initialized in their
// order of definition.
INSTALLED_MUTING_DEVICE<STD_EXTERNAL_MUTING_DEVICE> g_external;
INSTALLED_MUTING_DEVICE<WAVEOUT_BASED_MUTING_DEVICE> g_waveout;
INSTALLED_MUTING_DEVICE<SILENCE_PLAYING_MUTING_DEVICE> g_silence;

HOOK_REGISTRATION g_externalHook(PHASE_STARTUP, &InstallExternalMutingDevice, nullptr, 100);
HOOK_REGISTRATION g_waveoutHook(PHASE_STARTUP, &InstallWaveoutMutingDevice, nullptr, 100);
HOOK_REGISTRATION g_silenceHook(PHASE_STARTUP, &InstallSilencePlayingMutingDevice, nullptr, 100);
CLEANUP_NODE g_externalCleanup{0, &DestroyExternalMutingDevice};
CLEANUP_REGISTRATION g_externalLink(&g_releaseChains.preRelease, &g_externalCleanup);
CLEANUP_NODE g_waveoutCleanup{0, &DestroyWaveoutMutingDevice};
CLEANUP_REGISTRATION g_waveoutLink(&g_releaseChains.preRelease, &g_waveoutCleanup);
CLEANUP_NODE g_silenceCleanup{0, &DestroySilencePlayingMutingDevice};
CLEANUP_REGISTRATION g_silenceLink(&g_releaseChains.preRelease, &g_silenceCleanup);

}  // namespace

void InstallExternalMutingDevice(void*) {
    // An occupied holder ends the call, so running the hook again keeps the present device.
    if (g_external.Get() != nullptr) return;
    const bool first = ReadConfigBool(u"sound", u"std_muting_device_needed", false);
    const bool second = ReadConfigBool(u"sound", u"muting_device_needed", false);
    // Either flag is enough to install the device; with both false, which is also the default, the
    // holder stays empty.
    if (!first && !second) {
        LOG(sound_bgp, 3, "STD_EXTERNAL_MUTING_DEVICE not added: flag1=%i flag2=%i", first ? 1 : 0, second ? 1 : 0);
        return;
    }
    if (g_external.Install()) LOG(sound_bgp, 3, "STD_EXTERNAL_MUTING_DEVICE added");
}

void InstallWaveoutMutingDevice(void*) {
    // The holder is tested first, so a repeated call returns without reading the setting.
    if (g_waveout.Get() != nullptr || !ReadConfigBool(u"sound", u"enable_waveout_based_ebp", false)) return;
    LOG(sound_bgp, 1, "you should be using the SILENCE_PLAYING_MUTING_DEVICE instead of the waveout_based_ebp!");
    g_waveout.Install();
}

void InstallSilencePlayingMutingDevice(void*) {
    if (g_silence.Get() != nullptr || !ReadConfigBool(u"sound", u"enable_silence_playing_muting_device", false)) return;
    g_silence.Install();
}

int DestroyExternalMutingDevice() {
    return g_external.Remove() ? 1 : 0;
}

int DestroyWaveoutMutingDevice() {
    return g_waveout.Remove() ? 1 : 0;
}

STD_EXTERNAL_MUTING_DEVICE* GetExternalMutingDevice() {
    return g_external.Get();
}

int DestroySilencePlayingMutingDevice() {
    return g_silence.Remove() ? 1 : 0;
}

SILENCE_PLAYING_MUTING_DEVICE* GetSilencePlayingMutingDevice() {
    return g_silence.Get();
}

WAVEOUT_BASED_MUTING_DEVICE* GetWaveoutMutingDevice() {
    return g_waveout.Get();
}
