// The device library's exports in the order they are bound, each with the
// group whose bit is removed when the group is incomplete.
#pragma once

#include <cstdint>

// X(name, group)
#define ZEPHAL_EXPORTS(X)                                                                                  \
    X(ZEP_Init, CORE) X(ZEP_Done, CORE) X(ZEP_GetVersion, CORE) X(ZEP_GetSupportFlags, CORE)               \
    X(ZEP_GetDeviceType, CORE)                                                                             \
    X(ZEP_GetBacklightValue, BACKLIGHT) X(ZEP_SetBacklightValue, BACKLIGHT)                                \
    X(ZEP_IsBacklightTimeoutSupported, BACKLIGHT) X(ZEP_EnableBacklightTimeout, BACKLIGHT)                 \
    X(ZEP_SetBacklightTimeout, BACKLIGHT) X(ZEP_IsBacklightDimSupported, BACKLIGHT)                        \
    X(ZEP_IsBacklightDimmed, BACKLIGHT) X(ZEP_SetBacklightDim, BACKLIGHT) X(ZEP_ResetIdleTimer, BACKLIGHT)  \
    X(ZEP_PowerOffBacklight, BACKLIGHT)                                                                    \
    X(ZEP_IsOnAC, BATTERY) X(ZEP_GetBatteryLevel, BATTERY)                                                 \
    X(ZEP_GetMasterVolume, VOLUME) X(ZEP_SetMasterVolume, VOLUME) X(ZEP_IsMasterVolumeMuted, VOLUME)       \
    X(ZEP_SetMasterVolumeMuted, VOLUME) X(ZEP_GetMicVolume, VOLUME) X(ZEP_SetMicVolume, VOLUME)            \
    X(ZEP_IsMicMuted, VOLUME) X(ZEP_SetMicMuted, VOLUME) X(ZEP_IsExternalPlaybackMuted, VOLUME)            \
    X(ZEP_SetExternalPlaybackMuted, VOLUME)                                                                \
    X(ZEP_IsRawFrameBufferSupported, RAW_FRAMEBUFFER) X(ZEP_GetRawFrameBufferInfo, RAW_FRAMEBUFFER)        \
    X(ZEP_CallVendorFunction, V11)                                                                         \
    X(ZEP_SetCallbacks, V12) X(ZEP_OnWndMessage, V12) X(ZEP_OnInternalEvent, V12)                          \
    X(ZEP_SuspendDevice, POWER) X(ZEP_PowerDriverStart, POWER) X(ZEP_PowerDriverStop, POWER)               \
    X(ZEP_PowerSetState, POWER) X(ZEP_PowerGetState, POWER) X(ZEP_PowerOnSuspendComplete, POWER)           \
    X(ZEP_PowerOnResumeComplete, POWER) X(ZEP_PowerOnShutdownComplete, POWER)                              \
    X(ZEP_SetFMTXEnabled, FMTX) X(ZEP_IsFMTXEnabled, FMTX) X(ZEP_IsFMTXAvailable, FMTX)                    \
    X(ZEP_SetFMTXFreq, FMTX) X(ZEP_GetFMTXFreq, FMTX) X(ZEP_FMTXTune, FMTX) X(ZEP_FMTXSearch, FMTX)        \
    X(ZEP_GetFMTXSearchSupport, FMTX)                                                                      \
    X(ZEP_PhoneInit, PHONE) X(ZEP_PhoneDone, PHONE) X(ZEP_IsPhoneAvailable, PHONE)                         \
    X(ZEP_IsBluetoothAvailable, PHONE) X(ZEP_GetPhoneStatus, PHONE) X(ZEP_GetPhoneStatusMessage, PHONE)    \
    X(ZEP_ShowDialer, PHONE) X(ZEP_Call, PHONE) X(ZEP_HangUp, PHONE) X(ZEP_AcceptCall, PHONE)              \
    X(ZEP_RejectCall, PHONE) X(ZEP_SendSMS, PHONE) X(ZEP_GetBluetoothStatus, PHONE)                        \
    X(ZEP_SwitchBluetooth, PHONE) X(ZEP_ShowBTManager, PHONE)                                              \
    X(ZEP_GetSDNumByPath, SD_NUM_BY_PATH) X(ZEP_GetSDPath, SD_PATH)                                        \
    X(ZEP_TMC_GetCapabilites, TMC) X(ZEP_TMC_OnTick, TMC) X(ZEP_TMC_InitHardware, TMC)                     \
    X(ZEP_TMC_LoadDriver, TMC) X(ZEP_TMC_FreeDriver, TMC) X(ZEP_TMC_InitTuner, TMC) X(ZEP_TMC_ReInit, TMC) \
    X(ZEP_TMC_Done, TMC) X(ZEP_TMC_GetPiCode, TMC) X(ZEP_TMC_GetRdsHealth, TMC)                            \
    X(ZEP_TMC_GetTmcHealth, TMC) X(ZEP_TMC_SelectBand, TMC) X(ZEP_TMC_SetFrequency, TMC)                   \
    X(ZEP_TMC_GetFrequency, TMC) X(ZEP_TMC_SearchUp, TMC) X(ZEP_TMC_SearchDown, TMC)                       \
    X(ZEP_TMC_StepUp, TMC) X(ZEP_TMC_StepDown, TMC) X(ZEP_TMC_AutoTmc, TMC)                                \
    X(ZEP_TMC_TunerCoolReset, TMC) X(ZEP_TMC_TunerWarmReset, TMC) X(ZEP_TMC_TunerHardReset, TMC)           \
    X(ZEP_TMC_DetectHardwareFromPortData, TMC) X(ZEP_TMC_GetHardwareDetectPortData, TMC)                   \
    X(ZEP_TMC_FastHardwareDetect, TMC) X(ZEP_TMC_PowerResume, TMC) X(ZEP_TMC_PowerSuspend, TMC)            \
    X(ZEP_TMC_SetProtocol, TMC) X(ZEP_TMC_IsDriverPresent, TMC) X(ZEP_TMC_WriteToDevice, TMC)              \
    X(ZEP_TMC_OnRDSDataReceived, TMC) X(ZEP_TMC_OnGPSDataReceived, TMC)                                    \
    X(ZEP_TMC_OnFrequencyChanged, TMC) X(ZEP_TMC_OnTMCHealthChanged, TMC)                                  \
    X(ZEP_TMC_OnRDSHealthChanged, TMC) X(ZEP_TMC_OnStationNameChanged, TMC)                                \
    X(ZEP_TMC_OnInfoStatusReceived, TMC) X(ZEP_TMC_OnInfoFilterReceived, TMC)                              \
    X(ZEP_TMC_OnCoutryCodeReceived, TMC)                                                                   \
    X(ZEP_ShowNetworkManager, NETWORK)

namespace zephal {

// Each value is a slot in the client's `exports_` array, numbered by its place in the list:
// ZEP_Init is 0, ZEP_GetDeviceType 4 and ZEP_GetBacklightValue, the first of the next group, 5.
// Adding or moving an entry renumbers those after it, so use the names and never store the
// numbers. EXPORT_COUNT must stay last: it sizes the array, which then grows with the list by
// itself.
enum EXPORT : int32_t {
// Keeps the name and drops the group. The group is therefore not checked here: a mistyped one
// still compiles in this enum and shows only where an expansion uses it. Another macro passed to
// the same list yields its entries in the same order, so a table built that way can be indexed by
// EXPORT.
#define ZEPHAL_EXPORT_INDEX(name, group) name,
    // Expands to ZEP_Init, ZEP_Done and so on to ZEP_ShowNetworkManager, each with its own comma,
    // which is why EXPORT_COUNT can follow directly. A name listed twice fails to compile as a
    // repeated enumerator, so an export has one slot and one group.
    ZEPHAL_EXPORTS(ZEPHAL_EXPORT_INDEX)
#undef ZEPHAL_EXPORT_INDEX
    EXPORT_COUNT
};

// A group is bound whole or not at all, so what shares a group is lost together: without
// ZEP_GetRawFrameBufferInfo, ZEP_IsRawFrameBufferSupported is cleared too. SD_NUM_BY_PATH and
// SD_PATH hold one export each, so either can be missing without harm to the other. The values are
// consecutive numbers from 0 to 13, not bits; the support bit to remove is given separately to
// BindOptionalGroup.
enum GROUP : int32_t {
    CORE, BACKLIGHT, BATTERY, VOLUME, RAW_FRAMEBUFFER, V11, V12, POWER, FMTX, PHONE,
    SD_NUM_BY_PATH, SD_PATH, TMC, NETWORK
};

}  // namespace zephal
