// PHONE_PROVIDER_ZEPHAL: the phone of the device library. Commands go to
// the library's phone exports; the library's six phone notifications
// become PHONE_PROVIDER_EVENTs: phone state codes 0 to 7 the ids 2, 4, 3,
// 10, 11, 12, 13, 14; Bluetooth status 201; call events their own id;
// caller and called-party information 22 and 23; messages 100. The library
// client hands every notification to the main thread first.
//
// Supported only when the library is loaded and reports its phone
// (SUPPORTS_PHONEPROVIDER); otherwise Init fails and every command answers
// 0 or false.
#pragma once

#include <cstdint>

#include "drivers/phone/phone_events.h"
#include "kvcore/interface/iphone_provider.h"
#include "kvcore/interface/izephal.h"
#include "kvcore/interface/service_ref.h"

class PHONE_PROVIDER_ZEPHAL : public IPHONE_PROVIDER {
public:
    PHONE_PROVIDER_ZEPHAL();
    ~PHONE_PROVIDER_ZEPHAL() override;
    PHONE_PROVIDER_ZEPHAL(const PHONE_PROVIDER_ZEPHAL&) = delete;
    PHONE_PROVIDER_ZEPHAL& operator=(const PHONE_PROVIDER_ZEPHAL&) = delete;

    // The provider made last, which the notifications reach; null once it
    // is gone.
    static PHONE_PROVIDER_ZEPHAL* Current();

    bool Init(IPHONE_MANAGER* manager) override;
    void Done() override;
    bool IsPhoneAvailable() override;
    bool IsBluetoothAvailable() override;
    int32_t GetPhoneStatus() override;
    bool GetPhoneStatusMessage(CSTRING* message) override;
    bool ShowDialer() override;
    bool Call(const WSTRING& number) override;
    bool HangUp() override;
    bool AcceptCall() override;
    bool RejectCall() override;
    bool SendSMS(const WSTRING& number, const WSTRING& text) override;
    int32_t GetFirstExtraValue() override { return 0; }
    int32_t GetSecondExtraValue() override { return 0; }
    int32_t GetBluetoothStatus() override;
    void SwitchBluetooth(bool on) override;
    bool ShowBTManager() override;
    // The library offers no simulation.
    bool SimulateIncomingMessage(const WSTRING&, const WSTRING&) override { return false; }
    bool SimulateIncomingCall(const WSTRING&) override { return false; }

    bool IsSupportedHere() override { return supported_; }
    bool IsSupported() const { return supported_; }
    IPHONE_MANAGER* GetManager() const { return manager_; }
    // Fires PHONE_PROVIDER_EVENT at once with empty texts.
    void Notify(int32_t id, const PHONE_EVENT_ARGS& args);

private:
    IPHONE_MANAGER* manager_ = nullptr;
    PHONE_PROVIDER_EVENT* signal_ = nullptr;
    SERVICE_REF<IZEPHAL> client_;
    bool supported_ = false;
};
