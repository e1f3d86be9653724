// IPHONE_PROVIDER: a hands-free phone behind the phone manager, chosen by
// its implementation name ("PHONE_PROVIDER_" and the configured driver).
// The provider reports what happens on the phone as PHONE_PROVIDER_EVENTs
// with numbered ids; the manager turns them into models and typed events.
//
// Every operation answers 0 or false when the provider cannot act. All of
// it runs on the main thread.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IPHONE_MANAGER;

class IPHONE_PROVIDER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Starts serving `manager` (not owned); false when the phone cannot be
    // reached.
    [[nodiscard]] virtual bool Init(IPHONE_MANAGER* manager) = 0;
    // Stops reporting; the provider is released afterwards.
    virtual void Done() = 0;

    virtual bool IsPhoneAvailable() = 0;
    virtual bool IsBluetoothAvailable() = 0;
    virtual int32_t GetPhoneStatus() = 0;
    virtual bool GetPhoneStatusMessage(CSTRING* message) = 0;
    virtual bool ShowDialer() = 0;
    virtual bool Call(const WSTRING& number) = 0;
    virtual bool HangUp() = 0;
    virtual bool AcceptCall() = 0;
    virtual bool RejectCall() = 0;
    virtual bool SendSMS(const WSTRING& number, const WSTRING& text) = 0;
    // Two values a provider may report for the manager to keep.
    virtual int32_t GetFirstExtraValue() = 0;
    virtual int32_t GetSecondExtraValue() = 0;
    virtual int32_t GetBluetoothStatus() = 0;
    virtual void SwitchBluetooth(bool on) = 0;
    virtual bool ShowBTManager() = 0;
    // For debugging: the phone reports an incoming message or call.
    virtual bool SimulateIncomingMessage(const WSTRING& sender, const WSTRING& text) = 0;
    virtual bool SimulateIncomingCall(const WSTRING& sender) = 0;
    // Whether the device has what the provider drives. A device without it
    // (one run without a device library) is a supported set-up, so a failed
    // Init is no fault then.
    virtual bool IsSupportedHere() { return true; }
};
