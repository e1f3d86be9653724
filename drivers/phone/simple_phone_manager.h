// SIMPLE_PHONE_MANAGER: connects the UI to the hands-free phone of the
// configured provider ("phone"."driver", default "ZEPHAL", selects the
// implementation "PHONE_PROVIDER_ZEPHAL"). After Init it publishes under
// "other":
//   "phone": "available", "status" (0 no phone, 2 idle, 3 incoming, 4
//     outgoing, 5 in call), "statusmsg", "last_error", "show_dialer",
//     "call" (number, name), "accept_call", "reject_call", "hangup",
//     "caller_number", "caller_name", "called_number", "called_name";
//   "bluetooth": "available", "status", "statusmsg", "show_manager",
//     "power_on" (text: "1" switches on).
// It follows the provider's PHONE_PROVIDER_EVENTs, fires the typed phone
// events, names a called party from the dialled number when the phone
// reports none, and tells the sound system (SOUND_STATE_EVENT "vmc_phone")
// and the OS volume manager when a call starts and ends.
#pragma once

#include <cstdint>
#include <memory>

#include "databind/value_models.h"
#include "drivers/phone/phone_events.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/iphone_manager.h"
#include "kvcore/interface/iphone_provider.h"

class CALL_MODEL;
class MODEL_NODE;

class SIMPLE_PHONE_MANAGER : public IPHONE_MANAGER {
public:
    SIMPLE_PHONE_MANAGER();
    ~SIMPLE_PHONE_MANAGER() override;
    SIMPLE_PHONE_MANAGER(const SIMPLE_PHONE_MANAGER&) = delete;
    SIMPLE_PHONE_MANAGER& operator=(const SIMPLE_PHONE_MANAGER&) = delete;

    bool Init() override;
    void Done() override;
    bool IsPhoneAvailable() override { return phoneAvailable_.Get(); }
    bool IsBluetoothAvailable() override { return bluetoothAvailable_.Get(); }
    int32_t GetPhoneStatus() override { return phoneStatus_.Get(); }
    bool GetPhoneStatusMessage(CSTRING* message) override;
    int32_t ShowDialer() override;
    int32_t Call(const WSTRING& number, const WSTRING& name) override;
    int32_t HangUp() override;
    int32_t AcceptCall() override;
    int32_t RejectCall() override;
    void SwitchBluetooth(bool on) override;
    int32_t ShowBluetoothManager() override;
    void SimulateMessage() override;
    void SimulateCall() override;

    IPHONE_PROVIDER* GetProvider() const { return provider_; }
    void OnPhoneProviderEvent(const PHONE_PROVIDER_NOTICE* notice);

private:
    void BuildModels();
    void Publish();
    void Withdraw();
    void HandleIdle(const PHONE_EVENT_DATA* data);
    void HandleDisconnected(const PHONE_EVENT_DATA* data);
    void HandleParty(int32_t id, const PHONE_EVENT_DATA* data);
    void HandleBluetoothStatus(const PHONE_EVENT_DATA* data);
    void ReportCallState(int32_t state);
    void ReleaseProvider();

    IPHONE_PROVIDER* provider_ = nullptr;
    CONNECTION_LIST connections_;
    std::unique_ptr<MODEL_NODE> phoneNode_;
    std::unique_ptr<MODEL_NODE> bluetoothNode_;
    BOOL_VALUE_MODEL phoneAvailable_;
    INT_VALUE_MODEL phoneStatus_;
    CSTRING_VALUE_MODEL phoneStatusMessage_;
    INT_VALUE_MODEL lastError_;
    std::unique_ptr<CALL_MODEL> showDialer_;
    std::unique_ptr<CALL_MODEL> call_;
    std::unique_ptr<CALL_MODEL> acceptCall_;
    std::unique_ptr<CALL_MODEL> rejectCall_;
    std::unique_ptr<CALL_MODEL> hangUp_;
    WSTRING_VALUE_MODEL callerNumber_;
    WSTRING_VALUE_MODEL callerName_;
    WSTRING_VALUE_MODEL calledNumber_;
    WSTRING_VALUE_MODEL calledName_;
    BOOL_VALUE_MODEL bluetoothAvailable_;
    INT_VALUE_MODEL bluetoothStatus_;
    CSTRING_VALUE_MODEL bluetoothStatusMessage_;
    std::unique_ptr<CALL_MODEL> showManager_;
    std::unique_ptr<CALL_MODEL> powerOn_;
    WSTRING dialledNumber_;
    WSTRING dialledName_;
    int32_t firstExtraValue_ = 0;
    int32_t secondExtraValue_ = 0;
    bool separateBluetoothSound_ = true;
    bool published_ = false;
};
