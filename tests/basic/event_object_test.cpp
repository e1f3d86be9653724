/*
 * Checks the event object: callables register and get a number, a trigger calls them in order of
 * registration with the event as first argument, and a default handler runs after them. Listeners
 * may stop the remaining ones, prevent the default, unregister others or release the event while
 * it is firing, and these tests do so from inside the calls. The fixture's callables write their
 * labels into one shared log, so its order is the order of the calls. Their deletions are counted
 * too, so lost references show up at teardown.
 */
#include "basic/event_object.h"

#include "basic/base_atoms.h"
#include "tests/basic/script_object_fakes.h"

#include <gtest/gtest.h>

using namespace script_fakes;

namespace {

// An event with listeners A and B and a default handler, all logging into
// one list.
class EventObjectTest : public ::testing::Test {
protected:
    // Registers nothing yet. The test holds one reference to each of the four objects, which
    // TearDown gives back.
    void Build(bool cancellable) {
        event = new EVENT_OBJECT(cancellable);
        for (RECORDING_CALLABLE** slot : {&a, &b, &handler}) {
            *slot = new RECORDING_CALLABLE(&deletions);
            (*slot)->log = &log;
        }
        a->label = "A";
        b->label = "B";
        handler->label = "default";
    }
    // Expects an event that has handed out no numbers, since A must become 1 and B 2. Clear gives
    // back the variant's reference, so the handler is then held by the test and the event.
    void RegisterAll() {
        EXPECT_EQ(Call(event, ATOM_REGISTER, {a}).results, "1");
        EXPECT_EQ(Call(event, ATOM_REGISTER, {b}).results, "2");
        VARIANT value;
        value.SetObject(handler);
        EXPECT_TRUE(event->SetProperty(ATOM_DEFAULT, value));
        value.Clear();
    }
    // Also called by hand between table cases, so it does nothing when no event is built and
    // resets the fields for the next Build. The event goes first and drops its references; the
    // callables can then reach zero. A test that has released a callable itself sets its pointer
    // to null.
    void TearDown() override {
        if (event == nullptr) return;
        for (DYNAMIC_OBJECT* object : {static_cast<DYNAMIC_OBJECT*>(event), static_cast<DYNAMIC_OBJECT*>(a),
                                       static_cast<DYNAMIC_OBJECT*>(b), static_cast<DYNAMIC_OBJECT*>(handler)}) {
            if (object != nullptr) object->Release();
        }
        EXPECT_EQ(deletions, 3);   // every callable exactly once
        event = nullptr;
        a = b = handler = nullptr;
        deletions = 0;
    }
    // Calls an event method from inside a listener.
    static int32_t CallOn(EVENT_OBJECT* target, uint32_t member, int32_t* answer) {
        // An empty result is stored as -1, which keeps it apart from the answers 0 and 1.
        const CALL_RESULT result = Call(target, member, {});
        if (answer != nullptr) *answer = result.results.empty() ? -1 : std::stoi(result.results);
        return 0;
    }

    EVENT_OBJECT* event = nullptr;
    RECORDING_CALLABLE* a = nullptr;
    RECORDING_CALLABLE* b = nullptr;
    RECORDING_CALLABLE* handler = nullptr;
    std::vector<std::string> log;
    int deletions = 0;
};

TEST_F(EventObjectTest, RegisteringTwiceGivesANumberThenZero) {
    Build(false);
    EXPECT_EQ(Call(event, ATOM_REGISTER, {a}).results, "1");
    EXPECT_EQ(Call(event, ATOM_REGISTER, {a}).results, "0");
    b->hasWhich = a->hasWhich = true;
    b->which = a->which = 9;
    EXPECT_EQ(Call(event, ATOM_REGISTER, {b}).results, "0");   // equal by "__WHICH"
    b->which = 10;
    // The refused attempts used up no number, so B gets 2. They added no reference either: A has
    // the test's and the event's.
    EXPECT_EQ(Call(event, ATOM_REGISTER, {b}).results, "2");
    EXPECT_EQ(a->GetRefCount(), 2u);

    // A wrong argument returns no result at all, whereas a duplicate returns one result, 0.
    const CALL_RESULT notCallable = Call(event, ATOM_REGISTER, {"text"});
    EXPECT_EQ(notCallable.returned, 0);
    EXPECT_EQ(notCallable.results, "");
    EXPECT_EQ(Call(event, ATOM_REGISTER, {}).returned, 0);
    EXPECT_EQ(event->GetListenerCount(), 2);
}

TEST_F(EventObjectTest, EveryListenerGetsTheEventFirstAndCopiesOfTheArguments) {
    Build(false);
    RegisterAll();
    const CALL_RESULT result = Call(event, ATOM_TRIGGER, {5, "five"});
    EXPECT_EQ(result.returned, 1);
    EXPECT_EQ(result.results, "1");
    EXPECT_TRUE(result.sentinelIntact);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "default"}));
    for (RECORDING_CALLABLE* callee : {a, b, handler}) {
        ASSERT_EQ(callee->calls.size(), 1u);
        EXPECT_EQ(callee->calls[0], (std::vector<std::string>{"obj", "5", "five"}));
        EXPECT_EQ(callee->firstArgObjects, (std::vector<DYNAMIC_OBJECT*>{event}));
    }
    EXPECT_EQ(Call(event, ATOM_META_CALL, {}).results, "1");   // "__call" triggers too
    EXPECT_EQ(log.size(), 6u);
    // The event was passed to six calls as an argument, and all those references have been given
    // back.
    EXPECT_EQ(event->GetRefCount(), 1u);
}

TEST_F(EventObjectTest, ListenerTriggeringItsOwnEventGetsZero) {
    Build(false);
    int32_t nested = -1;
    // The inner trigger answers 0 and calls nobody. Otherwise A would trigger again from each
    // nested call without end, and the log would show more than one round.
    a->action = [this, &nested](CALL_ARGS&) {
        const CALL_RESULT result = Call(event, ATOM_TRIGGER, {});
        nested = std::stoi(result.results);
        return 0;
    };
    RegisterAll();
    EXPECT_EQ(Call(event, ATOM_TRIGGER, {}).results, "1");
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "default"}));
    EXPECT_FALSE(event->IsFiring());
}

TEST_F(EventObjectTest, PropagationAndDefaultControl) {
    struct Case {
        bool cancellable;
        uint32_t method;
        int32_t answer;
        std::vector<std::string> log;
    };
    // Stopping propagation skips B but still runs the default; preventing the default skips the
    // handler but not B. An event that isn't cancellable answers 0 and carries on as if not asked.
    const Case cases[] = {
        {true, ATOM_STOP_PROPAGATION, 1, {"A", "default"}},
        {true, ATOM_PREVENT_DEFAULT, 1, {"A", "B"}},
        {false, ATOM_STOP_PROPAGATION, 0, {"A", "B", "default"}},
        {false, ATOM_PREVENT_DEFAULT, 0, {"A", "B", "default"}},
    };
    for (const Case& c : cases) {
        TearDown();
        log.clear();
        Build(c.cancellable);
        int32_t answer = -1;
        const uint32_t method = c.method;
        // The lambda points at a variable of this round, so the action is cleared before the round
        // ends.
        a->action = [this, method, &answer](CALL_ARGS&) { return CallOn(event, method, &answer); };
        RegisterAll();
        Call(event, ATOM_TRIGGER, {});
        EXPECT_EQ(answer, c.answer) << c.cancellable << " " << c.method;
        EXPECT_EQ(log, c.log) << c.cancellable << " " << c.method;

        // The marks last for one trigger only.
        a->action = nullptr;
        log.clear();
        Call(event, ATOM_TRIGGER, {});
        EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "default"}));
    }
    // Outside a trigger both answer 0.
    EXPECT_EQ(Call(event, ATOM_STOP_PROPAGATION, {}).results, "0");
    EXPECT_EQ(Call(event, ATOM_PREVENT_DEFAULT, {}).results, "0");
}

TEST_F(EventObjectTest, ListenerUnregisteredDuringATriggerIsCalledInThatRunOnly) {
    Build(false);
    RegisterAll();
    // B is captured by value because the member is set to null before the trigger runs.
    a->action = [this, listenerB = b](CALL_ARGS&) {
        EXPECT_EQ(Call(event, ATOM_UNREGISTER, {listenerB}).results, "1");
        return 0;
    };
    b->Release();   // the event's reference keeps B alive
    b = nullptr;
    Call(event, ATOM_TRIGGER, {});
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "default"}));
    // The trigger works on its own list with its own references. B was therefore still called
    // after being unregistered, and was deleted when that list went away.
    EXPECT_EQ(deletions, 1);   // B went with the trigger's snapshot
    log.clear();
    a->action = nullptr;
    Call(event, ATOM_TRIGGER, {});
    EXPECT_EQ(log, (std::vector<std::string>{"A", "default"}));
}

TEST_F(EventObjectTest, PauseKeepsTheNumberAndSkipsTheListenerUntilResume) {
    Build(false);
    RegisterAll();
    EXPECT_EQ(Call(event, ATOM_PAUSE, {1}).results, "1");
    Call(event, ATOM_TRIGGER, {});
    EXPECT_EQ(log, (std::vector<std::string>{"B", "default"}));
    EXPECT_EQ(Call(event, ATOM_REGISTER, {a}).results, "0");   // still registered
    EXPECT_EQ(Call(event, ATOM_RESUME, {a}).results, "1");     // found by object
    log.clear();
    Call(event, ATOM_TRIGGER, {});
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "default"}));

    EXPECT_EQ(Call(event, ATOM_UNREGISTER, {7}).results, "0");   // unknown number
    const CALL_RESULT wrongType = Call(event, ATOM_UNREGISTER, {"A"});
    EXPECT_EQ(wrongType.returned, 0);
    EXPECT_EQ(Call(event, ATOM_PAUSE, {}).returned, 0);
    EXPECT_EQ(Call(event, ATOM_UNREGISTER, {1}).results, "1");
    EXPECT_EQ(Call(event, ATOM_UNREGISTER, {1}).results, "0");
    // 1 and 2 have been given out before, so A comes back as 3. A number kept from an earlier
    // registration can't end up meaning another listener.
    EXPECT_EQ(Call(event, ATOM_REGISTER, {a}).results, "3");   // numbers are not reused
}

TEST_F(EventObjectTest, DefaultHandlerAndProperties) {
    Build(false);
    RegisterAll();
    VARIANT value;
    value.SetInt(5);
    // True means that the property name is known, not that the value was taken: the handler is
    // still in place afterwards.
    EXPECT_TRUE(event->SetProperty(ATOM_DEFAULT, value));   // an int: ignored
    ASSERT_TRUE(event->GetProperty(ATOM_DEFAULT, value));
    EXPECT_EQ(value.GetObject(), handler);
    value.SetNil();
    EXPECT_TRUE(event->SetProperty(ATOM_DEFAULT, value));   // nil removes it
    EXPECT_EQ(event->GetDefaultHandler(), nullptr);
    ASSERT_TRUE(event->GetProperty(ATOM_DEFAULT, value));
    EXPECT_EQ(value.GetType(), VT_NIL);

    // Cancellable: both spellings, ints only.
    EXPECT_EQ(Describe((event->GetProperty(ATOM_CANCELABLE, value), value)), "0");
    value.SetString("1");
    EXPECT_TRUE(event->SetProperty(ATOM_CANCELLABLE, value));
    EXPECT_FALSE(event->IsCancellable());
    // Any nonzero int would do as true; 3 is read back as 1.
    value.SetInt(3);
    EXPECT_TRUE(event->SetProperty(ATOM_CANCELABLE, value));
    EXPECT_TRUE(event->IsCancellable());
    EXPECT_EQ(Describe((event->GetProperty(ATOM_CANCELLABLE, value), value)), "1");

    // Extra properties; the method names are not properties.
    value.SetString("extra");
    EXPECT_TRUE(event->SetProperty(ATOM_MESSAGE, value));
    EXPECT_FALSE(event->SetProperty(ATOM_TRIGGER, value));
    // Cleared first, so the text found afterwards must come from the event.
    value.SetNil();
    ASSERT_TRUE(event->GetProperty(ATOM_MESSAGE, value));
    EXPECT_EQ(Describe(value), "extra");
    EXPECT_FALSE(event->GetProperty(ATOM_STOP_PROPAGATION, value));
    EXPECT_FALSE(event->GetProperty(ATOM_ITEM, value));
    ASSERT_TRUE(event->GetProperty(ATOM_PRIVATE_EVENT_SELF, value));
    EXPECT_EQ(reinterpret_cast<void*>(value.GetPayload()), event);
    value.Clear();

    EXPECT_EQ(event->QueryCapability(ATOM_META_CALL), 4u);
    EXPECT_EQ(event->QueryCapability(ATOM_REGISTER), 0u);
    EXPECT_EQ(event->QueryCapability(ATOM_MESSAGE), 3u);
    EXPECT_EQ(Call(event, ATOM_APPEND, {}).returned, -2);
}

// A listener that drops the last other reference to the event: the event
// lives until its trigger has ended.
TEST(EventObject, SurvivesItsLastReleaseDuringATrigger) {
    int deletions = 0;
    EVENT_OBJECT* event = new EVENT_OBJECT(false);
    RECORDING_CALLABLE* listener = new RECORDING_CALLABLE(&deletions);
    Call(event, ATOM_REGISTER, {listener});
    // This releases the only reference while the event is still walking its listeners, so the
    // trigger has to hold one of its own until it is done.
    listener->action = [event](CALL_ARGS&) {
        event->Release();
        return 0;
    };
    VARIANT_ARRAY stack;
    CALL_ARGS frame{&stack, 0, 0, -1};
    // The event is gone once this returns, so the checks below look at the stack and the listener
    // and don't touch it.
    EXPECT_EQ(event->CallMethod(ATOM_TRIGGER, frame), 1);
    EXPECT_EQ(Describe(stack), "1");
    EXPECT_EQ(listener->GetRefCount(), 1u);   // the dead event released it
    listener->Release();
    EXPECT_EQ(deletions, 1);
}

}  // namespace
