/*
 * Checks the phone manager from both of its sides, with the recording provider in place of a real
 * phone. A test stores its settings, calls Init, then either fires provider notices by id or
 * invokes command models. It compares the published models, the typed events in an EVENT_LOG, the
 * provider's list of calls and the volume manager's list. The driver setting has to be stored
 * before Init, and an EVENT_LOG sees just what is fired after it was built, so tests create it
 * once the set-up notices are through.
 */
#include "drivers/phone/simple_phone_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "databind/value_models.h"
#include "drivers/sound/sound_events.h"
#include "kvcore/interface/ievent_server.h"
#include "tests/drivers/phone/phone_test_support.h"

namespace {

using phone_test::Narrow;
using phone_test::PhoneTest;
using phone_test::RECORDING_PHONE_PROVIDER;
using phone_test::RECORDING_VOLUME_MANAGER;
using STRINGS = std::vector<std::string>;

// Records the typed phone events and the sound states, in order.
struct EVENT_LOG {
    STRINGS events;
    // Declared after events and therefore destroyed before it.
    CONNECTION_LIST connections;

    // The callbacks keep the address of this object, so a log has to stay where it was built while
    // it is connected.
    EVENT_LOG() {
        IEVENT_SERVER* server = GetGlobalEventServer();
        CALLBACK_HOLDER holder;
        PHONE_IDLE_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnIdle), &connections, 100);
        PHONE_INCOMING_CALL_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnIncoming), &connections, 100);
        PHONE_OUTGOING_CALL_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnOutgoing), &connections, 100);
        PHONE_CALL_CONNECTED_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnConnected), &connections, 100);
        PHONE_CALL_DISCONNECTED_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnDisconnected),
                                               &connections, 100);
        PHONE_CALLER_INFO_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnCaller), &connections, 100);
        PHONE_CALLED_INFO_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnCalled), &connections, 100);
        PHONE_RAW_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnRaw), &connections, 100);
        SOUND_STATE_EVENT::Connect(server, &holder, NewCallback(this, &EVENT_LOG::OnSound), &connections, 100);
    }
    void OnIdle(const EMPTY_EVENT_PAYLOAD*) { events.push_back("idle"); }
    void OnIncoming(const EMPTY_EVENT_PAYLOAD*) { events.push_back("incoming"); }
    void OnOutgoing(const EMPTY_EVENT_PAYLOAD*) { events.push_back("outgoing"); }
    void OnConnected(const EMPTY_EVENT_PAYLOAD*) { events.push_back("connected"); }
    void OnDisconnected(const WSTRING* text) { events.push_back("disconnected:" + Narrow(*text)); }
    // Number first, then name: a call from +3612 by Bob becomes "caller:+3612/Bob". Called parties
    // use the same form.
    void OnCaller(const PHONE_PARTY* party) { events.push_back("caller:" + Narrow(party->number) + "/" + Narrow(party->name)); }
    void OnCalled(const PHONE_PARTY* party) { events.push_back("called:" + Narrow(party->number) + "/" + Narrow(party->name)); }
    void OnRaw(const PHONE_RAW_NOTICE* notice) { events.push_back("raw:" + std::to_string(notice->id)); }
    void OnSound(const SOUND_STATE* state) {
        // State first, then source: state 1 from the phone reads "sound:1:vmc_phone".
        events.push_back("sound:" + std::to_string(state->state) + ":" + state->source.GetText());
    }
};

class PhoneManagerTest : public PhoneTest {
protected:
    // The manager bound to the recording provider.
    void InitRecording() {
        // Init picks the provider from this setting, so it has to be stored first. The provider
        // pointer is fetched after Init because the lookup is what creates the double, and a test
        // that initialises twice gets the current one each time.
        config_->Set(u"phone", u"driver", u"recording");
        ASSERT_TRUE(Manager()->Init());
        provider_ = RECORDING_PHONE_PROVIDER::Instance();
        ASSERT_NE(provider_, nullptr);
    }
    RECORDING_PHONE_PROVIDER* provider_ = nullptr;
};

TEST_F(PhoneManagerTest, AnUnknownDriverPublishesNothingAndEveryCommandAnswersZero) {
    config_->Set(u"phone", u"driver", u"xyz");
    EXPECT_FALSE(Manager()->Init());
    // The setting "xyz" turns into the name PHONE_PROVIDER_XYZ, and the failure is logged exactly
    // once at level 1.
    EXPECT_EQ(capture_->Count("phone", 1, "Phone provider not found or init failed: PHONE_PROVIDER_XYZ"), 1)
        << capture_->Dump();
    EXPECT_EQ(Model(MODEL_KIND_NODE, "other.phone"), nullptr);
    EXPECT_EQ(Model(MODEL_KIND_NODE, "other.bluetooth"), nullptr);
    // The manager object exists although its Init failed, so each command has to cope with having
    // no provider and answer 0.
    EXPECT_EQ(Manager()->Call(WSTRING::ConstructLiteral(u"123"), WSTRING()), 0);
    EXPECT_EQ(Manager()->HangUp(), 0);
    EXPECT_EQ(Manager()->AcceptCall(), 0);
    EXPECT_EQ(Manager()->RejectCall(), 0);
    EXPECT_EQ(Manager()->ShowDialer(), 0);
    EXPECT_EQ(Manager()->ShowBluetoothManager(), 0);
}

// A failed Init is an error unless the device has no phone at all (run
// without a device library), which is a supported set-up.
TEST_F(PhoneManagerTest, AProviderWhoseInitFailsIsGivenBack) {
    // The mixed case is deliberate: "Recording" must lead to the same PHONE_PROVIDER_RECORDING as
    // "recording" does.
    config_->Set(u"phone", u"driver", u"Recording");
    for (bool supported : {true, false}) {
        SCOPED_TRACE(supported ? "supported" : "not supported here");
        capture_->Clear();
        // The provider is made by the lookup; make it fail before Init.
        SERVICE_OBJECT* provider =
            repository_->GetServiceByImplementation(IPHONE_PROVIDER::NAME(), "PHONE_PROVIDER_RECORDING", false);
        // The pointer goes down in two steps, first to the interface and then to the double.
        // Neither step is checked at run time; the implementation name in the lookup is what
        // vouches for the type. The test keeps its own reference, so the object can still be read
        // after Init has given its reference back.
        RECORDING_PHONE_PROVIDER* made = static_cast<RECORDING_PHONE_PROVIDER*>(static_cast<IPHONE_PROVIDER*>(provider));
        made->initResult = false;
        made->supportedHere = supported;
        // The fields are set and the list emptied in each round, so it does not matter whether the
        // lookup returns the same object again.
        made->calls.clear();
        EXPECT_FALSE(Manager()->Init());
        // A provider whose Init failed gets no Done call.
        EXPECT_EQ(made->calls, STRINGS{"Init"});
        repository_->ReleaseService(IPHONE_PROVIDER::NAME(), provider);
        // The same failure is logged at level 1 where a phone is supported and at level 3 where it
        // is not. The next count holds the other level at zero, so the message cannot turn up at
        // both.
        EXPECT_EQ(capture_->Count("phone", supported ? 1 : 3, "init failed: PHONE_PROVIDER_RECORDING"), 1)
            << capture_->Dump();
        EXPECT_EQ(capture_->Count("phone", supported ? 3 : 1, ""), 0) << capture_->Dump();
        EXPECT_EQ(Model(MODEL_KIND_NODE, "other.phone"), nullptr);
    }
}

TEST_F(PhoneManagerTest, InitPublishesTheProvidersValuesAndDoneWithdrawsThem) {
    InitRecording();
    EXPECT_TRUE(Bool("other.phone.available"));
    EXPECT_EQ(Int("other.phone.status"), 2);
    EXPECT_TRUE(Bool("other.bluetooth.available"));
    EXPECT_EQ(Int("other.bluetooth.status"), 1);
    for (const char* command : {"other.phone.show_dialer", "other.phone.call", "other.phone.accept_call",
                                "other.phone.reject_call", "other.phone.hangup", "other.bluetooth.show_manager",
                                "other.bluetooth.power_on"}) {
        EXPECT_NE(Model(MODEL_KIND_CALL, command), nullptr) << command;
    }
    EXPECT_EQ(Invoke("other.phone.call", {u"555"}), 1) << "the name may be left out";
    EXPECT_EQ(Invoke("other.phone.show_dialer"), 1);
    EXPECT_EQ(Invoke("other.bluetooth.show_manager"), 1);
    // The availability and status getters of the double record nothing, so the list holds just
    // Init and the commands, in the order they were invoked.
    EXPECT_EQ(provider_->calls, (STRINGS{"Init", "Call:555", "ShowDialer", "ShowBTManager"}));
    Manager()->Done();
    EXPECT_EQ(provider_->calls.back(), "Done");
    EXPECT_EQ(Model(MODEL_KIND_NODE, "other.phone"), nullptr);
    EXPECT_EQ(Model(MODEL_KIND_NODE, "other.bluetooth"), nullptr);
    EXPECT_EQ(Manager()->HangUp(), 0) << "no provider after Done";
    // The handler writes a log line for the notices it receives, as CallStates counts, so a count
    // of zero shows that Done cut the connection.
    Notify(PHONE_ID_INCOMING);
    EXPECT_EQ(capture_->Count("OnPhoneProviderEvent"), 0) << "disconnected";
}

TEST_F(PhoneManagerTest, CallStates) {
    InitRecording();
    struct CASE {
        int32_t id;
        int32_t status;     // expected "status" afterwards
        bool available;     // expected "available" afterwards
        STRINGS events;
    };
    // The rows run in order on one manager and build on each other, so they cannot be shuffled. Id
    // 4 drops status to 0 and availability to false, and the following 3 has to bring back both.
    // Id 2 then takes away only the availability, and 12 leaves 2 and false as they were and
    // passes on a raw event.
    const CASE cases[] = {
        {3, 2, true, {"sound:0:vmc_phone", "idle"}},
        {10, 3, true, {"sound:1:vmc_phone", "incoming"}},
        {11, 4, true, {"sound:1:vmc_phone", "outgoing"}},
        {18, 5, true, {"connected"}},
        {4, 0, false, {}},
        {3, 2, true, {"sound:0:vmc_phone", "idle"}},
        {2, 2, false, {}},
        {12, 2, false, {"raw:12"}},
    };
    EVENT_LOG log;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.id);
        log.events.clear();
        Notify(c.id, "msg");
        EXPECT_EQ(Int("other.phone.status"), c.status);
        EXPECT_EQ(Bool("other.phone.available"), c.available);
        EXPECT_EQ(log.events, c.events);
    }
    EXPECT_EQ(NarrowText("other.phone.statusmsg"), "msg");

    // Ids that change nothing; 300 to 302 are not even logged.
    Notify(3);
    // The notice above carried no message and so replaced "msg". If one of the ids below stored
    // its text, statusmsg would read "other" at the end.
    log.events.clear();
    capture_->Clear();
    for (int32_t id : {24, 25, 26, 100, 300, 301, 302, 303, 304, 305, 306, 307}) {
        Notify(id, "other");
        EXPECT_EQ(Int("other.phone.status"), 2) << id;
    }
    EXPECT_EQ(log.events, STRINGS{});
    EXPECT_EQ(NarrowText("other.phone.statusmsg"), "");
    // Twelve ids are fired and 300, 301 and 302 stay out of the log, which leaves nine lines.
    EXPECT_EQ(capture_->Count("phone", 3, "PHONE_MANAGER::OnPhoneProviderEvent, id = "), 9) << capture_->Dump();
    EXPECT_EQ(capture_->Count("id = 300"), 0);
    EXPECT_EQ(capture_->Count("id = 303"), 1);
}

TEST_F(PhoneManagerTest, ADisconnectionEndsTheCallTwiceForTheSoundSystem) {
    // Switched on before Init, so the volume manager can be found whenever the phone manager looks
    // for it.
    RECORDING_VOLUME_MANAGER::Enable(true);
    InitRecording();
    // Fired before the log exists, so the ringing leaves no entries there. The volume calls it
    // caused are cleared separately.
    Notify(10, "ringing");
    EVENT_LOG log;
    RECORDING_VOLUME_MANAGER::Calls().clear();
    // The value 17 becomes the last error and the text "gone" travels with the disconnected event.
    // The status message ends as "Idle." because the disconnection passes straight into the idle
    // state. Each of the two steps reports sound state 0, so the volume manager is told twice as
    // well.
    Notify(21, "gone", {17});
    EXPECT_EQ(Int("other.phone.last_error"), 17);
    EXPECT_EQ(Int("other.phone.status"), 2);
    EXPECT_EQ(NarrowText("other.phone.statusmsg"), "Idle.");
    EXPECT_EQ(log.events, (STRINGS{"disconnected:gone", "sound:0:vmc_phone", "sound:0:vmc_phone", "idle"}));
    EXPECT_EQ(RECORDING_VOLUME_MANAGER::Calls(), (STRINGS{"InCallPhoneStateOn(0)", "InCallPhoneStateOn(0)"}));

    // Bluetooth status 2 ends the call sound even without a call.
    log.events.clear();
    RECORDING_VOLUME_MANAGER::Calls().clear();
    Notify(201, "bt", {2});
    EXPECT_EQ(log.events, STRINGS{"sound:0:vmc_phone"});
    EXPECT_EQ(Int("other.bluetooth.status"), 2);
    EXPECT_EQ(NarrowText("other.bluetooth.statusmsg"), "bt");
    Notify(201, "off", {0});
    EXPECT_FALSE(Bool("other.bluetooth.available"));
    // The list still holds the one entry from status 2, so status 0 makes Bluetooth unavailable
    // without another call to the volume manager.
    EXPECT_EQ(RECORDING_VOLUME_MANAGER::Calls(), STRINGS{"InCallPhoneStateOn(0)"});
}

TEST_F(PhoneManagerTest, TheVolumeManagerIsLeftOutWhenAbsentOrNotASeparateDevice) {
    for (const bool separate : {true, false}) {
        SCOPED_TRACE(separate);
        // Each round takes away one condition. In the first the setting is on but no volume
        // manager can be found; in the second one is there but the setting is off. Both must leave
        // the list empty while the sound event still goes out.
        RECORDING_VOLUME_MANAGER::Enable(!separate);
        config_->Set(u"phone", u"bt_sound_separate_device", separate ? u"1" : u"0");
        InitRecording();
        EVENT_LOG log;
        Notify(10);
        EXPECT_EQ(log.events, (STRINGS{"sound:1:vmc_phone", "incoming"}));
        EXPECT_EQ(RECORDING_VOLUME_MANAGER::Calls(), STRINGS{});
        // Ends the round, so the next InitRecording starts afresh with the changed setting.
        Manager()->Done();
    }
}

TEST_F(PhoneManagerTest, CalledAndCallingPartiesAreNamed) {
    InitRecording();
    struct CASE {
        const char16_t* digits;   // "contacts"."digits_to_match"
        const char16_t* dialled;  // number dialled as "Anna"
        const char16_t* reported;
        const char* name;         // "called_name" afterwards
    };
    // Both numbers are 300 digits long and agree only in the last six. A comparison that cut long
    // numbers off at the end would see ones against nines and miss the match.
    const std::u16string longA = std::u16string(294, u'1') + u"345678";
    const std::u16string longB = std::u16string(294, u'9') + u"345678";
    // Numbers are compared by their digits from the end. With 6, 003612345678 and 3612345678 both
    // end in 345678 and match. With 0 the whole numbers count, so the same pair differs, while
    // +36-1-234 and +361234 agree once the separators are dropped. 123 and 0123 are shorter than
    // six digits and differ in length, so they do not match.
    const CASE cases[] = {
        {u"6", u"0036 1 234-5678", u"+36 (1) 2345678", "Anna"},
        {u"0", u"0036 1 234-5678", u"+36 (1) 2345678", ""},
        {u"0", u"+36-1-234", u"+361234", "Anna"},
        {u"6", u"123", u"0123", ""},
        {u"6", longA.c_str(), longB.c_str(), "Anna"},
        {u"6", u"", u"", "Anna"},  // two empty numbers match
    };
    EVENT_LOG log;
    for (const CASE& c : cases) {
        SCOPED_TRACE(Narrow(WSTRING::ConstructCopy(c.dialled)));
        config_->Set(u"contacts", u"digits_to_match", c.digits);
        // Dialling stores the number with the name Anna. The notice below reports a number alone,
        // and the manager adds the name if the two match.
        Invoke("other.phone.call", {c.dialled, u"Anna"});
        Notify(23, "", {}, {c.reported});
        EXPECT_EQ(WideText("other.phone.called_name"), c.name);
        // The number is shown as reported, not as it was dialled.
        EXPECT_EQ(WideText("other.phone.called_number"), Narrow(WSTRING::ConstructCopy(c.reported)));
    }
    EXPECT_EQ(log.events.front(), "called:+36 (1) 2345678/Anna") << "the event carries the resolved name";

    // A caller named by its number shows no name, and clears the called party.
    log.events.clear();
    Notify(22, "", {}, {u"+3612", u"+3612"});
    EXPECT_EQ(WideText("other.phone.caller_name"), "");
    EXPECT_EQ(WideText("other.phone.caller_number"), "+3612");
    EXPECT_EQ(WideText("other.phone.called_number"), "");
    // Only the model drops the repeated number; the event still carries it as the name.
    EXPECT_EQ(log.events, STRINGS{"caller:+3612/+3612"});
    Notify(22, "", {}, {u"+3612", u"Bob"});
    EXPECT_EQ(WideText("other.phone.caller_name"), "Bob");

    // The idle state forgets the dialled party.
    Invoke("other.phone.call", {u"777", u"Anna"});
    // 777 is reported exactly as it was dialled, so the empty name below comes from this idle
    // notice and not from a failed match.
    Notify(3);
    Notify(23, "", {}, {u"777"});
    EXPECT_EQ(WideText("other.phone.called_name"), "");
}

TEST_F(PhoneManagerTest, CommandsResetTheLastError) {
    InitRecording();
    const char* commands[] = {"other.phone.call", "other.phone.accept_call", "other.phone.reject_call",
                              "other.phone.hangup"};
    for (const char* command : commands) {
        // The error is set again for each command and checked first, so a reset by one command
        // cannot hide that the next one does none.
        Notify(21, "", {9});
        ASSERT_EQ(Int("other.phone.last_error"), 9);
        Invoke(command, std::string(command) == "other.phone.call" ? std::vector<std::u16string>{u"1", u"A"}
                                                                    : std::vector<std::u16string>{});
        EXPECT_EQ(Int("other.phone.last_error"), 0) << command;
    }
    // Shows that the commands also reached the provider and did not merely clear the error.
    EXPECT_EQ(provider_->calls, (STRINGS{"Init", "Call:1", "AcceptCall", "RejectCall", "HangUp"}));
}

TEST_F(PhoneManagerTest, BluetoothPowerTakesADecimalOneAndOnlyWhileAvailable) {
    InitRecording();
    for (const char16_t* argument : {u"1", u"x", u"0", u"01", u"", u"1x"}) Invoke("other.bluetooth.power_on", {argument});
    // Six arguments give only three switches, so an argument that is not accepted is dropped and
    // does not count as "off".
    EXPECT_EQ(provider_->calls, (STRINGS{"Init", "SwitchBluetooth(1)", "SwitchBluetooth(0)", "SwitchBluetooth(1)"}));
    Notify(201, "", {0});
    Invoke("other.bluetooth.power_on", {u"1"});
    // Init and the three switches above make four, so the last command added nothing.
    EXPECT_EQ(provider_->calls.size(), 4u) << "Bluetooth unavailable";
}

TEST_F(PhoneManagerTest, SimulatedCallsAndMessages) {
    InitRecording();
    Manager()->SimulateCall();
    ASSERT_EQ(provider_->calls.size(), 2u);
    const std::string call = provider_->calls.back();
    ASSERT_EQ(call.rfind("SimulateIncomingCall:", 0), 0u) << call;
    const std::string digits = call.substr(std::string("SimulateIncomingCall:").size());
    // Without a configured sender the number is made up, so only its form can be checked: eight
    // decimal digits.
    EXPECT_EQ(digits.size(), 8u) << digits;
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << digits;

    config_->Set(u"debug", u"phone_sender", u"+4711");
    config_->Set(u"debug", u"phone_sms_cmd", u"hello");
    Manager()->SimulateCall();
    Manager()->SimulateMessage();
    // Entries 0 and 1 are Init and the made-up call, so the configured sender and text start at 2.
    EXPECT_EQ(provider_->calls[2], "SimulateIncomingCall:+4711");
    EXPECT_EQ(provider_->calls[3], "SimulateIncomingMessage:+4711|hello");

    // These ids bring the incoming, outgoing and connected states. While a call is under way
    // SimulateCall hangs it up instead of starting another.
    for (int32_t id : {10, 11, 18}) {
        Notify(id);
        provider_->calls.clear();
        Manager()->SimulateCall();
        EXPECT_EQ(provider_->calls, STRINGS{"HangUp"}) << id;
    }
    Notify(4);
    provider_->calls.clear();
    Manager()->SimulateCall();
    EXPECT_EQ(provider_->calls, STRINGS{}) << "no phone";

    config_->Remove("debug", "phone_sender");
    config_->Remove("debug", "phone_sms_cmd");
    Manager()->SimulateMessage();
    ASSERT_EQ(provider_->calls.size(), 1u) << "Bluetooth is still available";
    const std::string message = provider_->calls[0];
    const size_t bar = message.find('|');
    // The two cuts are equal only if the bar stands right there, so the made-up sender has to be
    // as long as a plus sign and eight more characters.
    EXPECT_EQ(message.substr(0, bar), message.substr(0, std::string("SimulateIncomingMessage:+").size() + 8));
    const std::string text = message.substr(bar + 1);
    // The made-up text has 16 to 115 characters, all of them capital letters or spaces.
    EXPECT_GE(text.size(), 16u);
    EXPECT_LT(text.size(), 116u);
    EXPECT_EQ(text.find_first_not_of(" ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << text;
}

}  // namespace
