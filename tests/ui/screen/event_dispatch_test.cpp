// Delivering UI events: the listener registry and the script methods that
// fill it, the capture, target and bubbling walk, the event's script
// properties and the "event" object, and the resolution of focus links.
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/property_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/gui.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/ui_model_node.h"
#include "tests/ui/screen/counting_viewer.h"
#include "tests/ui/support/test_values.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace event_dispatch_test {

using input_test::INPUT_TEST;
using script_fakes::RECORDING_CALLABLE;

// An element that logs each event it handles with its phase.
class LOGGING_ELEMENT : public COMMON {
public:
    // The log is borrowed, not owned: it has to outlive the element. The tests pass the fixture's
    // own.
    LOGGING_ELEMENT(KVUI_LAYER* layer, std::vector<std::string>* log, std::string name)
        : COMMON(layer), log_(log), name_(std::move(name)) {}
    void HandleEvent(UI_EVENT& event) override {
        // Written before the base class handles the event, so this entry stands ahead of whatever
        // that handling logs. The number is the phase: 1 capture, 2 target, 3 bubbling.
        log_->push_back(name_ + ":handle@" + std::to_string(event.GetPhase()));
        COMMON::HandleEvent(event);
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

class LOGGING_LAYER : public VECTOR_LAYER {
public:
    LOGGING_LAYER(ANIMATION_TIMER_HOST& timers, std::vector<std::string>* log) : VECTOR_LAYER(timers), log_(log) {}
    // Logs ahead of the base class in the same way, under the fixed name L, so one log shows the
    // layer and its elements in a single order.
    void HandleEvent(UI_EVENT& event) override {
        log_->push_back("L:handle@" + std::to_string(event.GetPhase()));
        VECTOR_LAYER::HandleEvent(event);
    }

private:
    std::vector<std::string>* log_;
};

class EventDispatchTest : public INPUT_TEST {
protected:
    // Layer L holds element P, which holds the target T.
    void MakeTree() {
        // Delivery follows the parents, T to P to L, and not the layer's list of children: T is
        // added to L like P, but its parent is P. Each call makes a fresh tree and points L, P and
        // T at it.
        L = new LOGGING_LAYER(timers, &log);
        layers.emplace_back(L);
        P = new LOGGING_ELEMENT(L, &log, "P");
        P->SetParent(L);
        L->AddChild(P);
        T = new LOGGING_ELEMENT(L, &log, "T");
        T->SetParent(P);
        L->AddChild(T);
    }
    // Calls a UI object's method over the arguments.
    static int32_t Call(KVUI_OBJECT& object, const char* method, VARIANT_ARRAY& stack) {
        // The frame covers the whole stack from index 0, so results land behind the arguments, at
        // the count the stack had before the call.
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        return object.CallMethod(Atom(method), frame);
    }
    static void PushText(VARIANT_ARRAY& stack, const char* text) {
        VARIANT value;
        value.SetString(text);
        stack.AddCopy(value);
        value.Clear();
    }
    void CallListenerMethod(KVUI_OBJECT& object, const char* method, const char* name, DYNAMIC_OBJECT* function,
                            int32_t capture = -1) {
        VARIANT_ARRAY stack;
        PushText(stack, name);
        stack.AddObject(function);
        // -1 leaves the third argument out altogether, which is a different call from passing 0.
        if (capture >= 0) stack.PushInt(capture);
        // The number of arguments, and so the index at which a result would be found.
        const int32_t first = stack.GetCount();
        // The remove methods answer the int 1; the add methods nothing.
        if (std::string(method).rfind("remove", 0) == 0) {
            ASSERT_EQ(Call(object, method, stack), 1);
            ASSERT_EQ(stack.GetCount(), first + 1);
            EXPECT_EQ(stack[first].GetType(), VT_INT);
            EXPECT_EQ(stack[first].GetInt(), 1);
        } else {
            EXPECT_EQ(Call(object, method, stack), 0);
        }
    }
    void Press(DYNAMIC_OBJECT* target, uint32_t flags = UI_EVENT::POINTER_FLAGS) {
        // The target is handed over directly, so the point 5, 5 does not choose who gets the
        // press.
        POINTER_EVENT press(UI_EVENT_PRESS, flags, 5, 5);
        Input().DispatchEvent(press, target);
    }
    const EVENT_LISTENER_REGISTRY::LISTENER_ARRAY* ListenersOf(const DYNAMIC_OBJECT* object) {
        // Null when the object has no array. After removals an array can also be there but empty,
        // so tests for "nothing registered" accept both.
        return Input().GetListeners().Find(object);
    }

    LOGGING_LAYER* L = nullptr;
    LOGGING_ELEMENT* P = nullptr;
    LOGGING_ELEMENT* T = nullptr;
};

TEST_F(EventDispatchTest, ListenerMethodsRegisterByTheUpperCasedEventName) {
    const struct {
        const char* method;
        const char* name;
        int32_t capture;
        int64_t key;   // -1: nothing registered
    } cases[] = {
        {"add_event_listener", "MOUSEDOWN", -1, 4},
        {"addEventListener", "MOUSEDOWN", -1, 4},
        {"add_event_listener", "mousedown", -1, 4},
        {"add_event_listener", "dragStart", -1, 10},
        {"add_event_listener", "focusin", -1, 142},
        {"add_event_listener", "", -1, -1},
        {"add_event_listener", "MOUSEUP", 1, 5 | EVENT_LISTENER_REGISTRY::CAPTURE},
        {"add_event_listener", "DROP", 0, 16},
        {"add_event_listener", "FOCUSIN", -1, 142},
        {"add_event_listener", "GESTURE_DOUBLETAP", -1, 149},
        {"add_event_listener", "NOSUCHEVENT", -1, -1},
    };
    VECTOR_LAYER* layer = MakeVector(100, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.name);
        // A new element for each case, so that its array can hold only the listener of that case.
        COMMON* element = AddElement(*layer, 0, 0, 10, 10);
        RECORDING_CALLABLE* function = MakeFunction("f");
        CallListenerMethod(*element, c.method, c.name, function, c.capture);
        const auto* array = ListenersOf(element);
        if (c.key < 0) {
            EXPECT_TRUE(array == nullptr || array->empty());
        } else {
            ASSERT_NE(array, nullptr);
            ASSERT_EQ(array->size(), 1u);
            // The key is the code of the event, with the CAPTURE bit added for a capturing
            // listener: MOUSEUP with 1 gives 5 | CAPTURE, DROP with 0 gives plain 16. "mousedown"
            // and "MOUSEDOWN" both give 4.
            EXPECT_EQ((*array)[0].GetKey(), uint32_t(c.key));
            EXPECT_EQ((*array)[0].GetFunction(), function);
        }
        // Gives back only the test's reference; a registered function stays alive through its
        // entry.
        function->Release();
    }
}

// add_event_listener wants an event name and a handler; any other shape
// answers nil and registers nothing.
TEST_F(EventDispatchTest, AddEventListenerPushesNilForOtherArgumentShapes) {
    enum ARG { NONE, NAME, NUMBER, FUNCTION };
    const struct {
        const char* what;
        ARG first;
        ARG second;
        bool answersNil;
    } cases[] = {
        {"no arguments", NONE, NONE, true},
        {"name only", NAME, NONE, true},
        {"number and handler", NUMBER, FUNCTION, true},
        {"name and number", NAME, NUMBER, true},
        {"name and handler", NAME, FUNCTION, false},
    };
    VECTOR_LAYER* layer = MakeVector(100, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COMMON* element = AddElement(*layer, 0, 0, 10, 10);
        RECORDING_CALLABLE* function = MakeFunction("f");
        VARIANT_ARRAY stack;
        // NONE pushes nothing, so the same loop builds stacks of no, one and two arguments.
        for (ARG arg : {c.first, c.second}) {
            if (arg == NAME) PushText(stack, "MOUSEDOWN");
            if (arg == NUMBER) stack.PushInt(4);
            if (arg == FUNCTION) stack.AddObject(function);
        }
        const int32_t before = stack.GetCount();
        const int32_t pushed = Call(*element, "add_event_listener", stack);
        const auto* array = ListenersOf(element);
        if (c.answersNil) {
            EXPECT_EQ(pushed, 1);
            // Exactly one value is added behind the arguments, which stay where they were. An
            // accepted call adds nothing, so a script can tell the two apart.
            ASSERT_EQ(stack.GetCount(), before + 1);
            EXPECT_EQ(stack[before].GetType(), VT_NIL);
            EXPECT_TRUE(array == nullptr || array->empty());
        } else {
            EXPECT_EQ(pushed, 0);
            EXPECT_EQ(stack.GetCount(), before);
            ASSERT_NE(array, nullptr);
            // The listener is really there, so the missing result means success and not a call
            // that was ignored.
            EXPECT_EQ(array->size(), 1u);
        }
        function->Release();
    }
}

TEST_F(EventDispatchTest, AListenerAddedTwiceRunsTwiceAndOneRemoveTakesBoth) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    RECORDING_CALLABLE* function = MakeFunction("f");
    RECORDING_CALLABLE* other = MakeFunction("other");
    CallListenerMethod(*element, "add_event_listener", "MOUSEDOWN", function);
    CallListenerMethod(*element, "add_event_listener", "MOUSEDOWN", other);
    // Added under the other spelling on purpose: both methods fill the same array, and the second
    // entry is not merged with the first.
    CallListenerMethod(*element, "addEventListener", "MOUSEDOWN", function);
    Press(element);
    // Listeners run in the order in which they were added, and a function registered twice is
    // called twice.
    EXPECT_EQ(log, (std::vector<std::string>{"f", "other", "f"}));
    // The script function got the "event" object.
    ASSERT_FALSE(function->firstArgObjects.empty());
    // The very object the screen owns, compared by address, and not a copy made for the call.
    EXPECT_EQ(function->firstArgObjects[0], &Input().GetEventObject());

    log.clear();
    CallListenerMethod(*element, "removeEventListener", "MOUSEDOWN", function);
    Press(element);
    // A single remove took both entries of `f` and left the other function of the same event
    // alone.
    EXPECT_EQ(log, (std::vector<std::string>{"other"}));
    function->Release();
    other->Release();
}

TEST_F(EventDispatchTest, AListenerRemovingItselfLetsTheNextRunOnce) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    RECORDING_CALLABLE* first = MakeFunction("first");
    RECORDING_CALLABLE* second = MakeFunction("second");
    first->action = [&](CALL_ARGS&) {
        // Takes the entry away while the dispatcher is still walking the listeners of this very
        // press.
        Input().RemoveEventListener(element, UI_EVENT_PRESS, nullptr, first, false);
        return 0;
    };
    Input().AddEventListener(element, UI_EVENT_PRESS, first, false);
    Input().AddEventListener(element, UI_EVENT_PRESS, second, false);
    // From here the registration holds the function, so the test must not touch `first` once it
    // has removed itself.
    first->Release();
    Press(element);
    Press(element);
    // The first press still reaches "second", which moved up when the entry before it went, and
    // reaches it once. The next press finds only "second".
    EXPECT_EQ(log, (std::vector<std::string>{"first", "second", "second"}));
    second->Release();
}

TEST_F(EventDispatchTest, NativeListenersGoByTheirKeyAndKindZeroMatchesEveryEntry) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    Listen(element, UI_EVENT_PRESS, false, "press");
    Listen(element, 0, false, "any");
    Listen(element, UI_EVENT_PRESS, true, "capture");
    Press(element);
    // The listener of kind 0 hears the press although it named no event. The capturing one stays
    // silent, since the element is the target itself.
    EXPECT_EQ(log, (std::vector<std::string>{"press@2", "any@2"}));
    // The address of the log stands in for a foreign key. Kind 0 would match every entry, so only
    // the key can be what protects them.
    EXPECT_EQ(Input().RemoveEventListener(element, 0, &log, nullptr, false), 0) << "another key removes nothing";
    // The capturing entry takes a call of its own with the capture argument true.
    EXPECT_EQ(Input().RemoveEventListener(element, UI_EVENT_PRESS, this, nullptr, true), 1);
    // Kind 0 takes both entries left under this key, the one for the press and the one for any
    // event, hence 2.
    EXPECT_EQ(Input().RemoveEventListener(element, 0, this, nullptr, false), 2);
    // The array itself remains, emptied; it goes only with its object.
    EXPECT_TRUE(ListenersOf(element)->empty());
}

TEST_F(EventDispatchTest, ACapturingListenerRunsOnlyInCaptureRuns) {
    MakeTree();
    Listen(P, UI_EVENT_PRESS, true, "P.capture");
    Press(T);
    Press(P);
    // The press on T passes P on the way down, so P.capture runs once, in phase 1. In the press on
    // P the element is the target, phase 2, and the capturing listener does not run.
    EXPECT_EQ(log, (std::vector<std::string>{"L:handle@1", "P:handle@1", "P.capture@1", "T:handle@2", "P:handle@3",
                                             "L:handle@3", "L:handle@1", "P:handle@2", "L:handle@3"}));
}

TEST_F(EventDispatchTest, TheListenersOfADeadObjectGoWithIt) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    int deletions = 0;
    auto* function = new RECORDING_CALLABLE(&deletions);
    Input().AddEventListener(element, UI_EVENT_PRESS, function, false);
    function->Release();
    ASSERT_NE(ListenersOf(element), nullptr);
    // Kept as a bare key for the lookup. The element is dead after the next line, so the pointer
    // must not be followed.
    const DYNAMIC_OBJECT* address = element;
    RemoveElementFromLayer(*layer, element);
    // An object made at that address later would otherwise find the dead
    // object's listeners.
    EXPECT_EQ(ListenersOf(address), nullptr);
    EXPECT_EQ(deletions, 1) << "the function's reference went with the array";
}

TEST_F(EventDispatchTest, DeliveryCapturesDownThenTargetsThenBubblesUp) {
    enum SETUP { PLAIN, BUBBLING_PREVENTED, NO_BUBBLES, NO_PARENT, STOP_IN_CAPTURE, STOP_AND_CANCEL_IN_CAPTURE };
    const struct {
        const char* what;
        SETUP setup;
        std::vector<std::string> expected;
    } cases[] = {
        {"plain", PLAIN,
         {"L:handle@1", "L.capture@1", "P:handle@1", "P.capture@1", "T:handle@2", "T.listen@2", "P:handle@3",
          "P.bubble@3", "L:handle@3", "L.bubble@3"}},
        {"bubbling prevented", BUBBLING_PREVENTED,
         {"L:handle@1", "L.capture@1", "P:handle@1", "P.capture@1", "T:handle@2", "T.listen@2"}},
        {"no bubbles bit", NO_BUBBLES,
         {"L:handle@1", "L.capture@1", "P:handle@1", "P.capture@1", "T:handle@2", "T.listen@2"}},
        {"no parent", NO_PARENT, {"T:handle@2", "T.listen@2"}},
        {"stopped in L's capture", STOP_IN_CAPTURE, {"L:handle@1", "L.capture@1", "T:handle@2"}},
        {"stopped and canceled in L's capture", STOP_AND_CANCEL_IN_CAPTURE, {"L:handle@1", "L.capture@1"}},
    };
    // Stopped in L's capture, the event skips P and all bubbling, and T still handles it but its
    // listener does not run. Cancelled as well, it does not reach T at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeTree();
        log.clear();
        // Copied into a local so that the listener can capture it by value.
        const SETUP setup = c.setup;
        Listen(L, UI_EVENT_PRESS, true, "L.capture", [setup](UI_EVENT& event) {
            if (setup == STOP_IN_CAPTURE || setup == STOP_AND_CANCEL_IN_CAPTURE) event.StopPropagation();
            if (setup == STOP_AND_CANCEL_IN_CAPTURE) event.Cancel();
        });
        Listen(P, UI_EVENT_PRESS, true, "P.capture");
        Listen(T, UI_EVENT_PRESS, false, "T.listen");
        Listen(P, UI_EVENT_PRESS, false, "P.bubble");
        Listen(L, UI_EVENT_PRESS, false, "L.bubble");
        // The flag is on the target and ends the bubbling only; the way down through L and P is
        // the same as in the plain case.
        if (setup == BUBBLING_PREVENTED) T->SetFlags(KVUI_OBJECT::EVENT_BUBBLING_PREVENTED);
        // Without a parent there is no path, so both the way down and the way up fall away and
        // only the target phase remains.
        if (setup == NO_PARENT) T->SetParent(nullptr);
        // 0x40000000 is POINTER_FLAGS, 0x40000800, without the 0x800 that lets an event bubble.
        Press(T, setup == NO_BUBBLES ? 0x40000000u : UI_EVENT::POINTER_FLAGS);
        EXPECT_EQ(log, c.expected);
        // Checked in every case, since a stopped or cancelled event must also give up its place as
        // the current one.
        EXPECT_EQ(Input().GetCurrentEvent(), nullptr);
    }
}

TEST_F(EventDispatchTest, ANestedDispatchRestoresTheOuterEvent) {
    MakeTree();
    UI_EVENT* seenAfterInner = nullptr;
    UI_EVENT* seenInInner = nullptr;
    // Listens for the move, so it hears the inner event only; the press that bubbles through P
    // later does not call it.
    Listen(P, UI_EVENT_MOVE, false, "P.move", [&](UI_EVENT&) { seenInInner = Input().GetCurrentEvent(); });
    POINTER_EVENT inner(UI_EVENT_MOVE, UI_EVENT::POINTER_FLAGS, 1, 1);
    Listen(T, UI_EVENT_PRESS, false, "T.press", [&](UI_EVENT&) {
        // Dispatched while the press is still at its target, so for a while two events are under
        // way and the inner one has to be the current one.
        Input().DispatchEvent(inner, P);
        seenAfterInner = Input().GetCurrentEvent();
    });
    POINTER_EVENT outer(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, 5, 5);
    Input().DispatchEvent(outer, T);
    EXPECT_EQ(seenInInner, &inner);
    // The dispatcher puts back the event it found and does not just clear the place. Otherwise the
    // rest of the press would run with an empty "event" object.
    EXPECT_EQ(seenAfterInner, &outer);
    EXPECT_EQ(Input().GetCurrentEvent(), nullptr);
    EXPECT_EQ(outer.target, T);
}

TEST_F(EventDispatchTest, TheEventObjectAnswersForTheCurrentEvent) {
    UI_EVENT_OBJECT& object = Input().GetEventObject();
    VARIANT value;
    EXPECT_FALSE(object.GetProperty(UI_EVENT_OBJECT::CURRENT_EVENT_ID, value)) << "nothing without an event";
    EXPECT_FALSE(object.GetProperty(ATOM_EL_SCREENX, value));

    // Cancelled from the start and still delivered to T: the canceled bit alone does not hold an
    // event back.
    POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS | UI_EVENT::CANCELED, 101, -41);
    MakeTree();
    std::vector<int32_t> read;
    Listen(T, UI_EVENT_PRESS, false, "T", [&](UI_EVENT&) {
        VARIANT answer;
        ASSERT_TRUE(object.GetProperty(UI_EVENT_OBJECT::CURRENT_EVENT_ID, answer));
        EXPECT_EQ(answer.GetType(), VT_RAW_POINTER);
        // The payload is the address of the UI_EVENT part, so the press is converted to that base
        // before the comparison.
        EXPECT_EQ(reinterpret_cast<void*>(answer.GetPayload()), static_cast<UI_EVENT*>(&press));
        // On a large display the point is halved as it is read, and the division cuts towards
        // zero: 101 gives 50 and -41 gives -20, not -21.
        for (bool doubled : {false, true}) {
            SetUiDoubleSize(doubled);
            object.GetProperty(ATOM_EL_SCREENX, answer);
            read.push_back(answer.GetInt());
            object.GetProperty(ATOM_EL_SCREENY, answer);
            read.push_back(answer.GetInt());
        }
        SetUiDoubleSize(false);
        VARIANT eleven;
        eleven.SetInt(11);
        // 11 is 1011 in binary; its low three bits are 011, so 3 is what gets stored.
        EXPECT_TRUE(object.SetProperty(Atom("activationType"), eleven));
        object.GetProperty(Atom("eventPhase"), answer);
        read.push_back(answer.GetInt());
        object.GetProperty(Atom("canceled"), answer);
        read.push_back(answer.GetInt());
        object.GetProperty(Atom("target"), answer);
        EXPECT_EQ(answer.GetObject(), T);
        answer.Clear();
    });
    Input().DispatchEvent(press, T);
    // The point at normal size, the same point halved, then phase 2, because T is the target, and
    // 1 for the canceled bit.
    EXPECT_EQ(read, (std::vector<int32_t>{101, -41, 50, -20, 2, 1}));
    // Bits 8-10 hold 3 (the low bits of 11); every other bit stays.
    EXPECT_EQ(press.flags & ~UI_EVENT::PHASE_MASK, 0x800u | 0x300u | UI_EVENT::CANCELED);
}

// Scripts steer the current event through the "event" object: either
// spelling of the activation type changes bits 8-10 only, and the two
// methods set the canceled and the stopped bit and answer no results.
TEST_F(EventDispatchTest, TheEventObjectSetsTheActivationTypeCancelsAndStops) {
    UI_EVENT_OBJECT& object = Input().GetEventObject();
    VARIANT_ARRAY stack;
    CALL_ARGS frame{&stack, 0, 0, -1};
    // Without a current event even a known method answers as if it did not exist.
    EXPECT_EQ(object.CallMethod(ATOM_PREVENT_DEFAULT, frame), DYNAMIC_OBJECT::NO_SUCH_METHOD) << "no event";
    const struct {
        const char* property;  // null: no property set
        uint32_t method;       // 0: no method called
        int32_t answer;
        uint32_t flags;
    } cases[] = {
        {"activationType", 0, DYNAMIC_OBJECT::NO_SUCH_METHOD, 0x40000B00u},
        {"activation_type", 0, DYNAMIC_OBJECT::NO_SUCH_METHOD, 0x40000B00u},
        {nullptr, ATOM_PREVENT_DEFAULT, 0, 0x40000800u | UI_EVENT::CANCELED},
        {nullptr, ATOM_STOP_PROPAGATION, 0, 0x40000800u | UI_EVENT::STOPPED},
        {nullptr, Atom("pause"), DYNAMIC_OBJECT::NO_SUCH_METHOD, 0x40000800u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.property != nullptr ? c.property : GetGlobalAtomTable()->GetName(c.method));
        POINTER_EVENT event(UI_EVENT_RELEASE, UI_EVENT::POINTER_FLAGS, 0, 0);
        // Exchange makes this event the current one and hands back the one before it, so the
        // object can be tested without a dispatch.
        UI_EVENT* previous = object.Exchange(&event);
        if (c.property != nullptr) {
            VARIANT three;
            three.SetInt(3);
            // 3 in bits 8-10 is 0x300, so the flags go from 0x40000800 to 0x40000B00.
            EXPECT_TRUE(object.SetProperty(Atom(c.property), three));
        }
        if (c.method != 0) {
            EXPECT_EQ(object.CallMethod(c.method, frame), c.answer);
        }
        EXPECT_EQ(stack.GetCount(), 0);
        // Put back before the event goes out of scope, or the object would be left pointing at a
        // dead local.
        object.Exchange(previous);
        EXPECT_EQ(event.flags, c.flags);
    }
    VARIANT three;
    three.SetInt(3);
    // The same name was accepted while an event was set, so this refusal comes only from there
    // being none.
    EXPECT_FALSE(object.SetProperty(Atom("activation_type"), three)) << "no event";
}

TEST_F(EventDispatchTest, TheScreenPublishesTheEventObjectAndTheTooltips) {
    // Compared by address: scripts reach the dispatcher's own object under the name "event".
    EXPECT_EQ(screen->GetGlobal()->FindOwnChild(Atom("event")), &Input().GetEventObject());
    IMODEL* type = screen->GetUiNode()->GetMember(0, "__tooltip_type", 14);
    IMODEL* text = screen->GetUiNode()->GetMember(0, "__tooltip_text", 14);
    EXPECT_EQ(type, &Input().GetTooltipTypeModel());
    EXPECT_EQ(text, &Input().GetTooltipTextModel());
    // A new tooltip passes through type 0, so that its viewers see it come
    // even when the type stays.
    Input().ShowTooltip(WSTRING::ConstructLiteral(u"one"), 2);
    // Attached after the first tooltip, and the constructor sets the count back to 0, so only the
    // updates of the second one are counted.
    screen_test::COUNTING_VIEWER viewer(type);
    Input().ShowTooltip(WSTRING::ConstructLiteral(u"two"), 2);
    // The type goes from 2 to 0 and back to 2, which makes two updates. Setting 2 over 2 could not
    // be told from no change.
    EXPECT_EQ(viewer.updates, 2);
    EXPECT_EQ(Input().GetTooltipTypeModel().Get(), 2);
    EXPECT_STREQ(Input().GetTooltipTextModel().Get().ToNarrow().GetText(), "two");
    // The viewer is a local and the model outlives it, so it is taken off before the scope ends.
    viewer.Detach();
}

// Every entry of each event class's table: what a read answers (nil or an
// integer), names of another class left unanswered, and the one writable
// name keeping three bits.
TEST_F(EventDispatchTest, EveryEventPropertyEntryAnswersItsField) {
    // A marker for "answers nil", far from every value the events of this test hold.
    constexpr int32_t NIL = INT32_MIN;
    struct READ {
        const char* name;
        int32_t expected;   // or NIL
    };
    // Reads every name of the table from the event; the names must be the
    // table's, all of them.
    const auto check = [NIL](auto& event, const auto& table, std::vector<READ> reads) {
        // The counts must agree, so an entry added to a table makes this fail until its expected
        // value is listed here too.
        ASSERT_EQ(table.GetCount(), reads.size());
        for (const READ& read : reads) {
            SCOPED_TRACE(read.name);
            const uint32_t atom = table.AtomNamed(read.name);
            ASSERT_NE(atom, 0u);
            // The atom in the table has to be the one the global lookup gives for the name, or
            // scripts would ask with another id than the table answers to.
            EXPECT_EQ(atom, Atom(read.name)) << "the fixed id of the name";
            VARIANT out;
            ASSERT_TRUE(event.GetProperty(atom, out));
            if (read.expected == NIL) {
                EXPECT_EQ(out.GetType(), VT_NIL);
            } else {
                EXPECT_EQ(out.GetType(), VT_INT);
                EXPECT_EQ(out.AsInt(), read.expected);
            }
            out.Clear();
        }
    };
    UI_EVENT plain(UI_EVENT_FOCUS, UI_EVENT::POINTER_FLAGS);
    plain.SetPhase(UI_EVENT::PHASE_BUBBLING);
    plain.StopPropagation();
    plain.Cancel();
    VARIANT eleven;
    eleven.SetInt(11);
    EXPECT_TRUE(plain.SetProperty(Atom("activationType"), eleven));
    // 11 & 7 is 3; the fourth bit of the value is dropped and does not spill into the flags.
    EXPECT_EQ(plain.GetActivationType(), 3u) << "the low three bits";
    VARIANT out;
    EXPECT_FALSE(plain.GetProperty(Atom("activationType"), out)) << "written only";
    EXPECT_FALSE(plain.SetProperty(Atom("canceled"), eleven)) << "read only";
    // "propagate" is 0 because the event was stopped above, and the phase is 3 under both of its
    // spellings. The target is nil, since this event was not dispatched.
    std::vector<READ> base = {{"target", NIL}, {"event_phase", 3}, {"eventPhase", 3}, {"propagate", 0}, {"canceled", 1}};
    {
        const PROPERTY_TABLE<UI_EVENT>& table = UI_EVENT::Properties();
        // One more than the list: activationType is in the table but cannot be read, and so does
        // not fit the `check` above, which requires every name to answer.
        ASSERT_EQ(table.GetCount(), base.size() + 1);
        for (const READ& read : base) {
            SCOPED_TRACE(read.name);
            ASSERT_TRUE(plain.GetProperty(table.AtomNamed(read.name), out));
            EXPECT_EQ(read.expected == NIL ? VT_NIL : VT_INT, out.GetType());
            if (read.expected != NIL) {
                EXPECT_EQ(out.AsInt(), read.expected);
            }
        }
        EXPECT_NE(table.AtomNamed("activationType"), 0u);
    }

    SetUiDoubleSize(true);
    POINTER_EVENT pointer(UI_EVENT_DRAGOVER, UI_EVENT::POINTER_FLAGS, 40, -10);
    check(pointer, POINTER_EVENT::Properties(), {{"screenX", 20}, {"screenY", -5}});
    SetUiDoubleSize(false);
    // The same event, read again at normal size, gives 40 and -10: the stored point was not
    // changed by the halving, which happens only at the read.
    check(pointer, POINTER_EVENT::Properties(), {{"screenX", 40}, {"screenY", -10}});
    KEY_EVENT key(UI_EVENT_KEYUP, 27, 0x1B1B);
    check(key, KEY_EVENT::Properties(), {{"keycode", 27}, {"rawkeycode", 0x1B1B}});
    FOCUS_EVENT focus(UI_EVENT_FOCUSOUT, nullptr, -2);
    check(focus, FOCUS_EVENT::Properties(), {{"related_target", NIL}, {"direction", -2}});
    // Made without a data object, so a name that neither the gesture's table nor the common one
    // has finds nobody else to answer it.
    GESTURE_EVENT gesture(UI_EVENT_GESTURE_PINCH, nullptr);
    gesture.gesturePhase = 2;
    check(gesture, GESTURE_EVENT::Properties(), {{"gesturePhase", 2}});
    // Each class still answers the common names, and no other class's.
    EXPECT_TRUE(gesture.GetProperty(Atom("eventPhase"), out));
    EXPECT_FALSE(gesture.GetProperty(Atom("keycode"), out)) << "no data object to ask";
    EXPECT_FALSE(key.GetProperty(Atom("direction"), out));
    EXPECT_FALSE(focus.GetProperty(Atom("gesturePhase"), out));
    out.Clear();
}

TEST_F(EventDispatchTest, ClassPropertiesAndCopies) {
    KEY_EVENT key(UI_EVENT_KEYDOWN, 13, 0x0D0D);
    VARIANT value;
    ASSERT_TRUE(key.GetProperty(Atom("keycode"), value));
    EXPECT_EQ(value.GetInt(), 13);
    ASSERT_TRUE(key.GetProperty(Atom("rawkeycode"), value));
    EXPECT_EQ(value.GetInt(), 0x0D0D);
    EXPECT_FALSE(key.GetProperty(ATOM_EL_SCREENX, value)) << "keys have no point";

    auto* data = new PROPERTY_OBJECT();
    VARIANT fingers;
    fingers.SetInt(2);
    data->SetProperty(Atom("num_fingers"), fingers);
    GESTURE_EVENT gesture(UI_EVENT_GESTURE_DOUBLETAP, data);
    // The event has its own reference, so the data object lives on after the test lets go.
    data->Release();
    gesture.gesturePhase = 3;
    // num_fingers is no entry of the gesture's table; the answer comes from the data object.
    // gesturePhase is read from the event's own field.
    ASSERT_TRUE(gesture.GetProperty(Atom("num_fingers"), value));
    EXPECT_EQ(value.GetInt(), 2);
    ASSERT_TRUE(gesture.GetProperty(Atom("gesturePhase"), value));
    EXPECT_EQ(value.GetInt(), 3);

    FOCUS_EVENT focus(UI_EVENT_FOCUSIN, nullptr, 4);
    ASSERT_TRUE(focus.GetProperty(Atom("related_target"), value));
    // With no related element the name is still answered, as nil, which differs from a name the
    // event does not know.
    EXPECT_EQ(value.GetType(), VT_NIL);
    ASSERT_TRUE(focus.GetProperty(Atom("direction"), value));
    EXPECT_EQ(value.GetInt(), 4);

    // A copy keeps the class and every field.
    POINTER_EVENT drag(UI_EVENT_DRAGOVER, 0x5FFFF9C1, -7, 9);
    std::unique_ptr<UI_EVENT> copy = drag.Clone();
    // Cloned through the base class, the copy must still be a pointer event; a plain UI_EVENT
    // would have lost the point.
    ASSERT_NE(copy->AsPointer(), nullptr);
    EXPECT_EQ(copy->type, uint32_t(UI_EVENT_DRAGOVER));
    EXPECT_EQ(copy->flags, 0x5FFFF9C1u);
    EXPECT_EQ(copy->AsPointer()->x, -7);
    EXPECT_EQ(copy->AsPointer()->y, 9);
    value.Clear();
}

TEST_F(EventDispatchTest, FocusLinksResolveInTheLayerThenTheGlobalNamespace) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    DYNAMIC_OBJECT_REF space(new KVUI_NAMESPACE(nullptr));
    space.Get()->Release();
    auto* local = static_cast<KVUI_NAMESPACE*>(space.Get());
    layer->SetNamespace(local);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    COMMON* inLayer = AddElement(*layer, 20, 0, 10, 10);
    inLayer->SetName("focus_in_layer");
    // The namespace takes over one reference when a child is added. The element is held by its
    // layer too, so it needs a second one; "focus_plain" below has no other owner and simply hands
    // over the one from `new`.
    inLayer->AddRef();
    local->AddChild(inLayer);
    COMMON* inGlobal = AddElement(*layer, 40, 0, 10, 10);
    inGlobal->SetName("focus_in_global");
    inGlobal->AddRef();
    screen->GetGlobal()->AddChild(inGlobal);
    auto* plain = new PROPERTY_OBJECT();
    plain->SetName("focus_plain");
    local->AddChild(plain);

    const struct {
        const char* name;
        int32_t direction;
        COMMON* expected;
        bool replaced;
    } cases[] = {
        {"focus_in_layer", KVUI_INPUT::FOCUS_RIGHT, inLayer, true},
        {"focus_in_global", KVUI_INPUT::FOCUS_DOWN, inGlobal, true},
        {"focus_nowhere", KVUI_INPUT::FOCUS_LEFT, nullptr, false},
        {"focus_plain", KVUI_INPUT::FOCUS_UP, nullptr, true},
        {"focus_in_layer", 5, nullptr, false},
    };
    // Indexed by direction, in the order left, right, up, down from 1 to 4; slot 0 is only a
    // filler.
    const uint32_t attributes[] = {0, ATOM_EL_FOCUSLEFT, ATOM_EL_FOCUSRIGHT, ATOM_EL_FOCUSUP, ATOM_EL_FOCUSDOWN};
    KVUI_NAMESPACE* current = GetCurrentUiNamespace();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Direction 5 has no attribute of its own. The name is then stored under FOCUSLEFT, to
        // show that an unknown direction neither reads nor replaces it.
        const uint32_t attribute = c.direction >= 1 && c.direction <= 4 ? attributes[c.direction] : ATOM_EL_FOCUSLEFT;
        // Stored as a name: no namespace resolves it on the way in.
        SetCurrentUiNamespace(nullptr);
        VARIANT name;
        name.SetAtom(Atom(c.name));
        element->SetAttr(attribute, name);
        // The namespace saved before the loop is put back before the link is followed, so the
        // lookup has to work from the element's layer and not from a cleared state.
        SetCurrentUiNamespace(current);
        EXPECT_EQ(KVUI_INPUT::GetFocusLink(*element, c.direction), c.expected);
        // A name that is found is replaced by its object. That happens for "focus_plain" as well,
        // although a plain object is no element and the answer is null. A name found nowhere stays
        // an atom and can still be resolved later.
        EXPECT_EQ(element->FindAttr(attribute)->GetType(), c.replaced ? VT_OBJECT : VT_ATOM);
        if (c.expected != nullptr) {
            // The second call starts from the stored object instead of the name and has to give
            // the same element.
            EXPECT_EQ(KVUI_INPUT::GetFocusLink(*element, c.direction), c.expected);
        }
    }
    // The layer lets go of the namespace first, and then the namespace gives back the references
    // it holds on its children, among them an element the layer still owns.
    layer->SetNamespace(nullptr);
    local->ReleaseChildren();
}

}  // namespace event_dispatch_test

namespace event_dispatch_test {
namespace {

// The base members every UI object answers, read and set through an
// element of the input tests' layer.
class ObjectMembersTest : public EventDispatchTest {
protected:
    // The value goes back to the caller, who clears it when it may hold a text or an object.
    // Without `answered` a refused read cannot be told from an empty value.
    static VARIANT Read(KVUI_OBJECT& object, const char* name, bool* answered = nullptr) {
        VARIANT out;
        const bool got = object.GetProperty(Atom(name), out);
        if (answered != nullptr) *answered = got;
        return out;
    }
    static bool Write(KVUI_OBJECT& object, const char* name, const VARIANT& value) {
        return object.SetProperty(Atom(name), value);
    }
};

TEST_F(ObjectMembersTest, BasePropertiesAnswerTheirValues) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    VARIANT value;
    // Both names must agree with IsVisible(), whatever the element starts with.
    for (const char* name : {"ISVISIBLE", "VISIBLE"}) {
        value = Read(*element, name);
        EXPECT_EQ(value.GetType(), VT_INT) << name;
        EXPECT_EQ(value.GetInt(), element->IsVisible() ? 1 : 0) << name;
    }
    value = Read(*element, "VRCAPABLE");
    EXPECT_EQ(value.GetType(), VT_INT);
    EXPECT_EQ(value.GetInt(), 0);
    // Made without a description: the class name.
    value = Read(*element, "tag_name");
    ASSERT_EQ(value.GetType(), VT_TEXT);
    EXPECT_STREQ(value.GetText(), element->GetClassName());
    value.Clear();
    // Starts as true, so that the false below can only come from the read.
    bool answered = true;
    value = Read(*element, "NO_SUCH_MEMBER_HERE", &answered);
    EXPECT_FALSE(answered);
    value.SetInt(1);
    EXPECT_FALSE(Write(*element, "NO_SUCH_MEMBER_HERE", value));
    // The refused write must not leave an attribute behind under the unknown name.
    EXPECT_EQ(element->FindAttr(Atom("NO_SUCH_MEMBER_HERE")), nullptr);
    // The bubbling flag follows the value's truth.
    EXPECT_TRUE(Write(*element, "EVENT_BUBBLING_PREVENTED", value));
    EXPECT_TRUE(element->HasFlags(KVUI_OBJECT::EVENT_BUBBLING_PREVENTED));
    value = Read(*element, "EVENT_BUBBLING_PREVENTED");
    EXPECT_EQ(value.GetInt(), 1);
    value.SetInt(0);
    Write(*element, "EVENT_BUBBLING_PREVENTED", value);
    EXPECT_FALSE(element->HasFlags(KVUI_OBJECT::EVENT_BUBBLING_PREVENTED));
    value.Clear();
}

TEST_F(ObjectMembersTest, KeyHandlersMoveTheirListener) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    RECORDING_CALLABLE* first = MakeFunction("first");
    RECORDING_CALLABLE* second = MakeFunction("second");
    VARIANT value = ui_test::Object(first);
    EXPECT_TRUE(Write(*element, "ONKEYDOWN", value));
    const auto* array = ListenersOf(element);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 1u);
    // Key 1 is the code of the key down event without the CAPTURE bit: a handler set as a property
    // does not run on the way down.
    EXPECT_EQ((*array)[0].GetKey(), 1u);
    EXPECT_EQ((*array)[0].GetFunction(), first);
    VARIANT stored = Read(*element, "ONKEYDOWN");
    EXPECT_EQ(stored.GetObject(), first);
    stored.Clear();
    // Set again: the old listener goes, the new one comes.
    value.SetObject(second);
    // Writing the property replaces the listener. If it only added one, the array would hold two
    // and the first function would still be called.
    Write(*element, "ONKEYDOWN", value);
    array = ListenersOf(element);
    ASSERT_NE(array, nullptr);
    ASSERT_EQ(array->size(), 1u);
    EXPECT_EQ((*array)[0].GetFunction(), second);
    // KEYUP goes by its own code; nil takes the listener away.
    Write(*element, "ONKEYUP", value);
    // The same function is now registered for both keys. The key up entry was added last, so it is
    // found at the back.
    EXPECT_EQ(ListenersOf(element)->back().GetKey(), 2u);
    value.SetNil();
    Write(*element, "ONKEYDOWN", value);
    // Each property takes away only its own listener, so both have to be set to nil before the
    // array is empty.
    Write(*element, "ONKEYUP", value);
    array = ListenersOf(element);
    EXPECT_TRUE(array == nullptr || array->empty());
    // Nil removes the stored attribute too; it does not stay behind with a nil value.
    EXPECT_EQ(element->FindAttr(Atom("ONKEYDOWN")), nullptr);
    first->Release();
    second->Release();
}

TEST_F(ObjectMembersTest, UnknownListenerNamesRegisterNothingAndUnknownMethodsAnswerNoSuchMethod) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* element = AddElement(*layer, 0, 0, 10, 10);
    RECORDING_CALLABLE* function = MakeFunction("f");
    // The helper also checks that the call answers no result. A text that names no event is thus
    // ignored silently, unlike arguments of the wrong kind, which are answered with nil.
    CallListenerMethod(*element, "add_event_listener", "wobble", function);
    const auto* array = ListenersOf(element);
    EXPECT_TRUE(array == nullptr || array->empty());
    VARIANT_ARRAY stack;
    EXPECT_EQ(Call(*element, "no_such_method_here", stack), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    function->Release();
}

}  // namespace
}  // namespace event_dispatch_test
