// IPHONE_MANAGER: the hands-free phone as the UI sees it. After Init it
// publishes the models "other"."phone" and "other"."bluetooth" (state and
// commands) and fires the typed phone events; Done withdraws them.
// Without a provider every command answers 0. Main thread only.
#pragma once

#include <cstdint>

#include "basic/kvstring.h"
#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

class IPHONE_MANAGER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // Binds the configured provider and publishes the models; false (and
    // nothing published) when the provider is missing or fails.
    [[nodiscard]] virtual bool Init() = 0;
    virtual void Done() = 0;

    virtual bool IsPhoneAvailable() = 0;
    virtual bool IsBluetoothAvailable() = 0;
    virtual int32_t GetPhoneStatus() = 0;
    virtual bool GetPhoneStatusMessage(CSTRING* message) = 0;
    virtual int32_t ShowDialer() = 0;
    // Remembers the number and name, for naming the called party.
    virtual int32_t Call(const WSTRING& number, const WSTRING& name) = 0;
    virtual int32_t HangUp() = 0;
    virtual int32_t AcceptCall() = 0;
    virtual int32_t RejectCall() = 0;
    // Only while a provider is bound and Bluetooth is available.
    virtual void SwitchBluetooth(bool on) = 0;
    virtual int32_t ShowBluetoothManager() = 0;
    // For debugging: a message or a call arrives from "debug"."phone_sender"
    // (random when empty); a call in progress is hung up instead.
    virtual void SimulateMessage() = 0;
    virtual void SimulateCall() = 0;
};
