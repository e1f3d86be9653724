// IZEPHAL: the client of the device-abstraction library. Looking it up
// loads the library; what the device can tell is in its support flags.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IZEPHAL : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    enum : uint32_t {
        SUPPORTS_RAW_FRAMEBUFFER = 0x8,
        SUPPORTS_DEVICE_NAME = 0x10,
        SUPPORTS_SDCARD_PATH = 0x20,
        SUPPORTS_EXTERNAL_PLAYBACK_MUTE = 0x40,
        SUPPORTS_PHONEPROVIDER = 0x800,
        SUPPORTS_SD_NUM_BY_PATH = 0x1000,
    };

    // Whether the device library was loaded and answers.
    virtual bool IsAvailable() = 0;
    virtual uint32_t GetSupportFlags() = 0;
    // False when the library cannot tell.
    virtual bool GetDeviceName(WSTRING* name) = 0;
    virtual bool GetSdCardPath(WSTRING* path) = 0;
    // The display's raw frame buffer, when the device has one (with
    // SUPPORTS_RAW_FRAMEBUFFER).
    virtual bool IsRawFrameBufferSupported() = 0;
    // Format (1 5-6-5, 2 5-5-5), bits per pixel, pixel (0, 0), the bytes to
    // the right and lower neighbours, and the size; false when unknown.
    virtual bool GetRawFrameBufferInfo(uint16_t* format, uint16_t* bitsPerPixel, uint8_t** frame, int32_t* xStride,
                                       int32_t* yStride, int32_t* width, int32_t* height) = 0;

    // Handlers the device library's phone, tuner and network callbacks
    // reach; a handler gets the values its callback carries and 0 for the
    // rest.
    typedef int32_t (*PHONE_HANDLER)(intptr_t, intptr_t, intptr_t);
    typedef int32_t (*TMC_HANDLER)(intptr_t, intptr_t, intptr_t, intptr_t);
    typedef int32_t (*NETWORK_HANDLER)(intptr_t status);
    enum : int32_t { PHONE_HANDLER_COUNT = 6, TMC_HANDLER_COUNT = 13 };

    // The device's operations, one per export of its library. A bool is
    // true when the library answered success; out values are written only
    // then. Flags travel as 0 or 1, values unchanged.
    virtual void PowerOnResumeComplete() = 0;
    // Tuning and search of the FM transmitter; on success the new
    // frequency is read into `frequency` (left alone when that read fails).
    virtual bool FMTXTune1(intptr_t* frequency) = 0;
    virtual bool FMTXTune2(intptr_t* frequency) = 0;
    virtual bool FMTXTune3(intptr_t* frequency) = 0;
    virtual bool FMTXTune4(intptr_t* frequency) = 0;
    virtual bool FMTXSearchUp(intptr_t* frequency) = 0;
    virtual bool FMTXSearchDown(intptr_t* frequency) = 0;
    // Copies six handlers (the phone provider's).
    virtual void SetPhoneCallbacks(const PHONE_HANDLER* handlers) = 0;
    virtual bool GetPhoneStatusMessage(CSTRING* message) = 0;
    virtual bool Call(const WSTRING& number) = 0;
    virtual bool SendSMS(const WSTRING& number, const WSTRING& text) = 0;
    virtual bool GetSDNumByPath(const WSTRING& path, intptr_t* number) = 0;
    // Stores in **result 1 when the library accepted the request, 0 when it
    // refused, -1 without library; false only in the last case.
    virtual bool CallVendorFunction(int32_t code, const WSTRING& request, int32_t** result) = 0;
    // Copies thirteen handlers.
    virtual void SetTmcCallbacks(const TMC_HANDLER* handlers) = 0;
    // The value the tuner's initialisation reads, 0 without library.
    virtual intptr_t TMC_InitTuner() = 0;
    virtual void TMC_OnRDSDataReceived(intptr_t first, intptr_t second, intptr_t third, uint16_t fourth) = 0;
    virtual void TMC_OnStationNameChanged(const WSTRING& name) = 0;
    virtual void SetNetworkCallback(NETWORK_HANDLER handler) = 0;
    virtual bool GetBacklightValue(intptr_t value, intptr_t* out) = 0;
    virtual bool SetBacklightValue(intptr_t first, intptr_t second) = 0;
    virtual bool IsBacklightTimeoutSupported() = 0;
    virtual void EnableBacklightTimeout(int32_t flag) = 0;
    virtual bool SetBacklightTimeout(intptr_t value) = 0;
    virtual bool IsBacklightDimSupported() = 0;
    virtual bool IsBacklightDimmed() = 0;
    virtual void SetBacklightDim(int32_t flag) = 0;
    virtual void ResetIdleTimer() = 0;
    virtual void PowerOffBacklightDevice() = 0;
    virtual bool IsOnAC() = 0;
    virtual bool GetBatteryLevel(intptr_t* out) = 0;
    virtual bool GetMasterVolume(intptr_t* out) = 0;
    virtual bool SetMasterVolume(intptr_t value) = 0;
    virtual bool IsMasterVolumeMuted() = 0;
    virtual bool SetMasterVolumeMuted(int32_t flag) = 0;
    virtual bool GetMicVolume(intptr_t* out) = 0;
    virtual bool SetMicVolume(intptr_t value) = 0;
    virtual bool IsMicMuted() = 0;
    virtual bool SetMicMuted(int32_t flag) = 0;
    virtual bool SetExternalPlaybackMuted(int32_t flag) = 0;
    virtual bool IsExternalPlaybackMuted() = 0;
    virtual bool PowerDriverStart() = 0;
    virtual bool SuspendDevice(int32_t flag) = 0;
    virtual bool PowerSetState(intptr_t value) = 0;
    virtual bool PowerGetState(intptr_t value) = 0;
    virtual void PowerOnSuspendComplete() = 0;
    virtual void PowerOnShutdownComplete() = 0;
    virtual bool PowerDriverStop() = 0;
    virtual bool SetFMTXEnabled(intptr_t value) = 0;
    virtual bool IsFMTXEnabled() = 0;
    virtual bool IsFMTXAvailable() = 0;
    virtual bool SetFMTXFreq(intptr_t value) = 0;
    virtual bool GetFMTXFreq(intptr_t* out) = 0;
    virtual intptr_t GetFMTXSearchSupport() = 0;
    virtual bool PhoneInit() = 0;
    virtual void PhoneDone() = 0;
    virtual bool IsPhoneAvailable() = 0;
    virtual bool IsBluetoothAvailable() = 0;
    virtual intptr_t GetPhoneStatus() = 0;
    virtual bool ShowDialer() = 0;
    virtual bool HangUp() = 0;
    virtual bool AcceptCall() = 0;
    virtual bool RejectCall() = 0;
    virtual intptr_t GetBluetoothStatus() = 0;
    virtual void SwitchBluetooth(intptr_t value) = 0;
    virtual bool ShowBTManager() = 0;
    virtual bool TMC_GetCapabilites(intptr_t value) = 0;
    virtual void TMC_OnTick() = 0;
    virtual bool TMC_InitHardware() = 0;
    virtual bool TMC_LoadDriver() = 0;
    virtual bool TMC_FreeDriver() = 0;
    virtual bool TMC_ReInit() = 0;
    virtual void TMC_Done() = 0;
    virtual bool TMC_GetPiCode(intptr_t value) = 0;
    virtual bool TMC_GetRdsHealth(intptr_t value) = 0;
    virtual bool TMC_GetTmcHealth(intptr_t value) = 0;
    virtual bool TMC_SelectBand() = 0;
    virtual bool TMC_SetFrequency(intptr_t value) = 0;
    virtual bool TMC_GetFrequency(intptr_t value) = 0;
    virtual bool TMC_SearchUp() = 0;
    virtual bool TMC_SearchDown() = 0;
    virtual bool TMC_StepUp() = 0;
    virtual bool TMC_StepDown() = 0;
    virtual bool TMC_AutoTmc(int32_t flag) = 0;
    virtual bool TMC_TunerCoolReset() = 0;
    virtual bool TMC_TunerWarmReset() = 0;
    virtual bool TMC_TunerHardReset() = 0;
    virtual bool TMC_DetectHardwareFromPortData(intptr_t first, intptr_t second) = 0;
    virtual bool TMC_GetHardwareDetectPortData(intptr_t value, intptr_t* out) = 0;
    virtual bool TMC_FastHardwareDetect() = 0;
    virtual bool TMC_PowerSuspend(intptr_t value) = 0;
    virtual bool TMC_PowerResume(intptr_t value) = 0;
    virtual bool TMC_SetProtocol() = 0;
    virtual bool TMC_IsDriverPresent() = 0;
    virtual bool TMC_WriteToDevice(intptr_t first, intptr_t second) = 0;
    virtual void TMC_OnGPSDataReceived(intptr_t value) = 0;
    virtual void TMC_OnFrequencyChanged(intptr_t value) = 0;
    virtual void TMC_OnTMCHealthChanged(intptr_t value) = 0;
    virtual void TMC_OnRDSHealthChanged(intptr_t value) = 0;
    virtual void TMC_OnInfoStatusReceived(intptr_t value) = 0;
    virtual void TMC_OnInfoFilterReceived(intptr_t value) = 0;
    virtual void TMC_OnCoutryCodeReceived(intptr_t value) = 0;
    virtual bool ShowNetworkManager() = 0;
};
