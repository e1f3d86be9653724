// Dragging layers: moving within drag bounds, panning, a script taking the
// drag over, and the drag candidate of a press.
#include <gtest/gtest.h>

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/ui_event.h"

#include <cstring>
#include <memory>
#include <vector>

namespace kvui_layer_drag_test {

using script_fakes::RECORDING_CALLABLE;

// Gives the atom id under which the layer's properties, attributes and methods are addressed in
// these tests.
uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// The phase sits in the bits from PHASE_SHIFT upwards, so further flags such as STOPPED can be
// combined with it.
constexpr uint32_t BUBBLE = 2u << UI_EVENT::PHASE_SHIFT;
constexpr uint32_t CAPTURE = 1u << UI_EVENT::PHASE_SHIFT;

class KvuiLayerDragTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
    }
    void TearDown() override {
        // The layers go first, while the link scope and the screen they were used with still
        // exist; the rest follows in the reverse order of SetUp.
        held_.clear();
        link_.reset();
        SCREEN_TEST::TearDown();
    }

    KVUI_LAYER* MakeLayer(int32_t x, int32_t y) {
        auto* layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        held_.emplace_back(layer);
        // Gives up the creator's reference once held_ has its own, which then keeps the layer
        // alive until TearDown. Releasing before the line above would leave held_ with a destroyed
        // layer.
        layer->Release();
        layer->GetGraphicLayer()->SetPosition(x, y);
        return layer;
    }
    static void SetText(KVUI_LAYER* layer, const char* property, const char* text) {
        VARIANT value;
        value.SetString(text);
        layer->SetProperty(Word(property), value);
        value.Clear();
    }
    // Sends the event with the pointer at (x, y); a press also sets the
    // press position.
    UI_EVENT Send(KVUI_LAYER* layer, uint8_t type, int32_t x, int32_t y, uint32_t flags = BUBBLE) {
        // The event itself carries no coordinates, so the screen's input must have the pointer
        // position before the layer handles the event. Every type but a press leaves the press
        // position alone, and drags are measured from it.
        if (type == UI_EVENT_PRESS) {
            screen->GetInput().PressPointer(x, y);
        } else {
            screen->GetInput().MovePointer(x, y);
        }
        UI_EVENT event;
        event.type = type;
        event.flags = flags;
        layer->HandleEvent(event);
        // Returned after handling, so that a test can read the target and flags the layer has set.
        return event;
    }
    static void Call(KVUI_LAYER* layer, const char* method, VARIANT_ARRAY& stack) {
        // The frame spans the whole stack, so an empty stack is a call without arguments.
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        layer->CallMethod(Word(method), frame);
    }
    static NODE_POSITION Place(KVUI_LAYER* layer) { return layer->GetGraphicLayer()->GetPosition(); }

private:
    std::vector<DYNAMIC_OBJECT_REF> held_;
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

// The insets are left, top, right and bottom room around the starting place. From (50, 60), "10,
// 20, 30, 40" allows x from 40 to 80 and y from 40 to 100. A pointer at (300, 400) has travelled
// (200, 300), which is cut to (80, 100). With "-30, 0, -40, 0" the lower x bound is 80 and the
// upper one 10, and x ends at 80.
TEST_F(KvuiLayerDragTest, ADragStopsAtTheBounds) {
    const struct {
        const char* insets;
        int32_t pointerX, pointerY;   // pressed at (100, 100)
        int32_t x, y;
    } cases[] = {
        {"10, 20, 30, 40", 120, 130, 70, 90},    // inside: start plus travel
        {"10, 20, 30, 40", 300, 400, 80, 100},   // right and bottom bounds
        {"10, 20, 30, 40", 0, 0, 40, 40},        // left and top bounds
        {"-30, 0, -40, 0", 300, 100, 80, 60},    // crossed bounds: the lower wins
    };
    for (const auto& c : cases) {
        // A new layer for each case, so that every drag starts from (50, 60).
        KVUI_LAYER* layer = MakeLayer(50, 60);
        SetText(layer, "DRAGABLE", c.insets);
        EXPECT_TRUE(layer->WantsEvent(UI_EVENT())) << "a layer with drag bounds wants every event";
        const UI_EVENT press = Send(layer, UI_EVENT_PRESS, 100, 100);
        EXPECT_EQ(press.target, layer);
        EXPECT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_MOVE);
        Send(layer, UI_EVENT_MOVE, c.pointerX, c.pointerY);
        EXPECT_EQ(Place(layer).x, c.x) << c.insets << " to " << c.pointerX;
        EXPECT_EQ(Place(layer).y, c.y) << c.insets << " to " << c.pointerY;
        // The release ends the drag where it stands.
        Send(layer, UI_EVENT_RELEASE, c.pointerX, c.pointerY);
        EXPECT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_NONE);
        // The pointer returns to the press position. If the drag were still running, the travel
        // would be zero and x would go back to 50, which no case expects.
        Send(layer, UI_EVENT_MOVE, 100, 100);
        EXPECT_EQ(Place(layer).x, c.x);
    }
}

TEST_F(KvuiLayerDragTest, ADisabledLayerDoesNotDrag) {
    KVUI_LAYER* layer = MakeLayer(50, 60);
    SetText(layer, "DRAGABLE", "10, 20, 30, 40");
    layer->SetProperty(Word("DRAGABLE"), VARIANT());   // also a drag candidate
    // Disabling comes after both kinds of dragging are set up, so it has to override them.
    layer->SetDisabledState(1);
    EXPECT_FALSE(layer->WantsEvent(UI_EVENT()));
    const UI_EVENT press = Send(layer, UI_EVENT_PRESS, 100, 100);
    EXPECT_EQ(press.target, nullptr);
    EXPECT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_NONE);
    EXPECT_EQ(screen->GetInput().GetDragCandidate(), nullptr);
    // The same travel takes an enabled layer with these bounds to (70, 90) in the test above.
    Send(layer, UI_EVENT_MOVE, 120, 130);
    EXPECT_EQ(Place(layer).x, 50);
    EXPECT_EQ(Place(layer).y, 60);
}

TEST_F(KvuiLayerDragTest, TakingOverTheDragPansOrMoves) {
    KVUI_LAYER* layer = MakeLayer(50, 60);
    // An offset other than zero shows that panning adds to what is there, and the flag is set so
    // that its clearing by the takeover can be seen.
    layer->GetGraphicLayer()->SetOffset(5, 6);
    layer->GetGraphicLayer()->SetFlags(0x40);
    screen->GetInput().PressPointer(100, 100);

    // No argument: panning from the present content offset.
    VARIANT_ARRAY none;
    Call(layer, "TAKEOVER_DRAG", none);
    EXPECT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_PAN);
    EXPECT_EQ(layer->GetGraphicLayer()->GetFlags() & 0x40, 0u);
    EXPECT_EQ(layer->ShowState(), 1u) << "the layer taking over the drag is shown";
    EXPECT_EQ(screen->GetInput().GetDragFollowerCount(), 1) << "the layer follows the drag";
    // Panning moves the offset against the pointer: 5 + (100 - 90) = 15 and 6 + (100 - 80) = 26.
    Send(layer, UI_EVENT_DRAG, 90, 80);
    EXPECT_EQ(layer->GetGraphicLayer()->GetOffsetX(), 15);
    EXPECT_EQ(layer->GetGraphicLayer()->GetOffsetY(), 26);
    EXPECT_EQ(Place(layer).x, 50) << "panning leaves the layer in place";
    Send(layer, UI_EVENT_DRAGEND, 90, 80);
    EXPECT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_NONE);
    // Were the panning still active, the offset would become 5 + 100 = 105 across.
    Send(layer, UI_EVENT_DRAG, 0, 0);
    EXPECT_EQ(layer->GetGraphicLayer()->GetOffsetX(), 15) << "no drag after DRAGEND";

    // The integer 1: moving from the present position.
    VARIANT_ARRAY one;
    one.PushInt(1);
    Call(layer, "TAKEOVER_DRAG", one);
    EXPECT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_MOVE);
    // Travel still counts from the press at (100, 100), not from (0, 0), where the pointer stood
    // at the takeover: 50 + 10 = 60 and 60 + 30 = 90.
    Send(layer, UI_EVENT_DRAG, 110, 130);
    EXPECT_EQ(Place(layer).x, 60);
    EXPECT_EQ(Place(layer).y, 90);

    // Another object: the layer goes to (0, 0) and pans at once from there.
    auto* other = new RECORDING_CALLABLE();
    VARIANT_ARRAY object;
    object.AddObject(other);
    other->Release();
    // The pointer is placed before the call because this form pans during the call itself, with no
    // DRAG event sent.
    screen->GetInput().MovePointer(70, 40);
    Call(layer, "TAKEOVER_DRAG", object);
    EXPECT_EQ(Place(layer).x, 0);
    EXPECT_EQ(Place(layer).y, 0);
    // The offset is the travel alone, 100 - 70 = 30 and 100 - 40 = 60. The 15 and 26 left from the
    // first panning are not carried over.
    EXPECT_EQ(layer->GetGraphicLayer()->GetOffsetX(), 30);
    EXPECT_EQ(layer->GetGraphicLayer()->GetOffsetY(), 60);
}

// The layer that takes the drag over is grabbed for it: it follows the
// drag, once however often it takes it, and the drag's end reaches it and
// ends its panning.
TEST_F(KvuiLayerDragTest, ALayerTakingTheDragOverFollowsItToItsEnd) {
    KVUI_LAYER* layer = MakeLayer(50, 60);
    screen->GetInput().PressPointer(100, 100);
    VARIANT_ARRAY none;
    Call(layer, "TAKEOVER_DRAG", none);
    Call(layer, "TAKEOVER_DRAG", none);
    EXPECT_EQ(screen->GetInput().GetDragFollowerCount(), 1);
    ASSERT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_PAN);
    POINTER_EVENT drop(UI_EVENT_DROP, UI_EVENT::POINTER_FLAGS | UI_EVENT::CLASS_DRAG, 90, 80);
    // The test sends the layer nothing itself. The input has to pass the end on, which reaches the
    // layer because it is a follower, and the list of followers is empty afterwards.
    screen->GetInput().EndDrag(drop, false);
    EXPECT_EQ(layer->GetDragMode(), KVUI_LAYER::DRAG_NONE) << "the drag end reached the layer";
    EXPECT_EQ(screen->GetInput().GetDragFollowerCount(), 0);
}

TEST_F(KvuiLayerDragTest, APressMakesADragEnabledLayerTheCandidate) {
    KVUI_LAYER* first = MakeLayer(0, 0);
    KVUI_LAYER* second = MakeLayer(0, 0);
    KVUI_LAYER* third = MakeLayer(0, 0);
    // An empty value makes a layer drag-enabled without giving it bounds, unlike the text of four
    // insets.
    for (KVUI_LAYER* layer : {first, second, third}) layer->SetProperty(Word("DRAGABLE"), VARIANT());

    // The capture press has to come first, while there is no candidate. Later a kept candidate
    // would hide whether this phase counts.
    Send(first, UI_EVENT_PRESS, 1, 1, CAPTURE);
    EXPECT_EQ(screen->GetInput().GetDragCandidate(), nullptr) << "only the bubbling phase counts";
    Send(first, UI_EVENT_PRESS, 1, 1);
    EXPECT_EQ(screen->GetInput().GetDragCandidate(), first);
    Send(second, UI_EVENT_PRESS, 1, 1);
    EXPECT_EQ(screen->GetInput().GetDragCandidate(), first) << "a candidate is kept";
    Send(third, UI_EVENT_PRESS, 1, 1, BUBBLE | UI_EVENT::STOPPED);
    EXPECT_EQ(screen->GetInput().GetDragCandidate(), third) << "a consumed press replaces it";
    Send(first, UI_EVENT_MOVE, 50, 50);
    EXPECT_EQ(Place(first).x, 0) << "a drag-enabled layer without bounds is moved by the dispatcher, not here";
}

TEST_F(KvuiLayerDragTest, TheEventHandlerRunsAfterTheDragStep) {
    KVUI_LAYER* layer = MakeLayer(50, 60);
    SetText(layer, "DRAGABLE", "10, 20, 30, 40");
    auto* handler = new RECORDING_CALLABLE();
    // Stays at -1 until the handler runs, which tells "not called" apart from a drag mode it has
    // seen.
    int32_t dragModeSeen = -1;
    handler->action = [&](CALL_ARGS& frame) {
        dragModeSeen = int32_t(layer->GetDragMode());
        frame.stack->PushInt(1);
        return 1;
    };
    VARIANT value;
    value.SetObject(handler);
    layer->SetAttr(Word("ONCLICK"), value);
    value.Clear();
    // The layer's attribute keeps the handler alive from here on, so the test's own reference can
    // go.
    handler->Release();

    // The consumed press is sent before the other one, while dragModeSeen is still untouched. The
    // drag step does run for it, as the target shows; only the handler is left out.
    UI_EVENT consumed = Send(layer, UI_EVENT_PRESS, 100, 100, BUBBLE | UI_EVENT::STOPPED);
    EXPECT_EQ(dragModeSeen, -1) << "a consumed event runs no handler";
    EXPECT_EQ(consumed.target, layer);
    const UI_EVENT press = Send(layer, UI_EVENT_PRESS, 100, 100, BUBBLE | 1);
    // The handler already finds the layer in DRAG_MOVE, so a script reacting to the press sees the
    // state after the drag step, not before it.
    EXPECT_EQ(dragModeSeen, int32_t(KVUI_LAYER::DRAG_MOVE));
    EXPECT_NE(press.flags & UI_EVENT::CANCELED, 0u);
}

}  // namespace kvui_layer_drag_test
