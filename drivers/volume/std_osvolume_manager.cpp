/*
 * Keeps the platform's volume in step with three models: volume, amplification and mute. Setters
 * store into the models, whose change hooks call back into the manager to apply the value and fire
 * the change event. Applying tries the device library first and then one of five configured
 * methods, which write the wave-out layer or the registry. Focus, power, phone and watchdog events
 * run the same setters again. The saved-state flags tie the parts together: a save counts once
 * until a restore clears its flag, so the program's own levels are not mistaken for the user's.
 */
#include "drivers/volume/std_osvolume_manager.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/platform_helpers.h"
#include "basic/registry_functions.h"
#include "config/config_getters.h"
#include "databind/change_hook.h"
#include "drivers/sound/sound_system.h"
#include "drivers/volume/os_volume_events.h"
#include "drivers/volume/os_volume_words.h"
#include "kvcore/implementation/application/kvapplication.h"
#include "kvcore/implementation/application/platform_detection.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"
#include "kvcore/implementation/window_events.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "platform/wave_output.h"

namespace {

constexpr const char* SECTION = "sound";
constexpr const char16_t* VOLUME_KEY = u"ControlPanel\\Volume";
constexpr const char16_t* KEYPRESS_KEY = u"ControlPanel\\Sounds\\KeyPress";
constexpr uint32_t NOTICE_MS = 1000;
constexpr uint32_t WATCHDOG_FLAGS = TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED;

// The key-click values: {key, value name}.
struct KEY_SOUND {
    const char16_t* key;
    const char16_t* name;
};
// The index in this table is also the index into savedKeySounds_ and keySoundRead_, so the three
// arrays must keep the same length and order.
constexpr KEY_SOUND KEY_SOUNDS[3] = {{VOLUME_KEY, u"Key"}, {VOLUME_KEY, u"Screen"}, {KEYPRESS_KEY, u"BeepMode"}};

class FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new STD_OSVOLUME_MANAGER(); }
    int IsAvailable() override { return 1; }
};
FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IOSVOLUME_MANAGER::NAME(), "STD_OSVOLUME_MANAGER", 2);

// Adapts a member function to the plain function a change hook takes; the hook's first argument is
// the manager given at installation.
template <void (STD_OSVOLUME_MANAGER::*HANDLER)()>
void OnModelChanged(void* manager, const void*, IMODEL*, CHANGE_HOOK*) {
    (static_cast<STD_OSVOLUME_MANAGER*>(manager)->*HANDLER)();
}

void Notify(const char* format, int32_t value) {
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, format, value);
    const WSTRING text = WSTRING::ConstructFromNarrow(narrow, static_cast<int32_t>(std::strlen(narrow)));
    ShowNotification(text.GetText(), NOTICE_MS);
}

// The platform takes the registry's "Volume" as its master gain. Key clicks
// exist only as registry values: nothing reloads them.
void ReloadVolumeFromRegistry() {
    uint32_t word = 0;
    // When the value cannot be read, the master gain stays as it is instead of being set to the
    // zero in word.
    if (RegReadDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Volume", word)) {
        platform::waveOutSetVolume(nullptr, word);
    }
}

// Opens a device for reading or writing its volume word; null when it does not open.
platform::HWAVEOUT OpenDevice(uint32_t device) {
    // A plain format of mono, 8 bits and 8000 samples a second, hence 8000 bytes a second; no
    // sound is written to the stream. The caller must close a handle that is not null.
    platform::WAVE_FORMAT format{platform::WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    platform::HWAVEOUT stream = nullptr;
    if (platform::waveOutOpen(&stream, device, &format) != platform::MMSYSERR_NOERROR) return nullptr;
    return stream;
}

}  // namespace

STD_OSVOLUME_MANAGER::STD_OSVOLUME_MANAGER() {
    library_.Acquire();
    // Settled before Init, because reading and applying the volume there already depend on it.
    deviceMasterVolume_ = library_ && library_->IsAvailable() && (library_->GetSupportFlags() & 4u) != 0;
    Init();
}

STD_OSVOLUME_MANAGER::~STD_OSVOLUME_MANAGER() {
    RestoreSystemVolume();
    if (keySoundsSaved_ && muteOsKey_) {
        RestoreKeySounds();
    }
    // Without an event server there are no signals left to disconnect from, so the connections are
    // merely forgotten. The timer below is likewise reset only while the main thread still exists.
    if (GetGlobalEventServer()) {
        connections_.Clear(2);
    } else {
        connections_.Forget();
    }
    THREAD_SERVER* threads = GetThreadServer();
    if (threads && threads->GetMainThread()) watchdogTimer_.Reset(2);
    // The published child is a member of this object, so its address must be withdrawn before the
    // member is destroyed.
    if (amplificationPublished_) WithdrawGroupChild(SECTION, "os_amplification", &osAmplification_);
    library_.Release();
}

void STD_OSVOLUME_MANAGER::ReadSettings() {
    keepVolumeOnMaxLevel_ = GetConfigBool(SECTION, "keep_volume_on_max_level", false);
    useMethod_ = static_cast<int32_t>(GetConfigUInt(SECTION, "use_method", 0));
    usedByteInMethod_ = GetConfigInt(SECTION, "used_byte_in_method", 4);
    useOsVolume_ = GetConfigBool(SECTION, "use_os_volume", false);
    muteOsKey_ = GetConfigBool(SECTION, "mute_os_key", !GetPlatformRecord().pocketPcFamily);
    autoMute_ = GetConfigBool(SECTION, "auto_mute", false);
    deviceId_ = GetConfigInt(SECTION, "device_id", -2);
    // Without a real audio device (a headless run) there are no device
    // volumes, and nothing loads the audio library for them.
    audioDevices_ = platform::HasAudioDevice();
    // -1 selects no device at all, while -2 stands for all of them. This keeps an id of 6 or more
    // from indexing past the per-device arrays.
    if (deviceId_ >= MAX_DEVICES) deviceId_ = -1;
    discreteLevels_.clear();
    const WSTRING section = WSTRING::ConstructCopy(u"sound");
    // The levels must be numbered without a gap, since the first missing key ends the list: with
    // sound_level_0, 1 and 3 set, two levels are read. 0xFFFFFFFF marks a missing key and so
    // cannot be used as a level.
    for (int32_t i = 0; i < 256; ++i) {
        const std::string key = "sound_level_" + std::to_string(i);
        const uint32_t level = GetConfigUIntStr(
            section, WSTRING::ConstructFromNarrow(key.data(), static_cast<int32_t>(key.size())), 0xFFFFFFFFu);
        if (level == 0xFFFFFFFFu) break;
        discreteLevels_.push_back(level);
    }
    enableWatchdog_ = GetConfigBoolStr(section, WSTRING::ConstructCopy(u"enable_watchdog"), true);
}

void STD_OSVOLUME_MANAGER::Init() {
    ReadSettings();
    amplificationPublished_ = PublishGroupChild(SECTION, "os_amplification", &osAmplification_);
    osVolume_.Init(SECTION, "os_volume", 127);
    osMuted_.Init(SECTION, "os_muted", false);
    osAmplification_.Set(0);
    // In this mode the platform's volume is taken over into the models and nothing is saved.
    // Otherwise the platform's values are saved first, because SetVolume may overwrite them.
    if (useOsVolume_) {
        const int32_t volume = GetSystemVolume();
        SetAmplification(0);
        SetVolume(volume);
        SetMuted(volume == 0);
    } else {
        SaveSystemVolume();
        SetAmplification(0);
        SetVolume(osVolume_.Get());
        SetMuted(osMuted_.Get());
    }
    // Gives InCallPhoneStateOn something to put back if "off" is the first state it is told.
    inCallSavedMuted_ = osMuted_.Get();
    inCallSavedVolume_ = osVolume_.Get();
    // The mute hook is not installed yet, so the sound graph has to be muted here directly.
    if (osMuted_.Get()) {
        if (SOUND_SYSTEM::OVU_SOUND_GRAPH* sound = SOUND_SYSTEM::GetSoundSystem()) sound->MuteAll(true);
    }
    MuteKeySounds();
    // The hooks come after the first values are set, so that start-up does not run through them.
    // Volume and amplification share a handler because their sum is what gets applied.
    osVolume_.AddChangeHook(
        std::make_unique<FUNCTION_HOOK>(&OnModelChanged<&STD_OSVOLUME_MANAGER::OnVolumeModelChanged>, this));
    osAmplification_.AddChangeHook(
        std::make_unique<FUNCTION_HOOK>(&OnModelChanged<&STD_OSVOLUME_MANAGER::OnVolumeModelChanged>, this));
    osMuted_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&OnModelChanged<&STD_OSVOLUME_MANAGER::ApplyMute>, this));
    hooksInstalled_ = true;
    ConnectListeners();
}

void STD_OSVOLUME_MANAGER::ConnectListeners() {
    if (IEVENT_SERVER* server = GetGlobalEventServer()) {
        CALLBACK_HOLDER holder;
        POWER_BEFORE_SUSPEND_EVENT::Connect(server, &holder, NewCallback(this, &STD_OSVOLUME_MANAGER::OnSuspend),
                                            &connections_, 100);
        POWER_RESUME_EVENT::Connect(server, &holder, NewCallback(this, &STD_OSVOLUME_MANAGER::OnPower),
                                    &connections_, 100);
        APPLICATION_FOCUSED_EVENT::Connect(server, &holder, NewCallback(this, &STD_OSVOLUME_MANAGER::OnFocused),
                                           &connections_, 100);
        APPLICATION_LOST_FOCUS_EVENT::Connect(server, &holder,
                                              NewCallback(this, &STD_OSVOLUME_MANAGER::OnLostFocus), &connections_,
                                              100);
    }
    THREAD_SERVER* threads = GetThreadServer();
    WORKER_THREAD* main = threads ? threads->GetMainThread() : nullptr;
    if (enableWatchdog_ && main != nullptr) {
        TIMER_SPEC spec{WATCHDOG_PERIOD_MS, WATCHDOG_FLAGS, nullptr};
        watchdogTimer_ = main->AddTimer(NewCallback(this, &STD_OSVOLUME_MANAGER::OnWatchdogTimer), &spec, 0, nullptr);
    }
}

// ---- the models ----

void STD_OSVOLUME_MANAGER::StoreVolume(int32_t volume) {
    // An equal value is not set again. The change hook calls SetVolume with the value the model
    // already holds, and this test ends that circle.
    if (volume != osVolume_.Get()) osVolume_.Set(volume);
}

void STD_OSVOLUME_MANAGER::StoreMuted(bool muted) {
    if (muted != osMuted_.Get()) osMuted_.Set(muted);
}

// This only stores the state; the platform is muted by ApplyMute, which runs as the model's change
// hook. The notification appears even when the state stays the same.
void STD_OSVOLUME_MANAGER::SetMuted(bool muted) {
    StoreMuted(muted);
    ShowNotification(muted ? u"Volume muted." : u"Volume unmuted.", NOTICE_MS);
}

int32_t STD_OSVOLUME_MANAGER::IsMuted() { return osMuted_.Get() ? 1 : 0; }

int32_t STD_OSVOLUME_MANAGER::GetVolume() { return osVolume_.Get(); }

int32_t STD_OSVOLUME_MANAGER::GetAmplification() { return osAmplification_.Get(); }

void STD_OSVOLUME_MANAGER::SetVolume(int32_t volume) {
    StoreVolume(volume);
    if (autoMute_) {
        SetMuted(osVolume_.Get() == 0);
        if (!osMuted_.Get()) StoreMuted(true);
    }
    // While muted only the model changes, so a new volume does not break the mute.
    if (!osMuted_.Get()) ApplySystemVolume(volume);
}

void STD_OSVOLUME_MANAGER::SetAmplification(int32_t amplification) {
    // Negative values count as no amplification. After a real change SetVolume runs with the
    // stored volume, so that the new sum is applied.
    if (amplification < 1) amplification = 0;
    if (amplification == osAmplification_.Get()) return;
    osAmplification_.Set(amplification);
    SetVolume(osVolume_.Get());
}

void STD_OSVOLUME_MANAGER::OnVolumeModelChanged() {
    if (osMuted_.Get()) return;
    SetVolume(osVolume_.Get());
    FireChanged();
}

void STD_OSVOLUME_MANAGER::SyncFromSystem() {
    // Only the model is written here; its change hook does the rest when the value differs.
    StoreVolume(GetSystemVolume());
}

void STD_OSVOLUME_MANAGER::FireChanged() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server == nullptr) return;
    const EMPTY_EVENT_PAYLOAD payload;
    OS_VOLUME_CHANGED_EVENT::Fire(OS_VOLUME_CHANGED_EVENT::GetSignal(server), &payload);
}

// ---- applying ----

void STD_OSVOLUME_MANAGER::ApplySystemVolume(int32_t volume) {
    Notify("Volume: %d", volume);
    // The notification above shows the plain volume, the platform gets the sum: volume 200 with
    // amplification 80 gives 280, cut to 255.
    int32_t x = volume + osAmplification_.Get();
    if (x > 255) x = 255;
    // When the library accepts the volume, no method runs and keepVolumeOnMaxLevel_ has no effect.
    if (deviceMasterVolume_ && library_->SetMasterVolume(x)) return;
    RunMethod(useMethod_, keepVolumeOnMaxLevel_ ? 255 : x);
}

void STD_OSVOLUME_MANAGER::ApplyMute() {
    // The library's own mute switch is tried first. Without it, or when it refuses, muting applies
    // volume 0 and unmuting applies the stored volume again.
    if (autoMute_ || !osMuted_.Get()) {
        if (!deviceMasterVolume_ || !library_->SetMasterVolumeMuted(0)) ApplySystemVolume(osVolume_.Get());
    } else if (!deviceMasterVolume_ || !library_->SetMasterVolumeMuted(1)) {
        ApplySystemVolume(0);
    }
    FireChanged();
    if (SOUND_SYSTEM::OVU_SOUND_GRAPH* sound = SOUND_SYSTEM::GetSoundSystem()) sound->MuteAll(osMuted_.Get());
}

uint32_t STD_OSVOLUME_MANAGER::ToWaveVolume(int32_t volume) { return VolumeToWaveWord(volume, usedByteInMethod_); }

void STD_OSVOLUME_MANAGER::RunMethod(int32_t method, int32_t volume) {
    switch (method) {
        // Method 0 goes through the master gain, the selected devices and the registry in turn; a
        // number outside 0 to 5 changes nothing.
        case 0:
            SetSystemVolume1(volume);
            SetSystemVolume2(volume);
            SetSystemVolume3(volume);
            break;
        case 1: SetSystemVolume1(volume); break;
        case 2: SetSystemVolume2(volume); break;
        case 3: SetSystemVolume3(volume); break;
        case 4: SetSystemVolume4(volume); break;
        case 5: SetSystemVolume5(volume); break;
        default: break;
    }
}

void STD_OSVOLUME_MANAGER::SetSystemVolume1(int32_t volume) {
    // With the default byte choice 4, volume 128 becomes the word 0x80808080.
    const uint32_t word = ToWaveVolume(volume);
    LOG(sound2, 3, "STD_OSVOLUME_MANAGER:SetSystemVolume1(%x)", word);
    platform::waveOutSetVolume(nullptr, word);
}

void STD_OSVOLUME_MANAGER::SetSystemVolume2(int32_t volume) {
    // A device that does not open is skipped and the others still get their volume. Each stream is
    // open just long enough to set its word.
    for (uint32_t device : SelectedDevices()) {
        if (platform::HWAVEOUT stream = OpenDevice(device)) {
            platform::waveOutSetVolume(stream, ToWaveVolume(volume));
            platform::waveOutClose(stream);
        }
    }
}

void STD_OSVOLUME_MANAGER::SetSystemVolume3(int32_t volume) {
    // The gain is then set from what the registry holds, so the write has to come first.
    RegWriteDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Volume", ToWaveVolume(volume));
    ReloadVolumeFromRegistry();
}

void STD_OSVOLUME_MANAGER::SetSystemVolume4(int32_t volume) {
    const size_t n = discreteLevels_.size();
    if (n <= 1) return;
    // Spreads 0 to 255 evenly over the list. Five levels give a step of 255 / 4 = 63, so volume
    // 127 picks index 2 and 255 picks index 4. Fewer than two levels would leave nothing to divide
    // by.
    const int32_t step = 255 / static_cast<int32_t>(n - 1);
    if (step == 0) return;
    const size_t i = static_cast<size_t>(volume / step);
    // The step is rounded down, so the index can pass the end: 21 levels give step 12, and 255 /
    // 12 is 21. The gain then stays as it is.
    if (i >= n) return;
    // The master gain has no stream to pause around the change.
    platform::waveOutSetVolume(nullptr, ToWaveVolume(static_cast<int32_t>(discreteLevels_[i])));
}

void STD_OSVOLUME_MANAGER::SetSystemVolume5(int32_t volume) {
    // The maximum is read on the first use and kept, so a later change of the setting is not seen
    // by this object.
    if (!method5MaxRead_) {
        method5MaxVolume_ = GetConfigUInt(SECTION, "method5_maxvolume", 65535);
        method5MaxRead_ = true;
    }
    // Scales to the configured maximum and puts the result in both channels; the byte choice plays
    // no part. Volume 255 with a maximum of 1000 gives 0x03E8 and the word 0x03E803E8.
    const uint32_t w = static_cast<uint32_t>((static_cast<double>(volume) / 255.0) * method5MaxVolume_);
    const uint32_t word = w | (w << 16);
    // Device 0 is the platform's master; another device gets its own word.
    if (deviceId_ == -2 || deviceId_ == 0) {
        platform::waveOutSetVolume(nullptr, word);
    } else if (deviceId_ > 0 && audioDevices_) {
        if (platform::HWAVEOUT stream = OpenDevice(static_cast<uint32_t>(deviceId_))) {
            platform::waveOutSetVolume(stream, word);
            platform::waveOutClose(stream);
        }
    }
    LOG(sound2, 3, "SetSystemVolume5: %08X", word);
}

// ---- reading ----

int32_t STD_OSVOLUME_MANAGER::GetSystemVolume() {
    intptr_t value = 0;
    if (deviceMasterVolume_ && library_->GetMasterVolume(&value)) return static_cast<int32_t>(value);
    // Method 0 is read back through the master gain alone. Method 2 has no read-back and answers
    // with the stored volume; method 5 and unknown numbers report full volume.
    switch (useMethod_) {
        case 0:
        case 1: return ReadMethod1();
        case 2: return osVolume_.Get();
        case 3: return ReadMethod3();
        case 4: return ReadMethod4();
        default: return 255;
    }
}

int32_t STD_OSVOLUME_MANAGER::ReadMethod1() {
    uint32_t word = 0;
    if (platform::waveOutGetVolume(nullptr, &word) != platform::MMSYSERR_NOERROR) return 255;
    // Takes bits 8 to 15, the upper byte of the left channel, whatever the byte choice is:
    // 0x80808080 gives 128. A failed read counts as full volume.
    return static_cast<int32_t>((word >> 8) & 0xFFu);
}

int32_t STD_OSVOLUME_MANAGER::ReadMethod3() {
    uint32_t word = 0;
    if (!RegReadDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Volume", word)) return 255;
    // Takes the lowest byte of the registry word, again without regard to the byte choice.
    return static_cast<int32_t>(word & 0xFFu);
}

int32_t STD_OSVOLUME_MANAGER::ReadMethod4() {
    const size_t n = discreteLevels_.size();
    // With fewer than two levels there is no step to compute, so the stored volume is the answer.
    if (n <= 1) {
        LOG(sound2, 3, "STD_OSVOLUME_MANAGER (4)*** get OS volume %i (%x)", osVolume_.Get(), 0u);
        return osVolume_.Get();
    }
    const int32_t step = 255 / static_cast<int32_t>(n - 1);
    uint32_t word = 0;
    platform::waveOutGetVolume(nullptr, &word);
    LOG(sound2, 3, "STD_OSVOLUME_MANAGER (4) get OS volume %i (%x)", osVolume_.Get(), word);
    const uint32_t b = WaveWordToVolume(word, usedByteInMethod_);
    StoreVolume(static_cast<int32_t>(discreteLevels_[0]));
    // The inverse of SetSystemVolume4: the first level not below the one read gives the volume.
    // The list must therefore rise. With levels 0, 40, 90, 160, 255 and a reading of 90, index 2
    // matches and the volume is 2 * 63 = 126, which maps back to index 2. The result is also
    // stored in the model, so reading can set off its change hook.
    for (size_t i = 0; i < n; ++i) {
        if (discreteLevels_[i] >= b) {
            LOG(sound2, 3, "B. STD_OSVOLUME_MANAGER check OSVolNormalize(%x) < mDiscreteLevels[ii](%x)", b,
                discreteLevels_[i]);
            StoreVolume(static_cast<int32_t>(i) * step);
            break;
        }
        LOG(sound2, 3, "A. STD_OSVOLUME_MANAGER check OSVolNormalize(%x) < mDiscreteLevels[ii](%x)", b,
            discreteLevels_[i]);
    }
    LOG(sound2, 3, "STD_OSVOLUME_MANAGER (4) get OS volume %i (%x)", osVolume_.Get(), word);
    return osVolume_.Get();
}

// ---- save and restore ----

std::vector<uint32_t> STD_OSVOLUME_MANAGER::SelectedDevices() const {
    std::vector<uint32_t> devices;
    if (!audioDevices_) return devices;
    if (deviceId_ == -2) {
        uint32_t count = platform::waveOutGetNumDevs();
        // The cap keeps each id within the per-device arrays, which callers index with it.
        if (count > MAX_DEVICES) count = MAX_DEVICES;
        for (uint32_t i = 0; i < count; ++i) devices.push_back(i);
    } else if (deviceId_ >= 0 && deviceId_ < MAX_DEVICES) {
        devices.push_back(static_cast<uint32_t>(deviceId_));
    }
    return devices;
}

void STD_OSVOLUME_MANAGER::SaveSystemVolume() {
    // A second save before a restore would replace the user's levels with the ones this program
    // has set.
    if (systemVolumeSaved_) return;
    globalVolumeSaved_ = platform::waveOutGetVolume(nullptr, &savedGlobalVolume_) == platform::MMSYSERR_NOERROR;
    // Flags of an earlier save are dropped, so that a device which no longer opens does not get an
    // outdated word on restore.
    for (bool& saved : deviceVolumeSaved_) saved = false;
    for (uint32_t device : SelectedDevices()) {
        if (platform::HWAVEOUT stream = OpenDevice(device)) {
            deviceVolumeSaved_[device] =
                platform::waveOutGetVolume(stream, &savedDeviceVolumes_[device]) == platform::MMSYSERR_NOERROR;
            platform::waveOutClose(stream);
        }
    }
    registryVolumeSaved_ = RegReadDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Volume", savedRegistryVolume_);
    systemVolumeSaved_ = true;
}

void STD_OSVOLUME_MANAGER::RestoreSystemVolume() {
    if (!systemVolumeSaved_) return;
    // Each part is written back only if its read succeeded; otherwise the saved word would be a
    // leftover or a zero.
    if (globalVolumeSaved_) platform::waveOutSetVolume(nullptr, savedGlobalVolume_);
    for (uint32_t device : SelectedDevices()) {
        if (!deviceVolumeSaved_[device]) continue;
        if (platform::HWAVEOUT stream = OpenDevice(device)) {
            platform::waveOutSetVolume(stream, savedDeviceVolumes_[device]);
            platform::waveOutClose(stream);
        }
    }
    if (registryVolumeSaved_) {
        RegWriteDword(platform::HKEY_CURRENT_USER, VOLUME_KEY, u"Volume", savedRegistryVolume_);
    }
    // Lets the next SaveSystemVolume read the platform afresh, and makes a second restore do
    // nothing.
    systemVolumeSaved_ = false;
}

void STD_OSVOLUME_MANAGER::MuteKeySounds() {
    if (!muteOsKey_) return;
    // The old values are read once, before the zeros go in; reading them on a repeated call would
    // save those zeros.
    if (!keySoundsSaved_) {
        for (int i = 0; i < 3; ++i) {
            keySoundRead_[i] =
                RegReadDword(platform::HKEY_CURRENT_USER, KEY_SOUNDS[i].key, KEY_SOUNDS[i].name, savedKeySounds_[i]);
        }
        keySoundsSaved_ = true;
    }
    for (const KEY_SOUND& sound : KEY_SOUNDS) RegWriteDword(platform::HKEY_CURRENT_USER, sound.key, sound.name, 0);
}

void STD_OSVOLUME_MANAGER::RestoreKeySounds() {
    if (!keySoundsSaved_) return;
    if (muteOsKey_) {
        for (int i = 0; i < 3; ++i) {
            // A value that could not be read has nothing to put back.
            if (keySoundRead_[i]) {
                RegWriteDword(platform::HKEY_CURRENT_USER, KEY_SOUNDS[i].key, KEY_SOUNDS[i].name, savedKeySounds_[i]);
            }
        }
    }
    keySoundsSaved_ = false;
}

// ---- events ----

void STD_OSVOLUME_MANAGER::OnFocused(const APPLICATION_WINDOW_EVENT*) {
    SetAmplification(0);
    if (useOsVolume_) {
        // The volume may have been changed elsewhere while another program had the focus, so it is
        // read again, and zero is taken as muted.
        const int32_t volume = GetSystemVolume();
        SetVolume(volume);
        SetMuted(volume == 0);
    } else {
        // Does nothing unless a restore, such as the one on losing the focus, has cleared the
        // saved flag since the last save.
        SaveSystemVolume();
        MuteKeySounds();
        SetVolume(osVolume_.Get());
        SetMuted(osMuted_.Get());
    }
}

void STD_OSVOLUME_MANAGER::OnLostFocus(const APPLICATION_WINDOW_EVENT*) {
    // During a call the mute has to outlast the loss of focus, so nothing is put back. With
    // useOsVolume_ the platform's volume is shared and not handed back either.
    if (inCallState_ == 1 || useOsVolume_) return;
    RestoreSystemVolume();
    RestoreKeySounds();
}

void STD_OSVOLUME_MANAGER::InCallPhoneStateOn(int32_t on) {
    // -1 means no state has been told yet, so the first one is always handled. A repeated "on" is
    // ignored, since it would save the call's own mute as the state to return to.
    if (inCallState_ != -1 && on == inCallState_) return;
    LOG(sound2, 3, "STD_OSVOLUME_MANAGER::InCallPhoneStateOn(%d)", on);
    inCallState_ = on;
    if (on != 0) {
        // Saved before SetMuted, which overwrites the stored state.
        inCallSavedMuted_ = osMuted_.Get();
        inCallSavedVolume_ = osVolume_.Get();
        SetMuted(true);
    } else {
        // The mute state goes back first, because SetVolume does not reach the platform while
        // muted. With useOsVolume_ the volume from before the call returns; otherwise the model's
        // present value is used, so a change made during the call is kept.
        SetMuted(inCallSavedMuted_);
        SetVolume(useOsVolume_ ? inCallSavedVolume_ : osVolume_.Get());
    }
}

void STD_OSVOLUME_MANAGER::OnPower(const EMPTY_EVENT_PAYLOAD*) {
    if (osMuted_.Get()) return;
    SetVolume(osVolume_.Get());
    FireChanged();
}

void STD_OSVOLUME_MANAGER::OnSuspend(const uint8_t*) { OnPower(nullptr); }

void STD_OSVOLUME_MANAGER::OnWatchdogTimer(const TIMER_PAYLOAD*) { Watchdog(GetCurrentUnixTime()); }

void STD_OSVOLUME_MANAGER::Watchdog(int64_t now) {
    // Ticks at seconds 100 and 101 differ by 1 and do nothing; a next tick at 105 differs by 4 and
    // applies the volume again. A clock set back gives a negative difference and also does
    // nothing.
    if (now - lastWatchdogSecond_ > 1 && !osMuted_.Get()) {
        SetVolume(osVolume_.Get());
        FireChanged();
    }
    // Noted while muted too, so the time spent muted does not look like a gap at the first tick
    // afterwards.
    lastWatchdogSecond_ = now;
}
