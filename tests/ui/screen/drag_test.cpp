// Dragging through the input dispatcher: starting a drag, following it
// over the elements of vector layers (drag enter, leave, over), ending it,
// and the synthetic input a start feeds back to the pointer.
#include "basic/variant.h"
#include "tests/ui/screen/input_test_support.h"
#include "ui/elements/common.h"
#include "ui/elements/ui_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace drag_test {

using input_test::INPUT_TEST;

constexpr uint32_t DRAG_FLAGS = UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG;

class RECORDING_RAW_INPUT : public RAW_INPUT_HANDLER {
public:
    void HandleRawInput(uint32_t type, int32_t x, int32_t y) override {
        // Written as type@x,y: an input of type 9 at 3, 4 becomes "9@3,4".
        fed.push_back(std::to_string(type) + "@" + std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string> fed;
};

class DragTest : public INPUT_TEST {
protected:
    // The source lies at 90, 90, clear of the targets the tests place. Its ONDRAGSTART handler is
    // what lets a drag start at all; an element without one is refused.
    void SetUp() override {
        INPUT_TEST::SetUp();
        layer = ShownVector(10);
        source = AddElement(*layer, 90, 90, 10, 10);
        GiveLoggingHandler(*source, "ONDRAGSTART", "S.start");
        GiveLoggingHandler(*source, "ONDRAGEND", "S.end");
        Input().SetRawInputHandler(&raw);
    }
    void TearDown() override {
        // Taken back while the dispatcher can still be reached, so that it is not left pointing at
        // a member of this fixture.
        Input().SetRawInputHandler(nullptr);
        INPUT_TEST::TearDown();
    }
    // A drop target candidate: logs its drag events, accepting the enter
    // when `accepts`.
    COMMON* Target(const char* name, int32_t x, int32_t y, int32_t size, bool accepts, int16_t z = 10) {
        COMMON* element = AddElement(*layer, x, y, size, size, z);
        const std::string label(name);
        // Only the answer to the enter counts: 1 makes the element the drop target, 0 leaves the
        // present target in place.
        GiveLoggingHandler(*element, "ONDRAGENTER", label + ".enter", accepts ? 1 : 0);
        GiveLoggingHandler(*element, "ONDRAGLEAVE", label + ".leave");
        GiveLoggingHandler(*element, "ONDRAGOVER", label + ".over");
        GiveLoggingHandler(*element, "ONDROP", label + ".drop");
        GiveLoggingHandler(*element, "ONDRAGEND", label + ".end");
        return element;
    }
    // One pointer move of the drag: a new round over the layer.
    void MoveTo(int32_t x, int32_t y) {
        // The round has to be opened before the layer sees the event. The event then goes straight
        // to the layer, which finds the elements under the point itself.
        Input().NextDragOverRound();
        POINTER_EVENT over(UI_EVENT_DRAGOVER, DRAG_FLAGS, x, y);
        layer->HandleEvent(over);
    }
    void Drop(int32_t x, int32_t y, bool cancelled) {
        POINTER_EVENT drop(UI_EVENT_DROP, DRAG_FLAGS, x, y);
        Input().EndDrag(drop, cancelled);
    }

    VECTOR_LAYER* layer = nullptr;
    COMMON* source = nullptr;
    RECORDING_RAW_INPUT raw;
};

TEST_F(DragTest, TheDropTargetIsTheLastObjectThatAcceptedTheEnter) {
    COMMON* a = Target("A", 0, 0, 20, true);
    Target("B", 30, 0, 20, false);
    COMMON* c = Target("C", 60, 0, 20, true);
    ASSERT_TRUE(Input().StartDragAt(source, 95, 95));
    MoveTo(5, 5);
    EXPECT_EQ(Input().GetDropTarget(), a);
    MoveTo(35, 5);
    EXPECT_EQ(Input().GetDropTarget(), a) << "B did not accept";
    MoveTo(65, 5);
    EXPECT_EQ(Input().GetDropTarget(), c);
    MoveTo(66, 6);
    Drop(66, 6, false);
    // Entering B takes nothing from A, because B refuses: A leaves only when C accepts. B gets no
    // drag over either. The second move inside C brings another over but no second enter, and at
    // the end the target hears its leave before the drop.
    EXPECT_EQ(log, (std::vector<std::string>{"S.start", "A.enter", "A.over", "B.enter", "C.enter", "A.leave", "C.over",
                                             "C.over", "C.leave", "C.drop", "S.end"}));
    EXPECT_FALSE(Input().IsDragging());
    EXPECT_EQ(Input().GetDropTarget(), nullptr);
    // Stays true after the drag is over, although the target has already been forgotten.
    EXPECT_TRUE(Input().AnyAccepted());
}

TEST_F(DragTest, OverTwoAcceptingElementsTheLowerEndsAsTarget) {
    // Both cover the same square, so only z decides the order: the one with 20 is asked first.
    COMMON* upper = Target("U", 0, 0, 40, true, 20);
    COMMON* lower = Target("W", 0, 0, 40, true, 10);
    // The upper one also stops the enter: every element under the pointer
    // is still tracked.
    Listen(upper, UI_EVENT_DRAGENTER, false, "U.stop", [](UI_EVENT& event) { event.StopPropagation(); });
    ASSERT_TRUE(Input().StartDragAt(source, 95, 95));
    MoveTo(5, 5);
    // U accepts, becomes the target and gets its over. W is asked in the same round, accepts too
    // and takes its place, so U hears a leave straight after its over.
    EXPECT_EQ(log, (std::vector<std::string>{"S.start", "U.enter", "U.stop@2", "U.over", "W.enter", "U.leave",
                                             "W.over"}));
    EXPECT_EQ(Input().GetDropTarget(), lower);
}

TEST_F(DragTest, EndingADrag) {
    const struct {
        const char* what;
        bool cancelled;
        bool secondFollower;
        std::vector<std::string> log;
    } cases[] = {
        {"dropped", false, false, {"A.leave", "A.drop", "S.end"}},
        {"cancelled: a leave and no drop", true, false, {"A.leave", "S.end"}},
        {"every follower hears the end", false, true, {"A.leave", "A.drop", "S.end", "F.end"}},
    };
    // The source follows its own drag from the start, which is why S.end comes in every case. F
    // lies at 50, 50, away from the pointer, and can hear the end only as an added follower.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        COMMON* a = Target("A", 0, 0, 20, true);
        COMMON* follower = Target("F", 50, 50, 5, false);
        ASSERT_TRUE(Input().StartDragAt(source, 95, 95));
        if (c.secondFollower) {
            Input().AddDragFollower(follower);
            Input().AddDragFollower(source);   // once only
        }
        MoveTo(5, 5);
        EXPECT_EQ(Input().GetDropTarget(), a);
        // Drops the start and the enter, so that the expected lists begin with the end of the
        // drag.
        log.clear();
        Drop(5, 5, c.cancelled);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(Input().GetDragFollowerCount(), 0);
        // Both elements go, or the next case would put its A on top of this one and log twice.
        RemoveElementFromLayer(*layer, a);
        RemoveElementFromLayer(*layer, follower);
    }
}

TEST_F(DragTest, ADragStartsOnlyWhenItsStartIsHandled) {
    COMMON* still = AddElement(*layer, 60, 60, 10, 10);
    // A press is pending so that the test can see a refused start leave it alone: nothing is fed
    // and the press is still there afterwards.
    Input().SetPendingPress(3, 4);
    EXPECT_FALSE(Input().StartDragAt(still, 61, 61));
    EXPECT_FALSE(Input().IsDragging());
    EXPECT_EQ(Input().GetDragFollowerCount(), 0);
    EXPECT_TRUE(raw.fed.empty());
    EXPECT_TRUE(Input().HasPendingPress());
    // Outside a drag nothing is tracked.
    POINTER_EVENT over(UI_EVENT_DRAGOVER, DRAG_FLAGS, 65, 65);
    EXPECT_FALSE(Input().TrackDropTarget(over, still));
    EXPECT_EQ(Input().GetDropTarget(), nullptr);
}

TEST_F(DragTest, AStartCancelsThePendingPressAndReleasesAtTheStartPoint) {
    const struct {
        const char* what;
        bool pending;
        int32_t x;
        int32_t y;
        std::vector<std::string> fed;
    } cases[] = {
        {"pending press", true, 30, 40, {"9@3,4", "5@30,40"}},
        {"no pending press", false, 30, 40, {"5@30,40"}},
        // -1, -1: the element's screen place (the layer is at 0, 0).
        {"the element's own place", false, -1, -1, {"5@90,90"}},
    };
    // The cancel goes to the point of the pending press and comes first; the release follows at
    // the start point. With a press at 3, 4 and a start at 30, 40 that is 9@3,4, then 5@30,40.
    // Without a pending press only the release is fed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        raw.fed.clear();
        if (c.pending) Input().SetPendingPress(3, 4);
        Input().SetLongClickPending(true);
        ASSERT_TRUE(Input().StartDragAt(source, c.x, c.y));
        EXPECT_EQ(raw.fed, c.fed);
        EXPECT_FALSE(Input().HasPendingPress());
        EXPECT_FALSE(Input().IsLongClickPending());
        EXPECT_TRUE(Input().IsPressDragged());
        EXPECT_TRUE(Input().IsDragging());
        // Ends the drag, cancelled, so that the next case can start its own.
        Drop(0, 0, true);
        // Cleared by hand, so that the check in the next case proves that its own start set the
        // flag.
        Input().ClearPressDragged();
    }
}

TEST_F(DragTest, ADisabledVectorLayerPassesNoDragOver) {
    Target("A", 0, 0, 20, true);
    GiveLoggingHandler(*layer, "ONDRAGOVER", "L.over");
    ASSERT_TRUE(Input().StartDragAt(source, 95, 95));
    layer->SetDisabledState(1);
    // The disabled layer does not even ask its elements: A gets no enter, so there is no target.
    MoveTo(5, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"S.start"}));
    EXPECT_EQ(Input().GetDropTarget(), nullptr);
    layer->SetDisabledState(0);
    MoveTo(5, 5);
    // The layer's own handler runs only as the drag over bubbles up from
    // its element, never as the layer's own target phase.
    EXPECT_EQ(log, (std::vector<std::string>{"S.start", "A.enter", "A.over", "L.over"}));
}

TEST_F(DragTest, CancellingThePendingPress) {
    // With no press pending nothing is fed, yet the post-cancel mark is set all the same.
    Input().CancelPendingPress();
    EXPECT_TRUE(raw.fed.empty());
    EXPECT_TRUE(Input().IsPostCancel());
    // Reset, so that the last check speaks for the second call alone.
    Input().ClearPostCancel();
    Input().SetPendingPress(7, 8);
    Input().CancelPendingPress();
    EXPECT_EQ(raw.fed, (std::vector<std::string>{"9@7,8"}));
    EXPECT_FALSE(Input().HasPendingPress());
    EXPECT_TRUE(Input().IsPostCancel());
}

}  // namespace drag_test
