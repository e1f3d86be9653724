// The input dispatcher's parts on their own: a part made on the screen's
// dispatcher keeps its own state beside the dispatcher's parts, and reaches
// the dispatcher only for what the dispatcher holds (the event delivery,
// the raw input, the screen).
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/slots.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/input/input_drag.h"
#include "ui/screen/input/input_focus.h"
#include "ui/screen/input/input_gestures.h"
#include "ui/screen/input/input_keys.h"
#include "ui/screen/input/input_pointer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace input_parts_test {

using input_test::INPUT_TEST;

// Keeps each raw input as "type@x,y", so a whole sequence can be compared as text: type 9 at 3,4
// becomes "9@3,4".
class RECORDING_RAW_INPUT : public RAW_INPUT_HANDLER {
public:
    void HandleRawInput(uint32_t type, int32_t x, int32_t y) override {
        fed.push_back(std::to_string(type) + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string> fed;
};

class InputPartsTest : public INPUT_TEST {
protected:
    void TearDown() override {
        // The handlers are locals of the tests and are gone by now, so the input must not keep a
        // pointer to one. This comes before the base TearDown because Input() reaches the
        // dispatcher through the screen.
        Input().SetRawInputHandler(nullptr);
        // The focus settings belong to the class, not to one dispatcher, so a change made in a
        // test would carry over into later ones.
        KVUI_INPUT::GetFocusSettings() = FOCUS_SETTINGS();
        INPUT_TEST::TearDown();
    }
};

TEST_F(InputPartsTest, AFocusPartKeepsItsGroupsStrategiesAndTimesApartFromTheDispatchers) {
    KVUI_INPUT_FOCUS focus(Input());
    const int32_t groups = Input().GetFocusGroupCount();
    // GetFocusGroup makes the group when it is first asked for and gives the same one afterwards.
    // FindFocusGroup only looks, which is why it can ask the dispatcher about group 7 without
    // creating it there.
    FOCUS_GROUP* group = focus.GetFocusGroup(7);
    EXPECT_EQ(focus.GetFocusGroup(7), group);
    EXPECT_EQ(focus.FindFocusGroup(7), group);
    EXPECT_EQ(Input().FindFocusGroup(7), nullptr);
    EXPECT_EQ(Input().GetFocusGroupCount(), groups);

    EXPECT_EQ(focus.GetFocusStrategy(), nullptr);
    focus.CreateFocusStrategies();
    ASSERT_NE(focus.GetFocusStrategy(), nullptr);
    EXPECT_NE(focus.GetFocusStrategy(), Input().GetFocusStrategy());

    // SetReinitTimeout answers the value it replaces, here the default, so a caller can put the
    // old time back later.
    EXPECT_EQ(focus.SetReinitTimeout(50), KVUI_INPUT_FOCUS::DEFAULT_REINIT_TIMEOUT);
    EXPECT_EQ(focus.GetReinitTimeout(), 50);
    EXPECT_EQ(Input().GetReinitTimeout(), KVUI_INPUT::DEFAULT_REINIT_TIMEOUT);

    focus.RequestRefocus();
    EXPECT_FALSE(Input().IsRefocusRequested());
    // Taking the request also clears it: one RequestRefocus gives true once and false after that.
    EXPECT_TRUE(focus.TakeRefocus());
    EXPECT_FALSE(focus.TakeRefocus());

    // Releasing the part empties its groups and drops its strategy, while the dispatcher's
    // strategy stays in place.
    focus.ReleaseFocusMembers();
    EXPECT_EQ(focus.GetFocusGroupCount(), 0);
    EXPECT_EQ(focus.GetFocusStrategy(), nullptr);
    EXPECT_NE(Input().GetFocusStrategy(), nullptr);
}

TEST_F(InputPartsTest, AFocusPartFocusesThroughTheDispatchersEventsButHoldsTheFocusItself) {
    // This is a reference to the shared settings, so the two assignments take effect at once for
    // the part and the dispatcher alike. TearDown puts the defaults back.
    FOCUS_SETTINGS& settings = KVUI_INPUT::GetFocusSettings();
    settings.visible = true;
    settings.type = FOCUS_SETTINGS::TYPE_COLOR;
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* element = AddElement(*layer, 10, 10, 10, 10);
    // The listener is registered with the dispatcher, not with the part. The single "focus@2" in
    // the log, label and event phase, therefore shows that the part sends its events through the
    // dispatcher, although Input() has no focused element.
    Listen(element, UI_EVENT_FOCUS, false, "focus");

    KVUI_INPUT_FOCUS focus(Input());
    focus.SetFocus(element, 0);
    EXPECT_EQ(focus.GetFocused(), element);
    EXPECT_EQ(Input().GetFocused(), nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"focus@2"});

    focus.ClearFocus();
    EXPECT_EQ(focus.GetFocused(), nullptr);
}

TEST_F(InputPartsTest, AKeysPartRunsItsOwnBindingsAndHook) {
    KVUI_INPUT_KEYS keys(Input());
    // The key names are filled in before a handler is bound by name. The part has its own table,
    // so binding "up" here leaves the dispatcher's "UP" without an entry.
    keys.FillKeyNames();
    auto* down = MakeFunction("part.down");
    auto* hook = MakeFunction("part.hook");
    ASSERT_TRUE(keys.SetKeyHandler("up", down, nullptr, false));
    keys.SetKeyHook(hook);
    EXPECT_EQ(Input().GetKeyBindings().Find("UP"), nullptr);
    EXPECT_EQ(Input().GetKeyHook(), nullptr);

    // The UP key (code 2): the dispatcher's own keys know no handler.
    EXPECT_EQ(Input().RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 2, -1), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(keys.RunNamedKeyHandler(KVUI_INPUT::KEY_DOWN, 2, -1), 1);
    EXPECT_EQ(log, (std::vector<std::string>{"part.hook", "part.down"}));

    keys.Release();
    EXPECT_EQ(keys.GetKeyBindings().GetCount(), 0);
    EXPECT_EQ(keys.GetKeyHook(), nullptr);
    EXPECT_EQ(keys.GetKeyPressed(), nullptr);
    // MakeFunction leaves one reference with the test. It is given back only after the part has
    // let go of its hook and bindings.
    down->Release();
    hook->Release();
}

TEST_F(InputPartsTest, APointerPartEndsAPendingPressWithOrWithoutThePostCancelMark) {
    RECORDING_RAW_INPUT raw;
    KVUI_INPUT_POINTER pointer(Input());
    // The handler is set on the part alone, so whatever is recorded was fed by the part and not by
    // the dispatcher's pointer.
    pointer.SetRawInputHandler(&raw);
    pointer.SetPendingPress(3, 4);
    EXPECT_FALSE(Input().HasPendingPress());

    // The drag's end of a pending press: the cancel is fed, the mark stays.
    pointer.EndPendingPress();
    EXPECT_EQ(raw.fed, std::vector<std::string>{"9@3,4"});
    EXPECT_FALSE(pointer.HasPendingPress());
    EXPECT_FALSE(pointer.IsPostCancel());
    // The first call used up the pending press, so a second one feeds nothing and the record stays
    // at one entry.
    pointer.EndPendingPress();
    EXPECT_EQ(raw.fed.size(), 1u);

    pointer.SetPendingPress(5, 6);
    // It feeds the same cancel as EndPendingPress, at the point of the press, but also leaves the
    // post-cancel mark. The mark is set on the part only.
    pointer.CancelPendingPress();
    EXPECT_EQ(raw.fed, (std::vector<std::string>{"9@3,4", "9@5,6"}));
    EXPECT_TRUE(pointer.IsPostCancel());
    EXPECT_FALSE(Input().IsPostCancel());
}

TEST_F(InputPartsTest, ADragPartRunsItsOwnDragAndFeedsTheDispatchersPointer) {
    RECORDING_RAW_INPUT raw;
    // Here the handler and the pending press belong to the dispatcher, because a drag part has no
    // pointer of its own and ends the press that the dispatcher holds.
    Input().SetRawInputHandler(&raw);
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* source = AddElement(*layer, 90, 90, 10, 10);
    GiveLoggingHandler(*source, "ONDRAGSTART", "S.start");
    GiveLoggingHandler(*source, "ONDRAGEND", "S.end");
    Input().SetPendingPress(1, 2);

    KVUI_INPUT_DRAG drag(Input());
    // The source is passed in and not searched for: 5,6 lies outside its rectangle at 90,90. The
    // point matters for the release fed afterwards, "5@5,6".
    ASSERT_TRUE(drag.StartDragAt(source, 5, 6));
    EXPECT_TRUE(drag.IsDragging());
    EXPECT_TRUE(drag.IsPressDragged());
    EXPECT_FALSE(Input().IsDragging());
    drag.AddDragFollower(source);
    EXPECT_EQ(drag.GetDragFollowerCount(), 1);
    EXPECT_EQ(Input().GetDragFollowerCount(), 0);
    // The dispatcher's pending press ends without the post-cancel mark,
    // then the release is fed at the start point.
    EXPECT_EQ(raw.fed, (std::vector<std::string>{"9@1,2", "5@5,6"}));
    EXPECT_FALSE(Input().IsPostCancel());

    POINTER_EVENT drop(UI_EVENT_DROP, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, 5, 6);
    // Ending the drag also empties the follower list, which the test does not do itself. The log
    // shows that the start and end handlers each ran once.
    drag.EndDrag(drop, false);
    EXPECT_FALSE(drag.IsDragging());
    EXPECT_EQ(drag.GetDragFollowerCount(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"S.start", "S.end"}));
}

TEST_F(InputPartsTest, AGesturesPartKeepsItsOwnStrokeHandlersAndRecogniser) {
    KVUI_INPUT_GESTURES gestures(Input());
    EXPECT_EQ(gestures.GetStrokes(), nullptr);
    // No strokes have been made yet, so this press must pass without effect and without a crash.
    gestures.FeedStrokes(UI_EVENT_PRESS, 1, 1);
    EXPECT_NE(&gestures.GetGestures(), &Input().GetGestures());

    auto* handler = MakeFunction("circle");
    {
        // The stack is laid out as for a script call: the name, the function and a flag, with 3 as
        // the argument count. The flag 1 arrives as the entry's runWhenDisabled.
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString("circle");
        stack.AddObject(handler);
        stack.PushInt(1);
        CALL_ARGS frame(&stack, 0, 3, -1);
        EXPECT_EQ(gestures.CallGesture(frame), 0);
    }
    const STROKE_HANDLERS::ENTRY* entry = gestures.GetStrokeHandlers().Find("circle");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->runWhenDisabled);
    EXPECT_EQ(Input().GetStrokeHandlers().Find("circle"), nullptr);
    {
        VARIANT_ARRAY stack;
        stack.AddEmpty()->SetString("circle");
        // With the name as the only argument the same call removes the handler, so the argument
        // count decides between setting and removing.
        CALL_ARGS frame(&stack, 0, 1, -1);
        EXPECT_EQ(gestures.CallGesture(frame), 0);
    }
    EXPECT_EQ(gestures.GetStrokeHandlers().Find("circle"), nullptr);

    gestures.MakeStrokes(*screen);
    EXPECT_NE(gestures.GetStrokes(), nullptr);
    EXPECT_NE(gestures.GetStrokes(), Input().GetStrokes());
    // Leave drops the strokes that MakeStrokes built for the screen, which puts the part back
    // where it began.
    gestures.Leave();
    EXPECT_EQ(gestures.GetStrokes(), nullptr);
    handler->Release();
}

}  // namespace input_parts_test
