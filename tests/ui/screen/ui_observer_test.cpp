// The OBSERVER's change handlers: the value's handlers, window messages and
// watched models.
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "basic/viewer.h"
#include "databind/value_models.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/implementation/event_base.h"
#include "kvcore/interface/ievent_server.h"
#include "basic/kvstring.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/elements/layer/kvui_layer.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/markup/description_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_handler_atoms.h"
#include "ui/screen/ui_observer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_observer_test {
namespace {

using script_fakes::RECORDING_CALLABLE;

// Holds one observer and the log that its handlers write to. The log is declared before held, so
// it is destroyed after it and still exists if the observer dies with the fixture.
class ObserverFixture {
public:
    ObserverFixture() {
        observer = new UI_OBSERVER();
        // Assign adds a reference and the Release below drops the creator's, which leaves held as
        // the fixture's only owner. Clearing held then ends an observer that nobody else holds,
        // and the tests on its death rely on that.
        held.Assign(observer);
        observer->Release();
    }
    // Gives the observer a handler that logs its name and arguments.
    void AddHandler(UI_HANDLER_NAME name, const std::string& label) {
        auto* handler = new RECORDING_CALLABLE();
        handler->log = &log;
        handler->label = label;
        // The action captures the fixture, so the handler must not run once the fixture is gone.
        // The label is logged ahead of the arguments: a call with 7 and 9 leaves "change", "7",
        // "9".
        handler->action = [this](CALL_ARGS& frame) {
            for (int32_t i = 0; i < frame.count; ++i) log.push_back(script_fakes::Describe(frame.GetArg(i)));
            return 0;
        };
        VARIANT value;
        value.SetObject(handler);
        EXPECT_TRUE(observer->SetChangeHandler(GetUiHandlerAtom(name), value));
        // Both the variant's reference and the creator's are dropped, so from here on the handler
        // lives through the observer's reference.
        value.Clear();
        handler->Release();
    }

    std::vector<std::string> log;
    // Borrowed from held. It dangles once held is cleared and nothing else owns the observer.
    UI_OBSERVER* observer;
    DYNAMIC_OBJECT_REF held;
};

TEST(UiObserverTest, ChangeHandlersFollowTheValue) {
    struct CASE {
        const char* what;
        bool subscribed;
        int value;   // -1: never assigned
        std::vector<std::string> ran;
    };
    // A true value runs the select handler and a false one the deselect handler, both ahead of the
    // change handler. A value never assigned runs the change handler alone. Without a subscription
    // nothing runs, whatever the value.
    const CASE cases[] = {
        {"unsubscribed", false, 1, {}},
        {"true", true, 1, {"select", "change"}},
        {"false", true, 0, {"deselect", "change"}},
        {"no value", true, -1, {"change"}},
    };
    for (const CASE& c : cases) {
        ObserverFixture f;
        // The change handler is added first but expected last, so the order in the log comes from
        // the observer and not from the order of adding.
        f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
        f.AddHandler(UI_HANDLER_NAME::ONSELECT, "select");
        f.AddHandler(UI_HANDLER_NAME::ONDESELECT, "deselect");
        f.observer->SetSubscribed(c.subscribed);
        // The row with -1 skips the assignment, which leaves the observer with the value it was
        // made with.
        if (c.value >= 0) {
            VARIANT value;
            value.SetInt(c.value);
            f.observer->SetValue(value);
            value.Clear();
        }
        // The log is compared as a whole, so SetValue must not have run a handler by itself; one
        // set of entries per row is all that may be there.
        f.observer->RunChangeHandlers();
        EXPECT_EQ(f.log, c.ran) << c.what;
    }
}

// START and STARTED start and stop the observer; an observer without an
// owner is switched on when it starts, running its handlers once unless
// told NO_TRIGGER.
TEST(UiObserverTest, StartedStartsAndStopsIt) {
    const uint32_t started = GetDescriptionAtoms().started;
    const uint32_t start = GetDescriptionAtoms().start;
    enum KIND { NIL, TEXT, NUMBER };
    struct CASE {
        const char* what;
        uint32_t member;
        KIND kind;
        const char* text;
        int32_t number;
        int32_t reads;   // STARTED afterwards
        bool on;
        std::vector<std::string> ran;
    };
    // For STARTED, nil and the empty text both count as a start, and of the rows here only the
    // number 0 leaves it stopped. The last row shows that START with "no_trigger" still switches
    // the observer on but keeps the log empty.
    const CASE cases[] = {
        {"STARTED nil", started, NIL, nullptr, 0, 1, true, {"change"}},
        {"STARTED empty", started, TEXT, "", 0, 1, true, {"change"}},
        {"STARTED 1", started, NUMBER, nullptr, 1, 1, true, {"change"}},
        {"STARTED 0", started, NUMBER, nullptr, 0, 0, false, {}},
        {"START", start, NIL, nullptr, 0, 1, true, {"change"}},
        {"START no_trigger", start, TEXT, "no_trigger", 0, 1, true, {}},
    };
    VARIANT one;
    one.SetInt(1);
    VARIANT zero;
    zero.SetInt(0);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        ObserverFixture f;
        f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
        VARIANT before;
        ASSERT_TRUE(f.observer->GetProperty(started, before));
        EXPECT_EQ(before.AsInt(), 0) << "made stopped";
        VARIANT value;
        // A row of kind NIL matches neither line, so the variant goes in as it was constructed.
        if (c.kind == TEXT) value.InitString(c.text);
        if (c.kind == NUMBER) value.SetInt(c.number);
        EXPECT_TRUE(f.observer->SetProperty(c.member, value));
        value.Clear();
        VARIANT after;
        ASSERT_TRUE(f.observer->GetProperty(started, after));
        EXPECT_EQ(after.GetType(), VT_INT);
        EXPECT_EQ(after.AsInt(), c.reads);
        // The subscription bit is checked apart from the STARTED property. Without an owner the
        // two agree; with a layer as owner they can differ until the layer is shown.
        EXPECT_EQ((f.observer->GetState() & UI_OBSERVER::SUBSCRIBED) != 0, c.on);
        EXPECT_EQ(f.log, c.ran);
        // Starting again while on runs nothing more.
        f.log.clear();
        // The STARTED 0 row is left out, because setting STARTED to 1 there would be a first start
        // and would run the handler.
        if (c.on) {
            EXPECT_TRUE(f.observer->SetProperty(started, one));
            EXPECT_TRUE(f.log.empty());
        }
    }
    // Stopping switches it off: its handlers no longer run.
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    VARIANT noTrigger;
    noTrigger.InitString("NO_TRIGGER");
    // A silent start keeps the log empty, so the last check needs no clearing before it. The
    // upper-case spelling has to work like the lower-case one in the table.
    f.observer->SetProperty(start, noTrigger);
    noTrigger.Clear();
    f.observer->SetProperty(started, zero);
    VARIANT stopped;
    ASSERT_TRUE(f.observer->GetProperty(started, stopped));
    EXPECT_EQ(stopped.AsInt(), 0);
    f.observer->RunChangeHandlers();
    EXPECT_TRUE(f.log.empty());
}

TEST(UiObserverTest, HandlerBitsFollowTheAttributes) {
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONSELECT, "select");
    EXPECT_EQ(f.observer->GetState() & UI_OBSERVER::HAS_ONSELECT, UI_OBSERVER::HAS_ONSELECT);
    VARIANT nil;
    // A nil value takes the handler away. The call still succeeds, and both the state bit and the
    // stored attribute have to go with it.
    EXPECT_TRUE(f.observer->SetChangeHandler(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT), nil));
    EXPECT_EQ(f.observer->GetState() & UI_OBSERVER::HAS_ONSELECT, 0u);
    EXPECT_EQ(f.observer->FindAttr(GetUiHandlerAtom(UI_HANDLER_NAME::ONSELECT)), nullptr);
    // ONDROP is a known handler name but not a change handler, so the observer refuses it.
    EXPECT_FALSE(f.observer->SetChangeHandler(GetUiHandlerAtom(UI_HANDLER_NAME::ONDROP), nil));
}

TEST(UiObserverTest, AWindowMessageRunsOnChangeWithItsParameters) {
    // Declared before the fixture and so destroyed after it: the observer can still take its hook
    // out at the end of the test.
    screen_test::RECORDING_WINMAIN winMain;
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    ASSERT_TRUE(f.observer->WatchWindowMessage(&winMain, 0x8123));
    ASSERT_EQ(winMain.hooks.size(), 1u);
    EXPECT_EQ(winMain.hooks[0].first, 0x8123u);
    platform::LRESULT result = 0;

    // The hook is installed before the subscription, so the message does reach the observer, which
    // has to ignore it while it is off.
    winMain.CallHooks(WINMAIN_MESSAGE{0x8123, 7, 9}, &result);
    EXPECT_TRUE(f.log.empty()) << "unsubscribed";
    f.observer->SetSubscribed(true);
    winMain.CallHooks(WINMAIN_MESSAGE{0x8123, 7, 9}, &result);
    EXPECT_EQ(f.log, (std::vector<std::string>{"change", "7", "9"}));

    // The observer's death takes its hook out.
    f.held.Assign(nullptr);
    EXPECT_TRUE(winMain.hooks.empty());
}

TEST(UiObserverTest, WatchedModelsRunTheHandlers) {
    // Both models live outside the loop and keep their values between the passes. Raising the
    // present value by one therefore makes each Set a real change.
    INT_VALUE_MODEL first;
    INT_VALUE_MODEL second;
    for (bool asObject : {false, true}) {
        SCOPED_TRACE(asObject ? "object" : "list");
        ObserverFixture f;
        f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
        f.observer->SetSubscribed(true);
        VARIANT iterable;
        ARRAY_OBJECT* array = nullptr;
        if (asObject) {
            array = new ARRAY_OBJECT();
            array->GetItems().AddEmpty()->SetPointer(&first);
            // The number sits between the two models, so a walk that stopped at the first item
            // without a model would miss the second one.
            array->GetItems().PushInt(5);   // gives no model: skipped
            array->GetItems().AddEmpty()->SetPointer(&second);
            iterable.SetObject(array);
            // The variant holds the array from here on, and the creator's reference is given up.
            array->Release();
        } else {
            VARIANT_LIST* list = VARIANT_LIST::Allocate(3);
            list->GetItems()[0].SetPointer(&first);
            list->GetItems()[1].SetInt(5);
            list->GetItems()[2].SetPointer(&second);
            // The list goes in by type and raw payload. Unlike the array it gets no Release here,
            // since the variant takes over the reference from Allocate.
            iterable.Reset(VT_LIST);
            iterable.SetPayload(reinterpret_cast<uintptr_t>(list));
        }
        std::unique_ptr<VIEWER> watcher = f.observer->WatchModels(iterable);
        // The container goes before any model changes, so the watcher has to hold on to the models
        // by itself.
        iterable.Clear();
        ASSERT_NE(watcher, nullptr);
        EXPECT_EQ(f.observer->GetState() & UI_OBSERVER::WATCHES_MODELS, UI_OBSERVER::WATCHES_MODELS);
        // WatchModels hands the watcher to the caller, who attaches it. The state bit is already
        // set before this step.
        watcher->Attach();
        first.Set(first.Get() + 1);
        second.Set(second.Get() + 1);
        // One run for each changed model. The number in the middle adds none.
        EXPECT_EQ(f.log, (std::vector<std::string>{"change", "change"}));
        // The caller owns the watcher, and deleting it ends the listening: the next change leaves
        // the log at two entries.
        watcher.reset();
        first.Set(first.Get() + 1);
        EXPECT_EQ(f.log.size(), 2u);
    }
    ObserverFixture f;
    VARIANT number;
    number.SetInt(3);
    // A plain number cannot be walked, so no watcher is made and the state bit stays clear.
    EXPECT_EQ(f.observer->WatchModels(number), nullptr);
    EXPECT_EQ(f.observer->GetState() & UI_OBSERVER::WATCHES_MODELS, 0u);
}

}  // namespace
}  // namespace ui_observer_test

namespace ui_observer_test {
namespace {

uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

// The frame covers the whole stack from index 0, so whatever the caller has pushed becomes the
// arguments, and an empty array is a call without any. The count is read anew each time, so a
// stack used twice passes everything it then holds.
int32_t CallObserver(UI_OBSERVER& observer, const char* method, VARIANT_ARRAY& stack) {
    CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
    return observer.CallMethod(Atom(method), frame);
}

TEST(UiObserverTest, SettingAnEqualValueRunsTheHandlersOnce) {
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    f.observer->SetSubscribed(true);
    const uint32_t value = GetDescriptionAtoms().value;
    VARIANT five;
    five.SetInt(5);
    VARIANT six;
    six.SetInt(6);
    EXPECT_TRUE(f.observer->SetProperty(value, five));
    // Setting 5 again still reports success but runs nothing. The log stays at one entry until 6
    // arrives.
    EXPECT_TRUE(f.observer->SetProperty(value, five));
    EXPECT_EQ(f.log, (std::vector<std::string>{"change"}));
    EXPECT_TRUE(f.observer->SetProperty(value, six));
    EXPECT_EQ(f.log, (std::vector<std::string>{"change", "change"}));
    EXPECT_NE(f.observer->GetState() & UI_OBSERVER::SOURCE_SET, 0u);
}

TEST(UiObserverTest, MethodsStartStopAndTrigger) {
    const uint32_t started = GetDescriptionAtoms().started;
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    VARIANT_ARRAY stack;
    VARIANT text;
    text.InitString("no_trigger");
    // The stack gets its own copy, so the text can be cleared before the call.
    stack.AddCopy(text);
    text.Clear();
    EXPECT_EQ(CallObserver(*f.observer, "START", stack), 0);
    EXPECT_TRUE(f.log.empty()) << "NO_TRIGGER starts silently";
    EXPECT_NE(f.observer->GetState() & UI_OBSERVER::SUBSCRIBED, 0u);
    VARIANT_ARRAY none;
    // Either spelling must reach the method, so two calls leave two entries.
    CallObserver(*f.observer, "trigger", none);
    CallObserver(*f.observer, "TRIGGER", none);
    EXPECT_EQ(f.log, (std::vector<std::string>{"change", "change"}));
    CallObserver(*f.observer, "STOP", none);
    VARIANT reads;
    ASSERT_TRUE(f.observer->GetProperty(started, reads));
    EXPECT_EQ(reads.AsInt(), 0);
    // The earlier entries are dropped so that the empty log below shows the trigger of a stopped
    // observer did nothing.
    f.log.clear();
    CallObserver(*f.observer, "trigger", none);
    EXPECT_TRUE(f.log.empty()) << "stopped";
    // A plain START runs the handlers once.
    CallObserver(*f.observer, "START", none);
    EXPECT_EQ(f.log, (std::vector<std::string>{"change"}));
    // An unknown name has to come back as this special code and not as 0, which START, add and
    // remove give here.
    EXPECT_EQ(CallObserver(*f.observer, "no_such_method_here", none), DYNAMIC_OBJECT::NO_SUCH_METHOD);
}

TEST(UiObserverTest, ThePropertyTableComesBeforeTheHandlersAndTheObjectBase) {
    const PROPERTY_TABLE<UI_OBSERVER>& table = UI_OBSERVER::Properties();
    std::vector<std::string> names;
    for (size_t i = 0; i < table.GetCount(); ++i) {
        names.emplace_back(table.At(i).name);
        // Looking an entry up by its own name must lead to the same address. That proves each name
        // can be found and also that none is listed twice, since a duplicate would find the other
        // entry.
        EXPECT_EQ(&table.At(i), table.Find(GetGlobalAtomTable()->Find(table.At(i).name))) << table.At(i).name;
        // Every entry writes; only STARTED reads.
        EXPECT_NE(nullptr, table.At(i).set) << table.At(i).name;
        // Compares two truth values: the entry is STARTED exactly when it has a getter.
        EXPECT_EQ(std::string(table.At(i).name) == "STARTED", table.At(i).get != nullptr) << table.At(i).name;
    }
    // The order counts as well as the names, because both sides are compared as sequences.
    EXPECT_EQ((std::vector<std::string>{"START", "VALUE", "TRIGGER_ON_START", "EVENT", "WMSG", "STARTED"}), names);
    // The fixed atom constant and the atom looked up at run time must agree, or code that uses one
    // would miss a property stored under the other.
    EXPECT_EQ(ATOM_VALUE_UPPER, GetDescriptionAtoms().value);
    EXPECT_EQ(GetDescriptionAtoms().start, GetGlobalAtomTable()->Find("START"));

    // TRIGGER_ON_START: the bit by the rule of STARTED.
    const uint32_t triggerOnStart = GetGlobalAtomTable()->Find("TRIGGER_ON_START");
    for (const int32_t number : {0, 1}) {
        ObserverFixture f;
        VARIANT value;
        value.SetInt(number);
        EXPECT_TRUE(f.observer->SetProperty(triggerOnStart, value));
        EXPECT_EQ(number == 1, (f.observer->GetState() & UI_OBSERVER::TRIGGER_ON_START) != 0);
    }

    // A handler name the table does not hold is the observer's change
    // handler; any other name is a plain attribute of the object base.
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    EXPECT_NE(f.observer->GetState() & UI_OBSERVER::HAS_ONCHANGE, 0u);
    const uint32_t other = GetGlobalAtomTable()->Intern("OBSERVER_TEST_OTHER", false);
    VARIANT seven;
    seven.SetInt(7);
    // A second observer serves as the yardstick. The qualified calls on it go straight to
    // KVUI_OBJECT and skip the override, so equal answers and values show that the observer passes
    // unknown names on unchanged.
    ObserverFixture base;
    EXPECT_EQ(base.observer->KVUI_OBJECT::SetProperty(other, seven), f.observer->SetProperty(other, seven));
    VARIANT fromObserver;
    VARIANT fromBase;
    EXPECT_EQ(base.observer->KVUI_OBJECT::GetProperty(other, fromBase), f.observer->GetProperty(other, fromObserver));
    EXPECT_EQ(fromBase.AsInt(), fromObserver.AsInt());
    fromObserver.Clear();
    fromBase.Clear();
}

// WMSG is set with a number alone, while WatchWindowMessage is also given the window. The fixture
// supplies that window through RECORDING_WINMAIN::current.
class ObserverMessageTest : public screen_test::SCREEN_TEST {};

TEST_F(ObserverMessageTest, WmsgRunsOnChangeWithTheMessagesParameterWords) {
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    VARIANT number;
    number.SetInt(0x8124);
    EXPECT_TRUE(f.observer->SetProperty(Atom("WMSG"), number));
    ASSERT_NE(screen_test::RECORDING_WINMAIN::current, nullptr);
    // Subscribing after the property is set is enough; the hook is already in place and only the
    // observer's state has to change.
    f.observer->SetSubscribed(true);
    platform::LRESULT result = 0;
    screen_test::RECORDING_WINMAIN::current->CallHooks(WINMAIN_MESSAGE{0x8124, 3, 4}, &result);
    EXPECT_EQ(f.log, (std::vector<std::string>{"change", "3", "4"}));
}

}  // namespace
}  // namespace ui_observer_test

namespace ui_observer_test {
namespace {

// Observers that need the screen: one made inside a layer, and the
// framework events.
class ObserverScreenTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
    }
    // Undoes SetUp in reverse. The layer goes first, while the link and the screen it was made
    // under still exist, and the base comes last.
    void TearDown() override {
        layer_.Assign(nullptr);
        link_.reset();
        SCREEN_TEST::TearDown();
    }
    // A layer holding the fixture's observer as its child and owner.
    KVUI_LAYER* OwnObserver(ObserverFixture& f) {
        auto* layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        // Leaves layer_ as the fixture's only holder. A second call to this helper lets go of the
        // layer made by the first.
        layer_.Assign(layer);
        layer->Release();
        f.observer->SetOwner(layer);
        // The extra reference is for the layer's child list. The observer fixture keeps its own,
        // so neither holder takes the other's away.
        f.observer->AddRef();
        layer->AddChild(f.observer);
        return layer;
    }

    DYNAMIC_OBJECT_REF layer_;
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

TEST_F(ObserverScreenTest, AStartedObserverInALayerWaitsUntilTheLayerSwitchesItOn) {
    enum HOW { START_PROPERTY, STARTED_PROPERTY, START_METHOD };
    // The property START, the property STARTED and the method START must all behave alike, so each
    // gets a fresh observer and a fresh layer.
    for (HOW how : {START_PROPERTY, STARTED_PROPERTY, START_METHOD}) {
        SCOPED_TRACE(int(how));
        ObserverFixture f;
        f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
        KVUI_LAYER* layer = OwnObserver(f);
        VARIANT nil;
        VARIANT_ARRAY none;
        if (how == START_PROPERTY) f.observer->SetProperty(GetDescriptionAtoms().start, nil);
        if (how == STARTED_PROPERTY) f.observer->SetProperty(GetDescriptionAtoms().started, nil);
        if (how == START_METHOD) CallObserver(*f.observer, "START", none);
        EXPECT_TRUE(f.log.empty()) << "the layer is not shown";
        EXPECT_EQ(f.observer->GetState() & UI_OBSERVER::SUBSCRIBED, 0u);
        // An explicit trigger is ignored too: being started is not enough while the owner is off.
        CallObserver(*f.observer, "trigger", none);
        EXPECT_TRUE(f.log.empty());

        // Showing the layer completes the start. The handlers run once now, which is the run held
        // back above.
        layer->Show();
        EXPECT_EQ(f.log, (std::vector<std::string>{"change"})) << "runs once when switched on";
        EXPECT_NE(f.observer->GetState() & UI_OBSERVER::OWNER_SWITCHED_ON, 0u);
        layer->Hide();
        // Both bits are tested in one mask, so either of them left set would fail.
        EXPECT_EQ(f.observer->GetState() & (UI_OBSERVER::SUBSCRIBED | UI_OBSERVER::OWNER_SWITCHED_ON), 0u);
        CallObserver(*f.observer, "trigger", none);
        EXPECT_EQ(f.log.size(), 1u) << "switched off with the layer";
    }
    // Not started: showing the layer does not switch it on.
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    // Nobody started this observer, so the layer's Show has nothing to switch on.
    OwnObserver(f)->Show();
    EXPECT_TRUE(f.log.empty());
    EXPECT_EQ(f.observer->GetState() & UI_OBSERVER::SUBSCRIBED, 0u);
}

TEST_F(ObserverScreenTest, EventRunsTheHandlersWhileSubscribed) {
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    VARIANT name;
    name.InitString("OBSERVER_TEST_EVENT");
    EXPECT_TRUE(f.observer->SetProperty(Atom("EVENT"), name));
    name.Clear();
    IEVENT_SERVER* events = GetGlobalEventServer();
    ASSERT_NE(events, nullptr);
    // The event is found by the same text that was set as the EVENT property, so firing it reaches
    // the observer without a direct link between the two.
    EVENT_BASE* event = events->GetEventByClassName(CSTRING::ConstructLiteral("OBSERVER_TEST_EVENT"));
    event->FireDefault();
    EXPECT_TRUE(f.log.empty()) << "not started";
    // The subscription to the event was made earlier; only the observer's own state kept the first
    // firing out of the log.
    f.observer->SetSubscribed(true);
    event->FireDefault();
    EXPECT_EQ(f.log, (std::vector<std::string>{"change"}));

    // A new name replaces the subscription.
    name.InitString("OTHER_OBSERVER_TEST_EVENT");
    // Firing the old event afterwards must leave the log at one entry, and firing the new one must
    // raise it to two.
    f.observer->SetProperty(Atom("EVENT"), name);
    name.Clear();
    event->FireDefault();
    EXPECT_EQ(f.log.size(), 1u);
    events->GetEventByClassName(CSTRING::ConstructLiteral("OTHER_OBSERVER_TEST_EVENT"))->FireDefault();
    EXPECT_EQ(f.log.size(), 2u);
    // The observer's death ends it.
    f.held.Assign(nullptr);
    // Fired once more after the observer's end. A subscription left behind would call into a
    // destroyed object here.
    events->GetEventByClassName(CSTRING::ConstructLiteral("OTHER_OBSERVER_TEST_EVENT"))->FireDefault();
    EXPECT_EQ(f.log.size(), 2u);
}

// A one-model binding of VALUE as the attribute applier makes it.
class SINGLE_MODEL_BINDING : public VIEWER {
public:
    // The virtual call in the constructor reaches this class's own SetModel, which is the one
    // wanted.
    explicit SINGLE_MODEL_BINDING(IMODEL* model) { SetModel(model); }
    // Lets go of the model in this class's destructor, as the counterpart of SetModel.
    ~SINGLE_MODEL_BINDING() override { ReleaseBoundModel(); }
    void SetModel(IMODEL* model) override { ReplaceBoundModel(model); }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override {}
};

// Pushes the model as a bare pointer, the form in which add and remove take it here.
void PushModel(VARIANT_ARRAY& stack, IMODEL* model) { stack.AddEmpty()->SetPointer(model); }

TEST(UiObserverTest, AddAndRemoveChangeTheWatchedModels) {
    const uint32_t value = GetDescriptionAtoms().value;
    // The three models are declared before the fixture, so they outlive the observer and whatever
    // it still watches at the end.
    INT_VALUE_MODEL kept;
    INT_VALUE_MODEL added;
    INT_VALUE_MODEL other;
    ObserverFixture f;
    f.AddHandler(UI_HANDLER_NAME::ONCHANGE, "change");
    f.observer->SetBinding(std::make_unique<SINGLE_MODEL_BINDING>(&kept), value);
    VARIANT_ARRAY none;
    CallObserver(*f.observer, "START", none);
    // START without an argument runs the handler once. Dropping that entry lets the counts below
    // start from zero.
    f.log.clear();

    // remove with a model that is not watched changes nothing.
    VARIANT_ARRAY unwatched;
    PushModel(unwatched, &other);
    EXPECT_EQ(CallObserver(*f.observer, "remove", unwatched), 0);
    // Has to stop the test when it fails, because the next line follows the pointer.
    ASSERT_NE(GetPropertyBinding(f.observer, value), nullptr);
    EXPECT_EQ(GetPropertyBinding(f.observer, value)->GetModel(), &kept);

    // add keeps the watched model, adds the new one, and stays attached.
    VARIANT_ARRAY one;
    PushModel(one, &added);
    EXPECT_EQ(CallObserver(*f.observer, "add", one), 0);
    EXPECT_NE(f.observer->GetState() & UI_OBSERVER::WATCHES_MODELS, 0u);
    kept.Set(kept.Get() + 1);
    added.Set(added.Get() + 1);
    other.Set(other.Get() + 1);
    // Three models changed, but other was never added, so two runs are expected.
    EXPECT_EQ(f.log.size(), 2u);

    // remove: a model the set does not hold or no model at all changes
    // nothing; a watched one is dropped.
    VARIANT_ARRAY mixed;
    // Two kinds of argument that remove must pass over: a model outside the set, and a number that
    // gives no model.
    PushModel(mixed, &other);
    mixed.PushInt(7);
    EXPECT_EQ(CallObserver(*f.observer, "remove", mixed), 0);
    kept.Set(kept.Get() + 1);
    // The kept model is still heard after the fruitless remove, which brings the log from 2 to 3.
    EXPECT_EQ(f.log.size(), 3u);
    // This stack still holds the added model from the earlier call, so here it names the one to
    // drop.
    EXPECT_EQ(CallObserver(*f.observer, "remove", one), 0);
    added.Set(added.Get() + 1);
    kept.Set(kept.Get() + 1);
    EXPECT_EQ(f.log.size(), 4u) << "only the kept model is heard";
}

TEST(UiObserverTest, RemoveDropsTheOneWatchedModel) {
    const uint32_t value = GetDescriptionAtoms().value;
    INT_VALUE_MODEL kept;
    ObserverFixture f;
    f.observer->SetBinding(std::make_unique<SINGLE_MODEL_BINDING>(&kept), value);
    VARIANT_ARRAY none;
    // Without arguments remove takes nothing away; it does not mean "remove all". That is what
    // DROPMODEL is for.
    EXPECT_EQ(CallObserver(*f.observer, "remove", none), 0);
    EXPECT_NE(GetPropertyBinding(f.observer, value), nullptr) << "no arguments";
    VARIANT_ARRAY watched;
    PushModel(watched, &kept);
    EXPECT_EQ(CallObserver(*f.observer, "remove", watched), 0);
    // Once its only model is removed, the binding itself goes and does not stay behind empty.
    EXPECT_EQ(GetPropertyBinding(f.observer, value), nullptr);
    // DROPMODEL leaves no binding and the observer off.
    f.observer->SetBinding(std::make_unique<SINGLE_MODEL_BINDING>(&kept), value);
    CallObserver(*f.observer, "START", none);
    // The observer is started and add has been called before the drop, so DROPMODEL has both a
    // subscription and a set of watched models to undo.
    CallObserver(*f.observer, "add", watched);
    EXPECT_EQ(CallObserver(*f.observer, "DROPMODEL", none), 0);
    EXPECT_EQ(GetPropertyBinding(f.observer, value), nullptr);
    EXPECT_EQ(f.observer->GetState() & (UI_OBSERVER::SUBSCRIBED | UI_OBSERVER::WATCHES_MODELS), 0u);
}

}  // namespace
}  // namespace ui_observer_test
