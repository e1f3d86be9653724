// The state manager: transitions and the order of the states' handlers,
// bases and skipped layers, the queue as scripts read it, what every
// transition publishes, and the transition animations' records.
#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "databind/call_model.h"
#include "kvcore/interface/isysmodel.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/implementation/event_server.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"
#include "tests/support/log_capture.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/states/state_animator.h"
#include "ui/screen/states/state_atoms.h"
#include "ui/screen/states/state_changed_event.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace state_manager_test {
namespace {

using screen_test::SCREEN_TEST;

// A handler that writes "<state> <handler>" into the trace and may act.
class TRACE_HANDLER : public DYNAMIC_OBJECT {
public:
    // The label is written to the trace as it stands, and the action may be empty. The trace is
    // borrowed by pointer, so the vector must outlive every call of the handler.
    TRACE_HANDLER(std::vector<std::string>* trace, std::string label, std::function<void()> action)
        : DYNAMIC_OBJECT(6), trace_(trace), label_(std::move(label)), action_(std::move(action)) {}
    // Answers only the plain call. Any other member returns NO_SUCH_METHOD and leaves the trace
    // untouched.
    int32_t CallMethod(uint32_t member, CALL_ARGS&) override {
        if (member != MEMBER_CALL) return NO_SUCH_METHOD;
        // The label goes in before the action runs, so the entries of a transition started by the
        // action follow it: "StateA enter" comes before "StateB enter" when StateA's handler
        // pushes StateB.
        trace_->push_back(label_);
        // MakeState passes nullptr as the action, and calling an empty std::function would throw.
        if (action_) action_();
        return 0;
    }

private:
    // Borrowed, not owned: it points at the fixture's `trace`.
    std::vector<std::string>* trace_;
    std::string label_;
    std::function<void()> action_;
};

// Fixture for tests that drive the manager by script commands or directly. A test calls Start
// first, then MakeState for each state it needs, then switches. The handlers share one trace, so
// its order shows how the handlers of different states interleave.
class StateManagerTest : public SCREEN_TEST {
protected:
    // The screen is not made here but in Start, which leaves a test room to add settings or begin
    // a log capture beforehand.
    void SetUp() override {
        SCREEN_TEST::SetUp();
        if (HasFatalFailure()) return;
    }
    void Start() {
        MakeScreen();
        // Replaces the dropping of input by a counter, so a test can tell which commands drop
        // pending input and which keep it.
        States().SetPendingInputDropper([this] { ++inputDrops; });
    }

    KVUI_STATE_MANAGER& States() { return screen->GetStateManager(); }

    // A state of that name in the global namespace, whose four handlers
    // write into the trace.
    KVUI_STATE* MakeState(const std::string& name) {
        // The global namespace takes the state as a child, and the callers use the returned
        // pointer without releasing it.
        auto* state = new KVUI_STATE();
        state->SetName(name.c_str());
        const STATE_ATOMS& atoms = GetStateAtoms();
        // Each label joins the state's name and the word, so state "A" writes "A init", "A done",
        // "A enter" and "A exit".
        for (auto [atom, word] : {std::pair{atoms.init, "init"}, std::pair{atoms.done, "done"},
                                  std::pair{atoms.enter, "enter"}, std::pair{atoms.exit, "exit"}}) {
            SetHandler(state, atom, name + " " + word, nullptr);
        }
        screen->GetGlobalNamespace()->AddChild(state);
        return state;
    }
    // Sets the handler for one atom. Calling it again for the same atom replaces the earlier
    // handler, which is how tests swap MakeState's plain one for one that acts. The label is not
    // prefixed here, so the caller passes it whole.
    void SetHandler(KVUI_STATE* state, uint32_t atom, const std::string& label, std::function<void()> action) {
        auto* handler = new TRACE_HANDLER(&trace, label, std::move(action));
        VARIANT value;
        value.SetObject(handler);
        state->SetProperty(atom, value);
        // The variant's reference and then the creating one are given up, which leaves the state's
        // property to keep the handler alive.
        value.Clear();
        handler->Release();
    }

    // Runs one script command: "STATE A", "NEXTSTATE D", "PREVSTATE",
    // "EMPTYSTATEQUEUE", "CLEARTOMARKER 2", "SETMARKER" (into `marker`),
    // "CLEARTOMARKER marker".
    void Run(const std::string& command) {
        // Splits at white space into a method and at most one argument; further words are ignored.
        // A command with more arguments has to build its own stack and use Call, as the animation
        // tests do.
        std::istringstream words(command);
        std::string method;
        std::string argument;
        words >> method >> argument;
        const std::pair<const char*, uint32_t> methods[] = {
            {"STATE", ATOM_SCREEN_STATE},
            {"NEXTSTATE", ATOM_SCREEN_NEXTSTATE},
            {"PREVSTATE", ATOM_SCREEN_PREVSTATE},
            {"EMPTYSTATEQUEUE", ATOM_SCREEN_EMPTYSTATEQUEUE},
            {"SETMARKER", ATOM_SCREEN_SETMARKER},
            {"CLEARTOMARKER", ATOM_SCREEN_CLEARTOMARKER},
            {"CLEARTOSTATE", ATOM_SCREEN_CLEARTOSTATE},
        };
        // Zero stands for "not in the table". The assertion below then leaves Run, but not the
        // test that called it.
        uint32_t atom = 0;
        for (const auto& [name, id] : methods) {
            if (method == name) atom = id;
        }
        ASSERT_NE(atom, 0u) << command;
        VARIANT_ARRAY stack;
        // SETMARKER gets the variable object itself, because it has to write into it.
        // CLEARTOMARKER below gets only the integer that was stored.
        if (atom == ATOM_SCREEN_SETMARKER) {
            stack.AddObject(Marker());
        } else if (argument == "marker") {
            stack.PushInt(Marker()->GetValue().AsInt());
        } else if (!argument.empty() && std::isdigit(static_cast<unsigned char>(argument[0]))) {
            // Only the first character decides, so a state whose name starts with a digit would be
            // sent as a number. The cast is needed because isdigit is undefined for negative char
            // values.
            stack.PushInt(std::stoi(argument));
        } else if (!argument.empty()) {
            // A state is passed by name, as text. Without an argument the stack stays empty, as
            // for PREVSTATE.
            stack.AddEmpty()->SetString(argument.c_str());
        }
        Call(atom, stack);
    }
    UI_VARIABLE* Marker() {
        // Created on first use and then kept, so that SETMARKER and a later CLEARTOMARKER in the
        // same test work on one variable. TearDown releases it.
        if (marker == nullptr) marker = UI_VARIABLE::Create(VARIANT());
        return marker;
    }
    void TearDown() override {
        if (marker != nullptr) marker->Release();
        SCREEN_TEST::TearDown();
    }

    // The queue from bottom to top, joined by commas: STATE A, then NEXTSTATE B and NEXTSTATE D,
    // gives "A,B,D". An empty queue gives "".
    std::string Queue() {
        std::string names;
        for (int32_t i = 0; i < States().GetQueueLength(); ++i) {
            names += std::string(i > 0 ? "," : "") + States().GetQueued(i)->GetName();
        }
        return names;
    }
    // The name as published in the variable, or "" when that does not hold text. It comes in lower
    // case, so "StateA" is read as "statea", unlike GetName, which keeps the spelling.
    std::string ActiveStateName() {
        const VARIANT& value = States().GetActiveStateVariable()->GetValue();
        return value.GetType() == VT_TEXT ? value.GetText() : "";
    }

    std::vector<std::string> trace;
    int32_t inputDrops = 0;
    // Null until Marker is first called, which TearDown and the case loop both check.
    UI_VARIABLE* marker = nullptr;
};

TEST_F(StateManagerTest, TransitionsRunTheHandlersInOrder) {
    struct CASE {
        const char* what;
        // Commands that build the queue. What their handlers write is discarded before the command
        // under test runs.
        std::vector<std::string> setup;
        std::string command;
        std::vector<std::string> handlers;
        std::string queue;
        const char* active;   // the state active afterwards, or ""
    };
    // "enter" and "exit" go with being in the queue, "init" and "done" with being on top. Pushing
    // D over B therefore gives "B done" without "B exit", and popping D gives "B init" without "B
    // enter". Emptying the queue keeps D on top, so B and A only exit, from the top down, and D
    // runs nothing.
    const CASE cases[] = {
        {"next to the top", {"STATE A"}, "NEXTSTATE A", {}, "A", "A"},
        {"switch to the state below", {"STATE A", "NEXTSTATE B"}, "STATE A", {"B done", "B exit", "A init"}, "A",
         "A"},
        {"switch to a new state", {"STATE A", "NEXTSTATE B"}, "STATE D",
         {"B done", "B exit", "D enter", "D init"}, "A,D", "D"},
        {"push", {"STATE A", "NEXTSTATE B"}, "NEXTSTATE D", {"B done", "D enter", "D init"}, "A,B,D", "D"},
        {"pop", {"STATE A", "NEXTSTATE B", "NEXTSTATE D"}, "PREVSTATE", {"D done", "D exit", "B init"}, "A,B", "B"},
        {"pop the last state", {"STATE A"}, "PREVSTATE", {}, "A", "A"},
        {"empty the queue", {"STATE A", "NEXTSTATE B", "NEXTSTATE D"}, "EMPTYSTATEQUEUE", {"B exit", "A exit"}, "D",
         "D"},
        {"clear to a marker",
         {"STATE A", "NEXTSTATE B", "SETMARKER", "NEXTSTATE D", "NEXTSTATE E"},
         "CLEARTOMARKER marker",
         {"E done", "E exit", "D exit", "B init"},
         "A,B",
         "B"},
        {"clear to 0", {"STATE A", "NEXTSTATE B"}, "CLEARTOMARKER 0", {"B done", "B exit", "A exit"}, "", ""},
        {"clear to a state", {"STATE A", "NEXTSTATE B", "NEXTSTATE D"}, "CLEARTOSTATE A",
         {"D done", "D exit", "B exit", "A init"}, "A", "A"},
        {"clear to a state not queued", {"STATE A", "NEXTSTATE B"}, "CLEARTOSTATE E", {}, "A,B", "B"},
        {"a name that names no state", {"STATE A"}, "STATE nowhere", {}, "A", "A"},
    };
    Start();
    // The states are made once and serve every case, so each case has to start by closing what the
    // one before left queued.
    for (const char* name : {"A", "B", "D", "E"}) MakeState(name);
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        States().Close();
        // Keeps a marker set by an earlier case from reaching this one. The variable exists only
        // once some case has used it.
        if (marker != nullptr) marker->GetValue().SetNil();
        for (const std::string& step : c.setup) Run(step);
        // Must come after the setup and before the command, so that the trace holds the command's
        // handlers alone.
        trace.clear();
        Run(c.command);
        EXPECT_EQ(trace, c.handlers);
        EXPECT_EQ(Queue(), c.queue);
        // Asks each state for its own flag instead of asking the manager for the current one. Two
        // states left active at once would give "AB" and fail.
        std::string active;
        for (const char* name : {"A", "B", "D", "E"}) {
            auto* state = static_cast<KVUI_STATE*>(screen->GetGlobalNamespace()->FindChild(Atom(name), false));
            if (state->IsActive()) active += name;
        }
        EXPECT_EQ(active, c.active);
    }
    States().Close();
}

TEST_F(StateManagerTest, AnEnterHandlerThatSwitchesAwayLeavesItsStateEnteredButNotActive) {
    Start();
    KVUI_STATE* a = MakeState("StateA");
    KVUI_STATE* b = MakeState("StateB");
    std::string seenDuringEnter;
    // Replaces the plain handler from MakeState. It captures locals by reference, so it may run
    // only while this test's body is running.
    SetHandler(a, GetStateAtoms().enter, "StateA enter", [&] {
        seenDuringEnter = ActiveStateName();
        // This transition runs to its end inside the outer SwitchState. The outer one must then
        // not go on to StateA's "init", and since StateA never became active it gets no "done"
        // either.
        States().NextState(b);
    });
    States().SwitchState(a);
    EXPECT_EQ(trace, (std::vector<std::string>{"StateA enter", "StateB enter", "StateB init"}));
    // The variable already names the new state while its "enter" handler runs, before the state is
    // active.
    EXPECT_EQ(seenDuringEnter, "statea");
    EXPECT_EQ(ActiveStateName(), "stateb");
    // StateA was entered once and stays entered beneath StateB, although it never became active.
    EXPECT_EQ(a->GetEnterCount(), 1);
    EXPECT_FALSE(a->IsActive());
    EXPECT_TRUE(b->IsActive());
    EXPECT_EQ(States().GetCurrentState(), b);
    States().Close();
}

TEST_F(StateManagerTest, BasesRunAroundTheStateAndItsSkipListHidesTheirLayers) {
    Start();
    screen_test::ELEMENT_LINK_SCOPE link;
    KVUI_STATE* b1 = MakeState("B1");
    MakeState("B2");
    KVUI_STATE* s = MakeState("S");
    KVUI_STATE* other = MakeState("O");
    KVUI_OBJECT* made = screen->CreateAndAttachLayer(Atom("SOLID"), Atom("baseLayer"), nullptr);
    ASSERT_NE(made, nullptr);
    screen->GetGlobalNamespace()->AddChild(made);
    auto* layer = static_cast<KVUI_LAYER*>(made);
    VARIANT value;
    value.SetString("baseLayer");
    // A plain string is accepted as a list of one layer. B1 uses the layer and S, which extends
    // B1, skips it.
    b1->SetProperty(GetStateAtoms().useLayers, value);
    s->SetProperty(GetStateAtoms().skipLayers, value);
    auto* bases = new ARRAY_OBJECT();
    bases->GetItems().AddEmpty()->SetString("B1");
    bases->GetItems().AddEmpty()->SetString("B2");
    value.SetObject(bases);
    // The variant holds the array by now, so the creating reference can go.
    bases->Release();
    s->SetProperty(GetStateAtoms().extends, value);
    value.Clear();
    // These check the setup itself: the lists were read and both name the same layer. Without them
    // a hidden layer below could merely mean that the lists were empty.
    ASSERT_EQ(s->GetBases().size(), 2u);
    ASSERT_FALSE(layer->IsVisible());
    ASSERT_EQ(s->GetSkipLayers().size(), 1u);
    ASSERT_EQ(b1->GetLayers().size(), 1u);
    ASSERT_TRUE(KVUI_STATE::SameLayer(s->GetSkipLayers()[0], b1->GetLayers()[0]));

    States().SwitchState(s);
    // Bases come first in list order and the state last, and every "enter" runs before the first
    // "init".
    EXPECT_EQ(trace, (std::vector<std::string>{"B1 enter", "B2 enter", "S enter", "B1 init", "B2 init", "S init"}));
    EXPECT_FALSE(layer->IsVisible());
    trace.clear();
    States().SwitchState(other);
    // Leaving mirrors entering: the state first, then its bases from last to first, with every
    // "done" before the first "exit".
    EXPECT_EQ(trace, (std::vector<std::string>{"S done", "B2 done", "B1 done", "S exit", "B2 exit", "B1 exit",
                                               "O enter", "O init"}));
    // The counterpart to the check above: entered on its own, B1 has no skip list over it and its
    // layer shows.
    States().SwitchState(b1);
    EXPECT_TRUE(layer->IsVisible());
    States().Close();
    EXPECT_FALSE(layer->IsVisible());
}

// A state's layer list may name a layer that does not exist: the others
// show before its "init" runs, and on leaving its "done" still sees them
// shown; they are hidden afterwards.
TEST_F(StateManagerTest, AStateShowsTheLayersThatExistAroundItsHandlers) {
    Start();
    screen_test::ELEMENT_LINK_SCOPE link;
    KVUI_STATE* s = MakeState("S");
    KVUI_STATE* other = MakeState("O");
    KVUI_OBJECT* made = screen->CreateAndAttachLayer(Atom("SOLID"), Atom("shownLayer"), nullptr);
    ASSERT_NE(made, nullptr);
    screen->GetGlobalNamespace()->AddChild(made);
    auto* layer = static_cast<KVUI_LAYER*>(made);
    auto* names = new ARRAY_OBJECT();
    names->GetItems().AddEmpty()->SetString("noSuchLayer");
    names->GetItems().AddEmpty()->SetString("shownLayer");
    VARIANT value;
    value.SetObject(names);
    names->Release();
    s->SetProperty(GetStateAtoms().useLayers, value);
    value.Clear();
    // Both names stay in the list, including the one that finds no layer.
    ASSERT_EQ(s->GetLayers().size(), 2u);
    const auto visibility = [&](const char* label) {
        // The returned closure captures the layer and label by value because it outlives the call
        // that made it. The label pointer stays valid since the callers pass string literals.
        return [this, layer, label] { trace.push_back(std::string(label) + (layer->IsVisible() ? " shown" : " hidden")); };
    };
    // Each handler writes its label and then the visibility, so the trace shows what the layer was
    // at that moment, not only after the transition.
    SetHandler(s, GetStateAtoms().init, "S init", visibility("at init"));
    SetHandler(s, GetStateAtoms().done, "S done", visibility("at done"));

    States().SwitchState(s);
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(trace, (std::vector<std::string>{"S enter", "S init", "at init shown"}));
    trace.clear();
    States().SwitchState(other);
    EXPECT_EQ(trace, (std::vector<std::string>{"S done", "at done shown", "S exit", "O enter", "O init"}));
    EXPECT_FALSE(layer->IsVisible());
}

TEST_F(StateManagerTest, StatesThatExtendEachOtherEndTheirWalks) {
    test_support::LOG_CAPTURE log("kvui");
    Start();
    KVUI_STATE* a = MakeState("A");
    MakeState("B");
    VARIANT name;
    name.SetString("B");
    // A extends B and B extends A, so a walk over the bases would never end without a stop at a
    // state already being walked.
    a->SetProperty(GetStateAtoms().extends, name);
    auto* b = static_cast<KVUI_STATE*>(screen->GetGlobalNamespace()->FindChild(Atom("B"), false));
    name.SetString("A");
    b->SetProperty(GetStateAtoms().extends, name);
    name.Clear();
    ASSERT_EQ(a->GetBases().size(), 1u);
    ASSERT_EQ(b->GetBases().size(), 1u);

    States().SwitchState(a);
    // From A the walk reaches B, finds A again and stops there. Each state therefore runs once,
    // base first.
    EXPECT_EQ(trace, (std::vector<std::string>{"B enter", "A enter", "B init", "A init"}));
    trace.clear();
    States().Close();
    EXPECT_EQ(trace, (std::vector<std::string>{"A done", "B done"}));
    // The count equals the handler walks seen in the traces: one each for "enter", "init" and
    // "done".
    EXPECT_EQ(log.Count("kvui", 3, "not walked again"), 3) << log.Dump();
    // The loop of references is the test's to break.
    a->ReleaseBases();
    b->ReleaseBases();
}

TEST_F(StateManagerTest, TransitionsPublishTheStateAndLogOnKvui) {
    test_support::LOG_CAPTURE log("kvui");
    Start();
    MakeState("Alpha");
    MakeState("Beta");
    std::vector<KVUI_STATE*> changed;
    struct SEEN {
        std::vector<KVUI_STATE*>* states;
        // The event hands out a const state while the list holds non-const pointers. The cast is
        // only for storing; the test just compares counts and reads a name.
        void On(const KVUI_STATE* state) { states->push_back(const_cast<KVUI_STATE*>(state)); }
    } seen{&changed};
    CALLBACK_HOLDER holder;
    STATE_CHANGED_EVENT::Connect(GetGlobalEventServer(), &holder, NewCallback(&seen, &SEEN::On), nullptr, 100);

    Run("STATE Alpha");
    Run("NEXTSTATE Beta");
    EXPECT_EQ(ActiveStateName(), "beta");
    Run("PREVSTATE");
    EXPECT_EQ(ActiveStateName(), "alpha");
    // One event for each of the three transitions. The last comes from PREVSTATE and carries the
    // state that is uncovered, Alpha, not the one left.
    ASSERT_EQ(changed.size(), 3u);
    EXPECT_STREQ(changed[2]->GetName(), "Alpha");
    EXPECT_EQ(inputDrops, 3);
    // Only this NEXTSTATE adds to the count, taking it from 3 to 4. Setting the marker and
    // clearing to it add nothing.
    Run("NEXTSTATE Beta");
    Run("SETMARKER");
    Run("CLEARTOMARKER 1");
    EXPECT_EQ(inputDrops, 4) << "clearing to a marker keeps pending input";
    // Clearing to 1 left only Alpha queued, so Beta is pushed again to give EMPTYSTATEQUEUE
    // something to drop beneath it.
    Run("NEXTSTATE Beta");
    Run("EMPTYSTATEQUEUE");
    for (const char* line : {"Switch state to Alpha", "Next state: Beta", "Previous state: Alpha",
                             "clear statequeue to: 1", "dropping state queue"}) {
        // Beta was pushed three times above, so its line is expected three times and every other
        // line once.
        EXPECT_EQ(log.Count("kvui", 3, line), line == std::string("Next state: Beta") ? 3 : 1) << line;
    }
    // The holder is reset while `seen`, whose address the callback keeps, is still in scope.
    holder.Reset(2);
    States().Close();
}

TEST_F(StateManagerTest, ScriptsReadTheQueueByPosition) {
    Start();
    for (const char* name : {"A", "B", "D"}) MakeState(name);
    Run("STATE A");
    Run("NEXTSTATE B");
    Run("NEXTSTATE D");
    struct CASE {
        int32_t position;
        const char* state;   // null: not answered
    };
    // Positions count from 0 at the bottom, and negative ones count back from the top. With three
    // states, -1 means 3 - 1 = 2, which is D, and -3 means 0, which is A. Both 3 and -4 fall just
    // outside.
    const CASE cases[] = {{-1, "D"}, {0, "A"}, {1, "B"}, {-3, "A"}, {3, nullptr}, {-4, nullptr}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.position);
        VARIANT out;
        // A script's index arrives as an atom made from the number, so positions go through the
        // same GetProperty as names.
        const bool answered = States().GetProperty(ATOM_TABLE::NumberToAtom(c.position), out);
        EXPECT_EQ(answered, c.state != nullptr);
        if (c.state != nullptr && answered) {
            EXPECT_STREQ(out.GetObject()->GetName(), c.state);
        }
        out.Clear();
    }
    VARIANT out;
    ASSERT_TRUE(States().GetProperty(Atom("size"), out));
    EXPECT_EQ(out.AsInt(), 3);
    ASSERT_TRUE(States().GetProperty(Atom("__len"), out));
    EXPECT_EQ(out.AsInt(), 3);
    // The named properties are the table's, "__len" and "size" under their
    // fixed ids; nothing else is answered by name.
    const PROPERTY_TABLE<KVUI_STATE_MANAGER>& table = KVUI_STATE_MANAGER::Properties();
    ASSERT_EQ(3u, table.GetCount());
    EXPECT_STREQ("__len", table.At(0).name);
    EXPECT_STREQ("size", table.At(1).name);
    EXPECT_STREQ("CurrentState", table.At(2).name);
    EXPECT_EQ(ATOM_META_LEN, Atom("__len"));
    EXPECT_EQ(ATOM_SIZE, Atom("size"));
    EXPECT_FALSE(States().GetProperty(Atom("STATE_MANAGER_TEST_UNKNOWN"), out));
    ASSERT_TRUE(States().GetProperty(Atom("CurrentState"), out));
    EXPECT_STREQ(out.GetObject()->GetName(), "D");
    // Lets go of state D before the manager is closed.
    out.Clear();
    States().Close();
}

TEST_F(StateManagerTest, TheStateChangeBecomesTheRefocusRequestInTheNextFrame) {
    Start();
    MakeState("A");
    // Requested before the transition, so that the check after it shows the request being dropped
    // and not merely absent.
    screen->GetInput().RequestRefocus();
    Run("STATE A");
    EXPECT_FALSE(screen->GetInput().IsRefocusRequested()) << "a transition drops a pending refocus";
    TIMER_PAYLOAD frame{0, 1, nullptr};
    // The tick turns the state change into a new refocus request, which is why the result differs
    // from the check just above.
    screen->Tick(frame);
    EXPECT_TRUE(screen->GetInput().TakeRefocus());
    States().Close();
}

// Adds nothing to the fixture; it only groups the animation tests under a name of their own.
class StateAnimatorTest : public StateManagerTest {};

TEST_F(StateAnimatorTest, WithoutTheSettingTheAnimationMethodsDoNothing) {
    Start();
    MakeState("A");
    EXPECT_EQ(States().GetAnimator(), nullptr);
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetString("A");
    stack.AddEmpty()->SetString("slide");
    // The animation name is accepted and ignored: the call returns 0 and the state is still
    // queued.
    EXPECT_EQ(Call(ATOM_SCREEN_STATE, stack), 0);
    EXPECT_EQ(States().GetQueueLength(), 1);
    States().Close();
}

TEST_F(StateAnimatorTest, RecordsFollowTheQueueAndPrevstateReplaysReversed) {
    // The setting has to be in place before Start makes the screen and its manager.
    AddConfigText("[interface]\nenable_stateanim=1\n", 60);
    Start();
    MakeState("A");
    MakeState("B");
    STATE_ANIMATOR* animator = States().GetAnimator();
    ASSERT_NE(animator, nullptr);
    Run("STATE A");
    VARIANT_ARRAY stack;
    // The arguments are the state, the animation's name, the reverse flag and the parameters. No
    // time is given.
    stack.AddEmpty()->SetString("B");
    stack.AddEmpty()->SetString("slide");
    stack.PushInt(1);
    stack.AddEmpty()->SetString("left");
    Call(ATOM_SCREEN_NEXTSTATE, stack);
    // STATE A carried no animation and still has a record, so the records stay level with the two
    // queued states.
    ASSERT_EQ(animator->GetStack().size(), 2u);
    ASSERT_NE(animator->GetPending(), nullptr);
    EXPECT_STREQ(animator->GetPending()->name.GetText(), "slide");
    EXPECT_TRUE(animator->GetPending()->reverse);
    EXPECT_EQ(animator->GetPending()->time, 400) << "three animation arguments take the settings' time";
    screen->Tick(TIMER_PAYLOAD{0, 1, nullptr});
    EXPECT_FALSE(animator->HasPending()) << "the frame takes the pending record";

    Run("PREVSTATE");
    ASSERT_NE(animator->GetPending(), nullptr);
    EXPECT_STREQ(animator->GetPending()->name.GetText(), "slide");
    // The record was pushed with reverse set, and going back plays the same animation the other
    // way, so the flag is now false.
    EXPECT_FALSE(animator->GetPending()->reverse);
    EXPECT_EQ(animator->GetStack().size(), 1u);
    VARIANT_ARRAY withArgument;
    withArgument.PushInt(1);
    // No frame is ticked from here on. The record left pending by the first PREVSTATE must
    // therefore be gone after these two calls.
    Run("NEXTSTATE B");
    Call(ATOM_SCREEN_PREVSTATE, withArgument);
    EXPECT_FALSE(animator->HasPending()) << "PREVSTATE with an argument replays nothing";
    States().Close();
}

TEST_F(StateAnimatorTest, TheFrameTakesTheTransitionsOrTheDefaultRecordByTheSetting) {
    // With the setting at "1" the transition's own record plays and the default is ignored. At "0"
    // only the default plays, even over a pending "slide", and without a default nothing does.
    const struct {
        const char* setting;
        bool layer, pending, withDefault;
        const char* played;   // null: none
    } cases[] = {
        {"1", true, true, true, "slide"},
        {"1", true, false, true, nullptr},
        {"0", true, true, true, "fade"},
        {"0", true, false, true, "fade"},
        {"0", true, true, false, nullptr},
        {"1", false, true, true, nullptr},   // nothing plays without a layer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + (c.layer ? " layer" : "") + (c.pending ? " pending" : "") +
                     (c.withDefault ? " default" : ""));
        // Written again for each case, before the case's animator is constructed.
        AddConfigText(std::string("[interface]\ndefault_anim_off=") + c.setting + "\n", 60);
        STATE_ANIMATOR animator;
        HELD_OBJECT<KVUI_OBJECT> layer(new KVUI_OBJECT(6));
        if (c.layer) animator.SetAnimationLayer(layer.get());
        VARIANT none;
        if (c.pending) animator.PushAnimation(CSTRING::ConstructLiteral("slide"), false, none, 100);
        if (c.withDefault) animator.SetDefault(CSTRING::ConstructLiteral("fade"), true, none, 200);
        const STATE_ANIM_REF played = animator.TakeFrameAnimation();
        if (c.played == nullptr) {
            EXPECT_EQ(played, nullptr);
        } else {
            ASSERT_NE(played, nullptr);
            EXPECT_STREQ(played->name.GetText(), c.played);
        }
        // Holds for every case: a frame uses up the pending record even when the default played
        // instead, or nothing played at all.
        EXPECT_FALSE(animator.HasPending());
        // The layer is declared after the animator and so is destroyed first; it is taken out of
        // the animator before that happens.
        animator.SetAnimationLayer(nullptr);
    }
}

TEST_F(StateAnimatorTest, SetDefaultAnimNeedsAllFourArguments) {
    AddConfigText("[interface]\nenable_stateanim=1\n", 60);
    Start();
    STATE_ANIMATOR* animator = States().GetAnimator();
    ASSERT_NE(animator, nullptr);
    IMODEL* found = sysModel_->FindModel(1, "screen.set_default_anim", 23, 0);
    ASSERT_NE(found, nullptr);
    // The cast relies on this model name being registered as a callable command.
    auto* command = static_cast<CALL_MODEL*>(found);
    struct CASE {
        int32_t arguments;
        bool set;
    };
    // The short call must come first. A default set by the four-argument call would remain and
    // hide whether three arguments had set one.
    for (const CASE& c : {CASE{3, false}, CASE{4, true}}) {
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString("fade");
        stack.PushInt(1);
        stack.AddEmpty()->SetString("p");
        if (c.arguments == 4) stack.PushInt(250);
        CALL_ARGS frame{&stack, 0, stack.GetCount(), 0};
        command->Invoke(frame);
        EXPECT_EQ(animator->GetDefault() != nullptr, c.set) << c.arguments;
    }
    // The values come from the four-argument call: 250 as the time, 1 as reverse and "p" as the
    // parameters.
    EXPECT_EQ(animator->GetDefault()->time, 250);
    EXPECT_TRUE(animator->GetDefault()->reverse);
    EXPECT_STREQ(animator->GetDefault()->parameters.GetText(), "p");
}

}  // namespace
}  // namespace state_manager_test
