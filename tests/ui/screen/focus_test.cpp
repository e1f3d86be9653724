// The input focus: setting and moving it, the candidates a search sees,
// the periodic check, links, the initial search orders, the
// re-initialisation after a search, the focus groups and the "Focus" node.
// A scripted strategy stands for the search strategies.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/common.h"
#include "ui/elements/current_namespace.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/focus_group.h"
#include "ui/elements/focus_manager.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/weak_object_ref.h"
#include "ui/screen/focus_node.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <tuple>
#include <vector>

namespace focus_test {

using input_test::INPUT_TEST;
using input_test::PlayedEffects;

// PickFirst: the candidate with the highest DEFFOCUS (the earlier on a
// tie); PickNext: the element the test names. Both log what they saw.
class SCRIPTED_STRATEGY : public FOCUS_STRATEGY {
public:
    // The name given here is the one SelectFocusStrategy finds it by; the fixture registers and
    // selects "scripted".
    explicit SCRIPTED_STRATEGY(const char* name) : FOCUS_STRATEGY(name) {}
    void Reset() override { log.push_back("reset"); }
    // The reference is only logged, never weighed: a test can see that the dispatcher passed one,
    // but the choice depends on DEFFOCUS alone. No candidates give null.
    COMMON* PickFirst(const std::vector<COMMON*>& candidates, COMMON* reference) override {
        seen = candidates;
        log.push_back(std::string("first") + (reference != nullptr ? " with reference" : ""));
        COMMON* best = nullptr;
        for (COMMON* element : candidates) {
            // The comparison is strict, so list order decides between equals: with DEFFOCUS 0, 5,
            // 5 the second element wins and the third cannot replace it.
            if (best == nullptr || element->defFocus > best->defFocus) best = element;
        }
        return best;
    }
    // The answer ignores the candidates, so a test may name an element that a real search would
    // not offer. The direction is logged as its number: a move to the right reads "next 2".
    COMMON* PickNext(const std::vector<COMMON*>& candidates, COMMON*, int32_t direction) override {
        seen = candidates;
        log.push_back("next " + std::to_string(direction));
        return next;
    }

    std::vector<std::string> log;
    std::vector<COMMON*> seen;
    // Borrowed, not owned. While it is null a move finds no element here, which is how the
    // fallback test gets past the strategy.
    COMMON* next = nullptr;
};

// A value that owns what it holds for the test's scope.
struct HELD_VALUE {
    HELD_VALUE() = default;
    // Runs on every way out of the scope, also when an ASSERT_ macro returns early from the test,
    // so a held object is not kept by a failed test.
    ~HELD_VALUE() { value.Clear(); }
    // A copy would clear the same held value a second time, hence no copying.
    HELD_VALUE(const HELD_VALUE&) = delete;
    HELD_VALUE& operator=(const HELD_VALUE&) = delete;
    VARIANT value;
};

// The fixture puts the scripted strategy in the place of the search strategies and builds small
// scenes of 10 by 10 elements. Its helpers go through properties and method calls where the tests
// are about that path, and straight to the dispatcher elsewhere.
class FocusTest : public INPUT_TEST {
protected:
    void SetUp() override {
        INPUT_TEST::SetUp();
        // The focus settings are reached through a static function and outlast one test, so each
        // test starts by putting them into a known condition.
        ResetSettings();
        strategy = new SCRIPTED_STRATEGY("scripted");
        Input().AddFocusStrategy(strategy);
        strategy->Release();   // the dispatcher keeps it
        // Without the selection the strategy would be registered but not asked, and the tests that
        // read its log would prove nothing. The raw pointer in the fixture is valid only while the
        // dispatcher keeps the strategy.
        ASSERT_TRUE(Input().SelectFocusStrategy("scripted"));
    }
    void TearDown() override {
        INPUT_TEST::TearDown();
        // Done after the base teardown, so that whatever a test left in the shared settings does
        // not reach the next one.
        ResetSettings();
    }
    static void ResetSettings() {
        FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
        // Assigning a fresh object also undoes switches that only some tests turn on, such as
        // followLinks. The two fields below are then set because SetFocus needs visible and
        // FocusFirst needs a type other than TYPE_OFF.
        settings = FOCUS_SETTINGS();
        settings.visible = true;
        settings.type = FOCUS_SETTINGS::TYPE_COLOR;
    }
    // An element that takes part in focus navigation.
    COMMON* User(KVUI_LAYER& layer, int32_t x, int32_t y, int16_t defFocus = 0) {
        COMMON* element = AddElement(layer, x, y, 10, 10);
        // This bit is what separates a focus user from a plain AddElement element: a filter with
        // usersOnly keeps the first and drops the second.
        element->SetDisplayBits(COMMON::USEFOCUS);
        element->defFocus = defFocus;
        return element;
    }
    static void SetGroup(COMMON& element, int32_t id) {
        VARIANT value;
        value.SetInt(id);
        element.SetProperty(ATOM_EL_FOCUS_GROUP, value);
    }
    // The direction is the property atom of the link, such as ATOM_EL_FOCUSRIGHT, not one of the
    // KVUI_INPUT::FOCUS_ numbers that MoveFocus takes.
    static void Link(COMMON& from, uint32_t direction, COMMON& to) {
        VARIANT value;
        value.SetObject(&to);
        from.SetProperty(direction, value);
        // Gives back only the local hold; the cell of the from element goes on holding the target,
        // so links in a ring keep each other alive until one is emptied.
        value.Clear();
    }
    // The names the log uses for elements.
    void Name(COMMON* element, const std::string& name) { names_.emplace_back(element, name); }
    // Elements are matched by address and the first entry wins. An object nobody named gives "?",
    // so an unexpected related element shows up in the log instead of passing as "none".
    std::string NameOf(const DYNAMIC_OBJECT* object) const {
        for (const auto& entry : names_) {
            if (entry.first == object) return entry.second;
        }
        return object == nullptr ? "none" : "?";
    }
    // Logs the four focus events of the element as "<event> <name>
    // (related <name>)"; `cancel` cancels that event kind.
    void LogFocusEvents(COMMON* element, uint32_t cancel = 0) {
        const std::pair<uint32_t, const char*> kinds[] = {
            {UI_EVENT_FOCUSOUT, "FOCUSOUT"}, {UI_EVENT_FOCUSIN, "FOCUSIN"}, {UI_EVENT_BLUR, "BLUR"}, {UI_EVENT_FOCUS, "FOCUS"}};
        for (const auto& kind : kinds) {
            const uint32_t type = kind.first;
            const std::string label = kind.second;
            // Everything is captured by value because the listener is called long after this loop
            // and this function have ended; a reference to type or label would dangle.
            auto call = [this, element, type, label, cancel](UI_EVENT& event) {
                // The cast holds because this listener is registered for the four focus event
                // kinds only.
                auto& focus = static_cast<FOCUS_EVENT&>(event);
                focusLog.push_back(label + " " + NameOf(element) + " (related " + NameOf(focus.related.Get()) + ")");
                if (type == cancel) event.Cancel();
            };
            Input().AddEventListener(element, type, std::make_unique<input_test::FUNCTION_LISTENER>(call, this), false);
        }
    }
    // The "Focus" node of the screen's global namespace.
    DYNAMIC_OBJECT* FocusNode() {
        // The held value gives up its reference on return, so the pointer handed out is borrowed:
        // callers rely on the screen's namespace to keep the node alive. A value that is not an
        // object gives null.
        HELD_VALUE node;
        EXPECT_TRUE(screen->GetProperty(Atom("Focus"), node.value));
        return node.value.GetType() == VT_OBJECT ? node.value.GetObject() : nullptr;
    }
    // Reached through the "groups" entry of the Focus node, and borrowed in the same way.
    DYNAMIC_OBJECT* Groups() {
        HELD_VALUE groups;
        EXPECT_TRUE(FocusNode()->GetProperty(Atom("groups"), groups.value));
        return groups.value.GetObject();
    }
    static int32_t ReadInt(DYNAMIC_OBJECT& object, const char* name) {
        HELD_VALUE value;
        EXPECT_TRUE(object.GetProperty(Atom(name), value.value)) << name;
        return value.value.AsInt();
    }
    // Calls the method; the first result, or -999 without one.
    static int32_t CallWith(DYNAMIC_OBJECT& object, const char* name, std::vector<int32_t> arguments) {
        VARIANT_ARRAY stack;
        for (int32_t argument : arguments) stack.PushInt(argument);
        CALL_ARGS frame(&stack, 0, int32_t(arguments.size()), -1);
        const int32_t results = object.CallMethod(Atom(name), frame);
        // The result is read only if the method reports at least one; otherwise the index would
        // lie past the end of the stack. The number must be taken before Free below empties the
        // stack.
        const int32_t answer = results > 0 ? stack[int32_t(arguments.size())].AsInt() : -999;
        stack.Free();
        return answer;
    }
    // Reads the element's own look, which can differ from what GetFocused answers: HideFocus takes
    // the look away while the dispatcher still counts the element as focused.
    static bool IsFocused(const COMMON* element) { return (element->GetState() & COMMON::FOCUSED) != 0; }
    std::vector<COMMON*> Candidates(const FOCUS_CANDIDATE_FILTER& filter) {
        std::vector<COMMON*> found;
        Input().CollectFocusCandidates(filter, found);
        return found;
    }

    SCRIPTED_STRATEGY* strategy = nullptr;
    std::vector<std::string> focusLog;

private:
    // The pointers are compared but never followed, so an entry may outlive its element.
    std::vector<std::pair<const DYNAMIC_OBJECT*, std::string>> names_;
};

// --- Setting the focus ---

TEST_F(FocusTest, SetFocusSendsTheFourEventsInOrderPlaysTheSoundAndTakesTheGroupOfAnAncestor) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* box = AddElement(*layer, 20, 0, 40, 40);
    COMMON* b = User(*layer, 30, 0);
    // B gets no group of its own; the id 7 set on the box below can only reach it through this
    // parent link.
    b->SetParent(box);
    SetGroup(*box, 7);
    Name(a, "A");
    Name(b, "B");
    LogFocusEvents(a);
    LogFocusEvents(b);

    Input().SetFocus(a, 0);
    EXPECT_TRUE(PlayedEffects().empty()) << "the first focus plays nothing";
    // Focusing A has already logged its own events. They are dropped so that the list below holds
    // the change from A to B alone.
    focusLog.clear();
    Input().SetFocus(b, KVUI_INPUT::FOCUS_RIGHT);
    // Both events that can be canceled come before the two that report the finished change. Each
    // names the element on the other side as related: B while A is losing the focus, A while B is
    // gaining it.
    EXPECT_EQ(focusLog, (std::vector<std::string>{"FOCUSOUT A (related B)", "FOCUSIN B (related A)",
                                                  "BLUR A (related B)", "FOCUS B (related A)"}));
    EXPECT_EQ(PlayedEffects(), std::vector<std::string>{"effects.ui.focus"});
    EXPECT_EQ(Input().GetFocused(), b);
    EXPECT_FALSE(IsFocused(a));
    EXPECT_TRUE(IsFocused(b));
    // The dispatcher's current group follows the focused element, so later group moves and trapped
    // searches start from 7.
    EXPECT_EQ(Input().GetCurrentGroupModel().Get(), 7) << "inherited from the box";
    EXPECT_EQ(b->GetFocusGroupId(), 7);
}

TEST_F(FocusTest, ACanceledFocusOutOrFocusInKeepsTheFocusWhereItIs) {
    // Each list ends with the canceled event: a canceled FOCUSOUT means B is never asked, a
    // canceled FOCUSIN means A was asked first but neither BLUR nor FOCUS follows.
    const struct {
        uint32_t canceled;
        std::vector<std::string> events;
    } cases[] = {
        {UI_EVENT_FOCUSOUT, {"FOCUSOUT A (related B)"}},
        {UI_EVENT_FOCUSIN, {"FOCUSOUT A (related B)", "FOCUSIN B (related A)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.canceled);
        VECTOR_LAYER* layer = ShownVector(10);
        COMMON* a = User(*layer, 0, 0);
        COMMON* b = User(*layer, 30, 0);
        Name(a, "A");
        Name(b, "B");
        // A must have the focus before the listeners exist; in the second case its own listener
        // would cancel the FOCUSIN and A would never be focused.
        Input().SetFocus(a, 0);
        LogFocusEvents(a, c.canceled);
        // Both elements cancel the same kind, but only one of them ever gets it: FOCUSOUT goes to
        // A, FOCUSIN to B.
        LogFocusEvents(b, c.canceled);
        focusLog.clear();
        PlayedEffects().clear();
        Input().SetFocus(b, 0);
        EXPECT_EQ(focusLog, c.events);
        EXPECT_EQ(Input().GetFocused(), a);
        EXPECT_TRUE(IsFocused(a));
        EXPECT_FALSE(IsFocused(b));
        EXPECT_TRUE(PlayedEffects().empty());
        // The listeners go first, because the one that cancels FOCUSOUT would also stop the next
        // line from taking the focus away, and A would still be focused in the next round.
        Input().GetListeners().Clear();
        Input().SetFocus(nullptr, 0);
    }
}

TEST_F(FocusTest, WithTheFocusInactiveSetFocusOnlyRemovesTheOldFocus) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 30, 0);
    Input().SetFocus(a, 0);
    // Changing the setting directly leaves A focused, so the loss checked below is the work of the
    // SetFocus call. Writing "enabled" to the Focus node would drop the focus by itself.
    KVUI_INPUT::GetFocusSettings().visible = false;
    Input().SetFocus(b, 0);
    EXPECT_EQ(Input().GetFocused(), nullptr);
    EXPECT_FALSE(IsFocused(a));
    EXPECT_FALSE(IsFocused(b));
}

TEST_F(FocusTest, TheElementsFocusMethodsReachTheDispatcher) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 30, 0);
    VARIANT_ARRAY stack;
    // An empty frame serves both SETFOCUS calls, as the method takes no arguments and answers 0
    // results, leaving the stack as it was.
    CALL_ARGS frame(&stack, 0, 0, -1);
    EXPECT_EQ(a->CallMethod(ATOM_EL_SETFOCUS, frame), 0);
    EXPECT_EQ(Input().GetFocused(), a);
    // ONFOCUSCHANGED hears both changes with its one argument.
    auto* handler = MakeFunction("changed");
    VARIANT value;
    value.SetObject(handler);
    EXPECT_TRUE(b->SetProperty(Atom("ONFOCUSCHANGED"), value));
    value.Clear();
    // From here on the property of B is what keeps the handler alive, and the calls it recorded
    // are read through this pointer further down; B must therefore still exist then.
    handler->Release();
    EXPECT_EQ(b->CallMethod(ATOM_EL_SETFOCUS, frame), 0);
    b->ReleaseFocus();
    EXPECT_EQ(Input().GetFocused(), nullptr);
    ASSERT_EQ(handler->calls.size(), 2u);
    // The argument says what happened to the element: 1 when it gained the focus, 0 when it lost
    // it.
    EXPECT_EQ(handler->calls[0], std::vector<std::string>{"1"});
    EXPECT_EQ(handler->calls[1], std::vector<std::string>{"0"});
}

// --- The "Focus" node ---

TEST_F(FocusTest, EnabledFalseDropsTheFocusAndLaterChangesOnlyRemoveIt) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 30, 0);
    Name(a, "A");
    Name(b, "B");
    LogFocusEvents(b);
    Input().SetFocus(b, 0);
    DYNAMIC_OBJECT* node = FocusNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ReadInt(*node, "enabled"), 1);
    focusLog.clear();
    VARIANT off;
    off.SetInt(0);
    // The write takes effect at once; no StepFocus is needed before the focus is gone.
    ASSERT_TRUE(node->SetProperty(Atom("enabled"), off));
    EXPECT_EQ(ReadInt(*node, "enabled"), 0);
    // Only the losing half of the four events is sent, as no element takes over, and the related
    // element is none.
    EXPECT_EQ(focusLog, (std::vector<std::string>{"FOCUSOUT B (related none)", "BLUR B (related none)"}));
    EXPECT_EQ(Input().GetFocused(), nullptr);
    Input().SetFocus(a, 0);
    EXPECT_EQ(Input().GetFocused(), nullptr);
    EXPECT_FALSE(IsFocused(a));
}

TEST_F(FocusTest, FocusedObjectTakesAnElementIgnoresALayerAndNilTurnsTheFocusOff) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    // Starting with the focus switched off shows that writing an element both focuses it and makes
    // the focus visible; a SetFocus call alone would have left nothing focused.
    KVUI_INPUT::GetFocusSettings().visible = false;
    DYNAMIC_OBJECT* node = FocusNode();
    HELD_VALUE element;
    element.value.SetObject(a);
    ASSERT_TRUE(node->SetProperty(Atom("focused_object"), element.value));
    EXPECT_TRUE(KVUI_INPUT::GetFocusSettings().visible);
    EXPECT_EQ(Input().GetFocused(), a);
    HELD_VALUE read;
    ASSERT_TRUE(node->GetProperty(Atom("focused_object"), read.value));
    EXPECT_EQ(read.value.GetObject(), a);

    HELD_VALUE layerValue;
    layerValue.value.SetObject(layer);
    // The answer of this write is deliberately left unchecked; what counts is that neither the
    // focused element nor the visible setting moves.
    node->SetProperty(Atom("focused_object"), layerValue.value);
    EXPECT_EQ(Input().GetFocused(), a) << "a layer changes nothing";
    EXPECT_TRUE(KVUI_INPUT::GetFocusSettings().visible);

    VARIANT nil;
    // An empty value does the opposite of an element: it removes the focus and also switches it
    // off, where SetFocus(nullptr, 0) is used elsewhere to remove the focus alone.
    node->SetProperty(Atom("focused_object"), nil);
    EXPECT_FALSE(KVUI_INPUT::GetFocusSettings().visible);
    EXPECT_EQ(Input().GetFocused(), nullptr);
    EXPECT_FALSE(IsFocused(a));
}

// Every entry of the Focus node's and the groups node's tables: the name
// keeps its id, is read and written as listed, and a switch reads back
// what was written. A value of another type changes nothing.
TEST_F(FocusTest, EveryFocusNodeEntryIsReadAndWrittenAsListed) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    // With an element focused, reading "focused_object" has something to answer; the switch
    // "enabled" comes first in the table and drops it again.
    Input().SetFocus(a, 0);
    const struct {
        const char* name;
        bool readable;
        bool writable;
        bool isSwitch;   // reads back 0 after 0, 1 after 1
    } focusCases[] = {
        {"enabled", true, true, true},          {"focused_object", true, true, false},
        {"traverse_strategy", true, true, false}, {"initial_search", false, true, false},
        {"groups", true, false, false},
    },
      groupCases[] = {
          {"current", true, true, false},          {"current_id", true, false, false},
          {"TRAPFOCUS", true, true, true},         {"REMEMBER_LAST_FOCUS", true, true, true},
          {"cyclic", true, true, true},
      };
    const auto check = [](DYNAMIC_OBJECT& node, const auto& table, const auto& cases) {
        // The counts must agree, so an entry added to a node's table fails here until it is listed
        // with its access. A failed ASSERT_ leaves only this lambda, and the other table is still
        // checked.
        ASSERT_EQ(table.GetCount(), std::size(cases));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const uint32_t atom = table.AtomNamed(c.name);
            ASSERT_NE(atom, 0u);
            // The table's own lookup and the general atom lookup must give one number, since
            // callers address the entries by either.
            EXPECT_EQ(atom, Atom(c.name)) << "the fixed id";
            HELD_VALUE read;
            EXPECT_EQ(node.GetProperty(atom, read.value), c.readable);
            if (c.isSwitch) {
                // Going from 0 to 1 leaves each switch on afterwards. For "enabled" this means
                // that the entries after it are tried with the focus active again.
                for (int32_t value : {0, 1}) {
                    VARIANT written;
                    written.SetInt(value);
                    EXPECT_TRUE(node.SetProperty(atom, written));
                    EXPECT_EQ(ReadInt(node, c.name), value);
                }
            } else {
                // A double is no element, strategy name, search order or group.
                VARIANT other;
                other.SetDouble(0.5);
                if (c.writable) {
                    // The answer true means that the entry accepts writes, not that the value was
                    // of use; a read-only entry such as "groups" answers false for the same value.
                    EXPECT_TRUE(node.SetProperty(atom, other));
                } else {
                    EXPECT_FALSE(node.SetProperty(atom, other));
                }
            }
        }
    };
    DYNAMIC_OBJECT* node = FocusNode();
    ASSERT_NE(node, nullptr);
    check(*node, FOCUS_NODE::Properties(), focusCases);
    check(*Groups(), FOCUS_GROUPS_NODE::Properties(), groupCases);
}

TEST_F(FocusTest, InitialSearchTakesTheNamesOfItsTableOnly) {
    DYNAMIC_OBJECT* node = FocusNode();
    const struct {
        const char* name;
        int32_t expected;
    } cases[] = {{"left_then_up", 8}, {"no_such_order", 8}, {"down_then_right", 1}, {"none", 0}, {"up_then_left", 4},
                 {"right_then_down", 5}};
    for (const auto& c : cases) {
        HELD_VALUE text;
        text.value.SetString(c.name);
        node->SetProperty(Atom("initial_search"), text.value);
        EXPECT_EQ(Input().GetInitialSearch(), c.expected) << c.name;
    }
}

TEST_F(FocusTest, SetReinitTimeoutAnswersThePreviousOneAndCapsTheTimeLeft) {
    VECTOR_LAYER* layer = ShownVector(10);
    User(*layer, 0, 0);
    DYNAMIC_OBJECT* node = FocusNode();
    // The time left counts only after a search for the first element, so one is made here; it
    // starts at the timeout in force, 200.
    ASSERT_TRUE(Input().FocusFirst(true, nullptr));
    EXPECT_EQ(Input().GetReinitRemaining(), 200);
    // The method answers the old timeout. Raising it to 300 does not lengthen a wait already
    // running: the smaller of 200 and 300 stays, so 200 is left.
    EXPECT_EQ(CallWith(*node, "set_reinit_timeout", {300}), 200);
    EXPECT_EQ(Input().GetReinitRemaining(), 200);
    EXPECT_EQ(CallWith(*node, "set_reinit_timeout", {-1}), 300) << "only answers";
    EXPECT_EQ(CallWith(*node, "set_reinit_timeout", {}), 300);
    // A shorter timeout does cut the running wait: the smaller of 200 and 120 is 120. The answer
    // is still 300, the value in force before the call.
    EXPECT_EQ(CallWith(*node, "set_reinit_timeout", {120}), 300);
    EXPECT_EQ(Input().GetReinitRemaining(), 120);
    EXPECT_EQ(Input().GetReinitTimeout(), 120);
}

TEST_F(FocusTest, MoveIsIgnoredWhileTheFocusIsNotVisible) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 30, 0);
    Input().SetFocus(a, 0);
    strategy->next = b;
    DYNAMIC_OBJECT* node = FocusNode();
    KVUI_INPUT::GetFocusSettings().visible = false;
    CallWith(*node, "move", {KVUI_INPUT::FOCUS_RIGHT});
    // The empty log shows that the move ends before the strategy is asked, not merely that its
    // answer is dropped.
    EXPECT_TRUE(strategy->log.empty());
    KVUI_INPUT::GetFocusSettings().visible = true;
    CallWith(*node, "move", {KVUI_INPUT::FOCUS_RIGHT});
    // The single entry belongs to the second call; 2 is the number of FOCUS_RIGHT.
    EXPECT_EQ(strategy->log, std::vector<std::string>{"next 2"});
    EXPECT_EQ(Input().GetFocused(), b);
}

// --- Candidates ---

TEST_F(FocusTest, CandidatesSkipWhatCannotTakeOrShowTheFocus) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* kept = User(*layer, 0, 0);
    COMMON* disabled = User(*layer, 12, 0);
    // Each of the following elements fails for one reason of its own, with the rest as in the kept
    // element, so a dropped check adds exactly one element to the result.
    disabled->Disable();
    COMMON* keysOff = User(*layer, 24, 0);
    keysOff->SetStateBits(COMMON::KEYS_DISABLED);
    COMMON* hidden = User(*layer, 36, 0);
    hidden->Hide();
    COMMON* outside = User(*layer, 200, 0);
    COMMON* notUser = AddElement(*layer, 48, 0, 10, 10);
    // A layer lying wholly at negative coordinates is skipped.
    VECTOR_LAYER* away = ShownVector(5, -200, 0, 100, 100);
    User(*away, 0, 0);

    FOCUS_CANDIDATE_FILTER users;
    users.usersOnly = true;
    EXPECT_EQ(Candidates(users), std::vector<COMMON*>{kept});
    (void)outside;
    FOCUS_CANDIDATE_FILTER any;
    // Without usersOnly just the element lacking USEFOCUS joins. The disabled, key-disabled,
    // hidden and outlying ones stay out whatever that flag says.
    EXPECT_EQ(Candidates(any), (std::vector<COMMON*>{kept, notUser}));
}

TEST_F(FocusTest, CandidatesStopBelowABlockingLayerAndFollowTrapAndWithin) {
    VECTOR_LAYER* low = ShownVector(5);
    COMMON* lowElement = User(*low, 0, 0);
    VECTOR_LAYER* high = ShownVector(10);
    COMMON* box = AddElement(*high, 0, 0, 50, 50);
    COMMON* inner = User(*high, 0, 0);
    inner->SetParent(box);
    COMMON* grouped = User(*high, 20, 0);
    SetGroup(*grouped, 3);
    FOCUS_CANDIDATE_FILTER users;
    users.usersOnly = true;
    // Candidates come from the top layer down: z 10 before z 5. The box is missing because it is
    // no focus user, although its child is listed.
    EXPECT_EQ(Candidates(users), (std::vector<COMMON*>{inner, grouped, lowElement}));

    FOCUS_CANDIDATE_FILTER within = users;
    // Only what lies inside the box remains; the second element of the same layer and the lower
    // layer drop out.
    within.within = box;
    EXPECT_EQ(Candidates(within), std::vector<COMMON*>{inner});

    FOCUS_CANDIDATE_FILTER trap = users;
    trap.trap = true;
    // The current group is set by hand, without focusing anything. The trap then keeps the element
    // whose group is 3 and drops the two in no group.
    Input().GetCurrentGroupModel().Set(3);
    EXPECT_EQ(Candidates(trap), std::vector<COMMON*>{grouped});
    // Group 3 has no trap mode of its own here, so the dispatcher's default decides whether it
    // traps.
    Input().GetFocusGroupDefaults().trapFocus = false;
    EXPECT_EQ(Candidates(trap).size(), 3u) << "a group that does not trap keeps all";
    Input().GetFocusGroupDefaults().trapFocus = true;

    // The blocking layer's own elements stay candidates; only the layer below it is cut off.
    SetInt(*high, "BLOCK_FOCUS", 1);
    EXPECT_EQ(Candidates(users), (std::vector<COMMON*>{inner, grouped}));
}

// --- The periodic check ---

TEST_F(FocusTest, ABlockingLayerShownAboveMovesTheFocusOnTheNextStep) {
    for (const bool autoFocus : {true, false}) {
        SCOPED_TRACE(autoFocus);
        VECTOR_LAYER* low = ShownVector(5);
        COMMON* a = User(*low, 0, 0);
        Input().SetFocus(a, 0);
        if (autoFocus) {
            // The pending request decides what the step does once the focus is no longer allowed:
            // with it a new element is searched, without it the focus is just dropped. The other
            // branch takes away a request that may be waiting.
            Input().RequestRefocus();
        } else {
            (void)Input().TakeRefocus();
        }
        // An answer of 0 means that the focused element may keep the focus; this is the starting
        // point before the blocking layer appears.
        EXPECT_EQ(Input().CheckFocusLayer(), 0);
        VECTOR_LAYER* blocking = MakeVector(100, 100);
        blocking->SetZ(20);
        SetInt(*blocking, "BLOCK_FOCUS", 1);
        COMMON* c = User(*blocking, 50, 50);
        blocking->Show();
        // Cleared right before the step, so that the log holds just what the step itself asks of
        // the strategy.
        strategy->log.clear();
        Input().StepFocus(1000);
        if (autoFocus) {
            // The strategy is reset before it picks, and it gets a reference. Only C can be
            // picked, as the blocking layer hides A from the search.
            EXPECT_EQ(strategy->log, (std::vector<std::string>{"reset", "first with reference"}));
            EXPECT_EQ(Input().GetFocused(), c);
        } else {
            EXPECT_TRUE(strategy->log.empty());
            EXPECT_EQ(Input().GetFocused(), nullptr);
        }
        Input().SetFocus(nullptr, 0);
        // Both layers are hidden before the second round; a blocking layer left at z 20 would cut
        // off the new lower layer from the start.
        blocking->Hide();
        low->Hide();
    }
}

// An element whose size, like a sprite's, is known only once the layout
// has built it.
class SIZED_BY_LAYOUT : public COMMON {
public:
    explicit SIZED_BY_LAYOUT(KVUI_LAYER* layer) : COMMON(layer) {
        // The size starts as unknown, so a check made before the layout has no usable area to
        // judge the element by.
        contentW = -1;
        contentH = -1;
    }
    bool Rebuild() override {
        // The size is set before the base builds, so that COMMON::Rebuild already works with 40 by
        // 20.
        contentW = 40;
        contentH = 20;
        return COMMON::Rebuild();
    }
};

// A frame that comes before the first drawing of a layer just shown lays
// the layer out first: its focused element keeps the focus.
TEST_F(FocusTest, AFrameBeforeTheFirstDrawingJudgesTheFocusedElementByItsLayout) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    auto* element = new SIZED_BY_LAYOUT(layer);
    element->SetParent(layer);
    element->x = 10;
    element->y = 10;
    element->SetDisplayBits(COMMON::USEFOCUS);
    layer->AddChild(element);
    layer->Show();
    // The element gets the focus while its size is still -1. The refocus request is taken away
    // next; otherwise a focus lost in the frame could be hidden by a new search that picks the
    // only element again.
    Input().SetFocus(element, 0);
    (void)Input().TakeRefocus();
    ASSERT_EQ(Input().GetFocused(), element);
    const TIMER_PAYLOAD frame{0, 1, nullptr};
    // A whole frame of the screen is run instead of StepFocus alone, since the order of layout and
    // focus check within the frame is what is tested.
    screen->Tick(frame);
    EXPECT_EQ(Input().GetFocused(), element);
    Input().SetFocus(nullptr, 0);
    layer->Hide();
}

TEST_F(FocusTest, HidingTheFocusedElementReleasesTheFocusAndALostLookComesBack) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    Input().SetFocus(a, 0);
    // Takes away only the look; the dispatcher still holds A as focused, and that is why the check
    // below can restore it.
    a->HideFocus();
    EXPECT_FALSE(IsFocused(a));
    EXPECT_EQ(Input().CheckFocusLayer(), 0);
    EXPECT_TRUE(IsFocused(a)) << "the check shows the look again";
    // Hiding works at once: the focus is gone with no check or step in between.
    a->Hide();
    EXPECT_EQ(Input().GetFocused(), nullptr);
    EXPECT_FALSE(IsFocused(a));
}

// --- Links ---

TEST_F(FocusTest, LinksAreFollowedOnlyWhenAskedAndPastElementsThatCannotTakeTheFocus) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* hidden = User(*layer, 12, 0);
    COMMON* disabled = User(*layer, 24, 0);
    COMMON* notUser = AddElement(*layer, 36, 0, 10, 10);
    COMMON* target = User(*layer, 48, 0);
    COMMON* fromStrategy = User(*layer, 0, 20);
    hidden->Hide();
    disabled->Disable();
    // The chain runs from A over a hidden, a disabled and a non-user element to the target, so
    // each kind of element that cannot take the focus must be stepped over by its own link.
    Link(*a, ATOM_EL_FOCUSRIGHT, *hidden);
    Link(*hidden, ATOM_EL_FOCUSRIGHT, *disabled);
    Link(*disabled, ATOM_EL_FOCUSRIGHT, *notUser);
    Link(*notUser, ATOM_EL_FOCUSRIGHT, *target);
    // The strategy names an element outside the chain, so the focused element tells which of the
    // two ways was taken.
    strategy->next = fromStrategy;

    Input().SetFocus(a, 0);
    Input().MoveFocus(a, KVUI_INPUT::FOCUS_RIGHT);
    EXPECT_EQ(Input().GetFocused(), fromStrategy) << "links off: the strategy decides";

    KVUI_INPUT::GetFocusSettings().followLinks = true;
    Input().SetFocus(a, 0);
    strategy->log.clear();
    Input().MoveFocus(a, KVUI_INPUT::FOCUS_RIGHT);
    EXPECT_EQ(Input().GetFocused(), target);
    // A link that leads somewhere settles the move, and the strategy is not asked at all.
    EXPECT_TRUE(strategy->log.empty());

    // A chain back to the start gives none.
    Link(*notUser, ATOM_EL_FOCUSRIGHT, *a);
    EXPECT_EQ(Input().FollowFocusLink(*a, KVUI_INPUT::FOCUS_RIGHT), nullptr);
    Input().SetFocus(a, 0);
    // When the links give nothing the move is not lost: it goes on to the strategy as if there
    // were no link.
    Input().MoveFocus(a, KVUI_INPUT::FOCUS_RIGHT);
    EXPECT_EQ(Input().GetFocused(), fromStrategy);
    // A loop that never comes back to the start ends too.
    Link(*notUser, ATOM_EL_FOCUSRIGHT, *hidden);
    // The walk goes hidden, disabled, notUser, hidden and so on without ever meeting A, so
    // comparing with the start is not enough to end it.
    EXPECT_EQ(Input().FollowFocusLink(*a, KVUI_INPUT::FOCUS_RIGHT), nullptr);
    // The cells hold their elements: the loop goes before the layer.
    notUser->SetProperty(ATOM_EL_FOCUSRIGHT, VARIANT());
}

// Two elements linked to each other by name: once their links are resolved
// each cell holds the other element, and the layer letting them go must
// still end both.
TEST_F(FocusTest, ElementsLinkedToEachOtherDieWithTheirLayer) {
    VECTOR_LAYER* layer = ShownVector(10);
    DYNAMIC_OBJECT_REF space(new KVUI_NAMESPACE(nullptr));
    // The reference object holds the namespace now, so the one from its creation is given up.
    space.Get()->Release();
    auto* local = static_cast<KVUI_NAMESPACE*>(space.Get());
    layer->SetNamespace(local);
    COMMON* left = User(*layer, 0, 0);
    COMMON* right = User(*layer, 20, 0);
    const std::pair<COMMON*, const char*> named[] = {{left, "linked_left"}, {right, "linked_right"}};
    for (const auto& [element, name] : named) {
        element->SetName(name);
        // The layer already owns the element; this further reference is for the namespace, which
        // becomes a second owner and gives it back in ReleaseChildren.
        element->AddRef();
        local->AddChild(element);
    }
    KVUI_NAMESPACE* current = GetCurrentUiNamespace();
    // With no current namespace the names cannot be looked up while they are written, so the cells
    // hold atoms at first and turn into objects only on reading.
    SetCurrentUiNamespace(nullptr);   // kept as names until read
    for (const auto& [from, atom, to] : {std::tuple{left, ATOM_EL_FOCUSRIGHT, "linked_right"},
                                         std::tuple{right, ATOM_EL_FOCUSLEFT, "linked_left"}}) {
        VARIANT name;
        name.SetAtom(Atom(to));
        from->SetAttr(atom, name);
    }
    SetCurrentUiNamespace(current);
    // Reading the links is what resolves them. Without these reads the cells would still be names,
    // no ring would exist and the test would pass without testing anything.
    ASSERT_EQ(KVUI_INPUT::GetFocusLink(*left, KVUI_INPUT::FOCUS_RIGHT), right);
    ASSERT_EQ(KVUI_INPUT::GetFocusLink(*right, KVUI_INPUT::FOCUS_LEFT), left);
    ASSERT_EQ(left->FindAttr(ATOM_EL_FOCUSRIGHT)->GetType(), VT_OBJECT);

    WEAK_OBJECT_REF leftAlive;
    WEAK_OBJECT_REF rightAlive;
    // Weak references watch the elements without keeping them alive and read null once they are
    // gone.
    leftAlive.Set(left);
    rightAlive.Set(right);
    layer->Hide();
    layer->SetNamespace(nullptr);
    // The namespace must let go before the layers do; otherwise it would still own both elements
    // and the checks could not tell its hold from that of the ring.
    local->ReleaseChildren();
    layers.clear();
    EXPECT_EQ(leftAlive.Get(), nullptr) << "the left element was kept by its partner";
    EXPECT_EQ(rightAlive.Get(), nullptr) << "the right element was kept by its partner";
}

TEST_F(FocusTest, AFocusedElementThatDiesLeavesNoFocusBehind) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    Input().SetFocus(a, 0);
    // Takes the newest layer off the fixture's list, which destroys it while its element still has
    // the focus and without hiding it first.
    layers.pop_back();   // the layer and its elements go
    EXPECT_EQ(Input().GetFocused(), nullptr);
    // With nothing focused the check answers 1, in contrast to the 0 it gives when the focus may
    // stay.
    EXPECT_EQ(Input().CheckFocusLayer(), 1);
}

TEST_F(FocusTest, AMoveNobodyTakesIsOfferedToTheFallbacksInTurn) {
    struct FALLBACK : FOCUS_MOVE_FALLBACK {
        // Both fallbacks write to one list, so it records the order in which they are asked as
        // well as the calls.
        FALLBACK(std::vector<std::string>* log_, const char* name_, bool takes_) : log(log_), name(name_), takes(takes_) {}
        bool OfferFocusMove(COMMON*, int32_t direction) override {
            log->push_back(name + " " + std::to_string(direction));
            return takes;
        }
        std::vector<std::string>* log;
        std::string name;
        bool takes;
    };
    std::vector<std::string> offers;
    FALLBACK first(&offers, "first", true);
    FALLBACK second(&offers, "second", true);
    Input().AddFocusMoveFallback(&first);
    Input().AddFocusMoveFallback(&second);
    // The strategy's next element is null, so the move reaches the fallbacks. The first one takes
    // it and the second is never asked; 4 is the number of FOCUS_DOWN.
    Input().MoveFocus(nullptr, KVUI_INPUT::FOCUS_DOWN);
    EXPECT_EQ(offers, std::vector<std::string>{"first 4"});
    // The dispatcher holds plain pointers to these local objects, so they are taken out before the
    // scope ends.
    Input().RemoveFocusMoveFallback(&first);
    Input().RemoveFocusMoveFallback(&second);
}

// --- Initial search and re-initialisation ---

TEST_F(FocusTest, InitialSearchOrdersSortByTheTopLeftCorner) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 10, 10);
    COMMON* b = User(*layer, 20, 10);
    COMMON* c = User(*layer, 10, 20);
    const struct {
        int32_t order;
        std::vector<COMMON*> expected;
    } cases[] = {
        {0, {c, a, b}},
        {1, {a, b, c}},
        {8, {b, c, a}},
        {5, {a, c, b}},
    };
    for (const auto& entry : cases) {
        // Every case sorts a fresh list in the same unsorted order, so no result depends on the
        // case before.
        std::vector<COMMON*> elements{c, a, b};
        KVUI_INPUT::SortByInitialSearch(elements, entry.order);
        EXPECT_EQ(elements, entry.expected) << entry.order;
    }
}

TEST_F(FocusTest, AnElementAppearingSoonAfterAResetWithAHigherDefFocusTakesTheFocus) {
    // The two delays lie on either side of the timeout of 200.
    for (const uint64_t later : {150u, 250u}) {
        SCOPED_TRACE(later);
        VECTOR_LAYER* layer = ShownVector(10);
        COMMON* e = User(*layer, 0, 0, 0);
        // StepFocus takes a point in time, not a span; this call sets the moment from which the
        // delay is counted.
        Input().StepFocus(10000);
        ASSERT_TRUE(Input().FocusFirst(true, nullptr));
        EXPECT_EQ(Input().GetFocused(), e);
        COMMON* f = User(*layer, 20, 0, 5);
        Input().StepFocus(10000 + later);
        // After 150 there are 50 left of the 200, so the search is repeated and F wins with 5
        // against 0. After 250 the wait is over and E keeps the focus, however high the newcomer's
        // DEFFOCUS.
        EXPECT_EQ(Input().GetFocused(), later < 200 ? f : e);
        Input().SetFocus(nullptr, 0);
        layer->Hide();
    }
}

TEST_F(FocusTest, WithoutAStrategyFocusFirstDoesNothing) {
    VECTOR_LAYER* layer = ShownVector(10);
    User(*layer, 0, 0);
    Input().ReleaseFocusStrategies();
    EXPECT_FALSE(Input().FocusFirst(true, nullptr));
    EXPECT_EQ(Input().GetFocused(), nullptr);
    // A search that could not run starts no wait either, so later steps have no search to repeat.
    EXPECT_EQ(Input().GetReinitRemaining(), 0);
}

// --- Groups ---

TEST_F(FocusTest, NextGroupFromTheHighestCyclesOnlyWhenAsked) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* one = User(*layer, 0, 0);
    COMMON* three = User(*layer, 20, 0);
    COMMON* five = User(*layer, 40, 0);
    SetGroup(*one, 1);
    SetGroup(*three, 3);
    SetGroup(*five, 5);
    Input().SetFocus(three, 0);
    DYNAMIC_OBJECT* groups = Groups();
    CallWith(*groups, "next_group", {});
    // The next group is the next id in use, so from 3 the move goes to 5 and does not stop at 4.
    EXPECT_EQ(Input().GetFocused(), five);
    CallWith(*groups, "next_group", {});
    EXPECT_EQ(Input().GetFocused(), five) << "cyclic is off";
    VARIANT on;
    on.SetInt(1);
    ASSERT_TRUE(groups->SetProperty(Atom("cyclic"), on));
    CallWith(*groups, "next_group", {});
    // With cyclic on, the step past the highest id lands on the lowest, 1; the step back from 1
    // then lands on 5.
    EXPECT_EQ(Input().GetFocused(), one);
    CallWith(*groups, "prev_group", {});
    EXPECT_EQ(Input().GetFocused(), five);
}

TEST_F(FocusTest, SelectingAGroupNeverMadeDoesNothingAndReadingAnIndexMakesIt) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    // Giving an element a group number does not make the group object. Selecting needs the object,
    // so the first select_group below finds nothing.
    SetGroup(*a, 9);
    DYNAMIC_OBJECT* groups = Groups();
    const int32_t before = Input().GetFocusGroupCount();
    CallWith(*groups, "select_group", {9});
    EXPECT_EQ(Input().GetFocused(), nullptr);
    EXPECT_EQ(Input().GetFocusGroupCount(), before);
    EXPECT_EQ(Input().FindFocusGroup(9), nullptr);

    HELD_VALUE five;
    // A number used as a property name is the index of a group, and unlike FindFocusGroup this
    // read creates a missing one, with both modes left at their defaults.
    ASSERT_TRUE(groups->GetProperty(ATOM_TABLE::NumberToAtom(5), five.value));
    FOCUS_GROUP* group = FOCUS_GROUP::FromValue(five.value);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(Input().FindFocusGroup(5), group);
    EXPECT_EQ(group->GetRememberMode(), FOCUS_GROUP::MODE_DEFAULT);
    EXPECT_EQ(group->GetTrapMode(), FOCUS_GROUP::MODE_DEFAULT);
    EXPECT_EQ(ReadInt(*group, "ID"), 5);
    HELD_VALUE self;
    ASSERT_TRUE(group->GetProperty(FOCUS_GROUP::ATOM_SELF_POINTER, self.value));
    EXPECT_EQ(self.value.GetType(), VT_RAW_POINTER);
    // The payload is the address of the group itself, held as a raw pointer and not as an object
    // value.
    EXPECT_EQ(self.value.GetPayload(), reinterpret_cast<uintptr_t>(group));

    (void)Input().GetFocusGroup(9);
    // The same call as above now works, as the group object exists; it focuses the one element
    // that carries the number 9.
    CallWith(*groups, "select_group", {9});
    EXPECT_EQ(Input().GetFocused(), a);
}

// FOCUS_GROUP takes a number or a focus group object (which it then
// names); another object or a text is refused and the cell kept.
TEST_F(FocusTest, AnElementJoinsAGroupByNumberOrByTheGroupsObject) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* other = User(*layer, 20, 0);
    // GetFocusGroup makes the group if needed, where FindFocusGroup only looks it up.
    FOCUS_GROUP* seven = Input().GetFocusGroup(7);
    VARIANT value;
    value.SetObject(seven);
    EXPECT_TRUE(a->SetProperty(ATOM_EL_FOCUS_GROUP, value));
    value.Clear();
    EXPECT_EQ(a->GetFocusGroupId(), 7);
    value.SetObject(other);
    EXPECT_FALSE(a->SetProperty(ATOM_EL_FOCUS_GROUP, value)) << "an element is no group";
    value.Clear();
    value.SetString("3");
    EXPECT_FALSE(a->SetProperty(ATOM_EL_FOCUS_GROUP, value));
    value.Clear();
    // Checked after both refusals: a refused write must leave the earlier group 7 and not reset it
    // to 0.
    EXPECT_EQ(a->GetFocusGroupId(), 7);
    SetGroup(*a, 3);
    EXPECT_EQ(a->GetFocusGroupId(), 3);
    // An empty value takes the element out of its group; as no ancestor has one either, the id
    // falls back to 0.
    EXPECT_TRUE(a->SetProperty(ATOM_EL_FOCUS_GROUP, VARIANT()));
    EXPECT_EQ(a->GetFocusGroupId(), 0);
}

TEST_F(FocusTest, GroupsRememberTheirLastFocusAsTheirModesSay) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 20, 0);
    COMMON* other = User(*layer, 40, 0);
    SetGroup(*a, 1);
    SetGroup(*b, 1);
    SetGroup(*other, 2);
    FOCUS_GROUP* group = Input().GetFocusGroup(1);
    const struct {
        const char* mode;   // written to REMEMBER_LAST_FOCUS
        bool screenDefault;
        // A mode set on the group itself wins over the default in both directions: "false" with
        // the default on does not remember, "true" with it off does. Only "nil" follows the
        // default.
        bool remembers;
    } cases[] = {{"false", true, false}, {"nil", true, true}, {"nil", false, false}, {"true", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + (c.screenDefault ? " default on" : " default off"));
        // The group object is shared by all cases, so a reference recorded in an earlier one has
        // to go first.
        group->SetLastFocus(nullptr);
        Input().GetFocusGroupDefaults().rememberLastFocus = c.screenDefault;
        VARIANT mode;
        // For "nil" the value stays empty, which is what puts the group back on the default.
        if (std::string(c.mode) != "nil") mode.SetInt(std::string(c.mode) == "true" ? 1 : 0);
        ASSERT_TRUE(group->SetProperty(FOCUS_GROUP::ATOM_REMEMBER_LAST_FOCUS, mode));
        EXPECT_EQ(ReadInt(*group, "REMEMBER_LAST_FOCUS"), c.remembers ? 1 : 0);
        Input().SetFocus(b, 0);
        // Moving from B to A stays inside group 1. The last focus is recorded only on leaving a
        // group, so nothing is noted yet.
        Input().SetFocus(a, 0);
        EXPECT_EQ(group->GetLastFocus(), nullptr) << "the new element lies in the same group";
        // Going to group 2 leaves group 1, which now records A, the element that had the focus
        // last, if its mode allows it.
        Input().SetFocus(other, 0);
        EXPECT_EQ(group->GetLastFocus(), c.remembers ? a : nullptr);
        if (c.remembers) {
            // The remembered element still exists: selecting the group
            // focuses it, although the strategy would pick b.
            b->defFocus = 9;
            Input().FocusGroup(1, nullptr);
            EXPECT_EQ(Input().GetFocused(), a);
            b->defFocus = 0;
        }
        Input().SetFocus(nullptr, 0);
    }
    // The remembered element's death clears the reference.
    group->SetLastFocus(a);
    VECTOR_LAYER* gone = ShownVector(20);
    COMMON* dying = User(*gone, 0, 0);
    group->SetLastFocus(dying);
    // Destroys only the layer added last, with the remembered element on it; the layer of group 1
    // stays.
    layers.pop_back();
    EXPECT_EQ(group->GetLastFocus(), nullptr);
}

// --- States ---

TEST_F(FocusTest, AStateGetsBackTheFocusItHadWhenItWasLeftUntilItIsEnteredAnew) {
    // The layer is made but not shown by the test; entering the state that refers to it does that.
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* a = User(*layer, 0, 0);
    COMMON* b = User(*layer, 20, 0);
    auto* first = new KVUI_STATE();
    auto* second = new KVUI_STATE();
    HELD_VALUE layerValue;
    layerValue.value.SetObject(layer);
    first->AddLayerRefs(layerValue.value, KVUI_STATE::USE_LAYERS);
    KVUI_STATE_MANAGER& states = screen->GetStateManager();
    states.SetPendingInputDropper(nullptr);
    states.SwitchState(first);
    Input().SetFocus(b, 0);
    states.NextState(second);
    // The state notes the focused element at the moment it is left, not when its layer disappears.
    EXPECT_EQ(first->GetLastFocus(), b);
    // The layer went with the state: the next check drops the focus (the
    // transition cleared the refocus flag).
    Input().StepFocus(1000);
    EXPECT_EQ(Input().GetFocused(), nullptr);
    // Going back restores B although the dispatcher had dropped the focus in the meantime, so the
    // element comes from the state's own record.
    states.PreviousState();
    EXPECT_EQ(Input().GetFocused(), b);
    // Entered anew, the state forgets it.
    Input().SetFocus(a, 0);
    // Leaving by SwitchState records the focus just as NextState does; the difference lies in how
    // the state is entered again.
    states.SwitchState(second);
    EXPECT_EQ(first->GetLastFocus(), a);
    Input().StepFocus(1020);
    // SwitchState into the first state is a new entry: the recorded A is cleared and nothing is
    // focused, unlike the return by PreviousState above.
    states.SwitchState(first);
    EXPECT_EQ(first->GetLastFocus(), nullptr);
    EXPECT_EQ(Input().GetFocused(), nullptr);
    // The manager is closed first, so that it no longer works with the two states when the test
    // gives up its references.
    states.Close();
    first->Release();
    second->Release();
}

// --- Teardown ---

TEST_F(FocusTest, GroupModesFallBackToTheDefaultsAndGroupZeroKeepsItsOwn) {
    DYNAMIC_OBJECT* groups = Groups();
    HELD_VALUE four;
    ASSERT_TRUE(groups->GetProperty(ATOM_TABLE::NumberToAtom(4), four.value));
    FOCUS_GROUP* group = FOCUS_GROUP::FromValue(four.value);
    ASSERT_NE(group, nullptr);
    VARIANT off;
    off.SetInt(0);
    VARIANT on;
    on.SetInt(1);
    // With the default on the empty mode reads 1 and the group's own "off" reads 0, so the two
    // sources can be told apart; with the default off both read 0.
    for (const VARIANT* fallback : {&on, &off}) {
        ASSERT_TRUE(groups->SetProperty(Atom("TRAPFOCUS"), *fallback));
        ASSERT_TRUE(group->SetProperty(Atom("TRAPFOCUS"), VARIANT()));
        EXPECT_EQ(ReadInt(*group, "TRAPFOCUS"), fallback->AsInt()) << "empty: the default";
        ASSERT_TRUE(group->SetProperty(Atom("TRAPFOCUS"), off));
        EXPECT_EQ(ReadInt(*group, "TRAPFOCUS"), 0) << "false whatever the default";
    }
    FOCUS_GROUP* zero = Input().FindFocusGroup(0);
    ASSERT_NE(zero, nullptr) << "made with the dispatcher";
    // Group 0 refuses to have its modes written, so its behaviour cannot be changed from outside.
    EXPECT_FALSE(zero->SetProperty(Atom("TRAPFOCUS"), on));
    EXPECT_FALSE(zero->SetProperty(Atom("REMEMBER_LAST_FOCUS"), off));
    ASSERT_TRUE(groups->SetProperty(Atom("REMEMBER_LAST_FOCUS"), off));
    EXPECT_EQ(ReadInt(*zero, "TRAPFOCUS"), 0);
    // The default was just switched off and the group still reads 1, so its value does not come
    // from the defaults.
    EXPECT_EQ(ReadInt(*zero, "REMEMBER_LAST_FOCUS"), 1);
}

TEST_F(FocusTest, PrevGroupFromTheLowestWrapsOnlyWithCyclicGroupsAndOtherCallsDoNothing) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* one = User(*layer, 0, 0);
    COMMON* five = User(*layer, 40, 0);
    SetGroup(*one, 1);
    // The group object 5 is made as well, so the select_group call with two arguments below cannot
    // fail merely because the group is missing.
    SetGroup(*five, 5);
    (void)Input().GetFocusGroup(5);
    Input().SetFocus(one, 0);
    DYNAMIC_OBJECT* groups = Groups();
    VARIANT_ARRAY stack;
    CALL_ARGS none(&stack, 0, 0, -1);
    EXPECT_EQ(groups->CallMethod(Atom("prev_group"), none), 0);
    EXPECT_EQ(Input().GetFocused(), one);
    stack.PushInt(5);
    stack.PushInt(5);
    CALL_ARGS two(&stack, 0, 2, -1);
    // A known method with the wrong number of arguments answers 0 results and does nothing, while
    // an unknown name answers NO_SUCH_METHOD. Callers can tell the two apart.
    EXPECT_EQ(groups->CallMethod(Atom("select_group"), two), 0);
    EXPECT_EQ(Input().GetFocused(), one) << "two arguments";
    EXPECT_EQ(groups->CallMethod(Atom("no_such_group_method"), none), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    VARIANT on;
    on.SetInt(1);
    ASSERT_TRUE(groups->SetProperty(Atom("cyclic"), on));
    CallWith(*groups, "prev_group", {});
    EXPECT_EQ(Input().GetFocused(), five);
}

TEST_F(FocusTest, TheFocusNodeReadsEnabledAndTheCurrentStrategyAndSelectsStrategiesByName) {
    DYNAMIC_OBJECT* focus = FocusNode();
    EXPECT_EQ(ReadInt(*focus, "enabled"), 1);
    // The setting is changed behind the node's back; the node must read it anew each time and keep
    // no copy.
    KVUI_INPUT::GetFocusSettings().visible = false;
    EXPECT_EQ(ReadInt(*focus, "enabled"), 0);
    auto strategyName = [&]() {
        HELD_VALUE current;
        EXPECT_TRUE(focus->GetProperty(Atom("traverse_strategy"), current.value));
        HELD_VALUE name;
        // The type is tested first, so GetObject is not used on a value that holds no object.
        if (current.value.GetType() != VT_OBJECT || !current.value.GetObject()->GetProperty(Atom("name"), name.value)) {
            return std::string("<none>");
        }
        // The text is copied into a string before the held values are cleared at the end of the
        // lambda.
        return std::string(name.value.GetText());
    };
    // Strategies known to the dispatcher by these names stand beside the scripted one, which is no
    // longer selected from here on.
    ASSERT_TRUE(Input().SelectFocusStrategy("zigzag"));
    EXPECT_EQ(strategyName(), "zigzag");
    HELD_VALUE text;
    text.value.SetString("nearest");
    ASSERT_TRUE(focus->SetProperty(Atom("traverse_strategy"), text.value));
    EXPECT_EQ(strategyName(), "nearest");
    text.value.Clear();
    text.value.SetString("spiral");
    // Writing an unknown name still answers true, as the entry is writable, but the strategy
    // chosen before stays.
    ASSERT_TRUE(focus->SetProperty(Atom("traverse_strategy"), text.value));
    EXPECT_EQ(strategyName(), "nearest");
}

TEST_F(FocusTest, WithTheFocusTypeOffTheInitialSearchChoosesNothing) {
    VECTOR_LAYER* layer = ShownVector(10);
    User(*layer, 0, 0, 5);
    KVUI_INPUT::GetFocusSettings().type = FOCUS_SETTINGS::TYPE_OFF;
    // There is a fitting candidate and a strategy, so only the type can be the reason for the
    // refusal; switching it back makes the same call succeed.
    EXPECT_FALSE(Input().FocusFirst(true, nullptr));
    EXPECT_EQ(Input().GetFocused(), nullptr);
    KVUI_INPUT::GetFocusSettings().type = FOCUS_SETTINGS::TYPE_COLOR;
    EXPECT_TRUE(Input().FocusFirst(true, nullptr));
}

TEST_F(FocusTest, ShutdownHidesTheFocusAndReleasesTheListeners) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* a = User(*layer, 0, 0);
    Input().SetFocus(a, 0);
    // Registers something for Shutdown to release; without a listener the count of 0 below would
    // hold anyway.
    Listen(a, UI_EVENT_FOCUS, false, "focus");
    Input().Shutdown();
    EXPECT_EQ(Input().GetFocused(), nullptr);
    EXPECT_FALSE(IsFocused(a));
    EXPECT_EQ(Input().GetListeners().GetObjectCount(), 0u);
    EXPECT_EQ(Input().GetFocusStrategy(), nullptr);
}

TEST(FocusManagerTest, DestroyAnswersWhetherItDeletedTheManager) {
    // The settings are copied, not referenced, because the manager that holds them is deleted two
    // lines on. It is shared by the whole program, so its condition has to be restored for other
    // tests.
    FOCUS_SETTINGS kept = GetFocusManager().GetSettings();
    const bool configured = GetFocusManager().IsConfigured();
    EXPECT_EQ(DestroyFocusManager(), 1);
    EXPECT_EQ(DestroyFocusManager(), 0);
    // Asking for the manager after the deletion gives a new one, which gets the old settings and,
    // if it applied before, the configured mark.
    GetFocusManager().GetSettings() = kept;
    if (configured) GetFocusManager().MarkConfigured();
}

}  // namespace focus_test
