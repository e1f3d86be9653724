/*
 * Stands between the phone provider and the UI: provider notifications update databind models and
 * fire typed events, while commands in the models go down to the provider. Init binds the
 * provider, publishes the models under "other" and subscribes to provider events; Done takes all
 * this back. The number and name of a dialled call are kept so that a later called-party
 * notification without a name can be completed, and they are dropped when the phone goes idle. The
 * start and end of calls are also reported as a sound state and, if configured, to the volume
 * manager.
 */
#include "drivers/phone/simple_phone_manager.h"

#include <functional>
#include <string>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "drivers/phone/phone_number_match.h"
#include "drivers/sound/sound_events.h"
#include "basic/pseudo_random.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iosvolume_manager.h"
#include "kvcore/interface/service_ref.h"

namespace {

class SIMPLE_PHONE_MANAGER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new SIMPLE_PHONE_MANAGER(); }
};
SIMPLE_PHONE_MANAGER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IPHONE_MANAGER::NAME(), "SIMPLE_PHONE_MANAGER", 3);

constexpr int32_t WIDE_TEXT_ARGUMENT = 261;
const char SOUND_SOURCE[] = "vmc_phone";

// A phone command: `texts` wide text arguments (the last `optional` of them
// may be left out and are empty then) handed to `run`, whose answer is the
// command's.
class PHONE_COMMAND : public CALL_FUNCTOR {
public:
    typedef std::function<int32_t(const WSTRING*)> RUN;
    PHONE_COMMAND(int16_t texts, int16_t optional, RUN run) : texts_(texts), optional_(optional), run_(std::move(run)) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = texts_;
        *requiredCount = static_cast<int16_t>(texts_ - optional_);
    }
    int32_t Invoke(CALL_ARGS& args) override {
        // Two slots are the limit for every command: Invoke fetches no further argument, and `run`
        // must not read past the second text.
        WSTRING values[2];
        for (int32_t i = 0; i < texts_ && i < 2; ++i) args.GetWString(i, values[i]);
        return run_(values);
    }
    int32_t GetArgType(int32_t index) override { return index < texts_ ? WIDE_TEXT_ARGUMENT : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    int16_t texts_;
    int16_t optional_;
    RUN run_;
};

std::unique_ptr<CALL_MODEL> Command(int16_t texts, int16_t optional, PHONE_COMMAND::RUN run) {
    return std::make_unique<CALL_MODEL>(std::make_unique<PHONE_COMMAND>(texts, optional, std::move(run)));
}

// A whole decimal number (with an optional sign) in `text`.
bool ParseDecimal(const WSTRING& text, int64_t* value) {
    const char16_t* p = text.GetText();
    const int32_t length = text.GetLength();
    if (p == nullptr || length == 0) return false;
    int32_t i = 0;
    const bool negative = p[0] == u'-';
    if (p[0] == u'-' || p[0] == u'+') ++i;
    // A sign alone is not a number.
    if (i == length) return false;
    int64_t result = 0;
    for (; i < length; ++i) {
        if (p[i] < u'0' || p[i] > u'9') return false;
        // Once the result reaches 100000000000 further digits are checked but no longer added,
        // which keeps it from overflowing. The largest magnitude is therefore 999999999999, and
        // longer numbers come out inexact.
        if (result < 100000000000LL) result = result * 10 + (p[i] - u'0');
    }
    *value = negative ? -result : result;
    return true;
}

WSTRING ReadText(const char16_t* section, const char16_t* key, const char16_t* fallback) {
    // The fallback is put in first, so it stands whenever the lookup leaves the value alone.
    WSTRING value = WSTRING::ConstructCopy(fallback);
    ReadConfigText(section, key, &value);
    return value;
}

WSTRING RandomDigits(const char16_t* prefix, int32_t count) {
    std::u16string digits = prefix;
    for (int32_t i = 0; i < count; ++i) digits.push_back(static_cast<char16_t>(u'0' + NextPseudoRandom() % 10));
    return WSTRING::ConstructCopy(digits.c_str());
}

// 16 to 115 characters: a blank one time in eight, else a letter A to Z.
WSTRING RandomText() {
    std::u16string text;
    const int32_t length = 16 + NextPseudoRandom() % 100;
    for (int32_t i = 0; i < length; ++i) {
        text.push_back(NextPseudoRandom() % 8 == 0 ? u' ' : static_cast<char16_t>(u'A' + NextPseudoRandom() % 26));
    }
    return WSTRING::ConstructCopy(text.c_str());
}

}  // namespace

SIMPLE_PHONE_MANAGER::SIMPLE_PHONE_MANAGER() {
    BuildModels();
}

SIMPLE_PHONE_MANAGER::~SIMPLE_PHONE_MANAGER() {
    // The models are members, so they must be out of the shared tree before they are destroyed.
    Withdraw();
    ReleaseProvider();
    connections_.Clear(2);
}

// Runs once, from the constructor. Publish and Withdraw later only attach and detach what is built
// here, so the manager can be started again after Done. The commands capture `this` and must not
// outlive the manager.
void SIMPLE_PHONE_MANAGER::BuildModels() {
    phoneNode_ = std::make_unique<MODEL_NODE>();
    bluetoothNode_ = std::make_unique<MODEL_NODE>();
    showDialer_ = Command(0, 0, [this](const WSTRING*) { return ShowDialer(); });
    call_ = Command(2, 1, [this](const WSTRING* texts) { return Call(texts[0], texts[1]); });
    acceptCall_ = Command(0, 0, [this](const WSTRING*) { return AcceptCall(); });
    rejectCall_ = Command(0, 0, [this](const WSTRING*) { return RejectCall(); });
    hangUp_ = Command(0, 0, [this](const WSTRING*) { return HangUp(); });
    showManager_ = Command(0, 0, [this](const WSTRING*) { return ShowBluetoothManager(); });
    powerOn_ = Command(1, 0, [this](const WSTRING* texts) {
        int64_t value = 0;
        // "1", "+1" and "01" switch on, and other whole numbers such as "0" or "2" switch off.
        // Text that is no number changes nothing, yet the command answers 0 all the same.
        if (ParseDecimal(texts[0], &value)) SwitchBluetooth(value == 1);
        return 0;
    });
}

void SIMPLE_PHONE_MANAGER::Publish() {
    published_ = PublishGroupChild("other", "phone", phoneNode_.get());
    // The call stands before `&& published_` so that the bluetooth node is published even if the
    // phone node was not.
    published_ = PublishGroupChild("other", "bluetooth", bluetoothNode_.get()) && published_;
    MODEL_NODE& phone = *phoneNode_;
    phone.SetChild(&phoneAvailable_, "available");
    phone.SetChild(&phoneStatus_, "status");
    phone.SetChild(&phoneStatusMessage_, "statusmsg");
    phone.SetChild(&lastError_, "last_error");
    phone.SetChild(showDialer_.get(), "show_dialer");
    phone.SetChild(call_.get(), "call");
    phone.SetChild(acceptCall_.get(), "accept_call");
    phone.SetChild(rejectCall_.get(), "reject_call");
    phone.SetChild(hangUp_.get(), "hangup");
    phone.SetChild(&callerNumber_, "caller_number");
    phone.SetChild(&callerName_, "caller_name");
    phone.SetChild(&calledNumber_, "called_number");
    phone.SetChild(&calledName_, "called_name");
    MODEL_NODE& bluetooth = *bluetoothNode_;
    bluetooth.SetChild(&bluetoothAvailable_, "available");
    bluetooth.SetChild(&bluetoothStatus_, "status");
    bluetooth.SetChild(&bluetoothStatusMessage_, "statusmsg");
    bluetooth.SetChild(showManager_.get(), "show_manager");
    bluetooth.SetChild(powerOn_.get(), "power_on");
}

void SIMPLE_PHONE_MANAGER::Withdraw() {
    WithdrawGroupChild("other", "phone", phoneNode_.get());
    WithdrawGroupChild("other", "bluetooth", bluetoothNode_.get());
    // The nodes hold pointers to this object's models. Emptying them lets a later Publish fill
    // them afresh.
    phoneNode_->ClearEntries();
    bluetoothNode_->ClearEntries();
    published_ = false;
}

void SIMPLE_PHONE_MANAGER::ReleaseProvider() {
    if (provider_ == nullptr) return;
    // During shutdown the repository may already be gone; the pointer is then simply dropped.
    if (REPOSITORY* repository = GetRepository()) repository->ReleaseService(IPHONE_PROVIDER::NAME(), provider_);
    provider_ = nullptr;
}

bool SIMPLE_PHONE_MANAGER::Init() {
    // A bound manager is left as it is, so a repeated Init neither publishes nor subscribes twice.
    if (provider_ != nullptr) return true;
    WSTRING driver = ReadText(u"phone", u"driver", u"ZEPHAL");
    // Upper case makes the setting's spelling irrelevant: "zephal" leads to
    // "PHONE_PROVIDER_ZEPHAL", the name that provider registers under.
    driver.MakeUpper();
    CSTRING name;
    name.Format("PHONE_PROVIDER_%s", driver.ToNarrow().GetText());
    REPOSITORY* repository = GetRepository();
    SERVICE_OBJECT* found =
        repository != nullptr ? repository->GetServiceByImplementation(IPHONE_PROVIDER::NAME(), name.GetText(), false)
                              : nullptr;
    provider_ = static_cast<IPHONE_PROVIDER*>(found);
    if (provider_ == nullptr || !provider_->Init(this)) {
        // A device without a phone is no fault.
        const int level = provider_ != nullptr && !provider_->IsSupportedHere() ? 3 : 1;
        // Nothing has been published or subscribed yet, and with provider_ null again Init can be
        // retried.
        ReleaseProvider();
        LOG(phone, level, "Phone provider not found or init failed: %s", name.GetText());
        return false;
    }
    Publish();
    // The state is read directly because the subscription follows only below: notifications fired
    // while the provider was starting have not reached this object.
    phoneAvailable_.Set(provider_->IsPhoneAvailable());
    phoneStatus_.Set(provider_->GetPhoneStatus());
    bluetoothAvailable_.Set(provider_->IsBluetoothAvailable());
    bluetoothStatus_.Set(provider_->GetBluetoothStatus());
    firstExtraValue_ = provider_->GetFirstExtraValue();
    secondExtraValue_ = provider_->GetSecondExtraValue();
    CALLBACK_HOLDER holder;
    PHONE_PROVIDER_EVENT::Connect(GetGlobalEventServer(), &holder,
                                  NewCallback(this, &SIMPLE_PHONE_MANAGER::OnPhoneProviderEvent), &connections_,
                                  100);
    separateBluetoothSound_ = ReadConfigBool(u"phone", u"bt_sound_separate_device", true);
    return true;
}

void SIMPLE_PHONE_MANAGER::Done() {
    if (provider_ != nullptr) {
        // The provider is stopped while the subscription and the models still stand, so a
        // notification it fires on the way out is handled normally. It must also come before the
        // release, after which the provider may no longer exist.
        provider_->Done();
        ReleaseProvider();
    }
    connections_.Clear(2);
    Withdraw();
}

bool SIMPLE_PHONE_MANAGER::GetPhoneStatusMessage(CSTRING* message) {
    *message = phoneStatusMessage_.Get();
    return true;
}

int32_t SIMPLE_PHONE_MANAGER::ShowDialer() {
    return provider_ != nullptr ? provider_->ShowDialer() : 0;
}

int32_t SIMPLE_PHONE_MANAGER::Call(const WSTRING& number, const WSTRING& name) {
    // Kept before the provider is called, because HandleParty needs both to name the called party
    // and a notification may arrive during the call itself. Clearing the last error keeps an
    // earlier call's code from being shown for this one.
    dialledNumber_ = number;
    dialledName_ = name;
    lastError_.Set(0);
    return provider_ != nullptr ? provider_->Call(number) : 0;
}

int32_t SIMPLE_PHONE_MANAGER::HangUp() {
    lastError_.Set(0);
    return provider_ != nullptr ? provider_->HangUp() : 0;
}

int32_t SIMPLE_PHONE_MANAGER::AcceptCall() {
    lastError_.Set(0);
    return provider_ != nullptr ? provider_->AcceptCall() : 0;
}

int32_t SIMPLE_PHONE_MANAGER::RejectCall() {
    lastError_.Set(0);
    return provider_ != nullptr ? provider_->RejectCall() : 0;
}

void SIMPLE_PHONE_MANAGER::SwitchBluetooth(bool on) {
    // The test uses the model, which follows the last Bluetooth status: after a status of 0
    // requests are dropped until a nonzero one arrives.
    if (provider_ != nullptr && bluetoothAvailable_.Get()) provider_->SwitchBluetooth(on);
}

int32_t SIMPLE_PHONE_MANAGER::ShowBluetoothManager() {
    return provider_ != nullptr ? provider_->ShowBTManager() : 0;
}

void SIMPLE_PHONE_MANAGER::SimulateMessage() {
    // Either device is enough for a message, whereas a simulated call needs the phone.
    if (provider_ == nullptr || (!IsPhoneAvailable() && !IsBluetoothAvailable())) return;
    WSTRING sender = ReadText(u"debug", u"phone_sender", u"");
    if (sender.IsEmpty()) sender = RandomDigits(u"+", 8);
    WSTRING text = ReadText(u"debug", u"phone_sms_cmd", u"");
    if (text.IsEmpty()) text = RandomText();
    provider_->SimulateIncomingMessage(sender, text);
}

void SIMPLE_PHONE_MANAGER::SimulateCall() {
    if (provider_ == nullptr) return;
    // Works as a toggle: idle (2) simulates an incoming call, while incoming, outgoing and
    // connected (3 to 5) hang up. Other states, such as 0 for no phone, do nothing.
    const int32_t status = phoneStatus_.Get();
    if (status == 2 && IsPhoneAvailable()) {
        WSTRING sender = ReadText(u"debug", u"phone_sender", u"");
        if (sender.IsEmpty()) sender = RandomDigits(u"", 8);
        provider_->SimulateIncomingCall(sender);
    } else if (status >= 3 && status <= 5) {
        HangUp();
    }
}

// The handlers pass 1 when a call comes in or goes out, and 0 on disconnect, on idle and on
// Bluetooth status 2. The sound event is fired each time; the volume manager hears of it only with
// the separate Bluetooth device setting.
void SIMPLE_PHONE_MANAGER::ReportCallState(int32_t state) {
    const SOUND_STATE payload{state, CSTRING::ConstructLiteral(SOUND_SOURCE)};
    SOUND_STATE_EVENT::Fire(SOUND_STATE_EVENT::GetSignal(GetGlobalEventServer()), &payload);
    if (!separateBluetoothSound_) return;
    SERVICE_REF<IOSVOLUME_MANAGER> volume;
    if (volume.Acquire()) volume->InCallPhoneStateOn(state);
}

void SIMPLE_PHONE_MANAGER::OnPhoneProviderEvent(const PHONE_PROVIDER_NOTICE* notice) {
    const int32_t id = notice->id;
    const PHONE_EVENT_DATA* data = notice->data;
    if (id < 300 || id > 302) LOG(phone, 3, "PHONE_MANAGER::OnPhoneProviderEvent, id = %i", id);
    IEVENT_SERVER* server = GetGlobalEventServer();
    const EMPTY_EVENT_PAYLOAD none;
    switch (id) {
    case PHONE_ID_UNAVAILABLE:
        // Only the availability changes; status, message and dialled call stay, unlike with
        // PHONE_ID_NO_PHONE below.
        phoneAvailable_.Set(false);
        break;
    case PHONE_ID_IDLE:
        HandleIdle(data);
        break;
    case PHONE_ID_NO_PHONE:
        phoneAvailable_.Set(false);
        phoneStatus_.Set(0);
        if (data != nullptr) phoneStatusMessage_.Set(data->message);
        dialledNumber_ = WSTRING();
        dialledName_ = WSTRING();
        break;
    case PHONE_ID_INCOMING:
        // In these cases the models are set before the event is fired, so a listener that reads
        // them sees the new state. A notice without data leaves the old status message in place.
        phoneStatus_.Set(3);
        if (data != nullptr) phoneStatusMessage_.Set(data->message);
        ReportCallState(1);
        PHONE_INCOMING_CALL_EVENT::Fire(PHONE_INCOMING_CALL_EVENT::GetSignal(server), &none);
        break;
    case PHONE_ID_OUTGOING:
        phoneStatus_.Set(4);
        if (data != nullptr) phoneStatusMessage_.Set(data->message);
        ReportCallState(1);
        PHONE_OUTGOING_CALL_EVENT::Fire(PHONE_OUTGOING_CALL_EVENT::GetSignal(server), &none);
        break;
    case PHONE_ID_CONNECTED:
        // No call state is reported here, since the incoming or outgoing notice has already
        // reported 1.
        phoneStatus_.Set(5);
        PHONE_CALL_CONNECTED_EVENT::Fire(PHONE_CALL_CONNECTED_EVENT::GetSignal(server), &none);
        break;
    case PHONE_ID_DISCONNECTED:
        HandleDisconnected(data);
        break;
    case PHONE_ID_CALLER_INFO:
    case PHONE_ID_CALLED_INFO:
        HandleParty(id, data);
        break;
    case PHONE_ID_BLUETOOTH_STATUS:
        HandleBluetoothStatus(data);
        break;
    // These ids are logged and otherwise dropped; without the cases they would go out as raw
    // events.
    case 24:
    case 25:
    case 26:
    case PHONE_ID_MESSAGE:
        break;
    default:
        // Ids 300 to 307 end here. Others are passed on raw, for example 12, 13 and 14, which the
        // Zephal provider sends for state codes 5 to 7. The raw notice points to the provider's
        // data and is valid only during the event.
        if (id >= 300 && id <= 307) break;
        const PHONE_RAW_NOTICE raw{id, data};
        PHONE_RAW_EVENT::Fire(PHONE_RAW_EVENT::GetSignal(server), &raw);
        break;
    }
}

void SIMPLE_PHONE_MANAGER::HandleIdle(const PHONE_EVENT_DATA* data) {
    phoneAvailable_.Set(true);
    phoneStatus_.Set(2);
    if (data != nullptr) phoneStatusMessage_.Set(data->message);
    // The dialled call is over; forgetting it keeps its name from being given to a later called
    // party.
    dialledNumber_ = WSTRING();
    dialledName_ = WSTRING();
    ReportCallState(0);
    const EMPTY_EVENT_PAYLOAD none;
    PHONE_IDLE_EVENT::Fire(PHONE_IDLE_EVENT::GetSignal(GetGlobalEventServer()), &none);
}

void SIMPLE_PHONE_MANAGER::HandleDisconnected(const PHONE_EVENT_DATA* data) {
    WSTRING text;
    if (data != nullptr) {
        text = WSTRING::ConstructFromCSTRING(data->message);
        // The first number is the error code, 0 when the notice has no numbers. Without any data
        // the previous error stays.
        lastError_.Set(data->args != nullptr ? data->args->FirstValue() : 0);
    }
    PHONE_CALL_DISCONNECTED_EVENT::Fire(PHONE_CALL_DISCONNECTED_EVENT::GetSignal(GetGlobalEventServer()), &text);
    ReportCallState(0);
    // An idle notice is made up and sent through the normal handler, so the phone returns to
    // status 2 without waiting for the provider. HandleIdle reports call state 0 once more, so one
    // disconnect yields that report twice and receivers must accept the repeat.
    const PHONE_EVENT_DATA idle{CSTRING::ConstructLiteral("Idle."), CSTRING::ConstructLiteral("Idle."), nullptr};
    const PHONE_PROVIDER_NOTICE notice{PHONE_ID_IDLE, &idle, provider_};
    OnPhoneProviderEvent(&notice);
}

void SIMPLE_PHONE_MANAGER::HandleParty(int32_t id, const PHONE_EVENT_DATA* data) {
    const PHONE_EVENT_ARGS* args = data != nullptr ? data->args : nullptr;
    // Text 0 is the number and text 1 the name; whatever is missing becomes empty.
    PHONE_PARTY party{args != nullptr ? args->Text(0) : WSTRING(), args != nullptr ? args->Text(1) : WSTRING()};
    const bool called = id == PHONE_ID_CALLED_INFO;
    if (called && party.name.IsEmpty()) {
        const int32_t digits = ReadConfigInt(u"contacts", u"digits_to_match", 6);
        // The phone may report a dialled number in another form, so it is matched by its last
        // digits. After dialling "555-0123" with the name "Office", a report of "+15550123"
        // without a name gets "Office", as both end in "550123".
        if (!dialledName_.IsEmpty() && PhoneNumbersMatch(dialledNumber_, party.number, digits)) {
            party.name = dialledName_;
        }
    }
    // A name that merely repeats the number is shown as blank. Only the models are affected; the
    // event below still carries the name as it came.
    const WSTRING shownName = party.name.Equals(party.number) ? WSTRING() : party.name;
    // One direction is shown at a time: the pair for this id is filled and the opposite pair
    // cleared, so no party of an earlier call remains visible.
    WSTRING_VALUE_MODEL& name = called ? calledName_ : callerName_;
    WSTRING_VALUE_MODEL& number = called ? calledNumber_ : callerNumber_;
    name.Set(shownName);
    number.Set(party.number);
    (called ? callerName_ : calledName_).Set(WSTRING());
    (called ? callerNumber_ : calledNumber_).Set(WSTRING());
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (called) {
        PHONE_CALLED_INFO_EVENT::Fire(PHONE_CALLED_INFO_EVENT::GetSignal(server), &party);
    } else {
        PHONE_CALLER_INFO_EVENT::Fire(PHONE_CALLER_INFO_EVENT::GetSignal(server), &party);
    }
}

void SIMPLE_PHONE_MANAGER::HandleBluetoothStatus(const PHONE_EVENT_DATA* data) {
    if (data == nullptr) return;
    // A notice without numbers counts as status 0 and so makes Bluetooth unavailable, while one
    // without data was ignored above.
    const int32_t status = data->args != nullptr ? data->args->FirstValue() : 0;
    bluetoothStatus_.Set(status);
    bluetoothStatusMessage_.Set(data->message);
    bluetoothAvailable_.Set(status != 0);
    // Status 2 also ends the in-call sound state, although the phone status model is left as it
    // is.
    if (status == 2) ReportCallState(0);
}
