// STD_OSVOLUME_MANAGER: the repository's IOSVOLUME_MANAGER. It keeps the
// platform's master volume in line with "sound"."os_volume" (plus
// "os_amplification"), mutes it with "os_muted", saves the platform's
// volumes and key-click settings while the program has the focus and puts
// them back when it loses it, mutes during phone calls and re-applies the
// volume after a suspend or a jump of the clock (a 1000 ms watchdog). It
// fires OS_VOLUME_CHANGED_EVENT whenever it applied the volume anew.
//
// Here the "operating system" is the platform's wave-out layer (the volume
// word of handle 0 is the master gain, devices 0 to 5 have their own) and
// the registry store, whose "Volume" the platform takes as its master gain
// when asked to reload the registry. Key clicks exist only as registry
// values. The device library's master volume wins when it serves audio.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "config/config_models.h"
#include "databind/value_models.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/iosvolume_manager.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/service_ref.h"

struct EMPTY_EVENT_PAYLOAD;
struct APPLICATION_WINDOW_EVENT;
struct TIMER_PAYLOAD;

class STD_OSVOLUME_MANAGER : public IOSVOLUME_MANAGER {
public:
    static constexpr int32_t MAX_DEVICES = 6;
    static constexpr uint32_t WATCHDOG_PERIOD_MS = 1000;
    STD_OSVOLUME_MANAGER();
    ~STD_OSVOLUME_MANAGER() override;

    void SetMuted(bool muted) override;
    int32_t IsMuted() override;
    void SetVolume(int32_t volume) override;
    int32_t GetVolume() override;
    int32_t GetMaxVolume() override { return 255; }
    void SetAmplification(int32_t amplification) override;
    int32_t GetAmplification() override;
    void SaveSystemVolume() override;
    void RestoreSystemVolume() override;
    void InCallPhoneStateOn(int32_t on) override;
    IOSVOLUME_MANAGER* Self() override { return this; }
    void SyncFromSystem() override;
    void ApplyMute() override;
    uint32_t ToWaveVolume(int32_t volume) override;
    int32_t GetSystemVolume() override;
    void ApplySystemVolume(int32_t volume) override;

    void MuteKeySounds();
    void RestoreKeySounds();
    // One watchdog tick at `now` (seconds since 1970): re-applies the
    // volume on the first tick and after a gap of 2 s or more.
    void Watchdog(int64_t now);

private:
    void Init();
    void ReadSettings();
    void ConnectListeners();
    void OnVolumeModelChanged();
    void RunMethod(int32_t method, int32_t volume);
    void SetSystemVolume1(int32_t volume);
    void SetSystemVolume2(int32_t volume);
    void SetSystemVolume3(int32_t volume);
    void SetSystemVolume4(int32_t volume);
    void SetSystemVolume5(int32_t volume);
    int32_t ReadMethod1();
    int32_t ReadMethod3();
    int32_t ReadMethod4();
    // The wave-out devices that method 2, save and restore act on.
    std::vector<uint32_t> SelectedDevices() const;
    void StoreVolume(int32_t volume);
    void StoreMuted(bool muted);
    void FireChanged();
    void OnPower(const EMPTY_EVENT_PAYLOAD*);
    void OnSuspend(const uint8_t*);
    void OnFocused(const APPLICATION_WINDOW_EVENT*);
    void OnLostFocus(const APPLICATION_WINDOW_EVENT*);
    void OnWatchdogTimer(const TIMER_PAYLOAD*);

    CONFIG_BOOL_MODEL osMuted_;
    CONFIG_INT_MODEL osVolume_;
    INT_VALUE_MODEL osAmplification_;
    bool amplificationPublished_ = false;
    bool hooksInstalled_ = false;
    bool systemVolumeSaved_ = false;
    bool keySoundsSaved_ = false;
    bool keepVolumeOnMaxLevel_ = false;
    bool inCallSavedMuted_ = false;
    int32_t inCallSavedVolume_ = 0;
    int32_t inCallState_ = -1;
    SERVICE_REF<IZEPHAL> library_;
    bool deviceMasterVolume_ = false;
    uint32_t savedRegistryVolume_ = 0;
    bool registryVolumeSaved_ = false;
    uint32_t savedDeviceVolumes_[MAX_DEVICES] = {};
    bool deviceVolumeSaved_[MAX_DEVICES] = {};
    uint32_t savedGlobalVolume_ = 0;
    bool globalVolumeSaved_ = false;
    uint32_t savedKeySounds_[3] = {};
    bool keySoundRead_[3] = {};
    int32_t useMethod_ = 0;
    int32_t usedByteInMethod_ = 4;
    int64_t lastWatchdogSecond_ = 0;
    bool useOsVolume_ = false;
    bool autoMute_ = false;
    bool muteOsKey_ = true;
    int32_t deviceId_ = -2;
    bool audioDevices_ = false;
    bool enableWatchdog_ = true;
    bool method5MaxRead_ = false;
    uint32_t method5MaxVolume_ = 65535;
    CONNECTION_LIST connections_;
    CALLBACK_HOLDER watchdogTimer_;
    std::vector<uint32_t> discreteLevels_;
};
