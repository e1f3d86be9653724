// The gesture manager and its five recognisers over TOUCH_EVENT records of
// several fingers on a 480 x 272 display: switching them on and off, the
// frame's flush, and what pinch, rotate, two-finger swipe, long click and
// double tap report.
#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "tests/support/log_capture.h"
#include "tests/ui/screen/input_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/input/gestures.h"
#include "ui/screen/screen_atoms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace gesture_manager_test {

using input_test::POINTER_TEST;
using screen_test::COUNTING_ELEMENT;

// Drives the gesture manager through synthetic finger input and checks what reaches the screen.
// Press, Move and Release feed the recognisers, whose events wait in their queues until Frame
// delivers them to the listener that SetUp adds, and that listener turns each gesture event into
// one text line in heard. Tests therefore compare whole lines after a Frame. In those lines phase
// 1 is the start, 2 a change, 3 the end, 4 a recognised single-shot gesture and 5 a failed one.
class GestureManagerTest : public POINTER_TEST {
protected:
    void SetUp() override {
        POINTER_TEST::SetUp();
        VARIANT size;
        size.SetInt(480);
        screen->SetProperty(ATOM_SCREEN_W, size);
        size.SetInt(272);
        screen->SetProperty(ATOM_SCREEN_H, size);
        // What the screen hears of the gestures.
        Input().AddEventListener(screen.get(), 0,
                                 std::make_unique<input_test::FUNCTION_LISTENER>(
                                     [this](UI_EVENT& event) {
                                         // The listener is registered with type 0 and so gets
                                         // other events too. This range test must come before the
                                         // cast below and before Describe, which uses the type as
                                         // an array index.
                                         if (event.type < UI_EVENT_GESTURE_PINCH ||
                                             event.type > UI_EVENT_GESTURE_DOUBLETAP) {
                                             return;
                                         }
                                         heard.push_back(Describe(static_cast<GESTURE_EVENT&>(event)));
                                     },
                                     this),
                                 false);
    }
    // "TYPE phase name=value ..." of the values asked for.
    std::string Describe(GESTURE_EVENT& event) {
        // Indexed by distance from UI_EVENT_GESTURE_PINCH, so the order must match the event type
        // constants, which have to be consecutive.
        static const char* const names[] = {"PINCH", "ROTATE", "SWIPE", "LONGCLICK", "DOUBLETAP"};
        std::string line = std::string(names[event.type - UI_EVENT_GESTURE_PINCH]) + " " +
                           std::to_string(event.gesturePhase);
        for (const char* value : {"scale", "angle", "axis", "distance", "center_x", "center_y", "num_fingers"}) {
            VARIANT out;
            // A value the event does not carry is left out of the line instead of printed as zero.
            // An expected "PINCH 3 scale=2.00" thus also proves that the end event has no centre.
            if (event.data.Get() == nullptr || !event.data.Get()->GetProperty(Atom(value), out)) continue;
            if (out.GetType() == VT_DOUBLE) {
                char text[32];
                // Doubles are cut to two decimals so that expectations can be exact text, for
                // example 1.5 becomes "1.50". Other types are printed as integers.
                std::snprintf(text, sizeof(text), "%.2f", out.AsDouble());
                line += std::string(" ") + value + "=" + text;
            } else {
                line += std::string(" ") + value + "=" + std::to_string(out.AsInt());
            }
            out.Clear();
        }
        return line;
    }
    // Expects the upper-case name; the lower-case names belong to CreateRecognizer.
    GESTURE_RECOGNIZER* Recognizer(const char* name) { return Input().GetGestures().Find(name); }
    // Calls the manager's method with one text argument.
    void CallGestures(const char* method, const char* name) {
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString(name);
        // The frame describes one argument starting at index 0 of the stack, the way a script call
        // would pass it.
        CALL_ARGS frame{&stack, 0, 1, -1};
        Input().GetGestures().CallMethod(Atom(method), frame);
    }
    // Goes through the script method and not the "enabled" property, which matters because the
    // method also resets a recogniser that is already on.
    void Enable(const char* name) { CallGestures("enable", name); }

    // Lines in order of delivery. A test that checks several steps clears it between them,
    // otherwise earlier lines would still be compared.
    std::vector<std::string> heard;
};

TEST_F(GestureManagerTest, RecognisersStartDisabledAndAreSwitchedByTheirUpperCaseName) {
    for (const char* name : {"PINCH", "ROTATE", "SWIPE_2FINGER", "LONGCLICK", "DOUBLETAP"}) {
        ASSERT_NE(Recognizer(name), nullptr) << name;
        EXPECT_FALSE(Recognizer(name)->IsEnabled()) << name;
    }
    CallGestures("enable", "pinch");
    EXPECT_FALSE(Recognizer("PINCH")->IsEnabled()) << "the name is compared as written";
    CallGestures("enable", "PINCH");
    EXPECT_TRUE(Recognizer("PINCH")->IsEnabled());
    CallGestures("disable", "PINCH");
    EXPECT_FALSE(Recognizer("PINCH")->IsEnabled());
    // Creation uses the opposite spelling to the lookup: the upper-case name makes nothing, while
    // "swipe_2finger" in lower case makes a recogniser.
    EXPECT_EQ(Input().GetGestures().CreateRecognizer("PINCH", screen.get()), nullptr);
    EXPECT_NE(Input().GetGestures().CreateRecognizer("swipe_2finger", screen.get()), nullptr);
}

TEST_F(GestureManagerTest, WritingEnabledOnAnEnabledRecogniserKeepsItsState) {
    Enable("PINCH");
    GESTURE_RECOGNIZER* pinch = Recognizer("PINCH");
    Press(100, 136, 0);
    Press(200, 136, 1);
    // The finger distance grows from 100 to 150, which is enough to begin a pinch. The state
    // changes during the move itself, with no Frame needed.
    Move(250, 136, 1);
    EXPECT_EQ(pinch->GetState(), GESTURE_RECOGNIZER::STATE_BEGAN);
    VARIANT on;
    on.SetInt(1);
    // The property write is accepted but changes nothing, since the recogniser is already on. A
    // script can therefore set it repeatedly without breaking a gesture in progress.
    EXPECT_TRUE(pinch->SetProperty(Atom("enabled"), on));
    EXPECT_EQ(pinch->GetState(), GESTURE_RECOGNIZER::STATE_BEGAN) << "no reset";
    VARIANT read;
    ASSERT_TRUE(pinch->GetProperty(Atom("enabled"), read));
    EXPECT_EQ(read.AsInt(), 1);
    // Both fingers are still down here, yet the state falls back from begun to possible.
    Enable("PINCH");
    EXPECT_EQ(pinch->GetState(), GESTURE_RECOGNIZER::STATE_POSSIBLE) << "the method resets every time";
    VARIANT off;
    off.SetInt(0);
    pinch->SetProperty(Atom("enabled"), off);
    EXPECT_FALSE(pinch->IsEnabled());
    ASSERT_TRUE(pinch->GetProperty(Atom("enabled"), read));
    EXPECT_EQ(read.AsInt(), 0);
    // "enabled" is the table's one entry.
    ASSERT_EQ(GESTURE_RECOGNIZER::Properties().GetCount(), 1u);
    EXPECT_EQ(GESTURE_RECOGNIZER::Properties().AtomNamed("enabled"), Atom("enabled"));
    Release(250, 136, 1);
    Release(100, 136, 0);
}

TEST_F(GestureManagerTest, ADisabledRecogniserGetsNoRecordsAndKeepsNoQueue) {
    Press(100, 136, 0);
    Press(200, 136, 1);
    Move(300, 136, 1);
    // The same kind of spread that begins a pinch when enabled leaves the state and queue
    // untouched, so records are withheld from the recogniser and not just its events.
    EXPECT_EQ(Recognizer("PINCH")->GetState(), GESTURE_RECOGNIZER::STATE_POSSIBLE);
    EXPECT_EQ(Recognizer("PINCH")->GetQueuedCount(), 0);
    Release(300, 136, 1);
    Release(100, 136, 0);
    Frame();
    EXPECT_TRUE(heard.empty());
    // Disabling drops what was queued.
    Enable("PINCH");
    Press(100, 136, 0);
    Press(200, 136, 1);
    Move(300, 136, 1);
    // The start event is waiting, because no Frame has run since the move. This makes the zero
    // after disabling meaningful.
    EXPECT_EQ(Recognizer("PINCH")->GetQueuedCount(), 1);
    CallGestures("disable", "PINCH");
    EXPECT_EQ(Recognizer("PINCH")->GetQueuedCount(), 0);
    Frame();
    EXPECT_TRUE(heard.empty());
    Release(300, 136, 1);
    Release(100, 136, 0);
}

TEST_F(GestureManagerTest, TwoFingersSpreadingPinch) {
    Enable("PINCH");
    Press(100, 136, 0);
    Press(200, 136, 1);
    Move(250, 136, 1);
    Move(275, 136, 1);
    Move(300, 136, 1);   // three moves, one frame
    EXPECT_TRUE(heard.empty()) << "delivered at the frame";
    Frame();
    // The first move gives the start event: distance 150 over the initial 100 is 1.50, centred at
    // (100 + 250) / 2 = 175. The moves to 275 and 300 share one change event holding the latest
    // values, 200 / 100 = 2.00 and centre 200, so a frame never carries a backlog of changes.
    EXPECT_EQ(heard, (std::vector<std::string>{"PINCH 1 scale=1.50 center_x=175 center_y=136",
                                               "PINCH 2 scale=2.00 center_x=200 center_y=136"}));
    heard.clear();
    Release(300, 136, 1);
    Release(100, 136, 0);
    Frame();
    // Lifting one finger ends the pinch with its last scale, and lifting the other adds no second
    // end event.
    EXPECT_EQ(heard, (std::vector<std::string>{"PINCH 3 scale=2.00"}));
}

TEST_F(GestureManagerTest, AQuarterTurnRotates) {
    const struct {
        int32_t x, y;
        const char* heard;
    } cases[] = {
        {300, 100, "ROTATE 1 angle=1024 center_x=250 center_y=100"},
        {100, 100, "ROTATE 1 angle=-1023 center_x=150 center_y=100"},
    };
    Enable("ROTATE");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heard);
        heard.clear();
        Press(200, 100, 0);
        Press(200, 200, 1);   // straight below
        Move(c.x, c.y, 1);
        Release(c.x, c.y, 1);
        Release(200, 100, 0);
        Frame();
        // The whole gesture happens before the Frame, so the start and end events wait in the
        // queue together and must come out in that order.
        EXPECT_EQ(heard, (std::vector<std::string>{c.heard, "ROTATE 3"}));
    }
}

TEST_F(GestureManagerTest, TwoFingersSwipe) {
    Enable("SWIPE_2FINGER");
    auto* swipe = static_cast<SWIPE_2FINGER_GESTURE*>(Recognizer("SWIPE_2FINGER"));
    Press(100, 100, 0);
    Press(100, 150, 1);
    // Both limits are read once the fingers are down. The 50-pixel moves below exceed the dead
    // zone of 14, and the fingers stay on their lines, well inside the tolerance of 48.
    EXPECT_EQ(swipe->GetDeadZone(), 14);
    EXPECT_EQ(swipe->GetTolerance(), 48);
    Move(150, 100, 0);
    Move(150, 150, 1);
    // A Frame after each pair of moves keeps the start and the change apart. The distance is
    // measured from the press and not from the last frame, so it reads 50 and then 100.
    Frame();
    Move(200, 100, 0);
    Move(200, 150, 1);
    Frame();
    Release(200, 100, 0);
    Release(200, 150, 1);
    Frame();
    EXPECT_EQ(heard, (std::vector<std::string>{"SWIPE 1 axis=1 distance=50", "SWIPE 2 axis=1 distance=100", "SWIPE 3"}));
    // A finger that leaves the axis by more than the tolerance fails it.
    heard.clear();
    Press(100, 100, 0);
    Press(100, 150, 1);
    Move(150, 100, 0);
    Move(200, 160, 0);   // 60 pixels off the line
    // The failure is visible as soon as the move is handled, since 60 is more than 48. Only an end
    // event follows at the frame, with no start before it.
    EXPECT_EQ(swipe->GetState(), GESTURE_RECOGNIZER::STATE_FAILED);
    Release(200, 160, 0);
    Release(100, 150, 1);
    Frame();
    EXPECT_EQ(heard, (std::vector<std::string>{"SWIPE 3"}));
}

TEST_F(GestureManagerTest, AHeldPressIsALongClickUnlessItMoves) {
    const struct {
        int32_t move;
        const char* heard;
        const char* logged;
    } cases[] = {
        {15, "LONGCLICK 4 center_x=100 center_y=100", "Longclick Succesfully Recognized!"},
        {16, "LONGCLICK 5", "Longclick Failed!"},
    };
    Enable("LONGCLICK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.move);
        heard.clear();
        // A new capture for each row keeps the message count at one per row instead of adding up
        // across the loop.
        test_support::LOG_CAPTURE capture("kvui");
        Press(100, 100, 0);
        Move(100 + c.move, 100, 0);
        // The finger stays down while the clock runs, so the outcome comes from the hold time and
        // not from the release.
        loop.Advance(500);
        Frame();
        EXPECT_EQ(heard, std::vector<std::string>{c.heard});
        EXPECT_EQ(capture.Count("kvui", 3, c.logged), 1) << capture.Dump();
        Release(100 + c.move, 100, 0);
        Frame();
    }
}

TEST_F(GestureManagerTest, TwoQuickTapsAreADoubleTapAndAThirdMakesNoOther) {
    Enable("DOUBLETAP");
    test_support::LOG_CAPTURE capture("kvui");
    for (int32_t tap = 0; tap < 3; ++tap) {
        // The releases fall 250 ticks apart and 5 pixels apart. The second and third taps are as
        // close as the first and second, so a single event shows that a reported pair is used up
        // and its second tap cannot start another.
        Press(100 + tap * 5, 100, 0);
        loop.Advance(50);
        Release(100 + tap * 5, 100, 0);
        loop.Advance(200);
        Frame();
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"DOUBLETAP 4 num_fingers=1"}));
    EXPECT_EQ(capture.Count("kvui", 3, "1 finger(s) double tap."), 1) << capture.Dump();
}

TEST_F(GestureManagerTest, AGestureThatBeginsCancelsTheFirstFingersPress) {
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 200, 200);
    COUNTING_ELEMENT* button = AddElement(*layer, 50, 50, 100, 100);
    GiveLoggingHandler(*button, "ONCLICK", "click");
    std::vector<uint32_t> events;
    Input().AddEventListener(button, 0, std::make_unique<input_test::FUNCTION_LISTENER>(
                                            [&events](UI_EVENT& event) { events.push_back(event.type); }, this),
                             false);
    Enable("PINCH");
    Press(60, 60, 0);
    // The second finger also lands on the button, but the button hears no second press. The
    // distance then grows from 40 to 80, which begins the pinch.
    Press(100, 60, 1);
    Move(140, 60, 1);
    // No Frame has run, so the cancel is sent while the move is handled and does not wait in the
    // gesture queue.
    EXPECT_EQ(events, (std::vector<uint32_t>{UI_EVENT_PRESS, UI_EVENT_CANCEL}));
    EXPECT_EQ(Input().GetPressed(), nullptr);
    Release(140, 60, 1);
    Release(60, 60, 0);
    EXPECT_EQ(events.size(), 2u) << "the release of the first finger reaches nobody";
}

}  // namespace gesture_manager_test

namespace gesture_manager_test {

// add_gesture_recognizer on a UI object: one known gesture name gives a
// recogniser for the object, registered with the screen; anything else nil.
TEST_F(GestureManagerTest, AddGestureRecognizerMakesOneForTheObjectOrAnswersNil) {
    screen_test::ELEMENT_LINK_SCOPE link;
    VECTOR_LAYER* layer = ShownVector(10, 0, 0, 200, 200);
    COUNTING_ELEMENT* element = AddElement(*layer, 50, 50, 100, 100);
    enum ARGS { ONE_NAME, TWO_NAMES, NUMBER, NOTHING };
    const struct {
        ARGS args;
        const char* name;
        bool made;
    } cases[] = {
        {ONE_NAME, "doubletap", true},
        {ONE_NAME, "pinch", true},
        {ONE_NAME, "wobble", false},
        {TWO_NAMES, "doubletap", false},
        {NUMBER, nullptr, false},
        {NOTHING, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.args)) + " " + (c.name != nullptr ? c.name : ""));
        VARIANT_ARRAY stack;
        if (c.args == ONE_NAME || c.args == TWO_NAMES) stack.AddEmpty()->SetString(c.name);
        if (c.args == TWO_NAMES) stack.AddEmpty()->SetString(c.name);
        if (c.args == NUMBER) stack.PushInt(1);
        // Taken before the call because the answer is pushed behind the arguments, which stay on
        // the stack. The answer is then found at index before.
        const int32_t before = stack.GetCount();
        CALL_ARGS frame{&stack, 0, before, -1};
        // The method reports one result even when it makes nothing, since nil counts as an answer.
        EXPECT_EQ(element->CallMethod(Atom("add_gesture_recognizer"), frame), 1);
        ASSERT_EQ(stack.GetCount(), before + 1);
        const VARIANT& answer = stack[before];
        if (!c.made) {
            EXPECT_EQ(answer.GetType(), VT_NIL);
            continue;
        }
        ASSERT_EQ(answer.GetType(), VT_OBJECT);
        // The answer arrives as a general object, so the checked cast proves that it really is a
        // recogniser before its target is read.
        auto* recognizer = dynamic_cast<GESTURE_RECOGNIZER*>(answer.GetObject());
        ASSERT_NE(recognizer, nullptr);
        EXPECT_EQ(recognizer->GetTarget(), element);
    }
}

// A recogniser a script still holds outlives the manager's end: the
// manager gives up its reference instead of destroying it under the script.
TEST_F(GestureManagerTest, ARecogniserAScriptHoldsOutlivesTheManagersEnd) {
    VARIANT held;
    {
        HELD_OBJECT<GESTURE_RECOGNIZER> made = Input().GetGestures().CreateRecognizer("doubletap", screen.get());
        ASSERT_NE(made, nullptr);
        // The variant must take the object before the next line moves made into the manager. After
        // the block, the manager and held are what keep the recogniser referenced.
        held.SetObject(made.get());
        Input().GetGestures().Add(std::move(made));
    }
    // Once the manager has stopped, held alone keeps the object alive, so reading its target below
    // would touch freed memory if Stop destroyed it outright.
    Input().GetGestures().Stop();
    auto* recognizer = dynamic_cast<GESTURE_RECOGNIZER*>(held.GetObject());
    ASSERT_NE(recognizer, nullptr);
    EXPECT_EQ(recognizer->GetTarget(), screen.get());
    held.Clear();
}

}  // namespace gesture_manager_test
