// A base for test doubles of IZEPHAL: every device operation fails as
// without a device library; a double overrides what its test needs.
#pragma once

#include "kvcore/interface/izephal.h"

// Stands in for the device layer behind IZEPHAL and answers as if nothing were available: bool
// methods return false, intptr_t methods return 0 and void methods do nothing. It holds no state,
// so calls may come in any order and a setter does not change what a later getter answers.
// Handlers passed in are dropped, so no callback comes from this class. Apart from
// CallVendorFunction, output parameters stay as the caller set them, so a test that reads one
// after a false sees its own starting value. A derived double overrides what its test depends on
// and inherits these answers for the rest.
class ZEPHAL_DOUBLE_BASE : public IZEPHAL {
public:
    void PowerOnResumeComplete() override {}
    // The pointer is not written, here or in the other FMTX methods that take one, so a caller
    // must check the returned false before using the value behind it.
    bool FMTXTune1(intptr_t*) override { return false; }
    bool FMTXTune2(intptr_t*) override { return false; }
    bool FMTXTune3(intptr_t*) override { return false; }
    bool FMTXTune4(intptr_t*) override { return false; }
    bool FMTXSearchUp(intptr_t*) override { return false; }
    bool FMTXSearchDown(intptr_t*) override { return false; }
    // The handler table is not kept. A double that has to raise phone events must override this
    // and store the pointer itself.
    void SetPhoneCallbacks(const PHONE_HANDLER*) override {}
    bool GetPhoneStatusMessage(CSTRING*) override { return false; }
    bool Call(const WSTRING&) override { return false; }
    bool SendSMS(const WSTRING&, const WSTRING&) override { return false; }
    bool GetSDNumByPath(const WSTRING&, intptr_t*) override { return false; }
    // Unlike the other failing methods, this one also writes an answer: -1 goes through both
    // levels of pointer before the false is returned. Both result and *result must therefore point
    // to real storage, even in a test that expects the failure.
    bool CallVendorFunction(int32_t, const WSTRING&, int32_t** result) override {
        **result = -1;
        return false;
    }
    void SetTmcCallbacks(const TMC_HANDLER*) override {}
    intptr_t TMC_InitTuner() override { return 0; }
    void TMC_OnRDSDataReceived(intptr_t, intptr_t, intptr_t, uint16_t) override {}
    void TMC_OnStationNameChanged(const WSTRING&) override {}
    void SetNetworkCallback(NETWORK_HANDLER) override {}
    bool GetBacklightValue(intptr_t, intptr_t*) override { return false; }
    bool SetBacklightValue(intptr_t, intptr_t) override { return false; }
    // Agrees with SetBacklightTimeout, which fails below. A double that reports support should
    // override both, or callers meet a feature that is present but refuses to work.
    bool IsBacklightTimeoutSupported() override { return false; }
    void EnableBacklightTimeout(int32_t) override { return; }
    bool SetBacklightTimeout(intptr_t) override { return false; }
    bool IsBacklightDimSupported() override { return false; }
    bool IsBacklightDimmed() override { return false; }
    void SetBacklightDim(int32_t) override { return; }
    void ResetIdleTimer() override { return; }
    void PowerOffBacklightDevice() override { return; }
    bool IsOnAC() override { return false; }
    bool GetBatteryLevel(intptr_t*) override { return false; }
    bool GetMasterVolume(intptr_t*) override { return false; }
    bool SetMasterVolume(intptr_t) override { return false; }
    // This false reads as "not muted" rather than as an error. It stays false even after
    // SetMasterVolumeMuted(1), which reports failure and records nothing.
    bool IsMasterVolumeMuted() override { return false; }
    bool SetMasterVolumeMuted(int32_t) override { return false; }
    bool GetMicVolume(intptr_t*) override { return false; }
    bool SetMicVolume(intptr_t) override { return false; }
    bool IsMicMuted() override { return false; }
    bool SetMicMuted(int32_t) override { return false; }
    bool SetExternalPlaybackMuted(int32_t) override { return false; }
    bool IsExternalPlaybackMuted() override { return false; }
    bool PowerDriverStart() override { return false; }
    bool SuspendDevice(int32_t) override { return false; }
    bool PowerSetState(intptr_t) override { return false; }
    bool PowerGetState(intptr_t) override { return false; }
    void PowerOnSuspendComplete() override { return; }
    void PowerOnShutdownComplete() override { return; }
    bool PowerDriverStop() override { return false; }
    bool SetFMTXEnabled(intptr_t) override { return false; }
    bool IsFMTXEnabled() override { return false; }
    bool IsFMTXAvailable() override { return false; }
    bool SetFMTXFreq(intptr_t) override { return false; }
    bool GetFMTXFreq(intptr_t*) override { return false; }
    // There is no separate failure value here: a caller cannot tell this 0 from a real answer of
    // 0.
    intptr_t GetFMTXSearchSupport() override { return 0; }
    // Initialisation fails while PhoneDone below does nothing, so a caller may call PhoneDone
    // whether or not it checked this result.
    bool PhoneInit() override { return false; }
    void PhoneDone() override { return; }
    bool IsPhoneAvailable() override { return false; }
    bool IsBluetoothAvailable() override { return false; }
    intptr_t GetPhoneStatus() override { return 0; }
    bool ShowDialer() override { return false; }
    bool HangUp() override { return false; }
    bool AcceptCall() override { return false; }
    bool RejectCall() override { return false; }
    intptr_t GetBluetoothStatus() override { return 0; }
    void SwitchBluetooth(intptr_t) override { return; }
    bool ShowBTManager() override { return false; }
    bool TMC_GetCapabilites(intptr_t) override { return false; }
    void TMC_OnTick() override { return; }
    bool TMC_InitHardware() override { return false; }
    bool TMC_LoadDriver() override { return false; }
    bool TMC_FreeDriver() override { return false; }
    bool TMC_ReInit() override { return false; }
    void TMC_Done() override { return; }
    // The argument of this and the other TMC getters down to TMC_GetFrequency is an integer, not a
    // pointer type, so the false is all the caller gets back.
    bool TMC_GetPiCode(intptr_t) override { return false; }
    bool TMC_GetRdsHealth(intptr_t) override { return false; }
    bool TMC_GetTmcHealth(intptr_t) override { return false; }
    bool TMC_SelectBand() override { return false; }
    bool TMC_SetFrequency(intptr_t) override { return false; }
    bool TMC_GetFrequency(intptr_t) override { return false; }
    bool TMC_SearchUp() override { return false; }
    bool TMC_SearchDown() override { return false; }
    bool TMC_StepUp() override { return false; }
    bool TMC_StepDown() override { return false; }
    bool TMC_AutoTmc(int32_t) override { return false; }
    bool TMC_TunerCoolReset() override { return false; }
    bool TMC_TunerWarmReset() override { return false; }
    bool TMC_TunerHardReset() override { return false; }
    bool TMC_DetectHardwareFromPortData(intptr_t, intptr_t) override { return false; }
    // This getter does take a pointer for its second argument, and leaves the value behind it
    // untouched.
    bool TMC_GetHardwareDetectPortData(intptr_t, intptr_t*) override { return false; }
    bool TMC_FastHardwareDetect() override { return false; }
    bool TMC_PowerSuspend(intptr_t) override { return false; }
    bool TMC_PowerResume(intptr_t) override { return false; }
    bool TMC_SetProtocol() override { return false; }
    bool TMC_IsDriverPresent() override { return false; }
    bool TMC_WriteToDevice(intptr_t, intptr_t) override { return false; }
    void TMC_OnGPSDataReceived(intptr_t) override { return; }
    void TMC_OnFrequencyChanged(intptr_t) override { return; }
    void TMC_OnTMCHealthChanged(intptr_t) override { return; }
    void TMC_OnRDSHealthChanged(intptr_t) override { return; }
    void TMC_OnInfoStatusReceived(intptr_t) override { return; }
    void TMC_OnInfoFilterReceived(intptr_t) override { return; }
    void TMC_OnCoutryCodeReceived(intptr_t) override { return; }
    bool ShowNetworkManager() override { return false; }
};
