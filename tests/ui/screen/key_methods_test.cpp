// The key methods scripts call on the screen, the key-name map they read,
// "_simulate_rawkey", the focus keys and the key repeat on the loop's
// clock.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/service_ref.h"
#include "tests/support/test_config.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/ui_model_node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace key_methods_test {

using input_test::POINTER_TEST;

// A script value of a test: text, int, object or nil.
struct ARG {
    // The type says which of the other members counts. An OBJECT holds a plain pointer without
    // taking a reference, so the test keeps the object alive until the call is over.
    enum { TEXT, INT, OBJECT, NIL } type;
    std::string text;
    int32_t number = 0;
    DYNAMIC_OBJECT* object = nullptr;
};
ARG Text(const std::string& text) { return ARG{ARG::TEXT, text, 0, nullptr}; }
ARG Int(int32_t number) { return ARG{ARG::INT, "", number, nullptr}; }
ARG Object(DYNAMIC_OBJECT* object) { return ARG{ARG::OBJECT, "", 0, object}; }
ARG Nil() { return ARG{ARG::NIL, "", 0, nullptr}; }

// Logs the pointer operations focus keys call, and its long clicks.
class LOGGING_BUTTON : public COMMON {
public:
    // The log belongs to the fixture, so entries of several buttons and of script functions land
    // in one list in the order they happen.
    LOGGING_BUTTON(KVUI_LAYER* layer, std::vector<std::string>* log) : COMMON(layer), log_(log) {}
    int32_t OnPointerDown(int32_t, int32_t) override { return Log("down"); }
    int32_t OnPointerUp(int32_t, int32_t) override { return Log("up"); }
    // Although handled is left at 0, the press still runs to its end: the focus key test expects
    // "down", "long", "release mode 1", "up".
    int32_t OnLongClick(uint8_t* handled, int32_t) override {
        *handled = 0;
        return Log("long");
    }
    // The entry is written before COMMON sees the event, so it stands ahead of whatever the base
    // handler logs through the overrides above.
    void HandleEvent(UI_EVENT& event) override {
        if (event.type == UI_EVENT_RELEASE) {
            log_->push_back("release mode " + std::to_string(event.GetActivationType()));
        }
        COMMON::HandleEvent(event);
    }

private:
    int32_t Log(const char* what) {
        log_->push_back(what);
        return 1;
    }
    std::vector<std::string>* log_;
};

class KeyMethodsTest : public POINTER_TEST {
protected:
    void SetUp() override {
        POINTER_TEST::SetUp();
        SetInt(*screen, "W", 480);
        SetInt(*screen, "H", 272);
        ASSERT_EQ(screen->GetScreenWidth(), 480);
        // The focus settings are reached statically and outlive a single test, so they go back to
        // their defaults here and once more in TearDown. A test that needs other values sets them
        // after this point.
        KVUI_INPUT::GetFocusSettings() = FOCUS_SETTINGS();
    }
    void TearDown() override {
        POINTER_TEST::TearDown();
        KVUI_INPUT::GetFocusSettings() = FOCUS_SETTINGS();
    }
    // Calls the screen's method; answers its result.
    int32_t CallScreen(const char* method, const std::vector<ARG>& args) {
        VARIANT_ARRAY stack;
        // One ARG makes one stack entry, and nil pushes an empty entry instead of nothing. That
        // keeps the positions right: in KEY_SAVE with a name, Nil and a function, the function
        // stays the third argument.
        for (const ARG& arg : args) {
            switch (arg.type) {
            case ARG::TEXT: stack.AddEmpty()->SetString(arg.text.c_str()); break;
            case ARG::INT: stack.PushInt(arg.number); break;
            case ARG::OBJECT: stack.AddObject(arg.object); break;
            case ARG::NIL: stack.AddEmpty(); break;
            }
        }
        // The count handed to the frame must equal the number of entries pushed above.
        CALL_ARGS frame(&stack, 0, int32_t(args.size()), -1);
        return screen->CallMethod(Atom(method), frame);
    }
    // Each key event the screen gets as "<kind> <code> <raw>".
    void RecordScreenKeys() {
        const uint32_t kinds[] = {UI_EVENT_KEYDOWN, UI_EVENT_KEYUP, UI_EVENT_KEYSIMULATED};
        for (uint32_t kind : kinds) {
            Input().AddEventListener(
                screen.get(), kind,
                std::make_unique<input_test::FUNCTION_LISTENER>(
                    [this](UI_EVENT& event) {
                        // The cast holds because the listener is registered for the three key
                        // kinds alone. For the same reason "press" below can stand for whatever is
                        // neither down nor up.
                        auto& key = static_cast<KEY_EVENT&>(event);
                        const char* name = event.type == UI_EVENT_KEYDOWN ? "down" : event.type == UI_EVENT_KEYUP ? "up" : "press";
                        // Both codes are printed as signed 32-bit numbers, so a key without a raw
                        // code ends in -1: "down 3 -1" is the down of key code 3.
                        keys.push_back(std::string(name) + " " + std::to_string(int32_t(key.keyCode)) + " " +
                                       std::to_string(int32_t(key.rawKeyCode)));
                        // Flags are kept apart from the texts. Clearing keys between cases leaves
                        // them in place, so one check at the end covers the events of the whole
                        // table.
                        flags.push_back(event.flags);
                    },
                    this),
                false);
        }
    }
    // The first argument alone becomes the key. The others matter by their number: Int(40),
    // Int(0), Int(0) passes key 40 and a count of 3. The list must not be empty, since args[0] is
    // read unchecked.
    bool Simulate(const std::vector<ARG>& args) {
        VARIANT key;
        if (args[0].type == ARG::TEXT) key.SetString(args[0].text.c_str());
        if (args[0].type == ARG::INT) key.SetInt(args[0].number);
        if (args[0].type == ARG::OBJECT) key.SetObject(args[0].object);
        const bool handled = Input().SimulateRawKey(key, int32_t(args.size()));
        key.Clear();
        return handled;
    }
    COMMON* User(KVUI_LAYER& layer, int32_t x, int32_t y) {
        COMMON* element = AddElement(layer, x, y, 10, 10);
        element->SetDisplayBits(COMMON::USEFOCUS);
        return element;
    }
    // Builds by hand what AddElement does for a plain COMMON, because the class differs. Position
    // and draw position, and size and content size, are set to the same values, and USEFOCUS is
    // set so that focus keys can land on it.
    LOGGING_BUTTON* Button(KVUI_LAYER& layer, int32_t x, int32_t y) {
        auto* element = new LOGGING_BUTTON(&layer, &log);
        element->SetParent(&layer);
        element->x = element->drawX = int16_t(x);
        element->y = element->drawY = int16_t(y);
        element->w = element->contentW = 10;
        element->h = element->contentH = 10;
        element->SetDisplayBits(COMMON::USEFOCUS);
        layer.AddChild(element);
        return element;
    }
    // Changes the static settings, which SetUp and TearDown put back.
    void FocusOn() {
        FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
        settings.visible = true;
        settings.type = FOCUS_SETTINGS::TYPE_COLOR;
    }

    std::vector<std::string> keys;
    std::vector<uint32_t> flags;
};

// --- The key-name map ---

TEST_F(KeyMethodsTest, TheKeyNameMapHoldsTheBuiltInNamesInAnyCase) {
    // Values from 0 up are key codes, negative ones are negated raw keys. "Esc" holds -27, and
    // simulating it further down sends raw key 27 without a key code. Two names may share a value,
    // as "menu" and "Esc" do.
    const std::pair<const char*, int32_t> names[] = {
        {"c1", 8},     {"C2", 9},      {"c3", 10},    {"C4", 11},    {"left", 0},    {"Right", 1},    {"UP", 2},
        {"down", 3},   {"return", 6},  {"rec", 7},    {"menu", -27}, {"Esc", -27},   {"flag", -78},   {"help", -48},
        {"bb1", -219}, {"BB2", -221},  {"bb3", -186}, {"Bb4", -222}, {"activate", 4},
    };
    for (const auto& name : names) {
        // The start value is one that no entry has. With 0 a Find that answers true without
        // writing the value would go unnoticed for "left".
        int32_t value = 12345;
        EXPECT_TRUE(Input().GetKeyNames().Find(name.first, &value)) << name.first;
        EXPECT_EQ(value, name.second) << name.first;
    }
    int32_t value = 0;
    EXPECT_FALSE(Input().GetKeyNames().Find("LONGCLICK", &value)) << "the long-click key is 0";
    EXPECT_FALSE(Input().GetKeyNames().Find("F1", &value));
}

TEST_F(KeyMethodsTest, CustomKeyCodesAddPairsAndIgnoreATrailingName) {
    test_support::TEST_CONFIG config;
    config.Set("keyboard", "custom_keycodes", "VOLUP,20,VOLDN,21,X");
    KEY_NAME_MAP names;
    // Assigning a fresh map drops the names filled in earlier, so what is found below comes from
    // this one fill, run while the test's config is in place.
    Input().GetKeyNames() = names;
    Input().FillKeyNames();
    int32_t value = 0;
    ASSERT_TRUE(Input().GetKeyNames().Find("volup", &value));
    EXPECT_EQ(value, 20);
    ASSERT_TRUE(Input().GetKeyNames().Find("VOLDN", &value));
    EXPECT_EQ(value, 21);
    EXPECT_FALSE(Input().GetKeyNames().Find("X", &value));
    // Key codes, not raw keys: a key of code 20 runs the binding.
    auto* handler = MakeFunction("volup");
    CallScreen("KEY_SAVE", {Text("VOLUP"), Object(handler)});
    // The test gives up its own reference as soon as KEY_SAVE has the function, and the binding
    // still runs it afterwards.
    handler->Release();
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 20, -1), 1);
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, 20), 0);
}

TEST_F(KeyMethodsTest, RegisterKeyCodeNamesARawKeyAndNeverAnEmptyName) {
    // The code is registered as -112 and matched by raw key 112 in the run below, where
    // NO_KEY_CODE stands in the key code's place.
    EXPECT_EQ(CallScreen("REGISTERKEYCODE", {Text("F1"), Int(-112)}), 0);
    auto* handler = MakeFunction("f1");
    CallScreen("KEY_SAVE", {Text("F1"), Object(handler)});
    handler->Release();
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, KVUI_INPUT::NO_KEY_CODE, 112), 1);
    EXPECT_EQ(log, std::vector<std::string>{"f1"});

    CallScreen("REGISTERKEYCODE", {Text(""), Int(5)});
    int32_t value = 0;
    EXPECT_FALSE(Input().GetKeyNames().Find("", &value));
    // The count is taken after the F1 binding exists, so a record made for the empty name would
    // raise it.
    const int32_t entries = Input().GetKeyBindings().GetCount();
    CallScreen("KEY_SAVE", {Text(""), Object(handler)});
    EXPECT_EQ(Input().GetKeyBindings().GetCount(), entries);
}

// --- Bindings through the screen's methods ---

TEST_F(KeyMethodsTest, KeySaveKeyAndKeyRestoreKeepAStackPerName) {
    auto* f = MakeFunction("f");
    auto* g = MakeFunction("g");
    auto* up = MakeFunction("up");
    CallScreen("KEY_SAVE", {Text("left"), Object(f)});
    // The entry is read across all the calls below. The stack goes from one record to one with
    // KEY, to two with the second KEY_SAVE, then to one and to none with the restores. The emptied
    // entry itself stays.
    KEY_HANDLER_STACK* entry = Input().GetKeyBindings().Find("LEFT");
    ASSERT_NE(entry, nullptr) << "the name is found in any case";
    EXPECT_EQ(entry->stack.size(), 1u);
    // Here the order is name, down function, up function, flag. Both functions and the flag of the
    // top record are replaced together.
    CallScreen("KEY", {Text("LEFT"), Object(g), Object(up), Int(1)});
    ASSERT_EQ(entry->stack.size(), 1u) << "KEY replaces the top";
    EXPECT_EQ(entry->stack.back().down.Get(), g);
    EXPECT_EQ(entry->stack.back().up.Get(), up);
    EXPECT_TRUE(entry->stack.back().flag);
    // A third argument that is no object is the flag.
    CallScreen("KEY_SAVE", {Text("LEFT"), Object(f), Int(1)});
    EXPECT_EQ(entry->stack.back().up.Get(), nullptr);
    EXPECT_TRUE(entry->stack.back().flag);
    CallScreen("KEY_RESTORE", {Text("LEFT")});
    // The restore uncovers the record that KEY had filled, so the up of key code 0, which is
    // "left", runs its up function again.
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_UP, 0, -1), 1);
    EXPECT_EQ(log, std::vector<std::string>{"up"});
    CallScreen("KEY_RESTORE", {Text("LEFT")});
    EXPECT_TRUE(entry->stack.empty());
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 0, -1), 0) << "an empty stack handles nothing";

    const int32_t entries = Input().GetKeyBindings().GetCount();
    // The name is missing from the key-name map, so KEY_SAVE leaves the bindings untouched instead
    // of making an entry that no key could match.
    CallScreen("KEY_SAVE", {Text("NOSUCHKEY"), Object(f)});
    EXPECT_EQ(Input().GetKeyBindings().GetCount(), entries);
    EXPECT_EQ(Input().GetKeyBindings().Find("NOSUCHKEY"), nullptr);
    f->Release();
    g->Release();
    up->Release();
}

TEST_F(KeyMethodsTest, TheKeyHandlerHearsEveryMatchedKeyAndKind17RunsNoRecord) {
    auto* hook = MakeFunction("hook");
    auto* down = MakeFunction("down");
    auto* up = MakeFunction("up");
    CallScreen("KEY_HANDLER", {Object(hook)});
    CallScreen("KEY_SAVE", {Text("UP"), Object(down), Object(up)});
    // Save and restore leave an entry for UP with an empty stack. OnKey then answers false, since
    // no record handles the key, but the hook is still called with the kind as text and the name.
    CallScreen("KEY_RESTORE", {Text("UP")});
    EXPECT_FALSE(Input().OnKey(KVUI_INPUT::KEY_DOWN, 2, -1));
    ASSERT_EQ(hook->calls.size(), 1u);
    EXPECT_EQ(hook->calls[0], (std::vector<std::string>{"1", "UP"}));

    CallScreen("KEY_SAVE", {Text("UP"), Object(down), Object(up)});
    log.clear();
    // A simulated key reaches the hook and stops there, although a record is on the stack. The up
    // that follows calls the hook first and then the record's up function, and its answer of 1
    // comes from the record.
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_SIMULATED, 2, -1), 0);
    EXPECT_EQ(log, std::vector<std::string>{"hook"});
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_UP, 2, -1), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"hook", "hook", "up"}));

    // Nil takes the hook away, and the bindings stay until they are cleared on the next line but
    // one.
    CallScreen("KEY_HANDLER", {Nil()});
    EXPECT_EQ(Input().GetKeyHook(), nullptr);
    Input().ClearKeyBindings();
    EXPECT_EQ(Input().GetKeyBindings().GetCount(), 0);
    hook->Release();
    down->Release();
    up->Release();
}

// --- "_simulate_rawkey" ---

TEST_F(KeyMethodsTest, SimulateRawKeySendsTheKindsItsArgumentCountSays) {
    struct CASE {
        std::vector<ARG> args;
        bool answer;
        std::vector<std::string> keys;
    };
    // One argument sends a down, two an up, three a down and an up, four a press. A text goes
    // through the key-name map, so "down" becomes key code 3 while "ESC" becomes raw key 27. A
    // number is taken as a raw key. An unknown name or an object sends nothing.
    const CASE cases[] = {
        {{Text("ESC")}, false, {"down 2147483647 27"}},
        {{Text("down")}, false, {"down 3 -1"}},
        {{Int(40), Int(0), Int(0)}, false, {"down 2147483647 40", "up 2147483647 40"}},
        {{Int(40), Int(0)}, false, {"up 2147483647 40"}},
        {{Int(40), Int(0), Int(0), Int(0)}, false, {"press 2147483647 40"}},
        {{Text("NOSUCHKEY")}, false, {}},
        {{Object(screen.get())}, false, {}},
    };
    RecordScreenKeys();
    for (const CASE& c : cases) {
        keys.clear();
        EXPECT_EQ(Simulate(c.args), c.answer) << (c.keys.empty() ? "nothing" : c.keys[0]);
        EXPECT_EQ(keys, c.keys);
    }
    // CANCELED is masked out, so the check holds whether or not an event was canceled. The
    // remaining bits must be the same for down, up and press.
    for (uint32_t flag : flags) EXPECT_EQ(flag & ~UI_EVENT::CANCELED, 0x40000803u);

    // The answer is the last event's: a binding that handles the up.
    auto* up = MakeFunction("up");
    // With Nil as the down function, ESC handles its up alone. Three arguments end with the up and
    // answer true, while one argument sends just the unhandled down and answers false.
    CallScreen("KEY_SAVE", {Text("ESC"), Nil(), Object(up)});
    up->Release();
    EXPECT_TRUE(Simulate({Text("ESC"), Int(0), Int(0)}));
    EXPECT_FALSE(Simulate({Text("ESC")}));

    // The command the "ui" node offers scripts.
    IMODEL* command = screen->GetUiNode()->GetMember(MODEL_KIND_CALL, "_simulate_rawkey", 16);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetKind(), MODEL_KIND_CALL);
}

// --- Focus keys ---

TEST_F(KeyMethodsTest, DirectionKeysMoveTheFocusAndTheActivatorPressesTheFocusedButton) {
    FocusOn();
    KVUI_INPUT::GetFocusSettings().longClickKey = 9;
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 480, 272);
    SetInt(*layer, "USEFOCUS", 1);
    // The buttons stand in one row, 100 apart, so key code 1 (right) leads from the first to the
    // second and then finds no further target.
    LOGGING_BUTTON* left = Button(*layer, 0, 0);
    LOGGING_BUTTON* right = Button(*layer, 100, 0);
    Input().SetFocus(left, 0);
    EXPECT_TRUE(Input().HandleFocusKey(KVUI_INPUT::KEY_DOWN, 1));
    EXPECT_EQ(Input().GetFocused(), right);
    EXPECT_FALSE(Input().HandleFocusKey(KVUI_INPUT::KEY_DOWN, 1)) << "nothing further right";
    EXPECT_FALSE(Input().HandleFocusKey(KVUI_INPUT::KEY_DOWN, 6)) << "RETURN is no focus key";

    log.clear();
    // The whole press happens on the down: pointer down, release and pointer up are logged before
    // any key up arrives. The key up is then still reported as handled.
    EXPECT_TRUE(Input().HandleFocusKey(KVUI_INPUT::KEY_DOWN, 4));
    EXPECT_EQ(log, (std::vector<std::string>{"down", "release mode 2", "up"}));
    EXPECT_TRUE(Input().HandleFocusKey(KVUI_INPUT::KEY_UP, 4)) << "the activator's up is swallowed";
    EXPECT_FALSE(Input().HandleFocusKey(KVUI_INPUT::KEY_UP, 1));
    log.clear();
    // The long-click key, set to 9 above, runs the same press with OnLongClick in between, and its
    // release carries mode 1 where the activator's carries 2.
    EXPECT_TRUE(Input().HandleFocusKey(KVUI_INPUT::KEY_DOWN, 9));
    EXPECT_EQ(log, (std::vector<std::string>{"down", "long", "release mode 1", "up"}));
}

TEST_F(KeyMethodsTest, AFocusedElementThatCanNoLongerTakeTheFocusIsReplacedOnlyWhenRefocusIsAsked) {
    FocusOn();
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 480, 272);
    SetInt(*layer, "USEFOCUS", 1);
    COMMON* first = User(*layer, 0, 0);
    COMMON* second = User(*layer, 100, 0);
    for (bool refocus : {false, true}) {
        // The first element must accept keys again before it can be focused in the second round.
        // Switching them off after SetFocus makes the state under test: a focused element that no
        // longer qualifies.
        SetInt(*first, "ENABLEKEYS", 1);
        Input().SetFocus(first, 0);
        ASSERT_EQ(Input().GetFocused(), first);
        SetInt(*first, "ENABLEKEYS", 0);
        if (refocus) Input().RequestRefocus();
        // Even a key up is enough to have the focus checked. It answers true in both rounds,
        // whether the focus is dropped or moved on to the second element.
        EXPECT_TRUE(Input().HandleFocusKey(KVUI_INPUT::KEY_UP, 4)) << refocus;
        EXPECT_EQ(Input().GetFocused(), refocus ? second : nullptr) << refocus;
        // Takes pending refocus requests until none is left, so that none carries over.
        while (Input().TakeRefocus()) {
        }
    }
}

// --- Repeat ---

TEST_F(KeyMethodsTest, AHeldDirectionKeyRepeatsAfterTheDelayAtTheRateUntilNoKeyIsHeld) {
    SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
    ASSERT_TRUE(controller.Acquire());
    // The controller is a service that exists outside this test, so keys counted as held earlier
    // are dropped first.
    controller->ResetKeys();
    KVUI_INPUT::GetFocusSettings().characterRepeat = true;
    RecordScreenKeys();
    // Simulate sends the event but does not mark a key as held. Without this call Tick would find
    // no key held and send an up instead of repeats.
    controller->KeyDown();
    EXPECT_FALSE(Simulate({Text("DOWN")}));
    std::vector<std::pair<uint32_t, size_t>> seen;   // time since the down, events so far
    // The 22 steps of 50 ms end at 1100 ms, after the third repeat and before a fourth could fall
    // due at 1250.
    for (uint32_t elapsed = 0; elapsed < 1100; elapsed += 50) {
        loop.Advance(50);
        Input().Tick();
        seen.emplace_back(elapsed + 50, keys.size());
    }
    // The down, then repeats at 500, 750 and 1000 ms.
    const std::vector<std::string> expected = {"down 3 -1", "down 3 -1", "down 3 -1", "down 3 -1"};
    EXPECT_EQ(keys, expected);
    for (const auto& at : seen) {
        // Counts the down plus the repeats due by then: 1 at 450 ms, 2 at 500, 3 at 750 and 4 from
        // 1000 on.
        const size_t due = 1 + (at.first >= 500 ? 1 : 0) + (at.first >= 750 ? 1 : 0) + (at.first >= 1000 ? 1 : 0);
        EXPECT_EQ(at.second, due) << at.first << " ms";
    }
    controller->KeyUp();
    loop.Advance(50);
    Input().Tick();
    EXPECT_EQ(keys.back(), "up 3 -1") << "no key held: an up";
    const size_t afterUp = keys.size();
    // 30 steps make 1500 ms, well past the 500 ms delay, so a key still remembered would show up
    // here.
    for (int i = 0; i < 30; ++i) {
        loop.Advance(50);
        Input().Tick();
    }
    EXPECT_EQ(keys.size(), afterUp) << "the key is forgotten";

    // RETURN never repeats.
    controller->KeyDown();
    // The controller holds a key again, so neither a repeat nor an up may follow the down of key
    // code 6.
    keys.clear();
    Simulate({Text("RETURN")});
    for (int i = 0; i < 30; ++i) {
        loop.Advance(50);
        Input().Tick();
    }
    EXPECT_EQ(keys, std::vector<std::string>{"down 6 -1"});
    // The last KeyDown has no matching KeyUp, so the held key is dropped before the test ends.
    controller->ResetKeys();
}

TEST_F(KeyMethodsTest, WithoutCharacterRepeatNothingRepeats) {
    SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
    ASSERT_TRUE(controller.Acquire());
    controller->ResetKeys();
    // A key is held just as in the test before, but characterRepeat keeps its default. Over 2000
    // ms the list must stay at the one down.
    controller->KeyDown();
    RecordScreenKeys();
    Simulate({Text("LEFT")});
    for (int i = 0; i < 40; ++i) {
        loop.Advance(50);
        Input().Tick();
    }
    EXPECT_EQ(keys, std::vector<std::string>{"down 0 -1"});
    controller->ResetKeys();
}

}  // namespace key_methods_test
