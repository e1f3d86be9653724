// The event server: lookups by key and by class name, placeholders taken
// over by typed event objects, connection lists, and the registration.
#include "kvcore/implementation/event_server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "basic/implementation_registry.h"
#include "kvcore/implementation/connection_list.h"
#include "kvcore/implementation/event_connections.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/repository.h"

namespace event_server_test {

namespace {

CSTRING Text(const char* text) { return CSTRING::ConstructCopy(text); }

// Records calls as "name" (no payload) or "name:value".
struct RECORDER {
    std::vector<std::string> calls;
};

// A listener with one handler for each kind of callback. The text it records shows which handler
// ran: "a" came without a payload, "a:0" with one. The payload handlers dereference their
// argument, so a fire with a null payload must not reach them.
struct NAMED {
    RECORDER* recorder;
    std::string name;

    void OnPlain() { recorder->calls.push_back(name); }
    void OnEmpty(const EMPTY_EVENT_PAYLOAD* payload) {
        recorder->calls.push_back(name + ":" + std::to_string(payload->zero));
    }
    void OnInt(const int32_t* value) { recorder->calls.push_back(name + ":" + std::to_string(*value)); }
};

typedef std::vector<std::string> NAMES;

TEST(EventServer, FindNeverInsertsGetEntryInsertsAnEmptyEntry) {
    EVENT_SERVER server;
    EXPECT_EQ(server.Find(Text("UNKNOWN_EVENT::GetName()")), nullptr);
    EXPECT_EQ(server.GetEntryCount(), 0u);

    // The result is a reference to the slot itself, so a second call for the same key has to give
    // the same address. The slot counts as an entry while it is null, yet Find still reports
    // nothing for it.
    EVENT_BASE*& entry = server.GetEntry(Text("UNKNOWN_EVENT::GetName()"));
    EXPECT_EQ(entry, nullptr);
    EXPECT_EQ(server.GetEntryCount(), 1u);
    EXPECT_EQ(&server.GetEntry(Text("UNKNOWN_EVENT::GetName()")), &entry);
    EXPECT_EQ(server.Find(Text("UNKNOWN_EVENT::GetName()")), nullptr);
    EXPECT_EQ(server.Find(Text("OTHER_EVENT::GetName()")), nullptr);
    EXPECT_EQ(server.GetEntryCount(), 1u);

    // The class name makes the key; keys are case-sensitive.
    EVENT_BASE* upper = server.GetEventByClassName(Text("SOME_EVENT"));
    ASSERT_NE(upper, nullptr);
    EXPECT_TRUE(upper->IsPlaceholder());
    EXPECT_EQ(server.Find(Text("SOME_EVENT::GetName()")), upper);
    EXPECT_EQ(server.GetEventByClassName(Text("SOME_EVENT")), upper);
    EVENT_BASE* lower = server.GetEventByClassName(Text("some_event"));
    EXPECT_NE(lower, upper);
    // One empty slot plus one placeholder for each spelling of the name; the repeated lookups
    // added nothing.
    EXPECT_EQ(server.GetEntryCount(), 3u);
}

TEST(EventServer, APlaceholderListenerKeepsItsPlaceAndHolderAfterTheTypedTakeover) {
    EVENT_SERVER server;
    RECORDER recorder;
    NAMED early50{&recorder, "early 50"}, early100{&recorder, "early 100"}, typed75{&recorder, "typed 75"};

    CALLBACK_HOLDER h50, h100, h75;
    // Connected before the listener of priority 50, so the order seen later must come from the
    // priorities and not from the order of connecting. Connecting by class name also creates the
    // placeholder.
    EXPECT_EQ(server.Connect(&h100, Text("BATTERY_LOW_EVENT"), NewCallback(&early100, &NAMED::OnPlain), nullptr, 100),
              &h100);
    server.Connect(&h50, Text("BATTERY_LOW_EVENT"), NewCallback(&early50, &NAMED::OnPlain), nullptr, 50);
    EVENT_BASE* placeholder = server.Find(Text("BATTERY_LOW_EVENT::GetName()"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->IsPlaceholder());
    // The holder names the object it was connected to. It keeps naming the placeholder after the
    // takeover, which is what the later resets of h50 and h100 depend on.
    EXPECT_EQ(h100.owner, placeholder);

    // Asking for the typed object replaces the placeholder under the same key and moves its two
    // connections over. The old object stays alive and linked in both directions, so holders that
    // name it can still find their connections. From here on, lookups by key, by class name and by
    // type all give the typed object.
    BATTERY_LOW_EVENT* typed = BATTERY_LOW_EVENT::GetSignal(&server);
    ASSERT_NE(typed, nullptr);
    EXPECT_NE(static_cast<EVENT_BASE*>(typed), placeholder);
    EXPECT_FALSE(typed->IsPlaceholder());
    EXPECT_EQ(typed->GetPredecessor(), placeholder);
    EXPECT_EQ(placeholder->GetSuccessor(), typed);
    EXPECT_EQ(server.Find(Text("BATTERY_LOW_EVENT::GetName()")), typed);
    EXPECT_EQ(server.GetEventByClassName(Text("BATTERY_LOW_EVENT")), typed);
    EXPECT_EQ(BATTERY_LOW_EVENT::GetSignal(&server), typed);
    EXPECT_TRUE(placeholder->GetConnections().IsEmpty());
    EXPECT_EQ(typed->GetConnections().count, 2);

    // Priority 75 falls between the two moved connections, so the fire below shows that old and
    // new ones share one ordered list. Listeners connected by name are still called without the
    // payload.
    BATTERY_LOW_EVENT::Connect(&server, &h75, NewCallback(&typed75, &NAMED::OnEmpty), nullptr, 75);
    EMPTY_EVENT_PAYLOAD payload;
    BATTERY_LOW_EVENT::Fire(typed, &payload);
    EXPECT_EQ(recorder.calls, (NAMES{"early 50", "typed 75:0", "early 100"}));

    // The placeholder's holder reaches the connection through the successor.
    h50.Reset(2);
    // Three connections were linked before the reset: 50, 75 and 100.
    EXPECT_EQ(typed->GetConnections().count, 2);
    recorder.calls.clear();
    BATTERY_LOW_EVENT::Fire(typed, &payload);
    EXPECT_EQ(recorder.calls, (NAMES{"typed 75:0", "early 100"}));

    // Also during a typed fire: marked there, purged at its end.
    recorder.calls.clear();
    struct DROP {
        CALLBACK_HOLDER* holder;
        static void Run(DROP* drop, const EMPTY_EVENT_PAYLOAD*) { drop->holder->Reset(0); }
    } drop{&h100};
    // Priority 1 puts this listener first, so it drops the connection of priority 100 before the
    // fire gets there. The call list therefore lacks "early 100", and the purge takes the count
    // from three to two.
    CALLBACK_HOLDER hDrop;
    BATTERY_LOW_EVENT::Connect(&server, &hDrop, NewCallback(&drop, &DROP::Run), nullptr, 1);
    BATTERY_LOW_EVENT::Fire(typed, &payload);
    EXPECT_EQ(recorder.calls, (NAMES{"typed 75:0"}));
    EXPECT_EQ(typed->GetConnections().count, 2);

    h75.Reset(0);
    hDrop.Reset(0);
    EXPECT_TRUE(typed->GetConnections().IsEmpty());
}

TEST(EventServer, APlaceholderFiresWithoutPayloadAndSkipsPayloadListeners) {
    EVENT_SERVER server;
    RECORDER recorder;
    NAMED plain{&recorder, "plain"}, withPayload{&recorder, "payload"};
    EVENT_BASE* placeholder = server.GetEventByClassName(Text("TIMEFORMAT_CHANGED_EVENT"));
    CALLBACK_HOLDER h1, h2;
    // The 1 goes with a callback that takes a payload. FireDefault on a placeholder has no payload
    // to give, and OnInt would dereference it, so this listener has to be passed over although its
    // priority of 10 puts it first.
    EVENT_BASE::ConnectCallback(placeholder, &h1, NewCallback(&withPayload, &NAMED::OnInt), 1, nullptr, 10);
    server.Connect(&h2, Text("TIMEFORMAT_CHANGED_EVENT"), NewCallback(&plain, &NAMED::OnPlain), nullptr, 20);
    placeholder->FireDefault();
    placeholder->FireDefault();
    // One entry for each of the two fires, both from the listener without a payload.
    EXPECT_EQ(recorder.calls, (NAMES{"plain", "plain"}));
    h1.Reset(0);
    h2.Reset(0);
}

// Every event type: its key, its accessor, and what FireDefault delivers.
class EventTypesTest : public ::testing::Test {
protected:
    // Runs the same checks for one event type on a server of its own, so no connection carries
    // over between types. `className` must be the spelling of EVENT, because the key is built from
    // it; `expectedDefault` lists the calls of one FireDefault, each followed by a semicolon.
    template <typename EVENT>
    void Check(const char* className, const std::string& expectedDefault) {
        SCOPED_TRACE(className);
        EVENT_SERVER server;
        const std::string key = std::string(className) + "::GetName()";
        EXPECT_EQ(EVENT::GetName(), key);

        // A listener by class name first, then one with the payload.
        RECORDER recorder;
        NAMED byName{&recorder, "by name"};
        CALLBACK_HOLDER h0, h1;
        // Connects while no typed object exists, so every type also goes through the takeover from
        // a placeholder.
        server.Connect(&h0, Text(className), NewCallback(&byName, &NAMED::OnPlain), nullptr, 100);
        EVENT* event = EVENT::GetSignal(&server);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(server.Find(Text(key.c_str())), event);
        PAYLOAD_LISTENER<typename EVENT::PAYLOAD> listener{&recorder};
        // Priority 50 runs before the listener by name at 100, so a default that reaches both
        // reads "payload 0;by name;".
        EVENT::Connect(&server, &h1, NewCallback(&listener, &PAYLOAD_LISTENER<typename EVENT::PAYLOAD>::On), nullptr,
                       50);

        // For a type without a default, neither listener may be called, not even the one that
        // takes no payload.
        event->FireDefault();
        std::string delivered;
        for (const std::string& call : recorder.calls) delivered += call + ";";
        EXPECT_EQ(delivered, expectedDefault);
        h0.Reset(0);
        h1.Reset(0);

        // Firing without listeners returns; the object stays.
        EVENT::Fire(event, nullptr);
        EXPECT_EQ(EVENT::GetSignal(&server), event);
    }

    // Accepts the payload of whichever event type is under test. A null pointer is recorded as
    // "null" instead of being dereferenced.
    template <typename PAYLOAD>
    struct PAYLOAD_LISTENER {
        RECORDER* recorder;
        void On(const PAYLOAD* payload) { recorder->calls.push_back(payload ? Describe(payload) : "null"); }
        // Overload resolution prefers this function to the template for an int32_t payload, so the
        // value itself is recorded. Other payload types give just "payload".
        static std::string Describe(const int32_t* value) { return "payload " + std::to_string(*value); }
        template <typename OTHER>
        static std::string Describe(const OTHER*) {
            return "payload";
        }
    };
};

TEST_F(EventTypesTest, EachTypeHasItsKeyAndOnlyTheReleaseCheckerFailureFiresADefault) {
    const std::string none;
// The class name is made from the type argument, so the two cannot differ.
#define CHECK_TYPE(NAME) Check<NAME>(#NAME, none)
    CHECK_TYPE(POWER_BEFORE_SUSPEND_EVENT);
    CHECK_TYPE(POWER_RESUME_EVENT);
    CHECK_TYPE(POWER_ON_BATTERY_EVENT);
    CHECK_TYPE(POWER_ON_AC_EVENT);
    CHECK_TYPE(BATTERY_NORMAL_EVENT);
    CHECK_TYPE(BATTERY_FULL_EVENT);
    CHECK_TYPE(SHUTDOWN_BY_CRITICAL_BATTERY_EVENT);
    CHECK_TYPE(BATTERY_CRITICAL_EVENT);
    CHECK_TYPE(BATTERY_LOW_EVENT);
    CHECK_TYPE(TIME_ZONE_MANAGER_SETTING_CHANGED_EVENT);
    CHECK_TYPE(CURRENT_TIMEZONE_VALIDITY_CHANGED_EVENT);
    CHECK_TYPE(CURRENT_TIMEZONE_CHANGED_EVENT);
    CHECK_TYPE(THEME_CHANGED_EVENT);
    CHECK_TYPE(APPLICATION_LOST_FOCUS_EVENT);
    CHECK_TYPE(APPLICATION_FOCUSED_EVENT);
    CHECK_TYPE(APPLICATION_RESTORED_EVENT);
    CHECK_TYPE(APPLICATION_MINIMIZED_EVENT);
    CHECK_TYPE(APPLICATION_CLOSE);
    CHECK_TYPE(EXT_BACKLIGHT_EVENT);
    CHECK_TYPE(EXT_BACKLIGHT_DAY_EVENT);
    CHECK_TYPE(EXT_BACKLIGHT_NIGHT_EVENT);
    CHECK_TYPE(TOUCH_EVENT);
    CHECK_TYPE(POWER_INFO_CHANGE_EVENT);
    CHECK_TYPE(POWER_STATUS_CHANGE_EVENT);
    CHECK_TYPE(POSITION_CHANGED_EVENT);
    CHECK_TYPE(UTC_CHANGED_EVENT);
    CHECK_TYPE(UTC_JUMP_EVENT);
    CHECK_TYPE(TIME_CHANGED_EVENT);
    CHECK_TYPE(NIGHTMODE_CHANGED_EVENT);
    CHECK_TYPE(ORIENTATION_CHANGED_EVENT);
    CHECK_TYPE(RELEASECHECKER_CHECK_EVENT);
    CHECK_TYPE(OVU_VERSION_CHANGED_EVENT);
    CHECK_TYPE(CONTENT_CHANGED_EVENT);
    CHECK_TYPE(SHUTDOWN_INITIATED);
    CHECK_TYPE(PERFORMANCE_MODE_CHANGED);
    CHECK_TYPE(FILE_CHECKSUM_ERROR_EVENT);
    CHECK_TYPE(FILE_RENAME_ERROR_EVENT);
    CHECK_TYPE(FILE_DISAPPEARED_ERROR_EVENT);
#undef CHECK_TYPE
    // The integer 0 to payload listeners; listeners by name without arguments.
    Check<RELEASECHECKER_FAILED_EVENT>("RELEASECHECKER_FAILED_EVENT", "payload 0;by name;");
}

TEST(EventServer, TypedPayloadsReachTheirListeners) {
    EVENT_SERVER server;
    struct CLOSE_LISTENER {
        std::vector<int32_t> codes;
        void OnClose(const int32_t* code) { codes.push_back(*code); }
    } closeListener;
    struct SHUTDOWN_LISTENER {
        int32_t reason = 0, closeCode = 0;
        // A static function whose first parameter is the bound object; NewCallback takes this form
        // as well as member functions.
        static void On(SHUTDOWN_LISTENER* self, const SHUTDOWN_INITIATED_PAYLOAD* payload) {
            self->reason = payload->reason;
            self->closeCode = payload->closeCode;
        }
    } shutdownListener;
    // Declared after the server and the listeners, so it is destroyed before them and disconnects
    // while they still exist.
    CONNECTION_LIST connections;
    CALLBACK_HOLDER holder;
    APPLICATION_CLOSE::Connect(&server, &holder, NewCallback(&closeListener, &CLOSE_LISTENER::OnClose), &connections,
                               100);
    // Reuses the holder of the first connection. That one is not lost, because the list keeps its
    // own copy of each holder.
    SHUTDOWN_INITIATED::Connect(&server, &holder, NewCallback(&shutdownListener, &SHUTDOWN_LISTENER::On), &connections,
                                100);
    const int32_t code = -7;
    APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(&server), &code);
    const SHUTDOWN_INITIATED_PAYLOAD shutdown{3, 9};
    SHUTDOWN_INITIATED::Fire(SHUTDOWN_INITIATED::GetSignal(&server), &shutdown);
    EXPECT_EQ(closeListener.codes, std::vector<int32_t>{-7});
    EXPECT_EQ(shutdownListener.reason, 3);
    EXPECT_EQ(shutdownListener.closeCode, 9);
    // Without a server nothing is connected and the callback is not leaked.
    CALLBACK_HOLDER none(nullptr, &holder);
    // The holder starts with a non-null cookie, so the checks below show that Connect empties it
    // and does not just leave it alone.
    APPLICATION_CLOSE::Connect(nullptr, &none, NewCallback(&closeListener, &CLOSE_LISTENER::OnClose), nullptr, 100);
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(none.cookie, nullptr);
}

// --- CONNECTION_LIST --------------------------------------------------------

TEST(ConnectionList, ClearingDisconnectsEveryRecordedHolderOnceWhateverTheCode) {
    // The result must be the same for each of these codes.
    for (int code : {0, 1, 2, 4}) {
        SCOPED_TRACE(code);
        EVENT_SERVER server;
        RECORDER recorder;
        NAMED a{&recorder, "a"}, b{&recorder, "b"}, other{&recorder, "other"};
        CONNECTION_LIST list;
        CALLBACK_HOLDER holder, otherHolder;
        EXPECT_TRUE(list.IsEmpty());
        list.Clear(code);  // nothing recorded, nothing happens

        // Two connections go through the same holder, which ends up naming just the second.
        // Clearing can reach the first one only through the copy in the list.
        BATTERY_LOW_EVENT::Connect(&server, &holder, NewCallback(&a, &NAMED::OnEmpty), &list, 100);
        // The typed object exists already, so connecting by class name adds to it and makes no
        // placeholder; that is why the count below is 3.
        server.Connect(&holder, Text("BATTERY_LOW_EVENT"), NewCallback(&b, &NAMED::OnPlain), &list, 100);
        // Not recorded in the list, so it must survive each Clear.
        BATTERY_LOW_EVENT::Connect(&server, &otherHolder, NewCallback(&other, &NAMED::OnEmpty), nullptr, 100);
        BATTERY_LOW_EVENT* event = BATTERY_LOW_EVENT::GetSignal(&server);
        EXPECT_FALSE(list.IsEmpty());
        EXPECT_EQ(event->GetConnections().count, 3);

        list.Clear(code);
        EXPECT_TRUE(list.IsEmpty());
        EXPECT_EQ(event->GetConnections().count, 1);
        // A second Clear finds nothing recorded and must leave the remaining connection alone.
        list.Clear(code);
        EXPECT_EQ(event->GetConnections().count, 1);
        EMPTY_EVENT_PAYLOAD payload;
        BATTERY_LOW_EVENT::Fire(event, &payload);
        EXPECT_EQ(recorder.calls, NAMES{"other:0"});
        otherHolder.Reset(0);
    }
}

TEST(ConnectionList, ItsDestructorDisconnectsAndAPlaceholderHolderStillWorks) {
    EVENT_SERVER server;
    RECORDER recorder;
    NAMED a{&recorder, "a"};
    {
        // Lives in an inner block so that its destructor runs while the server still exists and
        // the result can be checked.
        CONNECTION_LIST list;
        CALLBACK_HOLDER holder;
        server.Connect(&holder, Text("THEME_CHANGED_EVENT"), NewCallback(&a, &NAMED::OnPlain), &list, 100);
        // The typed object takes over; the list's copy names the placeholder.
        const uint8_t flag = 1;
        THEME_CHANGED_EVENT::Fire(THEME_CHANGED_EVENT::GetSignal(&server), &flag);
        // The listener was connected by name, so it is called without the flag and records plain
        // "a".
        EXPECT_EQ(recorder.calls, NAMES{"a"});
    }
    // The list's copy still named the placeholder, so the disconnection had to go through its
    // successor to reach the typed object.
    EXPECT_TRUE(THEME_CHANGED_EVENT::GetSignal(&server)->GetConnections().IsEmpty());
}

// --- EVENT_CONNECTIONS ------------------------------------------------------

// Connections to the global server: reset while it lives; once it is gone
// (a service destroyed after it) they are dropped without touching it.
TEST(EventConnections, DisconnectWhileTheServerLivesAndForgetOnceItIsGone) {
    // Both orders of destruction are covered: first the connections go before the server, then the
    // server goes before the connections.
    for (bool serverGoesFirst : {false, true}) {
        SCOPED_TRACE(serverGoesFirst);
        std::unique_ptr<EVENT_SERVER> server(new EVENT_SERVER);
        // The connections below take their server from the global pointer, so it has to be set
        // before they are created.
        EVENT_SERVER::SetGlobal(server.get());
        RECORDER recorder;
        NAMED a{&recorder, "a"};
        {
            EVENT_CONNECTIONS connections;
            CALLBACK_HOLDER holder;
            ASSERT_EQ(connections.Server(), server.get());
            BATTERY_LOW_EVENT::Connect(connections.Server(), &holder, NewCallback(&a, &NAMED::OnEmpty),
                                       connections.List(), 100);
            BATTERY_LOW_EVENT* event = BATTERY_LOW_EVENT::GetSignal(server.get());
            EXPECT_EQ(event->GetConnections().count, 1);
            if (serverGoesFirst) {
                // Destroying the server clears the global pointer too, without a call to
                // SetGlobal. `event` dangles from here on and is not used again in this branch;
                // the connections are destroyed at the end of the block with no server left.
                server.reset();
                EXPECT_EQ(GetGlobalEventServer(), nullptr);
            } else {
                connections.Clear(0);
                EXPECT_TRUE(connections.List()->IsEmpty());
                EXPECT_EQ(event->GetConnections().count, 0);
            }
        }
        EXPECT_TRUE(recorder.calls.empty());
        // In the first round the server is still alive here. The global pointer is cleared before
        // the unique_ptr deletes it at the end of the loop body.
        EVENT_SERVER::SetGlobal(nullptr);
    }
}

// --- Registration -----------------------------------------------------------

TEST(EventServerRegistration, IsDeclaredInRegistryZeroWithItsStartupHook) {
    IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, true);
    ASSERT_NE(registry, nullptr);
    const IMPL_ENTRY* found = nullptr;
    for (uint32_t i = 0; i < registry->GetImplementationCount(); ++i) {
        const IMPL_ENTRY& entry = registry->GetImplementations()[i];
        if (std::string(entry.name) == "EVENT_SERVER") found = &entry;
    }
    ASSERT_NE(found, nullptr);
    // Compares addresses: the entry must refer to the same name object that IEVENT_SERVER::NAME()
    // returns, not merely to equal text.
    EXPECT_EQ(found->holder, &IEVENT_SERVER::NAME());
    EXPECT_STREQ(found->holder->text, "IEVENT_SERVER::NAME()");
    EXPECT_EQ(found->flags, 72);
    bool hook = false;
    for (uint32_t i = 0; i < registry->GetHookCount(); ++i) {
        const INIT_HOOK& h = registry->GetHooks()[i];
        // The function and the order must match in the same hook; two hooks that each match in one
        // of them do not count.
        hook = hook || (h.function == &AcquireEventServerEarly && h.order == 2);
    }
    EXPECT_TRUE(hook);
}

TEST(EventServerRegistration, TheRepositoryMakesTheGlobalServerAndDestroysItAtTheEnd) {
    // The test needs a process without a global server, so an earlier test that leaves one behind
    // fails here.
    EXPECT_EQ(GetGlobalEventServer(), nullptr);
    MODULE_RECORD executable{nullptr, WSTRING::ConstructLiteral(u"NA"), WSTRING::ConstructLiteral(u"Executable")};
    {
        REPOSITORY repository(&executable);
        // Called directly, so the test does not depend on the start-up job running the hook.
        AcquireEventServerEarly(&repository);
        IEVENT_SERVER* global = GetGlobalEventServer();
        ASSERT_NE(global, nullptr);
        // The hook gave its reference back; the instance stays.
        SERVICE_OBJECT* peeked = repository.PeekService(IEVENT_SERVER::NAME());
        EXPECT_EQ(peeked, global);
        // Peeking hands out a reference as well, so it is given back like one from GetService.
        repository.ReleaseService(IEVENT_SERVER::NAME(), peeked);
        EXPECT_EQ(repository.GetImplementationName(global).Compare("EVENT_SERVER"), 0);

        // A second instance must not take over the global pointer when it is created, nor clear it
        // when it is destroyed.
        IEVENT_SERVER* other = global->CreateInstance();
        ASSERT_NE(other, nullptr);
        EXPECT_NE(other, global);
        EXPECT_EQ(GetGlobalEventServer(), global);
        other->Destroy();
        EXPECT_EQ(GetGlobalEventServer(), global);

        CALLBACK_HOLDER holder;
        RECORDER recorder;
        NAMED a{&recorder, "a"};
        APPLICATION_CLOSE::Connect(GetGlobalEventServer(), &holder, NewCallback(&a, &NAMED::OnInt), nullptr, 100);
        const int32_t code = 5;
        APPLICATION_CLOSE::Fire(APPLICATION_CLOSE::GetSignal(GetGlobalEventServer()), &code);
        EXPECT_EQ(recorder.calls, NAMES{"a:5"});
        // Disconnects while the server lives; the repository destroys it at the end of this block.
        holder.Reset(2);
    }
    EXPECT_EQ(GetGlobalEventServer(), nullptr);
}

#ifndef NDEBUG
// Built only when NDEBUG is not defined, because the thread check exists in debug builds.
TEST(EventServerDeathTest, UseFromAnotherThreadStopsInDebugBuilds) {
    EVENT_SERVER server;
    BATTERY_LOW_EVENT* event = BATTERY_LOW_EVENT::GetSignal(&server);
    // The statement runs in a child process, so its death leaves this process and its server
    // intact. The thread is started inside the statement so that it exists in the child, and the
    // regular expression is matched against what the child writes to stderr.
    EXPECT_DEATH(
        {
            std::thread other([&] {
                EMPTY_EVENT_PAYLOAD payload;
                BATTERY_LOW_EVENT::Fire(event, &payload);
            });
            other.join();
        },
        "off its thread");
}
#endif

}  // namespace

}  // namespace event_server_test
