// The pointer state machine of the input dispatcher, fed with TOUCH_EVENT
// records on a clock the test moves: its settings, the jitter filter, the
// press, release, long click and drag sequences, the idle counter and the
// listeners.
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/gui.h"
#include "databind/model_node.h"
#include "kvcore/implementation/restart_mode_handler.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/description/kvui_global_namespace.h"
#include "ui/description/expressions/ui_variable.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/slots.h"
#include "ui/screen/screen_atoms.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/ui_model_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pointer_dispatch_test {

using input_test::PlayedEffects;
using input_test::POINTER_TEST;
using screen_test::COUNTING_ELEMENT;

// An element whose long click, when handled, keeps its release back (as a
// button does).
class LONG_CLICK_ELEMENT : public COMMON {
public:
    // The tests need this subclass because the decision to keep the release back is made by the
    // element, inside its long click, and the dispatcher only learns of it through the flag.
    explicit LONG_CLICK_ELEMENT(KVUI_LAYER* layer) : COMMON(layer) {}
    int32_t OnLongClick(uint8_t* suppressRelease, int32_t spare) override {
        const int32_t answer = COMMON::OnLongClick(suppressRelease, spare);
        // The flag is raised only for a nonzero answer. An element whose long click handled
        // nothing leaves it alone, so its release is still delivered.
        if (answer != 0) *suppressRelease = 1;
        return answer;
    }
};

// Script handlers and event listeners write to one shared log, so a single expected vector fixes
// both what ran and in which order. A press on an element with both gives the handler's line
// first, then the listener's, as in "click", "button:4@30,30".
class PointerDispatchTest : public POINTER_TEST {
protected:
    // Every event the object hears in the target phase: "name:type@x,y".
    void Record(DYNAMIC_OBJECT* object, const std::string& name) {
        // Type 0 subscribes to every event type. The last argument is false, so the listener runs
        // at the object itself and not among the early ones.
        Input().AddEventListener(object, 0,
                                 std::make_unique<input_test::FUNCTION_LISTENER>(
                                     [this, name](UI_EVENT& event) {
                                         std::string line = name + ":" + std::to_string(event.type);
                                         // Events that are not pointer events have no position, so
                                         // they are logged as name and type alone.
                                         if (POINTER_EVENT* pointer = event.AsPointer()) {
                                             line += "@" + std::to_string(pointer->x) + "," + std::to_string(pointer->y);
                                         }
                                         log.push_back(line);
                                     },
                                     this),
                                 false);
    }
    // A shown layer with a button at (20, 20) 40 x 40 that runs ONCLICK
    // and ONRELEASE.
    COUNTING_ELEMENT* Button() {
        // The layer is much larger than the button, which covers 20 to 60 on both axes. A point
        // such as (150, 150) therefore lies on the layer but on no element.
        VECTOR_LAYER* layer = ShownVector(10, 0, 0, 200, 200);
        COUNTING_ELEMENT* button = AddElement(*layer, 20, 20, 40, 40);
        // ONCLICK runs when the press arrives, not when it ends; the end of the press runs
        // ONRELEASE.
        GiveLoggingHandler(*button, "ONCLICK", "click");
        GiveLoggingHandler(*button, "ONRELEASE", "release");
        return button;
    }
    // The command reports through a variable passed on the stack. It starts at -1, so a call that
    // wrote nothing cannot be mistaken for an answer of 0 or 1.
    int32_t CanSwitchState() {
        VARIANT initial;
        initial.SetInt(-1);
        UI_VARIABLE* variable = UI_VARIABLE::Create(initial);
        VARIANT_ARRAY stack;
        stack.AddObject(variable);
        Call(ATOM_SCREEN_CAN_SWITCH_STATE, stack);
        // The value is read out before the reference is given up, because the variable may not
        // outlive the release.
        const int32_t answer = variable->GetValue().GetInt();
        variable->Release();
        return answer;
    }
};

// The rows build on each other, since a text once added stays in the configuration. The last row
// sets only times, yet still expects the tolerance of 7 from the row before it; reordering the
// rows changes the expected numbers.
TEST_F(PointerDispatchTest, SettingsComeFromTheConfiguration) {
    const struct {
        const char* what;
        const char* config;
        bool doubleSize;
        int32_t longClick, drag, tolerance;
    } cases[] = {
        {"defaults", nullptr, false, 500, 20, 12},
        {"a double-size display", nullptr, true, 500, 40, 12},
        {"dpi 240", "[rawdisplay]\ndpi=240\n", false, 500, 20, 24},
        {"dpi 120", "[rawdisplay]\ndpi=120\n", false, 500, 20, 12},
        {"mouse sensitivity", "[device]\nmouse_sensitivity=7\n", false, 500, 20, 7},
        {"set times", "[interface]\nlong_click_time=800\nmin_drag_movement=33\n", false, 800, 33, 7},
    };
    int32_t layer = 90;   // a lower id ranks above
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each text gets a smaller id than the one before, so the newest wins: dpi=240 goes in at
        // 90 and dpi=120 at 89, which brings the tolerance from 24 back to 12. The drag threshold
        // does not follow the dpi.
        if (c.config != nullptr) AddConfigText(c.config, layer--);
        // The display size matters only while the settings are read, so it is put back at once.
        // Doubling it moves the drag threshold from 20 to 40 but leaves the tap tolerance at 12.
        SetUiDoubleSize(c.doubleSize);
        Input().ReadSettings();
        SetUiDoubleSize(false);
        EXPECT_EQ(Input().GetLongClickTime(), c.longClick);
        EXPECT_EQ(Input().GetDragThreshold(), c.drag);
        EXPECT_EQ(Input().GetTapTolerance(), c.tolerance);
    }
}

// A recogniser of the screen that logs what it gets.
class LOGGING_RECOGNIZER : public GESTURE_RECOGNIZER {
public:
    LOGGING_RECOGNIZER(KVUI_INPUT& input, DYNAMIC_OBJECT* target, std::vector<std::string>* log)
        : GESTURE_RECOGNIZER(input, target), log_(log) {}
    void HandleRecord(const TOUCH_INPUT& record) override {
        // The number after the # is the pointer index given to Press or Release, so the log tells
        // the fingers apart.
        log_->push_back("gesture:" + std::to_string(record.kind) + "#" + std::to_string(record.reserved));
    }

private:
    std::vector<std::string>* log_;
};

// The first finger's press appears twice, for the screen and then for the recogniser. The second
// finger appears only as gesture lines, because the dispatcher follows pointer 0 alone.
TEST_F(PointerDispatchTest, TheDispatcherHearsThePrimaryPointerBeforeTheGestures) {
    Input().GetGestures().Add(MakeHeld<LOGGING_RECOGNIZER>(Input(), screen.get(), &log));
    Record(screen.get(), "screen");
    Press(100, 300, 0);
    Press(150, 300, 1);   // a second finger
    Release(150, 300, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"screen:4@100,300", "gesture:4#0", "gesture:4#1", "gesture:5#1"}));
    log.clear();
    // An injected record never reaches the gestures.
    Input().InjectEvent(UI_EVENT_CANCEL, 100, 300);
    EXPECT_EQ(log, std::vector<std::string>{});
    // The injected cancel has already ended the dispatcher's sequence, so this real release
    // produces no screen line, while the recogniser still gets its record.
    Release(100, 300, 0);
    EXPECT_EQ(log, std::vector<std::string>{"gesture:5#0"}) << "the sequence was cancelled";
}

TEST_F(PointerDispatchTest, RecordsAreDroppedWhileARestartIsPendingOrNoStateIsCurrent) {
    COUNTING_ELEMENT* button = Button();
    SetRestartRequested(true);
    Press(30, 30);
    Release(30, 30);
    // The flag is cleared before the second half, so that only the missing state can be what drops
    // the next records.
    SetRestartRequested(false);
    EXPECT_TRUE(log.empty());
    screen->GetStateManager().SetCurrentState(nullptr);
    Press(30, 30);
    Release(30, 30);
    EXPECT_TRUE(log.empty());
    // A release on nothing normally plays a sound. Its absence shows that the records were dropped
    // before dispatch and did not merely miss the button.
    EXPECT_TRUE(PlayedEffects().empty());
    EXPECT_EQ(Input().GetPressed(), nullptr);
    (void)button;
}

TEST_F(PointerDispatchTest, MovesWithinTheTapToleranceAreDropped) {
    COUNTING_ELEMENT* button = Button();
    Record(button, "button");
    Press(30, 30);
    Move(35, 30);   // 5 pixels: jitter
    Move(30, 41);   // 11 pixels: still jitter
    // The first move to reach the tolerance switches the filter off for the rest of the press.
    // That is why the next move, only 5 pixels from the press, is delivered, and why the release
    // is reported at its own position (33, 32).
    Move(42, 30);   // 12 pixels: dispatched
    Move(35, 30);   // and every later move of the press
    Release(33, 32);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "button:4@30,30", "button:3@42,30", "button:3@35,30", "release",
                                             "button:5@33,32"}));
    log.clear();
    // A release within the tolerance of the press is reported at the press.
    Press(30, 30);
    // The pointer is 11 pixels away on both axes, about 15 in a straight line, and still counts as
    // within 12. The tolerance is thus checked for each axis separately, unlike the drag
    // threshold, which adds the axes up.
    Release(41, 19);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "button:4@30,30", "release", "button:5@30,30"}));
}

// Each row expects exactly one receiver. The screen hears the press only when no element lies
// under it; a disabled element, or a disabled UI, swallows the press instead of passing it on to
// the screen's listener.
TEST_F(PointerDispatchTest, WhatAPressReaches) {
    enum WHERE { NOTHING, DISABLED, UI_DISABLED, UI_DISABLED_NO_OWN_HANDLER, ENABLED };
    const struct {
        const char* what;
        WHERE where;
        std::vector<std::string> log;
        std::vector<std::string> effects;
        bool pressedBit;
    } cases[] = {
        {"on nothing the screen gets it", NOTHING, {"screen:4@150,150"}, {}, false},
        {"a disabled element shows its feedback", DISABLED, {}, {"effects.ui.disabled"}, false},
        {"with the UI disabled the element's safety handler runs", UI_DISABLED, {"own safety"}, {}, false},
        {"else the screen's named one", UI_DISABLED_NO_OWN_HANDLER, {"screen safety"}, {}, false},
        {"an enabled element is pressed", ENABLED, {"click", "button:4@30,30"}, {}, true},
    };
    COUNTING_ELEMENT* button = Button();
    Record(button, "button");
    Record(screen.get(), "screen");
    // The screen's safety-mode handler by its default name.
    script_fakes::RECORDING_CALLABLE* named = MakeFunction("screen safety");
    // The screen's handler is found by this name in its global object, and it is present in every
    // row. The row with the element's own handler therefore also proves that the own one takes
    // precedence.
    named->SetName("sc_separated_safety_mode_click");
    screen->GetGlobal()->AddChild(named);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        PlayedEffects().clear();
        // Element and UI are brought to a known state at the start of each round, so no row
        // depends on what the previous one switched off.
        button->Enable();
        screen->SetUiEnabled(c.where != UI_DISABLED && c.where != UI_DISABLED_NO_OWN_HANDLER);
        if (c.where == DISABLED) button->Disable();
        VARIANT none;
        // Storing an empty value takes away the handler left by an earlier row. Without this the
        // row that expects the screen's named handler would still find the element's own.
        button->SetAttr(Atom("ON_SEPARATED_SAFETY_MODE_CLICK"), none);
        if (c.where == UI_DISABLED) GiveLoggingHandler(*button, "ON_SEPARATED_SAFETY_MODE_CLICK", "own safety");
        const int32_t x = c.where == NOTHING ? 150 : 30;
        Press(x, x);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(PlayedEffects(), c.effects);
        EXPECT_EQ(button->HasFlags(KVUI_INPUT::HELD_MARK), c.pressedBit);
        screen->SetUiEnabled(true);
        button->Enable();
        // The press is cancelled before the pointer goes up, so the round ends without a click
        // being completed, and the held mark must be gone whatever the press had reached.
        Input().CancelPress();
        Release(x, x);
        EXPECT_FALSE(button->HasFlags(KVUI_INPUT::HELD_MARK));
    }
}

TEST_F(PointerDispatchTest, APressedElementThatUsesFocusGetsIt) {
    FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    // The settings are reached through a static function and shared beyond this fixture, so a copy
    // is kept and written back at the end. An early return added in between would leave them
    // changed for other tests.
    const FOCUS_SETTINGS saved = settings;
    settings.visible = true;
    settings.type = FOCUS_SETTINGS::TYPE_COLOR;
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 200, 200);
    COUNTING_ELEMENT* user = AddElement(*layer, 20, 20, 40, 40);
    COUNTING_ELEMENT* plain = AddElement(*layer, 100, 20, 40, 40);
    // Both elements handle ONCLICK, which leaves this bit as the only difference between them.
    user->SetDisplayBits(COMMON::USEFOCUS);
    GiveLoggingHandler(*user, "ONCLICK", "user");
    GiveLoggingHandler(*plain, "ONCLICK", "plain");
    Press(30, 30);
    Release(30, 30);
    EXPECT_EQ(Input().GetFocused(), user);
    Press(110, 30);
    Release(110, 30);
    EXPECT_EQ(Input().GetFocused(), user) << "an element without USEFOCUS leaves the focus where it is";
    Input().SetFocus(nullptr);
    settings = saved;
}

TEST_F(PointerDispatchTest, AReleaseAfterThePointerLeftTheElementIsACancel) {
    COUNTING_ELEMENT* button = Button();
    Record(button, "button");
    Press(30, 30);
    // Leaving the element gives it a cancel (type 9) in place of a move (type 3), and the release
    // outside gives a second one. ONRELEASE never runs.
    Move(100, 100);   // off the button
    Release(100, 100);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "button:4@30,30", "button:9@100,100", "button:9@100,100"}));
    EXPECT_EQ(std::count(log.begin(), log.end(), "release"), 0);
    // The sound for a release on nothing stays out here, although the pointer went up over no
    // element, because the sequence began on one.
    EXPECT_TRUE(PlayedEffects().empty());
}

TEST_F(PointerDispatchTest, AReleaseOnNothingSoundsUnlessSomethingTookTheSequence) {
    Button();
    const struct {
        const char* what;
        bool cancel;
        bool consume;
        bool sound;
    } cases[] = {
        {"plain", false, false, true},
        {"the sequence was cancelled", true, false, false},
        {"an early listener consumed the release", false, true, false},
    };
    bool consume = false;
    // One early listener serves all rows. It reads the flag by reference, so the loop can make it
    // consume the release of a single row and turn it off again afterwards.
    Input().AddEventListener(screen.get(), UI_EVENT_RELEASE,
                             std::make_unique<input_test::FUNCTION_LISTENER>(
                                 [&consume](UI_EVENT& event) {
                                     if (consume) event.Cancel();
                                 },
                                 this),
                             true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayedEffects().clear();
        // The counter keeps running across rows, so each round compares with its own starting
        // value.
        const int32_t drops = loop.drops;
        Press(150, 150);
        EXPECT_EQ(CanSwitchState(), 1) << "the screen is not an element";
        if (c.cancel) Input().CancelPress();
        consume = c.consume;
        Release(150, 150);
        consume = false;
        EXPECT_EQ(PlayedEffects(), c.sound ? std::vector<std::string>{"effects.ui.nocontrol"} : std::vector<std::string>{});
        EXPECT_EQ(loop.drops, drops + 1) << "every release drops the queued input";
    }
}

TEST_F(PointerDispatchTest, CanSwitchStateIsZeroWhileAnElementIsPressed) {
    Button();
    EXPECT_EQ(CanSwitchState(), 1);
    Press(30, 30);
    EXPECT_EQ(CanSwitchState(), 0);
    Release(30, 30);
    EXPECT_EQ(CanSwitchState(), 1);
}

TEST_F(PointerDispatchTest, AHeldPressBecomesALongClick) {
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 200, 200);
    auto* button = new LONG_CLICK_ELEMENT(layer);
    button->SetParent(layer);
    // The element is built without the helper, so its logical and drawn geometry are both set by
    // hand and made equal; the press at (30, 30) then falls inside its 20 to 60 square.
    button->x = button->drawX = 20;
    button->y = button->drawY = 20;
    button->w = button->contentW = 40;
    button->h = button->contentH = 40;
    button->z = 10;
    layer->AddChild(button);
    GiveLoggingHandler(*button, "ONCLICK", "click");
    GiveLoggingHandler(*button, "ONRELEASE", "release");
    GiveLoggingHandler(*button, "ONLONGCLICK", "long click");
    Record(button, "button");
    Press(30, 30);
    // Half of the default 500 milliseconds gives a progress of 50. This value is taken over by the
    // frame, while the 100 at the end comes from the timer without one.
    loop.Advance(250);
    Frame();
    EXPECT_EQ(Input().GetLongClickProgress().Get(), 50);
    loop.Advance(250);
    EXPECT_EQ(Input().GetLongClickProgress().Get(), 100) << "the timer fired";
    EXPECT_EQ(loop.GetPostedCount(), 2) << "the reset and the long click are posted";
    EXPECT_EQ(log, (std::vector<std::string>{"click", "button:4@30,30"}));
    // The timer only queues its work, so the log is unchanged until this call. It then sets the
    // progress back to 0 and delivers the long click, handler first and event 8 after it.
    loop.RunPosted();
    EXPECT_EQ(Input().GetLongClickProgress().Get(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"click", "button:4@30,30", "long click", "button:8@30,30"}));
    EXPECT_EQ(Input().GetPressed(), nullptr) << "the handled long click ended the press";
    EXPECT_TRUE(Input().IsLongClickConsumed());
    log.clear();
    // The element raised its flag to keep the release back, so neither ONRELEASE nor the listener
    // hears it. The sound for a release on nothing is absent too, even though no element is
    // pressed any more.
    Release(30, 30);
    EXPECT_TRUE(log.empty()) << "the release reaches nobody";
    EXPECT_TRUE(PlayedEffects().empty());
}

TEST_F(PointerDispatchTest, ALongClickTimeOfZeroFiresAtOnceWithoutProgress) {
    AddConfigText("[interface]\nlong_click_time=0\n", 80);
    // The time is taken over only when the settings are read, so this must come after the text is
    // added and before the press.
    Input().ReadSettings();
    COUNTING_ELEMENT* button = Button();
    Record(button, "button");
    Press(30, 30);
    Frame();
    EXPECT_EQ(Input().GetLongClickProgress().Get(), 0);
    // The clock does not move; advancing by 0 merely lets a timer that is already due fire. The
    // button has no ONLONGCLICK handler, yet its listener still gets event 8.
    loop.Advance(0);
    loop.RunPosted();
    EXPECT_EQ(log.back(), "button:8@30,30");
}

// The anchored target of a press: the nearest draggable element from the
// pressed one up through its element parents, remembered only when the
// touched object is an element and no candidate is remembered yet.
TEST_F(PointerDispatchTest, TheAnchoredTargetIsTheNearestDraggableElementAboveThePressedOne) {
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 200, 200);
    COUNTING_ELEMENT* outer = AddElement(*layer, 0, 0, 100, 100, 1);
    COUNTING_ELEMENT* middle = AddElement(*layer, 0, 0, 80, 80, 2);
    COUNTING_ELEMENT* inner = AddElement(*layer, 0, 0, 60, 60, 3);
    COUNTING_ELEMENT* other = AddElement(*layer, 120, 0, 20, 20, 4);
    // The search climbs these parent links and not the overlapping rectangles: inner, then middle,
    // then outer. With middle not draggable it passes on to outer.
    middle->SetParent(outer);
    inner->SetParent(middle);
    const struct {
        const char* what;
        bool outerDraggable, middleDraggable;
        DYNAMIC_OBJECT* touched;
        DYNAMIC_OBJECT* before;
        DYNAMIC_OBJECT* expected;
    } cases[] = {
        {"the nearest of two", true, true, inner, nullptr, middle},
        {"further up", true, false, inner, nullptr, outer},
        {"none draggable", false, false, inner, nullptr, nullptr},
        {"a layer touched", true, true, layer, nullptr, nullptr},
        {"a candidate is kept", true, true, inner, other, other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both bits are set first and then cleared as the row asks, so each round starts alike
        // whatever the last one left.
        for (COMMON* element : {static_cast<COMMON*>(outer), static_cast<COMMON*>(middle)}) {
            element->SetStateBits(COMMON::DRAGABLE);
        }
        if (!c.outerDraggable) outer->ClearStateBits(COMMON::DRAGABLE);
        if (!c.middleDraggable) middle->ClearStateBits(COMMON::DRAGABLE);
        // Pressed element and candidate are set directly, with no pointer record. Both must be in
        // place before the call, which starts from the first and leaves an existing second
        // untouched.
        Input().SetPressed(inner);
        Input().SetDragCandidate(c.before);
        Input().NoteAnchoredTarget(c.touched);
        EXPECT_EQ(Input().GetDragCandidate(), c.expected);
    }
    // The dispatcher is left without references to this test's elements, since no release follows
    // to clear them.
    Input().SetPressed(nullptr);
    Input().SetDragCandidate(nullptr);
}

TEST_F(PointerDispatchTest, AMoveAsFarAsTheThresholdStartsTheDrag) {
    const struct {
        // The distances on both axes are added and compared with the threshold of 20: 12 + 8 = 20
        // starts a drag, although the straight distance is about 14, while 12 + 7 = 19 does not.
        // All four moves reach the tap tolerance of 12, so the jitter filter hides none of them.
        int32_t dx, dy;
        bool starts;
    } cases[] = {{20, 0, true}, {12, 8, true}, {19, 0, false}, {12, 7, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        VECTOR_LAYER* layer = ShownVector(10, 0, 0, 200, 200);
        COUNTING_ELEMENT* outer = AddElement(*layer, 10, 10, 100, 100, 5);
        COUNTING_ELEMENT* button = AddElement(*layer, 20, 20, 40, 40, 6);
        outer->SetStateBits(COMMON::DRAGABLE);
        button->SetParent(outer);
        GiveLoggingHandler(*button, "ONCLICK", "click");
        uint32_t startFlags = 0;
        Input().AddEventListener(outer, UI_EVENT_DRAGSTART,
                                 std::make_unique<input_test::FUNCTION_LISTENER>(
                                     [&startFlags](UI_EVENT& event) {
                                         // The phase bits say where the event was met on its way
                                         // and not what kind of start it is, so they are removed
                                         // before the comparison.
                                         startFlags = event.flags & ~UI_EVENT::PHASE_MASK;
                                         // The listener takes the drag this way; in the next test
                                         // a handler does so by answering 1.
                                         event.Cancel();
                                     },
                                     this),
                                 false);
        Press(30, 30);
        EXPECT_EQ(Input().GetDragCandidate(), outer) << "the nearest draggable element up from the pressed one";
        Move(30 + c.dx, 30 + c.dy);
        EXPECT_EQ(Input().IsDragging(), c.starts);
        if (c.starts) {
            // Setting the top bit on the left makes its real value irrelevant. All the other flags
            // must be exactly 0x801.
            EXPECT_EQ(startFlags | 0x40000000u, 0x40000801u);
        }
        Release(30 + c.dx, 30 + c.dy);
        EXPECT_FALSE(Input().IsDragging());
        // The next round builds a new layer at the same place. Hiding this one keeps its elements
        // from competing for the next press.
        layer->Hide();
    }
}

TEST_F(PointerDispatchTest, ADragFollowsThePointerOverDropTargets) {
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 300, 200);
    COUNTING_ELEMENT* source = AddElement(*layer, 10, 10, 40, 40);
    COUNTING_ELEMENT* target = AddElement(*layer, 100, 10, 40, 40);
    source->SetStateBits(COMMON::DRAGABLE);
    GiveLoggingHandler(*source, "ONCLICK", "click");
    GiveLoggingHandler(*source, "ONDRAGSTART", "drag start");   // answers 1: takes the drag
    GiveLoggingHandler(*target, "ONDRAGENTER", "enter");        // accepts
    Record(source, "source");
    Record(target, "target");
    const struct {
        const char* what;
        uint8_t end;
        std::vector<std::string> tail;
    } cases[] = {
        {"a release drops", TOUCH_KIND_RELEASE, {"target:14@120,30", "target:16@120,30", "source:11@120,30"}},
        {"a cancel does not", UI_EVENT_CANCEL, {"target:14@120,30", "source:11@120,30"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        Press(20, 20);
        // The 30 pixels exceed the threshold of 20. Once the start is taken, the source's ordinary
        // press ends with a cancel at the press position (20, 20), and the first drag event
        // follows at the current position.
        Move(50, 20);   // starts the drag
        ASSERT_TRUE(Input().IsDragging());
        EXPECT_EQ(log, (std::vector<std::string>{"click", "source:4@20,20", "drag start", "source:10@50,20",
                                                 "source:9@20,20", "source:12@50,20"}));
        log.clear();
        Move(120, 30);   // onto the target
        // The source hears of the move before the target does. On the target the ONDRAGENTER
        // handler runs first, then the enter event (13), and then the event for being over it
        // (15).
        EXPECT_EQ(log, (std::vector<std::string>{"source:12@120,30", "enter", "target:13@120,30", "target:15@120,30"}));
        log.clear();
        if (c.end == TOUCH_KIND_RELEASE) {
            Release(120, 30);
        } else {
            Input().InjectEvent(UI_EVENT_CANCEL, 120, 30);
        }
        // Both endings first repeat the drag at the final position and then differ in the tail.
        // The target is told of the leave (14) before the drop (16), a cancel omits the drop, and
        // the source hears the end (11) last.
        std::vector<std::string> expected{"source:12@120,30", "target:15@120,30"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(Input().IsDragging());
        // The injected cancel ended the drag but the finger is still down. The real release
        // finishes the sequence before the next press.
        if (c.end != TOUCH_KIND_RELEASE) Release(120, 30);
    }
    // Leaving the target sends it a drag leave.
    log.clear();
    Press(20, 20);
    // This one move both starts the drag and enters the target. Its lines are cleared, so that
    // only the leaving is compared below.
    Move(120, 30);
    log.clear();
    Move(250, 150);
    EXPECT_EQ(log, (std::vector<std::string>{"source:12@250,150", "target:14@250,150"}));
    Release(250, 150);
}

TEST_F(PointerDispatchTest, TheIdleTimeCountsWholeSecondsAfterTheFirst) {
    Press(150, 150);
    Release(150, 150);
    const struct {
        uint32_t advance;
        // The steps add up to 500, 1000, 1001, 1999, 2000 and 5000 milliseconds. Exactly 1000
        // still counts as 0 and the first second shows at 1001, yet 2000 already gives 2.
        int32_t idle;
    } steps[] = {{500, 0}, {500, 0}, {1, 1}, {998, 1}, {1, 2}, {3000, 5}};
    for (const auto& step : steps) {
        loop.Advance(step.advance);
        Frame();
        EXPECT_EQ(Input().GetIdleTimeModel().Get(), step.idle);
    }
    Press(150, 150);
    EXPECT_EQ(Input().GetIdleTimeModel().Get(), 0) << "an input resets it";
    Release(150, 150);
    // The press reset the idle time but not this one, which still shows the full 5000
    // milliseconds.
    EXPECT_EQ(Input().GetUpTimeModel().Get(), 5) << "whole seconds since the dispatcher's clock started";
}

TEST_F(PointerDispatchTest, TheCountersAreModelsScriptsReach) {
    MODEL_NODE* root = GetSysModel()->GetRoot();
    IMODEL* screenNode = root->GetMember(0, "screen", 6);
    ASSERT_NE(screenNode, nullptr);
    // Addresses are compared here and below, so scripts must reach the dispatcher's own models and
    // not copies. The number after each name is its length.
    EXPECT_EQ(screenNode->GetMember(0, "long_click_progress", 19), &Input().GetLongClickProgress());
    EXPECT_EQ(screen->GetUiNode()->FindChild("_idle_time", 10), &Input().GetIdleTimeModel());
    EXPECT_EQ(screen->GetUiNode()->FindChild("_up_time", 8), &Input().GetUpTimeModel());
    Press(150, 150);
    Release(150, 150);
    loop.Advance(4000);
    Frame();
    EXPECT_EQ(Input().GetIdleTimeModel().Get(), 4);
    VARIANT_ARRAY stack;
    Command("_reset_idle_timer", stack, 0);
    EXPECT_EQ(Input().GetIdleTimeModel().Get(), 0);
    // 1500 milliseconds after the command give 1. Counted from the last input, 5500 milliseconds
    // ago, the value would be 5.
    loop.Advance(1500);
    Frame();
    EXPECT_EQ(Input().GetIdleTimeModel().Get(), 1) << "counted from the reset";
}

TEST_F(PointerDispatchTest, ListenersRunInTheOrderAddedAfterTheScreensEarlyOnes) {
    COUNTING_ELEMENT* button = Button();
    Listen(button, UI_EVENT_RELEASE, false, "first");
    Listen(button, UI_EVENT_RELEASE, false, "second");
    // The screen's early listeners are added last and still run first, in their own order of
    // adding. Then comes the button's ONRELEASE handler, and only after it the button's listeners.
    Listen(screen.get(), UI_EVENT_RELEASE, true, "early");
    Listen(screen.get(), 0, true, "early for all");
    Press(30, 30);
    log.clear();
    Release(30, 30);
    EXPECT_EQ(log, (std::vector<std::string>{"early@2", "early for all@2", "release", "first@2", "second@2"}));
}

TEST_F(PointerDispatchTest, MovesOfAPressTakenAwayStillReachTheScreensEarlyListeners) {
    COUNTING_ELEMENT* button = Button();
    Record(button, "button");
    Listen(screen.get(), UI_EVENT_MOVE, true, "early move");
    // No press: a move goes to the strokes only.
    Move(60, 60);
    EXPECT_TRUE(log.empty());
    Press(30, 30);
    // 20 pixels are beyond the tap tolerance, so the filter is already off when the press is taken
    // away and cannot be what holds back the later moves.
    Move(50, 30);
    Input().CancelPress();
    log.clear();
    // The single expected line comes from this move. The button's recorder stays silent because
    // the press is no longer its own, and it does not hear the release either.
    Move(70, 30);
    Release(80, 30);
    // After the release a move is no press's any more.
    Move(90, 90);
    EXPECT_EQ(log, (std::vector<std::string>{"early move@2"}));
}

TEST_F(PointerDispatchTest, APressThePointerNoLongerLiesOnIsCancelledByTheFrame) {
    COUNTING_ELEMENT* button = Button();
    Record(button, "button");
    Press(30, 30);
    Frame();
    EXPECT_EQ(Input().GetPressed(), button);
    // No pointer record follows the hiding, so it is the frame itself that checks what lies under
    // the last known position. The cancel is reported there, at (30, 30).
    button->Hide();
    Frame();
    EXPECT_EQ(Input().GetPressed(), nullptr);
    EXPECT_EQ(log.back(), "button:9@30,30");
}

}  // namespace pointer_dispatch_test
