// The device's operations: each calls its export when the library is
// loaded and the export bound, and answers its failure value otherwise.
#include <cstring>
#include <vector>

#include "basic/debug_logger.h"
#include "drivers/zephal/zephal.h"

using namespace zephal;

namespace {

// A zero-terminated copy of `text` for the library, freed after the call.
std::vector<char16_t> TextCopy(const WSTRING& text) {
    // One element more than the text, all zero at first, provides the terminator: "112" makes four
    // elements, of which three are copied over and the last stays 0.
    const int32_t length = text.GetLength();
    std::vector<char16_t> copy(static_cast<size_t>(length) + 1, 0);
    // An empty text skips the copy and yields a lone terminator.
    if (length > 0) std::memcpy(copy.data(), text.GetText(), static_cast<size_t>(length) * sizeof(char16_t));
    return copy;
}

}  // namespace

void ZEPHAL::PowerOnResumeComplete() {
    if (!Has(ZEP_PowerOnResumeComplete)) return;
    // Logged before the call, so the line is there even when the library does not come back from
    // it.
    LOG(zephal, 3, "ZEPHAL::PowerOnResumeComplete()");
    Invoke(ZEP_PowerOnResumeComplete);
}

// Tunes and then reads the frequency back through GetFMTXFreq. True speaks for the tuning alone:
// when the read-back fails, *frequency keeps its old value, so callers should set it beforehand.
bool ZEPHAL::TuneFMTX(VALUE up, VALUE fine, intptr_t* frequency) {
    // Has comes first so that the || stops before Invoke reaches an unbound export.
    if (!Has(ZEP_FMTXTune) || Invoke(ZEP_FMTXTune, up, fine) != 0) return false;
    GetFMTXFreq(frequency);
    return true;
}

// Keeps the contract of TuneFMTX: true means the search call returned 0, and *frequency is filled
// only if the read-back succeeds too.
bool ZEPHAL::SearchFMTX(VALUE up, intptr_t* frequency) {
    if (!Has(ZEP_FMTXSearch) || Invoke(ZEP_FMTXSearch, up) != 0) return false;
    GetFMTXFreq(frequency);
    return true;
}

// The four variants cover the pairs of up and fine: 1 sends (1, 1), 2 sends (1, 0), 3 sends (0, 1)
// and 4 sends (0, 0).
bool ZEPHAL::FMTXTune1(intptr_t* frequency) { return TuneFMTX(1, 1, frequency); }
bool ZEPHAL::FMTXTune2(intptr_t* frequency) { return TuneFMTX(1, 0, frequency); }
bool ZEPHAL::FMTXTune3(intptr_t* frequency) { return TuneFMTX(0, 1, frequency); }
bool ZEPHAL::FMTXTune4(intptr_t* frequency) { return TuneFMTX(0, 0, frequency); }
bool ZEPHAL::FMTXSearchUp(intptr_t* frequency) { return SearchFMTX(1, frequency); }
bool ZEPHAL::FMTXSearchDown(intptr_t* frequency) { return SearchFMTX(0, frequency); }

// Copies the handlers, so the caller's array need not outlive the call, but it must hold
// PHONE_HANDLER_COUNT entries. Null clears every slot.
void ZEPHAL::SetPhoneCallbacks(const PHONE_HANDLER* handlers) {
    for (int32_t i = 0; i < PHONE_HANDLER_COUNT; ++i) phoneHandlers_[i] = handlers != nullptr ? handlers[i] : nullptr;
}

// As with the phone handlers, null clears all slots, and a given array is read to its full
// TMC_HANDLER_COUNT, so it must not be shorter.
void ZEPHAL::SetTmcCallbacks(const TMC_HANDLER* handlers) {
    for (int32_t i = 0; i < TMC_HANDLER_COUNT; ++i) tmcHandlers_[i] = handlers != nullptr ? handlers[i] : nullptr;
}

void ZEPHAL::SetNetworkCallback(NETWORK_HANDLER handler) { networkHandler_ = handler; }

bool ZEPHAL::GetPhoneStatusMessage(CSTRING* message) {
    if (!Has(ZEP_GetPhoneStatusMessage)) return false;
    char buffer[TEXT_BUFFER_LENGTH] = {};
    if (Invoke(ZEP_GetPhoneStatusMessage, buffer) != 0) return false;
    buffer[TEXT_BUFFER_LENGTH - 1] = 0;
    *message = CSTRING::ConstructCopy(buffer);
    return true;
}

bool ZEPHAL::Call(const WSTRING& number) {
    if (!Has(ZEP_Call)) return false;
    // The copy has to stay a named local: its buffer must live until Invoke returns.
    std::vector<char16_t> copy = TextCopy(number);
    return Invoke(ZEP_Call, static_cast<const char16_t*>(copy.data())) == 0;
}

bool ZEPHAL::SendSMS(const WSTRING& number, const WSTRING& text) {
    if (!Has(ZEP_SendSMS)) return false;
    std::vector<char16_t> numberCopy = TextCopy(number);
    std::vector<char16_t> textCopy = TextCopy(text);
    return Invoke(ZEP_SendSMS, static_cast<const char16_t*>(numberCopy.data()),
                  static_cast<const char16_t*>(textCopy.data())) == 0;
}

bool ZEPHAL::GetSDNumByPath(const WSTRING& path, intptr_t* number) {
    if (!Has(ZEP_GetSDNumByPath)) return false;
    std::vector<char16_t> copy = TextCopy(path);
    // Read into a local so that *number is untouched when the library fails, whatever it wrote by
    // then.
    VALUE read = 0;
    if (Invoke(ZEP_GetSDNumByPath, static_cast<const char16_t*>(copy.data()), &read) != 0) {
        LOG(zephal, 3, "ZEPHAL_GetSDNumByPath() failure");
        return false;
    }
    *number = read;
    return true;
}

// The return value tells whether the library was asked, **result how it answered: 1 for status 0,
// 0 for any other status, -1 when it was not asked. A refused request thus returns true with 0.
// Both levels of the pointer must be valid, since **result is written on each path.
bool ZEPHAL::CallVendorFunction(int32_t code, const WSTRING& request, int32_t** result) {
    if (!Has(ZEP_CallVendorFunction)) {
        **result = -1;
        return false;
    }
    std::vector<char16_t> copy = TextCopy(request);
    const STATUS status = Invoke(ZEP_CallVendorFunction, static_cast<VALUE>(code), static_cast<const char16_t*>(copy.data()));
    **result = status == 0 ? 1 : 0;
    // The log takes narrow text, so only the low byte of each character is kept: U+0141 is logged
    // as 0x41, an A. The library got the full characters.
    std::string narrow;
    for (char16_t ch : copy) {
        if (ch == 0) break;
        narrow.push_back(static_cast<char>(ch & 0xFF));
    }
    LOG(zephal, 3, "ZEPHAL::CallVendorFunction %i %s result=%i", code, narrow.c_str(), **result != 0 ? 1 : 0);
    return true;
}

// The status is not looked at: the result is what the library wrote into read, and 0 when it wrote
// nothing or the export is absent.
intptr_t ZEPHAL::TMC_InitTuner() {
    if (!Has(ZEP_TMC_InitTuner)) return 0;
    VALUE read = 0;
    Invoke(ZEP_TMC_InitTuner, &read);
    return read;
}

void ZEPHAL::TMC_OnRDSDataReceived(intptr_t first, intptr_t second, intptr_t third, uint16_t fourth) {
    if (Has(ZEP_TMC_OnRDSDataReceived)) Invoke(ZEP_TMC_OnRDSDataReceived, first, second, third, fourth);
}

void ZEPHAL::TMC_OnStationNameChanged(const WSTRING& name) {
    if (!Has(ZEP_TMC_OnStationNameChanged)) return;
    std::vector<char16_t> copy = TextCopy(name);
    Invoke(ZEP_TMC_OnStationNameChanged, static_cast<const char16_t*>(copy.data()));
}

// The value is passed in and the answer comes back through a local, so *out changes only when true
// is returned. GetBatteryLevel and the volume getters keep the same rule.
bool ZEPHAL::GetBacklightValue(intptr_t value, intptr_t* out) {
    if (!Has(ZEP_GetBacklightValue)) return false;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetBacklightValue, value, &read);
    // Narrowed to 32 bits to match %d, so a larger value is logged cut while the library got it
    // whole.
    if (status != 0) LOG(zephal, 3, "ZEPHAL_GetBacklightValue(%d) failure", static_cast<int32_t>(value));
    if (status != 0) return false;
    *out = read;
    return true;
}

bool ZEPHAL::SetBacklightValue(intptr_t first, intptr_t second) {
    if (!Has(ZEP_SetBacklightValue)) return false;
    const STATUS status = Invoke(ZEP_SetBacklightValue, first, second);
    if (status != 0) LOG(zephal, 3, "ZEPHAL_SetBacklightValue() failure");
    return status == 0;
}

// False covers three cases that callers cannot tell apart: no library, no export, or a nonzero
// status, which for an Is query is a plain no and so is not logged.
bool ZEPHAL::IsBacklightTimeoutSupported() {
    if (!Has(ZEP_IsBacklightTimeoutSupported)) return false;
    const STATUS status = Invoke(ZEP_IsBacklightTimeoutSupported);
    return status == 0;
}

// Returns nothing, so a failing status shows up in the log alone.
void ZEPHAL::EnableBacklightTimeout(int32_t flag) {
    if (!Has(ZEP_EnableBacklightTimeout)) return;
    // Any nonzero flag is folded to 1, so 5 or -1 arrives as 1; the other methods with an int32_t
    // flag do the same.
    const STATUS status = Invoke(ZEP_EnableBacklightTimeout, static_cast<VALUE>(flag != 0 ? 1 : 0));
    if (status != 0) LOG(zephal, 3, "ZEPHAL_EnableBacklightTimeout() failure");
}

// Unlike EnableBacklightTimeout this reports a failing status twice, to the log and to the caller;
// an absent export gives false without a log line.
bool ZEPHAL::SetBacklightTimeout(intptr_t value) {
    if (!Has(ZEP_SetBacklightTimeout)) return false;
    const STATUS status = Invoke(ZEP_SetBacklightTimeout, value);
    if (status != 0) LOG(zephal, 3, "ZEPHAL_SetBacklightTimeout() failure");
    return status == 0;
}

bool ZEPHAL::IsBacklightDimSupported() {
    if (!Has(ZEP_IsBacklightDimSupported)) return false;
    const STATUS status = Invoke(ZEP_IsBacklightDimSupported);
    return status == 0;
}

// False may mean undimmed or unable to tell, so it is no proof of full brightness.
bool ZEPHAL::IsBacklightDimmed() {
    if (!Has(ZEP_IsBacklightDimmed)) return false;
    const STATUS status = Invoke(ZEP_IsBacklightDimmed);
    return status == 0;
}

void ZEPHAL::SetBacklightDim(int32_t flag) {
    if (!Has(ZEP_SetBacklightDim)) return;
    const STATUS status = Invoke(ZEP_SetBacklightDim, static_cast<VALUE>(flag != 0 ? 1 : 0));
    if (status != 0) LOG(zephal, 3, "ZEPHAL_SetBacklightDim() failure");
}

void ZEPHAL::ResetIdleTimer() {
    if (!Has(ZEP_ResetIdleTimer)) return;
    const STATUS status = Invoke(ZEP_ResetIdleTimer);
    if (status != 0) LOG(zephal, 3, "ZEPHAL_ResetIdleTimer() failure");
}

void ZEPHAL::PowerOffBacklightDevice() {
    if (!Has(ZEP_PowerOffBacklight)) return;
    const STATUS status = Invoke(ZEP_PowerOffBacklight);
    if (status != 0) LOG(zephal, 3, "PowerOffBacklightDevice() failure");
}

// False also comes back without the library, so it does not prove that the device runs on battery.
bool ZEPHAL::IsOnAC() {
    if (!Has(ZEP_IsOnAC)) return false;
    const STATUS status = Invoke(ZEP_IsOnAC);
    return status == 0;
}

// The level is handed on unscaled, as the library gives it; on false *out keeps what it held, so
// callers must not take it for a level then.
bool ZEPHAL::GetBatteryLevel(intptr_t* out) {
    if (!Has(ZEP_GetBatteryLevel)) return false;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetBatteryLevel, &read);
    if (status != 0) return false;
    *out = read;
    return true;
}

bool ZEPHAL::GetMasterVolume(intptr_t* out) {
    if (!Has(ZEP_GetMasterVolume)) return false;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetMasterVolume, &read);
    if (status != 0) return false;
    *out = read;
    return true;
}

// There is no clamping: a value outside the library's range is left for the library to judge by
// its status.
bool ZEPHAL::SetMasterVolume(intptr_t value) {
    if (!Has(ZEP_SetMasterVolume)) return false;
    const STATUS status = Invoke(ZEP_SetMasterVolume, value);
    return status == 0;
}

bool ZEPHAL::IsMasterVolumeMuted() {
    if (!Has(ZEP_IsMasterVolumeMuted)) return false;
    const STATUS status = Invoke(ZEP_IsMasterVolumeMuted);
    return status == 0;
}

bool ZEPHAL::SetMasterVolumeMuted(int32_t flag) {
    if (!Has(ZEP_SetMasterVolumeMuted)) return false;
    const STATUS status = Invoke(ZEP_SetMasterVolumeMuted, static_cast<VALUE>(flag != 0 ? 1 : 0));
    return status == 0;
}

bool ZEPHAL::GetMicVolume(intptr_t* out) {
    if (!Has(ZEP_GetMicVolume)) return false;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetMicVolume, &read);
    if (status != 0) return false;
    *out = read;
    return true;
}

bool ZEPHAL::SetMicVolume(intptr_t value) {
    if (!Has(ZEP_SetMicVolume)) return false;
    const STATUS status = Invoke(ZEP_SetMicVolume, value);
    return status == 0;
}

bool ZEPHAL::IsMicMuted() {
    if (!Has(ZEP_IsMicMuted)) return false;
    const STATUS status = Invoke(ZEP_IsMicMuted);
    return status == 0;
}

// True confirms that the library accepted the call, not which state the microphone is in;
// IsMicMuted asks for that.
bool ZEPHAL::SetMicMuted(int32_t flag) {
    if (!Has(ZEP_SetMicMuted)) return false;
    const STATUS status = Invoke(ZEP_SetMicMuted, static_cast<VALUE>(flag != 0 ? 1 : 0));
    return status == 0;
}

bool ZEPHAL::SetExternalPlaybackMuted(int32_t flag) {
    if (!Has(ZEP_SetExternalPlaybackMuted)) return false;
    const STATUS status = Invoke(ZEP_SetExternalPlaybackMuted, static_cast<VALUE>(flag != 0 ? 1 : 0));
    return status == 0;
}

bool ZEPHAL::IsExternalPlaybackMuted() {
    if (!Has(ZEP_IsExternalPlaybackMuted)) return false;
    const STATUS status = Invoke(ZEP_IsExternalPlaybackMuted);
    // As in the other queries status 0 means yes, so the comparison with 0 must not be turned into
    // a plain truth test.
    return status == 0;
}

bool ZEPHAL::PowerDriverStart() {
    if (!Has(ZEP_PowerDriverStart)) return false;
    const STATUS status = Invoke(ZEP_PowerDriverStart);
    return status == 0;
}

bool ZEPHAL::SuspendDevice(int32_t flag) {
    if (!Has(ZEP_SuspendDevice)) return false;
    const STATUS status = Invoke(ZEP_SuspendDevice, static_cast<VALUE>(flag != 0 ? 1 : 0));
    return status == 0;
}

bool ZEPHAL::PowerSetState(intptr_t value) {
    if (!Has(ZEP_PowerSetState)) return false;
    const STATUS status = Invoke(ZEP_PowerSetState, value);
    return status == 0;
}

// True only says that the library answered 0; the value is passed in and nothing is handed back to
// the caller from here.
bool ZEPHAL::PowerGetState(intptr_t value) {
    if (!Has(ZEP_PowerGetState)) return false;
    const STATUS status = Invoke(ZEP_PowerGetState, value);
    return status == 0;
}

// Like the resume and shutdown notices this drops the status, so the caller cannot react to a
// refusal.
void ZEPHAL::PowerOnSuspendComplete() {
    if (!Has(ZEP_PowerOnSuspendComplete)) return;
    Invoke(ZEP_PowerOnSuspendComplete);
}

void ZEPHAL::PowerOnShutdownComplete() {
    if (!Has(ZEP_PowerOnShutdownComplete)) return;
    Invoke(ZEP_PowerOnShutdownComplete);
}

// Stopping does not unbind any export here, so the other methods go on calling the library
// afterwards.
bool ZEPHAL::PowerDriverStop() {
    if (!Has(ZEP_PowerDriverStop)) return false;
    const STATUS status = Invoke(ZEP_PowerDriverStop);
    return status == 0;
}

// Takes a full value rather than a flag, so nothing is folded to 0 or 1: a 2 arrives as 2.
bool ZEPHAL::SetFMTXEnabled(intptr_t value) {
    if (!Has(ZEP_SetFMTXEnabled)) return false;
    const STATUS status = Invoke(ZEP_SetFMTXEnabled, value);
    return status == 0;
}

bool ZEPHAL::IsFMTXEnabled() {
    if (!Has(ZEP_IsFMTXEnabled)) return false;
    const STATUS status = Invoke(ZEP_IsFMTXEnabled);
    return status == 0;
}

// Not consulted by the tuning, search or frequency methods; a caller that depends on it has to ask
// first.
bool ZEPHAL::IsFMTXAvailable() {
    if (!Has(ZEP_IsFMTXAvailable)) return false;
    const STATUS status = Invoke(ZEP_IsFMTXAvailable);
    return status == 0;
}

// Does not read the frequency back as TuneFMTX does; a caller that needs the value in effect calls
// GetFMTXFreq next.
bool ZEPHAL::SetFMTXFreq(intptr_t value) {
    if (!Has(ZEP_SetFMTXFreq)) return false;
    const STATUS status = Invoke(ZEP_SetFMTXFreq, value);
    return status == 0;
}

// TuneFMTX and SearchFMTX hand their caller's pointer straight in here and ignore the result, so
// the write must remain behind the status test.
bool ZEPHAL::GetFMTXFreq(intptr_t* out) {
    if (!Has(ZEP_GetFMTXFreq)) return false;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetFMTXFreq, &read);
    if (status != 0) return false;
    *out = read;
    return true;
}

// A 0 stands for an absent export, a failing call and a real 0 alike. With status 3 and 7 in read
// the result is still 0, because read counts only with status 0.
intptr_t ZEPHAL::GetFMTXSearchSupport() {
    if (!Has(ZEP_GetFMTXSearchSupport)) return 0;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetFMTXSearchSupport, &read);
    return status == 0 ? read : 0;
}

bool ZEPHAL::PhoneInit() {
    if (!Has(ZEP_PhoneInit)) return false;
    const STATUS status = Invoke(ZEP_PhoneInit);
    return status == 0;
}

// Does not clear the phone handlers; SetPhoneCallbacks with null does that.
void ZEPHAL::PhoneDone() {
    if (!Has(ZEP_PhoneDone)) return;
    Invoke(ZEP_PhoneDone);
}

bool ZEPHAL::IsPhoneAvailable() {
    if (!Has(ZEP_IsPhoneAvailable)) return false;
    const STATUS status = Invoke(ZEP_IsPhoneAvailable);
    return status == 0;
}

bool ZEPHAL::IsBluetoothAvailable() {
    if (!Has(ZEP_IsBluetoothAvailable)) return false;
    const STATUS status = Invoke(ZEP_IsBluetoothAvailable);
    return status == 0;
}

// Failure is folded into 0, so it cannot be told from a status the library reports as 0;
// GetBluetoothStatus works the same way.
intptr_t ZEPHAL::GetPhoneStatus() {
    if (!Has(ZEP_GetPhoneStatus)) return 0;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetPhoneStatus, &read);
    return status == 0 ? read : 0;
}

bool ZEPHAL::ShowDialer() {
    if (!Has(ZEP_ShowDialer)) return false;
    const STATUS status = Invoke(ZEP_ShowDialer);
    return status == 0;
}

bool ZEPHAL::HangUp() {
    if (!Has(ZEP_HangUp)) return false;
    const STATUS status = Invoke(ZEP_HangUp);
    return status == 0;
}

bool ZEPHAL::AcceptCall() {
    if (!Has(ZEP_AcceptCall)) return false;
    const STATUS status = Invoke(ZEP_AcceptCall);
    return status == 0;
}

bool ZEPHAL::RejectCall() {
    if (!Has(ZEP_RejectCall)) return false;
    const STATUS status = Invoke(ZEP_RejectCall);
    return status == 0;
}

intptr_t ZEPHAL::GetBluetoothStatus() {
    if (!Has(ZEP_GetBluetoothStatus)) return 0;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_GetBluetoothStatus, &read);
    return status == 0 ? read : 0;
}

void ZEPHAL::SwitchBluetooth(intptr_t value) {
    if (!Has(ZEP_SwitchBluetooth)) return;
    Invoke(ZEP_SwitchBluetooth, value);
}

bool ZEPHAL::ShowBTManager() {
    if (!Has(ZEP_ShowBTManager)) return false;
    const STATUS status = Invoke(ZEP_ShowBTManager);
    return status == 0;
}

// The value goes in as it is and no capability comes back through the result, which says only
// whether the status was 0. The getters for PiCode, health and frequency below work alike.
bool ZEPHAL::TMC_GetCapabilites(intptr_t value) {
    if (!Has(ZEP_TMC_GetCapabilites)) return false;
    const STATUS status = Invoke(ZEP_TMC_GetCapabilites, value);
    return status == 0;
}

void ZEPHAL::TMC_OnTick() {
    if (!Has(ZEP_TMC_OnTick)) return;
    Invoke(ZEP_TMC_OnTick);
}

// The tuner steps are separate calls: no order is enforced here between hardware, driver and tuner
// set-up, so the caller has to keep it and check each result.
bool ZEPHAL::TMC_InitHardware() {
    if (!Has(ZEP_TMC_InitHardware)) return false;
    const STATUS status = Invoke(ZEP_TMC_InitHardware);
    return status == 0;
}

bool ZEPHAL::TMC_LoadDriver() {
    if (!Has(ZEP_TMC_LoadDriver)) return false;
    const STATUS status = Invoke(ZEP_TMC_LoadDriver);
    return status == 0;
}

bool ZEPHAL::TMC_FreeDriver() {
    if (!Has(ZEP_TMC_FreeDriver)) return false;
    const STATUS status = Invoke(ZEP_TMC_FreeDriver);
    return status == 0;
}

bool ZEPHAL::TMC_ReInit() {
    if (!Has(ZEP_TMC_ReInit)) return false;
    const STATUS status = Invoke(ZEP_TMC_ReInit);
    return status == 0;
}

// Drops the status, unlike TMC_FreeDriver, which reports it.
void ZEPHAL::TMC_Done() {
    if (!Has(ZEP_TMC_Done)) return;
    Invoke(ZEP_TMC_Done);
}

bool ZEPHAL::TMC_GetPiCode(intptr_t value) {
    if (!Has(ZEP_TMC_GetPiCode)) return false;
    const STATUS status = Invoke(ZEP_TMC_GetPiCode, value);
    return status == 0;
}

bool ZEPHAL::TMC_GetRdsHealth(intptr_t value) {
    if (!Has(ZEP_TMC_GetRdsHealth)) return false;
    const STATUS status = Invoke(ZEP_TMC_GetRdsHealth, value);
    return status == 0;
}

bool ZEPHAL::TMC_GetTmcHealth(intptr_t value) {
    if (!Has(ZEP_TMC_GetTmcHealth)) return false;
    const STATUS status = Invoke(ZEP_TMC_GetTmcHealth, value);
    return status == 0;
}

bool ZEPHAL::TMC_SelectBand() {
    if (!Has(ZEP_TMC_SelectBand)) return false;
    const STATUS status = Invoke(ZEP_TMC_SelectBand);
    return status == 0;
}

bool ZEPHAL::TMC_SetFrequency(intptr_t value) {
    if (!Has(ZEP_TMC_SetFrequency)) return false;
    const STATUS status = Invoke(ZEP_TMC_SetFrequency, value);
    return status == 0;
}

bool ZEPHAL::TMC_GetFrequency(intptr_t value) {
    if (!Has(ZEP_TMC_GetFrequency)) return false;
    const STATUS status = Invoke(ZEP_TMC_GetFrequency, value);
    return status == 0;
}

// Unlike SearchFMTX the tuner search reads no frequency back; true means only that the library
// returned 0.
bool ZEPHAL::TMC_SearchUp() {
    if (!Has(ZEP_TMC_SearchUp)) return false;
    const STATUS status = Invoke(ZEP_TMC_SearchUp);
    return status == 0;
}

bool ZEPHAL::TMC_SearchDown() {
    if (!Has(ZEP_TMC_SearchDown)) return false;
    const STATUS status = Invoke(ZEP_TMC_SearchDown);
    return status == 0;
}

bool ZEPHAL::TMC_StepUp() {
    if (!Has(ZEP_TMC_StepUp)) return false;
    const STATUS status = Invoke(ZEP_TMC_StepUp);
    return status == 0;
}

bool ZEPHAL::TMC_StepDown() {
    if (!Has(ZEP_TMC_StepDown)) return false;
    const STATUS status = Invoke(ZEP_TMC_StepDown);
    return status == 0;
}

bool ZEPHAL::TMC_AutoTmc(int32_t flag) {
    if (!Has(ZEP_TMC_AutoTmc)) return false;
    const STATUS status = Invoke(ZEP_TMC_AutoTmc, static_cast<VALUE>(flag != 0 ? 1 : 0));
    return status == 0;
}

// The three resets differ only in the export they call; none falls back to another when it fails.
bool ZEPHAL::TMC_TunerCoolReset() {
    if (!Has(ZEP_TMC_TunerCoolReset)) return false;
    const STATUS status = Invoke(ZEP_TMC_TunerCoolReset);
    return status == 0;
}

bool ZEPHAL::TMC_TunerWarmReset() {
    if (!Has(ZEP_TMC_TunerWarmReset)) return false;
    const STATUS status = Invoke(ZEP_TMC_TunerWarmReset);
    return status == 0;
}

bool ZEPHAL::TMC_TunerHardReset() {
    if (!Has(ZEP_TMC_TunerHardReset)) return false;
    const STATUS status = Invoke(ZEP_TMC_TunerHardReset);
    return status == 0;
}

bool ZEPHAL::TMC_DetectHardwareFromPortData(intptr_t first, intptr_t second) {
    if (!Has(ZEP_TMC_DetectHardwareFromPortData)) return false;
    const STATUS status = Invoke(ZEP_TMC_DetectHardwareFromPortData, first, second);
    return status == 0;
}

// Unlike the one-value tuner getters this one hands data back: *out is written on status 0 and
// left alone otherwise.
bool ZEPHAL::TMC_GetHardwareDetectPortData(intptr_t value, intptr_t* out) {
    if (!Has(ZEP_TMC_GetHardwareDetectPortData)) return false;
    VALUE read = 0;
    const STATUS status = Invoke(ZEP_TMC_GetHardwareDetectPortData, value, &read);
    if (status != 0) return false;
    *out = read;
    return true;
}

bool ZEPHAL::TMC_FastHardwareDetect() {
    if (!Has(ZEP_TMC_FastHardwareDetect)) return false;
    const STATUS status = Invoke(ZEP_TMC_FastHardwareDetect);
    return status == 0;
}

bool ZEPHAL::TMC_PowerSuspend(intptr_t value) {
    if (!Has(ZEP_TMC_PowerSuspend)) return false;
    const STATUS status = Invoke(ZEP_TMC_PowerSuspend, value);
    return status == 0;
}

bool ZEPHAL::TMC_PowerResume(intptr_t value) {
    if (!Has(ZEP_TMC_PowerResume)) return false;
    const STATUS status = Invoke(ZEP_TMC_PowerResume, value);
    return status == 0;
}

bool ZEPHAL::TMC_SetProtocol() {
    if (!Has(ZEP_TMC_SetProtocol)) return false;
    const STATUS status = Invoke(ZEP_TMC_SetProtocol);
    return status == 0;
}

bool ZEPHAL::TMC_IsDriverPresent() {
    if (!Has(ZEP_TMC_IsDriverPresent)) return false;
    const STATUS status = Invoke(ZEP_TMC_IsDriverPresent);
    return status == 0;
}

bool ZEPHAL::TMC_WriteToDevice(intptr_t first, intptr_t second) {
    if (!Has(ZEP_TMC_WriteToDevice)) return false;
    const STATUS status = Invoke(ZEP_TMC_WriteToDevice, first, second);
    return status == 0;
}

// This and the notices below each forward one value and drop the status, so a caller cannot notice
// that the library is absent.
void ZEPHAL::TMC_OnGPSDataReceived(intptr_t value) {
    if (!Has(ZEP_TMC_OnGPSDataReceived)) return;
    Invoke(ZEP_TMC_OnGPSDataReceived, value);
}

void ZEPHAL::TMC_OnFrequencyChanged(intptr_t value) {
    if (!Has(ZEP_TMC_OnFrequencyChanged)) return;
    Invoke(ZEP_TMC_OnFrequencyChanged, value);
}

void ZEPHAL::TMC_OnTMCHealthChanged(intptr_t value) {
    if (!Has(ZEP_TMC_OnTMCHealthChanged)) return;
    Invoke(ZEP_TMC_OnTMCHealthChanged, value);
}

void ZEPHAL::TMC_OnRDSHealthChanged(intptr_t value) {
    if (!Has(ZEP_TMC_OnRDSHealthChanged)) return;
    Invoke(ZEP_TMC_OnRDSHealthChanged, value);
}

void ZEPHAL::TMC_OnInfoStatusReceived(intptr_t value) {
    if (!Has(ZEP_TMC_OnInfoStatusReceived)) return;
    Invoke(ZEP_TMC_OnInfoStatusReceived, value);
}

void ZEPHAL::TMC_OnInfoFilterReceived(intptr_t value) {
    if (!Has(ZEP_TMC_OnInfoFilterReceived)) return;
    Invoke(ZEP_TMC_OnInfoFilterReceived, value);
}

void ZEPHAL::TMC_OnCoutryCodeReceived(intptr_t value) {
    if (!Has(ZEP_TMC_OnCoutryCodeReceived)) return;
    Invoke(ZEP_TMC_OnCoutryCodeReceived, value);
}

// The model command goes through here but discards the result; direct callers can use it to see
// whether the library accepted the request.
bool ZEPHAL::ShowNetworkManager() {
    if (!Has(ZEP_ShowNetworkManager)) return false;
    const STATUS status = Invoke(ZEP_ShowNetworkManager);
    return status == 0;
}
