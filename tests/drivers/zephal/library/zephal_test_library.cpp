// A device library for the tests, built in variants: ZEPTEST_MAJOR and
// ZEPTEST_MINOR choose the reported version, ZEPTEST_NO_<export> leaves an
// export out and ZEPTEST_INIT_FAILS makes ZEP_Init answer 1. Most exports
// record their arguments and answer the status set for them (0 by default).
// Loaded by a whole program, it also appends the name of every call to the
// file that the environment's ZEPTEST_CALL_JOURNAL names, one a line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/drivers/zephal/library/zephal_test_control.h"

using zephal::STATUS;
using zephal::VALUE;

// C linkage keeps each export's name unmangled, so a lookup by the plain text of the name finds
// it. Default visibility keeps the symbol exported even when the build hides symbols by default.
#define ZEPTEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The control is built on first use and shared by all exports of this library, so whatever a test
// sets through the pointer is what the next call reads.
ZEPTEST_CONTROL& Control() {
    static ZEPTEST_CONTROL control;
    return control;
}

// Opening in append mode and closing again for every call puts each line in the file at once, so
// it survives a program that ends abruptly. An unset or empty variable turns the journal off, and
// a file that cannot be opened is passed over without changing the export's answer.
void Journal(const std::string& name) {
    const char* file = std::getenv("ZEPTEST_CALL_JOURNAL");
    if (file == nullptr || file[0] == 0) return;
    if (std::FILE* out = std::fopen(file, "a")) {
        std::fprintf(out, "%s\n", name.c_str());
        std::fclose(out);
    }
}

// Takes the control's lock itself. The mutex is not recursive, so a caller that already holds it
// would deadlock. Journalling happens under the same lock, which keeps the order of the lines
// equal to the order of `calls`.
STATUS Record(const std::string& name, std::vector<intptr_t> args) {
    ZEPTEST_CONTROL& control = Control();
    std::lock_guard<std::mutex> hold(control.lock);
    Journal(name);
    control.calls.push_back(ZEPTEST_CALL{name, std::move(args)});
    // A find instead of operator[] keeps the question from adding an entry to `statuses`. With
    // statuses["ZEP_Call"] = 5 that export answers 5, and all names without an entry answer 0.
    const auto found = control.statuses.find(name);
    return found == control.statuses.end() ? 0 : found->second;
}

// Stores the configured out value when the call succeeds.
template <typename T>
STATUS RecordOut(const char* name, std::vector<intptr_t> args, T* out) {
    // The call is recorded first, whether or not it is to succeed. With a non-zero status *out
    // keeps the caller's value, and a null `out` is accepted. The configured intptr_t is converted
    // to T, so a narrow T gets a narrowed value.
    const STATUS status = Record(name, std::move(args));
    if (status == 0 && out != nullptr) *out = static_cast<T>(Control().outValue);
    return status;
}

// Copies at most 260 characters and adds no terminator: "TESTDEVICE" writes 10 characters, 20
// bytes, and the rest of the buffer stays as the caller left it. A caller that reads the result as
// a string has to clear the buffer first and give it room for 260 characters.
STATUS CopyText(const char* name, const std::u16string& text, char16_t* buffer) {
    const STATUS status = Record(name, {});
    if (status == 0) std::memcpy(buffer, text.data(), std::min<size_t>(text.size(), 260) * sizeof(char16_t));
    return status;
}

}  // namespace

// The pointer refers to a static object inside the library, so it must not be deleted, nor used
// once the library is unloaded.
ZEPTEST_EXPORT ZEPTEST_CONTROL* ZEPTEST_Control() { return &Control(); }

// Core.
ZEPTEST_EXPORT STATUS ZEP_Init(ZEPHAL_CONFIG_ACCESS* config) {
    // Kept before the outcome is decided, so a test can reach the client's configuration access
    // even when the initialisation answers an error. The pointer is borrowed, not owned.
    Control().config = config;
#ifdef ZEPTEST_INIT_FAILS
    // The failing variant still records the call but ignores the status set for it.
    Record("ZEP_Init", {reinterpret_cast<intptr_t>(config)});
    return 1;
#else
    return Record("ZEP_Init", {reinterpret_cast<intptr_t>(config)});
#endif
}
// Nothing in the control is cleared here, so a test can count calls and look at blocks after the
// client has ended the library. A test that wants a fresh start calls Reset().
ZEPTEST_EXPORT STATUS ZEP_Done() { return Record("ZEP_Done", {}); }
// Both numbers are written before the status is looked up, so they are filled in even when a test
// makes this export fail.
ZEPTEST_EXPORT STATUS ZEP_GetVersion(int32_t* major, int32_t* minor) {
    *major = ZEPTEST_MAJOR;
    *minor = ZEPTEST_MINOR;
    return Record("ZEP_GetVersion", {});
}
// On a failure *flags is left untouched, so the caller must not rely on it without looking at the
// status.
ZEPTEST_EXPORT STATUS ZEP_GetSupportFlags(uint32_t* flags) {
    const STATUS status = Record("ZEP_GetSupportFlags", {});
    if (status == 0) *flags = Control().flags;
    return status;
}
#ifndef ZEPTEST_NO_ZEP_GetDeviceType
ZEPTEST_EXPORT STATUS ZEP_GetDeviceType(char16_t* buffer) {
    return CopyText("ZEP_GetDeviceType", Control().deviceType, buffer);
}
#endif
ZEPTEST_EXPORT STATUS ZEP_GetSDPath(char16_t* buffer) { return CopyText("ZEP_GetSDPath", Control().sdPath, buffer); }

// Exports with an out value.
#define ZEPTEST_OUT1(name, T) \
    ZEPTEST_EXPORT STATUS name(T* out) { return RecordOut(#name, {}, out); }
// The stringized name serves as the recorded name and as the key in `statuses`, so both match the
// exported symbol. By default ZEP_GetBacklightValue(3, &v) records {3} and stores 42 in v.
#define ZEPTEST_IN_OUT(name, T) \
    ZEPTEST_EXPORT STATUS name(VALUE a, T* out) { return RecordOut(#name, {a}, out); }
ZEPTEST_IN_OUT(ZEP_GetBacklightValue, VALUE)
ZEPTEST_OUT1(ZEP_GetBatteryLevel, VALUE)
ZEPTEST_OUT1(ZEP_GetMasterVolume, VALUE)
ZEPTEST_OUT1(ZEP_GetMicVolume, VALUE)
ZEPTEST_OUT1(ZEP_GetFMTXFreq, VALUE)
ZEPTEST_OUT1(ZEP_GetFMTXSearchSupport, VALUE)
ZEPTEST_OUT1(ZEP_GetPhoneStatus, VALUE)
ZEPTEST_OUT1(ZEP_GetBluetoothStatus, VALUE)
ZEPTEST_OUT1(ZEP_TMC_InitTuner, VALUE)
ZEPTEST_IN_OUT(ZEP_TMC_GetHardwareDetectPortData, VALUE)
ZEPTEST_EXPORT STATUS ZEP_GetSDNumByPath(const char16_t* path, VALUE* out) {
    // Records the address, not the text. A test can compare it with a pointer it knows, but must
    // not read through it once the call is over.
    return RecordOut("ZEP_GetSDNumByPath", {reinterpret_cast<intptr_t>(path)}, out);
}
ZEPTEST_EXPORT STATUS ZEP_GetPhoneStatusMessage(char* buffer) {
    const STATUS status = Record("ZEP_GetPhoneStatusMessage", {});
    // Fills 260 bytes with no terminating zero among them, so the buffer must be that large and
    // the caller must bound its reading by itself.
    if (status == 0) std::memset(buffer, 'm', 260);
    return status;
}
ZEPTEST_EXPORT STATUS ZEP_GetRawFrameBufferInfo(uint16_t* format, uint16_t* bpp, VALUE* frame, VALUE* xStride,
                                                VALUE* yStride, VALUE* width, VALUE* height) {
    // All seven outputs are written together or not at all. The format and the 16 bits per pixel
    // are fixed, while the frame address and its measures come from the control. The address
    // travels as a VALUE.
    const STATUS status = Record("ZEP_GetRawFrameBufferInfo", {});
    ZEPTEST_CONTROL& control = Control();
    if (status == 0) {
        *format = 1, *bpp = 16, *frame = reinterpret_cast<VALUE>(control.frame);
        *xStride = control.xStride, *yStride = control.yStride, *width = control.width, *height = control.height;
    }
    return status;
}
ZEPTEST_EXPORT STATUS ZEP_CallVendorFunction(VALUE code, const char16_t* request) {
    // The recorded arguments are integers, so a text is represented by its length: code 5 with
    // u"anything" gives {5, 8}. Measuring reads up to the terminator, so the text must not be
    // null.
    return Record("ZEP_CallVendorFunction", {code, static_cast<intptr_t>(std::char_traits<char16_t>::length(request))});
}
ZEPTEST_EXPORT STATUS ZEP_SetCallbacks(const void* block) {
    // The status that Record returns is dropped: a block is taken and answered with 0 whatever the
    // test has put in `statuses`.
    Record("ZEP_SetCallbacks", {reinterpret_cast<intptr_t>(block)});
    ZEPTEST_BLOCK copy;
    // The block's layout follows the version this variant reports. From minor 3 on it begins with
    // a header naming its group; before that it is a bare array of functions, and `group` keeps
    // its -1.
    if (ZEPTEST_MINOR >= 3) {
        const auto* header = static_cast<const zephal::CALLBACK_HEADER*>(block);
        copy.group = header->group;
        // The header's group decides how many pointers are read. A group not named here, such as
        // 0x4000, counts as one function.
        const int32_t count = header->group == 0        ? zephal::BASE_CALLBACK_COUNT
                              : header->group == 0x800  ? zephal::PHONE_CALLBACK_COUNT
                              : header->group == 0x2000 ? zephal::TMC_CALLBACK_COUNT
                                                        : 1;
        // The functions follow the header at pointer alignment.
        const auto* functions = reinterpret_cast<void* const*>(
            static_cast<const char*>(block) + offsetof(zephal::BASE_BLOCK, callbacks));
        // The offset is taken from BASE_BLOCK for every group, so all block types must place their
        // functions at that same offset. The pointers are copied, so tests can call them after the
        // caller's block has gone.
        copy.functions.assign(functions, functions + count);
    } else {
        const auto* functions = static_cast<void* const*>(block);
        copy.functions.assign(functions, functions + zephal::OLD_BLOCK_COUNT);
    }
    // Locked only now, because Record above takes and releases the same mutex.
    std::lock_guard<std::mutex> hold(Control().lock);
    Control().blocks.push_back(std::move(copy));
    return 0;
}
ZEPTEST_EXPORT STATUS ZEP_OnWndMessage(uint32_t message, VALUE first, VALUE second) {
    // The answer comes from wndMessageResult and not from `statuses`, so a test sets the result of
    // a message apart from the status of the other exports.
    Record("ZEP_OnWndMessage", {message, first, second});
    return static_cast<STATUS>(Control().wndMessageResult);
}
ZEPTEST_EXPORT STATUS ZEP_OnInternalEvent(const char* name) {
    // The event becomes part of the recorded name, so a test can count one event by itself, for
    // example Count("ZEP_OnInternalEvent:INIT_FILESYS_READY"). The set statuses have no effect
    // here.
    Record(std::string("ZEP_OnInternalEvent:") + name, {});
    return 0;
}
ZEPTEST_EXPORT STATUS ZEP_Call(const char16_t* number) {
    return Record("ZEP_Call", {static_cast<intptr_t>(std::char_traits<char16_t>::length(number))});
}
ZEPTEST_EXPORT STATUS ZEP_SendSMS(const char16_t* number, const char16_t* text) {
    // Two lengths in parameter order: number u"12" with text u"abc" gives {2, 3}.
    return Record("ZEP_SendSMS", {static_cast<intptr_t>(std::char_traits<char16_t>::length(number)),
                                  static_cast<intptr_t>(std::char_traits<char16_t>::length(text))});
}
ZEPTEST_EXPORT STATUS ZEP_TMC_OnStationNameChanged(const char16_t* name) {
    return Record("ZEP_TMC_OnStationNameChanged", {static_cast<intptr_t>(std::char_traits<char16_t>::length(name))});
}
ZEPTEST_EXPORT STATUS ZEP_TMC_OnRDSDataReceived(VALUE a, VALUE b, VALUE c, uint16_t d) {
    return Record("ZEP_TMC_OnRDSDataReceived", {a, b, c, d});
}

// Exports of no argument, one value and two values.
#define ZEPTEST_0(name) \
    ZEPTEST_EXPORT STATUS name() { return Record(#name, {}); }
#define ZEPTEST_1(name) \
    ZEPTEST_EXPORT STATUS name(VALUE a) { return Record(#name, {a}); }
#define ZEPTEST_2(name) \
    ZEPTEST_EXPORT STATUS name(VALUE a, VALUE b) { return Record(#name, {a, b}); }

// These exports have no out value, so the status is their whole answer, also for those that ask a
// yes or no question: a test makes one answer 1 by putting 1 in `statuses` under its name.
ZEPTEST_2(ZEP_SetBacklightValue)
ZEPTEST_0(ZEP_IsBacklightTimeoutSupported)
ZEPTEST_1(ZEP_EnableBacklightTimeout)
ZEPTEST_1(ZEP_SetBacklightTimeout)
ZEPTEST_0(ZEP_IsBacklightDimSupported)
ZEPTEST_0(ZEP_IsBacklightDimmed)
ZEPTEST_1(ZEP_SetBacklightDim)
ZEPTEST_0(ZEP_ResetIdleTimer)
ZEPTEST_0(ZEP_PowerOffBacklight)
ZEPTEST_0(ZEP_IsOnAC)
ZEPTEST_1(ZEP_SetMasterVolume)
ZEPTEST_0(ZEP_IsMasterVolumeMuted)
ZEPTEST_1(ZEP_SetMasterVolumeMuted)
ZEPTEST_1(ZEP_SetMicVolume)
ZEPTEST_0(ZEP_IsMicMuted)
#ifndef ZEPTEST_NO_ZEP_SetMicMuted
ZEPTEST_1(ZEP_SetMicMuted)
#endif
ZEPTEST_0(ZEP_IsExternalPlaybackMuted)
ZEPTEST_1(ZEP_SetExternalPlaybackMuted)
ZEPTEST_0(ZEP_IsRawFrameBufferSupported)
ZEPTEST_1(ZEP_SuspendDevice)
ZEPTEST_0(ZEP_PowerDriverStart)
ZEPTEST_0(ZEP_PowerDriverStop)
ZEPTEST_1(ZEP_PowerSetState)
ZEPTEST_1(ZEP_PowerGetState)
ZEPTEST_0(ZEP_PowerOnSuspendComplete)
ZEPTEST_0(ZEP_PowerOnResumeComplete)
ZEPTEST_0(ZEP_PowerOnShutdownComplete)
ZEPTEST_1(ZEP_SetFMTXEnabled)
ZEPTEST_0(ZEP_IsFMTXEnabled)
ZEPTEST_0(ZEP_IsFMTXAvailable)
ZEPTEST_1(ZEP_SetFMTXFreq)
ZEPTEST_2(ZEP_FMTXTune)
ZEPTEST_1(ZEP_FMTXSearch)
ZEPTEST_0(ZEP_PhoneInit)
ZEPTEST_0(ZEP_PhoneDone)
ZEPTEST_0(ZEP_IsPhoneAvailable)
ZEPTEST_0(ZEP_IsBluetoothAvailable)
ZEPTEST_0(ZEP_ShowDialer)
ZEPTEST_0(ZEP_HangUp)
ZEPTEST_0(ZEP_AcceptCall)
ZEPTEST_0(ZEP_RejectCall)
ZEPTEST_1(ZEP_SwitchBluetooth)
ZEPTEST_0(ZEP_ShowBTManager)
ZEPTEST_1(ZEP_TMC_GetCapabilites)
ZEPTEST_0(ZEP_TMC_OnTick)
ZEPTEST_0(ZEP_TMC_InitHardware)
ZEPTEST_0(ZEP_TMC_LoadDriver)
ZEPTEST_0(ZEP_TMC_FreeDriver)
ZEPTEST_0(ZEP_TMC_ReInit)
ZEPTEST_0(ZEP_TMC_Done)
ZEPTEST_1(ZEP_TMC_GetPiCode)
ZEPTEST_1(ZEP_TMC_GetRdsHealth)
ZEPTEST_1(ZEP_TMC_GetTmcHealth)
#ifndef ZEPTEST_NO_ZEP_TMC_SelectBand
ZEPTEST_0(ZEP_TMC_SelectBand)
#endif
ZEPTEST_1(ZEP_TMC_SetFrequency)
ZEPTEST_1(ZEP_TMC_GetFrequency)
ZEPTEST_0(ZEP_TMC_SearchUp)
ZEPTEST_0(ZEP_TMC_SearchDown)
ZEPTEST_0(ZEP_TMC_StepUp)
ZEPTEST_0(ZEP_TMC_StepDown)
ZEPTEST_1(ZEP_TMC_AutoTmc)
ZEPTEST_0(ZEP_TMC_TunerCoolReset)
ZEPTEST_0(ZEP_TMC_TunerWarmReset)
ZEPTEST_0(ZEP_TMC_TunerHardReset)
ZEPTEST_2(ZEP_TMC_DetectHardwareFromPortData)
ZEPTEST_0(ZEP_TMC_FastHardwareDetect)
ZEPTEST_1(ZEP_TMC_PowerResume)
ZEPTEST_1(ZEP_TMC_PowerSuspend)
ZEPTEST_0(ZEP_TMC_SetProtocol)
ZEPTEST_0(ZEP_TMC_IsDriverPresent)
ZEPTEST_2(ZEP_TMC_WriteToDevice)
ZEPTEST_1(ZEP_TMC_OnGPSDataReceived)
ZEPTEST_1(ZEP_TMC_OnFrequencyChanged)
ZEPTEST_1(ZEP_TMC_OnTMCHealthChanged)
ZEPTEST_1(ZEP_TMC_OnRDSHealthChanged)
ZEPTEST_1(ZEP_TMC_OnInfoStatusReceived)
ZEPTEST_1(ZEP_TMC_OnInfoFilterReceived)
ZEPTEST_1(ZEP_TMC_OnCoutryCodeReceived)
ZEPTEST_0(ZEP_ShowNetworkManager)
