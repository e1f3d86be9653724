// ZEPHAL: the client of the device library. Created on the first lookup of
// IZEPHAL, it loads the library from the program's folder, checks its
// interface version, binds the exports in groups and hands the library the
// configuration access and the callback blocks. Without a usable library
// every operation answers its failure value.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <memory>
#include <vector>

#include "databind/value_models.h"
#include "drivers/zephal/zephal_config_access.h"
#include "drivers/zephal/zephal_export_table.h"
#include "drivers/zephal/zephal_exports.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/callback_holder.h"
#include "platform/dynamic_library.h"

class CALL_MODEL;
class MODEL_NODE;

class ZEPHAL : public IZEPHAL, public ZEPHAL_CONFIG_ACCESS {
public:
    ZEPHAL();
    ~ZEPHAL() override;
    ZEPHAL(const ZEPHAL&) = delete;
    ZEPHAL& operator=(const ZEPHAL&) = delete;

    // The library's file name in the program's folder, "zephal.so" unless
    // the command line names another. A name with a folder part is refused.
    static void SetLibraryName(const std::string& name);
    static std::string GetLibraryName();
    // The one object while it exists; the library's callbacks reach it here.
    static ZEPHAL* Instance() { return instance_.load(); }

    bool IsAvailable() override { return library_ != nullptr; }
    uint32_t GetSupportFlags() override;
    bool GetDeviceName(WSTRING* name) override;
    bool GetSdCardPath(WSTRING* path) override;
    bool IsRawFrameBufferSupported() override;
    bool GetRawFrameBufferInfo(uint16_t* format, uint16_t* bitsPerPixel, uint8_t** frame, int32_t* xStride,
                               int32_t* yStride, int32_t* width, int32_t* height) override;

    // The device's operations.
    void PowerOnResumeComplete() override;
    bool FMTXTune1(intptr_t* frequency) override;
    bool FMTXTune2(intptr_t* frequency) override;
    bool FMTXTune3(intptr_t* frequency) override;
    bool FMTXTune4(intptr_t* frequency) override;
    bool FMTXSearchUp(intptr_t* frequency) override;
    bool FMTXSearchDown(intptr_t* frequency) override;
    void SetPhoneCallbacks(const PHONE_HANDLER* handlers) override;
    bool GetPhoneStatusMessage(CSTRING* message) override;
    bool Call(const WSTRING& number) override;
    bool SendSMS(const WSTRING& number, const WSTRING& text) override;
    bool GetSDNumByPath(const WSTRING& path, intptr_t* number) override;
    bool CallVendorFunction(int32_t code, const WSTRING& request, int32_t** result) override;
    void SetTmcCallbacks(const TMC_HANDLER* handlers) override;
    intptr_t TMC_InitTuner() override;
    void TMC_OnRDSDataReceived(intptr_t first, intptr_t second, intptr_t third, uint16_t fourth) override;
    void TMC_OnStationNameChanged(const WSTRING& name) override;
    void SetNetworkCallback(NETWORK_HANDLER handler) override;
    bool GetBacklightValue(intptr_t value, intptr_t* out) override;
    bool SetBacklightValue(intptr_t first, intptr_t second) override;
    bool IsBacklightTimeoutSupported() override;
    void EnableBacklightTimeout(int32_t flag) override;
    bool SetBacklightTimeout(intptr_t value) override;
    bool IsBacklightDimSupported() override;
    bool IsBacklightDimmed() override;
    void SetBacklightDim(int32_t flag) override;
    void ResetIdleTimer() override;
    void PowerOffBacklightDevice() override;
    bool IsOnAC() override;
    bool GetBatteryLevel(intptr_t* out) override;
    bool GetMasterVolume(intptr_t* out) override;
    bool SetMasterVolume(intptr_t value) override;
    bool IsMasterVolumeMuted() override;
    bool SetMasterVolumeMuted(int32_t flag) override;
    bool GetMicVolume(intptr_t* out) override;
    bool SetMicVolume(intptr_t value) override;
    bool IsMicMuted() override;
    bool SetMicMuted(int32_t flag) override;
    bool SetExternalPlaybackMuted(int32_t flag) override;
    bool IsExternalPlaybackMuted() override;
    bool PowerDriverStart() override;
    bool SuspendDevice(int32_t flag) override;
    bool PowerSetState(intptr_t value) override;
    bool PowerGetState(intptr_t value) override;
    void PowerOnSuspendComplete() override;
    void PowerOnShutdownComplete() override;
    bool PowerDriverStop() override;
    bool SetFMTXEnabled(intptr_t value) override;
    bool IsFMTXEnabled() override;
    bool IsFMTXAvailable() override;
    bool SetFMTXFreq(intptr_t value) override;
    bool GetFMTXFreq(intptr_t* out) override;
    intptr_t GetFMTXSearchSupport() override;
    bool PhoneInit() override;
    void PhoneDone() override;
    bool IsPhoneAvailable() override;
    bool IsBluetoothAvailable() override;
    intptr_t GetPhoneStatus() override;
    bool ShowDialer() override;
    bool HangUp() override;
    bool AcceptCall() override;
    bool RejectCall() override;
    intptr_t GetBluetoothStatus() override;
    void SwitchBluetooth(intptr_t value) override;
    bool ShowBTManager() override;
    bool TMC_GetCapabilites(intptr_t value) override;
    void TMC_OnTick() override;
    bool TMC_InitHardware() override;
    bool TMC_LoadDriver() override;
    bool TMC_FreeDriver() override;
    bool TMC_ReInit() override;
    void TMC_Done() override;
    bool TMC_GetPiCode(intptr_t value) override;
    bool TMC_GetRdsHealth(intptr_t value) override;
    bool TMC_GetTmcHealth(intptr_t value) override;
    bool TMC_SelectBand() override;
    bool TMC_SetFrequency(intptr_t value) override;
    bool TMC_GetFrequency(intptr_t value) override;
    bool TMC_SearchUp() override;
    bool TMC_SearchDown() override;
    bool TMC_StepUp() override;
    bool TMC_StepDown() override;
    bool TMC_AutoTmc(int32_t flag) override;
    bool TMC_TunerCoolReset() override;
    bool TMC_TunerWarmReset() override;
    bool TMC_TunerHardReset() override;
    bool TMC_DetectHardwareFromPortData(intptr_t first, intptr_t second) override;
    bool TMC_GetHardwareDetectPortData(intptr_t value, intptr_t* out) override;
    bool TMC_FastHardwareDetect() override;
    bool TMC_PowerSuspend(intptr_t value) override;
    bool TMC_PowerResume(intptr_t value) override;
    bool TMC_SetProtocol() override;
    bool TMC_IsDriverPresent() override;
    bool TMC_WriteToDevice(intptr_t first, intptr_t second) override;
    void TMC_OnGPSDataReceived(intptr_t value) override;
    void TMC_OnFrequencyChanged(intptr_t value) override;
    void TMC_OnTMCHealthChanged(intptr_t value) override;
    void TMC_OnRDSHealthChanged(intptr_t value) override;
    void TMC_OnInfoStatusReceived(intptr_t value) override;
    void TMC_OnInfoFilterReceived(intptr_t value) override;
    void TMC_OnCoutryCodeReceived(intptr_t value) override;
    bool ShowNetworkManager() override;

    // What the library's callbacks reach, on the main thread unless said.
    // Connects a listener that hands the event's name to the library.
    void SubscribeInternalEvent(const std::string& name);
    // The listener of a subscribed event.
    void OnSubscribedEvent(const std::string& name);
    // The library's answer to a hooked window message; 0 once unloaded.
    intptr_t OnWindowMessage(uint32_t message, intptr_t first, intptr_t second);
    // Handler k (0-based), null when not set; read on any thread.
    PHONE_HANDLER GetPhoneHandler(int32_t k) const { return phoneHandlers_[k]; }
    TMC_HANDLER GetTmcHandler(int32_t k) const { return tmcHandlers_[k]; }
    // Stores the status in "network_status", then calls the handler.
    void OnNetworkStatus(intptr_t status);
    // "zephal" in "other" while version 1.1 is bound.
    MODEL_NODE* GetModelNode() { return node_.get(); }
    // Tells the library that the file system is ready (at ConfigReady).
    void OnConfigReady();
    int32_t GetSubscriptionCount() const { return static_cast<int32_t>(subscriptions_.size()); }

    // Whether an export is bound (for the callbacks and tests).
    bool IsBound(zephal::EXPORT which) const { return exports_[which] != nullptr; }

    // Configuration access handed to the library.
    int32_t GetBool(const char16_t* section, const char16_t* key, int32_t fallback) override;
    int32_t GetInt(const char16_t* section, const char16_t* key, int32_t fallback) override;
    uint32_t GetUInt(const char16_t* section, const char16_t* key, uint32_t fallback) override;
    int64_t GetInt64(const char16_t* section, const char16_t* key, int64_t fallback) override;
    int32_t GetString(char16_t* buffer, const char16_t* section, const char16_t* key,
                      const char16_t* fallback) override;
    void SetBool(const char16_t* section, const char16_t* key, int32_t value) override;
    void SetInt(const char16_t* section, const char16_t* key, int32_t value) override;
    void SetUInt(const char16_t* section, const char16_t* key, uint32_t value) override;
    void SetInt64(const char16_t* section, const char16_t* key, uint32_t low, uint32_t high) override;
    void SetString(const char16_t* section, const char16_t* key, const char16_t* text) override;

private:
    // Calls a bound export with the argument types the library declares.
    template <typename... ARGS>
    zephal::STATUS Invoke(zephal::EXPORT which, ARGS... args) {
        return reinterpret_cast<zephal::STATUS (*)(ARGS...)>(exports_[which])(args...);
    }
    // True when `which` is bound and the library is loaded.
    bool Has(zephal::EXPORT which) const { return library_ != nullptr && exports_[which] != nullptr; }

    bool TuneFMTX(zephal::VALUE up, zephal::VALUE fine, intptr_t* frequency);
    bool SearchFMTX(zephal::VALUE up, intptr_t* frequency);
    void Load();
    // Binds every export of `group`; false (with all of them cleared) when
    // one is missing.
    bool BindGroup(zephal::GROUP group);
    void ClearGroup(zephal::GROUP group);
    // Binds a group whose absence removes `bit`, logging `message` when given.
    void BindOptionalGroup(zephal::GROUP group, uint32_t bit, const char* message);
    bool BindVersion11();
    bool BindVersion12();
    void Unload();
    // Hands the library its callback blocks (Binding version 1.2).
    void RegisterCallbacks(int32_t major, int32_t minor);
    void RegisterConfigReady();
    void DropSubscriptions();
    void BuildModels();
    void PublishModels();
    void PublishNetworkModels();
    void DropModels();
    bool ReadText(zephal::EXPORT which, WSTRING* text, const char* failure);

    static std::atomic<ZEPHAL*> instance_;

    platform::MODULE_HANDLE library_ = nullptr;
    void* exports_[zephal::EXPORT_COUNT] = {};
    uint32_t cachedFlags_ = 0;
    uint32_t removedFlags_ = 0;
    PHONE_HANDLER phoneHandlers_[PHONE_HANDLER_COUNT] = {};
    TMC_HANDLER tmcHandlers_[TMC_HANDLER_COUNT] = {};
    NETWORK_HANDLER networkHandler_ = nullptr;

    struct SUBSCRIPTION {
        std::string name;
        CALLBACK_HOLDER holder;
    };
    std::vector<std::unique_ptr<SUBSCRIPTION>> subscriptions_;
    static void OnSubscription(SUBSCRIPTION* record);
    std::unique_ptr<MODEL_NODE> node_;
    std::unique_ptr<CALL_MODEL> callFunction_;
    std::unique_ptr<CALL_MODEL> showNetworkManager_;
    std::unique_ptr<INT_VALUE_MODEL> networkStatus_;
    bool published_ = false;
};

class IWINMAIN;

// The main window's service for the UI: looked up into `holder` (false
// without one), and given back with the holder cleared.
bool AcquireWinMain(IWINMAIN** holder);
void ReleaseWinMain(IWINMAIN** holder);
