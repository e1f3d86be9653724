/*
 * Turns the device library's phone callbacks into provider events and forwards phone commands to
 * the library client. The callbacks are plain functions, so they find their provider through one
 * shared atomic pointer that the constructor sets and the destructor clears. Init installs the
 * handlers before it starts the phone, and Done replaces them with handlers that do nothing before
 * it stops the phone. Support is decided once, in the constructor, and the commands test that flag
 * before they touch the client.
 */
#include "drivers/phone/phone_provider_zephal.h"

#include <atomic>
#include <string>

#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "kvcore/interface/ievent_server.h"

namespace {

class PHONE_PROVIDER_ZEPHAL_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new PHONE_PROVIDER_ZEPHAL(); }
};
PHONE_PROVIDER_ZEPHAL_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPHONE_PROVIDER::NAME(), "PHONE_PROVIDER_ZEPHAL", 2);

std::atomic<PHONE_PROVIDER_ZEPHAL*> g_current{nullptr};

// Phone state codes 0 to 7 as notification ids.
const int32_t STATE_IDS[] = {2, 4, 3, 10, 11, 12, 13, 14};

// The library passes texts as integers. A null one becomes an empty string, since building or
// appending to a std::u16string from null is undefined.
const char16_t* TextAt(intptr_t value) {
    const auto* text = reinterpret_cast<const char16_t*>(value);
    return text != nullptr ? text : u"";
}

// The library's notifications, reached on the main thread. Each answers 0
// once its event has been fired, 1 when there is no provider.
int32_t OnPhoneState(intptr_t state, intptr_t, intptr_t) {
    PHONE_PROVIDER_ZEPHAL* provider = PHONE_PROVIDER_ZEPHAL::Current();
    if (provider == nullptr) return 1;
    // Guards the index into STATE_IDS, which has eight entries.
    if (state < 0 || state > 7) {
        LOG(phone, 1, "Error phone state code received:%i", static_cast<int32_t>(state));
        return 1;
    }
    // The id comes from the table, while the raw code travels as the first number: state 3 fires
    // id 10, an incoming call, with the value 3.
    provider->Notify(STATE_IDS[state], PHONE_EVENT_ARGS{{static_cast<int32_t>(state)}, {}});
    return 0;
}

int32_t OnBluetoothStatus(intptr_t status, intptr_t, intptr_t) {
    PHONE_PROVIDER_ZEPHAL* provider = PHONE_PROVIDER_ZEPHAL::Current();
    if (provider == nullptr) return 1;
    provider->Notify(PHONE_ID_BLUETOOTH_STATUS, PHONE_EVENT_ARGS{{static_cast<int32_t>(status)}, {}});
    return 0;
}

int32_t OnCallEvent(intptr_t event, intptr_t value, intptr_t) {
    PHONE_PROVIDER_ZEPHAL* provider = PHONE_PROVIDER_ZEPHAL::Current();
    if (provider == nullptr) return 1;
    const int32_t id = static_cast<int32_t>(event);
    PHONE_EVENT_ARGS args;
    // A disconnect carries its value alone, so that FirstValue() yields it and the manager can
    // store it as the last error. Other events put their id in front: event 18 with value 7 gives
    // {18, 7}, event 21 with value 7 gives {7}.
    if (id != PHONE_ID_DISCONNECTED) args.values.push_back(id);
    args.values.push_back(static_cast<int32_t>(value));
    provider->Notify(id, args);
    return 0;
}

// Caller and called-party information: name, then number.
int32_t NotifyParty(int32_t id, intptr_t name, intptr_t number) {
    PHONE_PROVIDER_ZEPHAL* provider = PHONE_PROVIDER_ZEPHAL::Current();
    if (provider == nullptr) return 1;
    PHONE_EVENT_ARGS args;
    // The order is turned round here: the library gives the name first, but the manager reads text
    // 0 as the number and text 1 as the name.
    args.texts.push_back(WSTRING::ConstructCopy(TextAt(number)));
    args.texts.push_back(WSTRING::ConstructCopy(TextAt(name)));
    provider->Notify(id, args);
    return 0;
}

int32_t OnCallerInfo(intptr_t name, intptr_t number, intptr_t) {
    return NotifyParty(PHONE_ID_CALLER_INFO, name, number);
}

int32_t OnCalledInfo(intptr_t name, intptr_t number, intptr_t) {
    return NotifyParty(PHONE_ID_CALLED_INFO, name, number);
}

int32_t OnMessage(intptr_t first, intptr_t second, intptr_t third) {
    PHONE_PROVIDER_ZEPHAL* provider = PHONE_PROVIDER_ZEPHAL::Current();
    if (provider == nullptr) return 1;
    std::u16string joined = TextAt(first);
    // Both bars are written even around missing texts, so "a", null and "c" give "a||c" and each
    // part keeps its place.
    joined.append(u"|").append(TextAt(second)).append(u"|").append(TextAt(third));
    PHONE_EVENT_ARGS args;
    args.texts.push_back(WSTRING::ConstructCopy(joined.c_str()));
    provider->Notify(PHONE_ID_MESSAGE, args);
    return 0;
}

int32_t Ignore(intptr_t, intptr_t, intptr_t) {
    return 0;
}

// All handlers have the same signature, so a wrong order here would still compile and send
// notifications to the wrong handler.
const IZEPHAL::PHONE_HANDLER NOTIFICATIONS[IZEPHAL::PHONE_HANDLER_COUNT] = {
    &OnPhoneState, &OnBluetoothStatus, &OnCallEvent, &OnCallerInfo, &OnCalledInfo, &OnMessage};
const IZEPHAL::PHONE_HANDLER IGNORED[IZEPHAL::PHONE_HANDLER_COUNT] = {&Ignore, &Ignore, &Ignore,
                                                                      &Ignore, &Ignore, &Ignore};

}  // namespace

PHONE_PROVIDER_ZEPHAL::PHONE_PROVIDER_ZEPHAL() {
    // The order of the tests matters: client_ may be used only after Acquire has succeeded.
    supported_ = client_.Acquire() && client_->IsAvailable() &&
                 (client_->GetSupportFlags() & IZEPHAL::SUPPORTS_PHONEPROVIDER) != 0;
    g_current.store(this);
    signal_ = PHONE_PROVIDER_EVENT::GetSignal(GetGlobalEventServer());
}

PHONE_PROVIDER_ZEPHAL::~PHONE_PROVIDER_ZEPHAL() {
    PHONE_PROVIDER_ZEPHAL* self = this;
    // Clears the pointer only while it still names this object. If a newer provider has taken the
    // place, the exchange fails and that one keeps receiving. The exchange writes to its first
    // argument on failure, hence the local copy of `this`.
    g_current.compare_exchange_strong(self, nullptr);
}

PHONE_PROVIDER_ZEPHAL* PHONE_PROVIDER_ZEPHAL::Current() {
    return g_current.load();
}

void PHONE_PROVIDER_ZEPHAL::Notify(int32_t id, const PHONE_EVENT_ARGS& args) {
    // The data and the notice live on this stack frame and `args` belongs to the caller, so a
    // receiver that needs them after the event must copy them.
    const PHONE_EVENT_DATA data{CSTRING(), CSTRING(), &args};
    const PHONE_PROVIDER_NOTICE notice{id, &data, this};
    PHONE_PROVIDER_EVENT::Fire(signal_, &notice);
}

bool PHONE_PROVIDER_ZEPHAL::Init(IPHONE_MANAGER* manager) {
    manager_ = manager;
    if (!supported_) return false;
    // The handlers go in before PhoneInit so that notifications raised while the phone starts are
    // not missed.
    client_->SetPhoneCallbacks(NOTIFICATIONS);
    return client_->PhoneInit();
}

void PHONE_PROVIDER_ZEPHAL::Done() {
    if (!supported_) return;
    // Done in this order so that notifications raised while the phone shuts down end in Ignore and
    // fire no event.
    client_->SetPhoneCallbacks(IGNORED);
    client_->PhoneDone();
}

bool PHONE_PROVIDER_ZEPHAL::IsPhoneAvailable() {
    // Here and in the commands below the flag must be tested first, because client_ may hold
    // nothing when the phone is unsupported.
    return supported_ && client_->IsPhoneAvailable();
}

bool PHONE_PROVIDER_ZEPHAL::IsBluetoothAvailable() {
    return supported_ && client_->IsBluetoothAvailable();
}

int32_t PHONE_PROVIDER_ZEPHAL::GetPhoneStatus() {
    return supported_ ? static_cast<int32_t>(client_->GetPhoneStatus()) : 0;
}

bool PHONE_PROVIDER_ZEPHAL::GetPhoneStatusMessage(CSTRING* message) {
    return supported_ && client_->GetPhoneStatusMessage(message);
}

bool PHONE_PROVIDER_ZEPHAL::ShowDialer() {
    return supported_ && client_->ShowDialer();
}

bool PHONE_PROVIDER_ZEPHAL::Call(const WSTRING& number) {
    return supported_ && client_->Call(number);
}

bool PHONE_PROVIDER_ZEPHAL::HangUp() {
    return supported_ && client_->HangUp();
}

bool PHONE_PROVIDER_ZEPHAL::AcceptCall() {
    return supported_ && client_->AcceptCall();
}

bool PHONE_PROVIDER_ZEPHAL::RejectCall() {
    return supported_ && client_->RejectCall();
}

bool PHONE_PROVIDER_ZEPHAL::SendSMS(const WSTRING& number, const WSTRING& text) {
    return supported_ && client_->SendSMS(number, text);
}

int32_t PHONE_PROVIDER_ZEPHAL::GetBluetoothStatus() {
    return supported_ ? static_cast<int32_t>(client_->GetBluetoothStatus()) : 0;
}

void PHONE_PROVIDER_ZEPHAL::SwitchBluetooth(bool on) {
    if (supported_) client_->SwitchBluetooth(on ? 1 : 0);
}

bool PHONE_PROVIDER_ZEPHAL::ShowBTManager() {
    return supported_ && client_->ShowBTManager();
}
