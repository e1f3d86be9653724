/*
 * Checks which element or layer a screen point leads to. Walk drives a HIT_TEST_ITERATOR over a
 * single layer, which need not be shown, while Search asks the screen's input for the target of a
 * press and so needs layers that were shown first. The walk decides by place, z and visibility;
 * the search also weighs handlers, the disabled state, MODAL and OPAQUE, and can record a drag
 * candidate on the way. Drag-over events are sent straight to a layer, whose walk reports to a
 * tracker that may change the elements meanwhile.
 */
#include <gtest/gtest.h>

#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/vector_layer_fixture.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/sprite/sprite_atoms.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/ui_event.h"
#include "ui/screen/input/hit_test_iterator.h"
#include "ui/screen/layers/simple_layers.h"

#include <functional>
#include <vector>

namespace hit_test_test {

using screen_test::COUNTING_ELEMENT;

class HitTestTest : public screen_test::VECTOR_LAYER_TEST {
protected:
    // Every element the walk finds at the screen point, in order.
    static std::vector<COMMON*> Walk(VECTOR_LAYER& layer, int32_t x, int32_t y) {
        std::vector<COMMON*> found;
        HIT_TEST_ITERATOR walk;
        walk.Start(layer, x, y);
        // The limit of 20 turns a walk that never ends into a wrong list and a failed check
        // instead of a hanging test. The cases here expect far fewer finds.
        while (walk.Found() && found.size() < 20) {
            found.push_back(walk.GetElement());
            walk.Next();
        }
        return found;
    }
    // A shown layer on the screen's lists.
    VECTOR_LAYER* ShownVector(int32_t z) {
        VECTOR_LAYER* layer = MakeVector(100, 100);
        layer->SetZ(z);
        layer->Show();
        return layer;
    }
    // A layer without elements that covers the screen from x to x + width and is 100 high. The
    // fixture's list takes the new layer, so callers use the returned pointer without releasing
    // it.
    KVUI_LAYER* ShownSolid(int32_t z, int32_t x, int32_t width) {
        auto* layer = new SOLID_UI_LAYER();
        layers.emplace_back(layer);
        layer->GetGraphicLayer()->SetPosition(x, 0);
        layer->GetGraphicLayer()->SetSize(width, 100);
        layer->SetZ(z);
        layer->Show();
        return layer;
    }
    // The event is a press in every search, whichever handler a test gives. With recordDrag the
    // search also leaves a drag candidate in the input, which stays there until it is replaced or
    // reset.
    DYNAMIC_OBJECT* Search(int32_t x, int32_t y, bool recordDrag = false) {
        return screen->GetInput().HitTest(*screen, UI_EVENT_PRESS, x, y, recordDrag);
    }
};

TEST_F(HitTestTest, ElementsComeInFallingZAndLaterFirstAmongEqual) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* e1 = AddElement(*layer, 0, 0, 50, 50, 5);
    COMMON* e2 = AddElement(*layer, 0, 0, 50, 50, 5);
    // Added last but with the lowest z, e3 still comes last, so z counts before the order of
    // adding. That order decides only between e1 and e2, which share z 5.
    COMMON* e3 = AddElement(*layer, 0, 0, 50, 50, 3);
    EXPECT_EQ(Walk(*layer, 10, 10), (std::vector<COMMON*>{e2, e1, e3}));
}

TEST_F(HitTestTest, InvisibleElementsAndSubLayersAreNeverFound) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    COMMON* low = AddElement(*layer, 0, 0, 50, 50, 1);
    COMMON* hidden = AddElement(*layer, 0, 0, 50, 50, 9);
    // With z 9 this element would lead the list at 10,10 if the walk ignored visibility.
    hidden->Hide();
    VECTOR_LAYER* sub = MakeVector(100, 100);
    sub->AddRef();
    // The sub-layer goes into the child list between the elements and is as large as the layer
    // itself, so a walk that took it for an element would list it too.
    layer->AddChild(sub);
    COMMON* beside = AddElement(*layer, 60, 0, 20, 20, 4);
    COMMON* high = AddElement(*layer, 0, 0, 50, 50, 7);
    EXPECT_EQ(Walk(*layer, 10, 10), (std::vector<COMMON*>{high, low}));
    // x 65 lies within beside's 60 to 80 and y 5 within its 0 to 20, but outside the 50 by 50
    // elements. The point 90,90 lies in the layer yet on no element.
    EXPECT_EQ(Walk(*layer, 65, 5), (std::vector<COMMON*>{beside}));
    EXPECT_TRUE(Walk(*layer, 90, 90).empty());
}

TEST_F(HitTestTest, ThePointTakesTheLayerPlaceAndScrollIntoAccount) {
    VECTOR_LAYER* layer = MakeVector(100, 100, 200, 50);
    COMMON* element = AddElement(*layer, 10, 130, 10, 10);
    layer->GetScrollModel().SetRange(0, 500);
    layer->GetScrollModel().SetValue(100);
    // Screen 215,85 less the layer's place 200,50 is 15,35, and the scroll of 100 makes it content
    // 15,135, inside the element's 10 to 20 by 130 to 140. Screen y 185 would give 135 only if the
    // scroll were left out; with it the content y is 235.
    EXPECT_EQ(Walk(*layer, 215, 85), (std::vector<COMMON*>{element}));
    EXPECT_TRUE(Walk(*layer, 215, 185).empty());
}

TEST_F(HitTestTest, AWrappingLayerScrolledPastItsContentFindsTheTopAgain) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    SetInt(*layer, "CIRCULAR", 1);
    COMMON* top = AddElement(*layer, 0, 0, 50, 20);
    // This element is never expected in a result. It makes the content 300 high, 280 + 20, which
    // is the period after which the layer repeats.
    AddElement(*layer, 0, 280, 50, 20);
    layer->Relayout();
    layer->GetScrollModel().SetValue(290);
    // Screen y 20 is content y 310: ten pixels into the content's top.
    EXPECT_EQ(Walk(*layer, 10, 20), (std::vector<COMMON*>{top}));
    // One period only: content y 610 finds nothing.
    layer->GetGraphicLayer()->SetOffset(0, 590);
    EXPECT_TRUE(Walk(*layer, 10, 20).empty());
}

// Records the drag-over tracking and lets a case change the elements.
class RECORDING_TRACKER : public DROP_TARGET_TRACKER {
public:
    void TrackDropTarget(UI_EVENT& event, DYNAMIC_OBJECT* object) override {
        EXPECT_EQ(event.type, UI_EVENT_DRAGOVER);
        // The object is recorded before onVisit runs, so the visit that changes the elements is
        // itself in the list.
        visited.push_back(object);
        if (onVisit) onVisit(object);
    }
    std::vector<DYNAMIC_OBJECT*> visited;
    std::function<void(DYNAMIC_OBJECT*)> onVisit;
};

TEST_F(HitTestTest, DragOverWalksOnFromTheSameIndexAndEndsAtTheEnd) {
    enum CHANGE { NONE, REMOVE_FIRST_AT_TOP, REMOVE_TOP_AT_MIDDLE };
    const struct {
        const char* what;
        CHANGE change;
        std::vector<int> visited;   // indexes into {a, b, c}
    } cases[] = {
        {"unchanged", NONE, {2, 1, 0}},
        // The array shrinks below the index of the last find: the walk ends
        // instead of starting again from the top.
        {"first removed at the top", REMOVE_FIRST_AT_TOP, {2}},
        // The index still lies inside: the walk goes on from there.
        {"top removed in the middle", REMOVE_TOP_AT_MIDDLE, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        VECTOR_LAYER* layer = MakeVector(100, 100);
        COMMON* elements[] = {AddElement(*layer, 0, 0, 50, 50, 1), AddElement(*layer, 0, 0, 50, 50, 2),
                              AddElement(*layer, 0, 0, 50, 50, 3)};
        RECORDING_TRACKER tracker;
        tracker.onVisit = [&](DYNAMIC_OBJECT* object) {
            // Removing elements[0] while index 2 is visited leaves two entries, so index 2 is
            // outside and the walk ends after {2}. Removing elements[2] while index 1 is visited
            // also leaves two, but index 1 is still inside, and the walk goes on to index 0.
            if (c.change == REMOVE_FIRST_AT_TOP && object == elements[2]) RemoveElementFromLayer(*layer, elements[0]);
            if (c.change == REMOVE_TOP_AT_MIDDLE && object == elements[1]) RemoveElementFromLayer(*layer, elements[2]);
        };
        screen->GetInput().SetDropTargetTracker(&tracker);
        POINTER_EVENT event(UI_EVENT_DRAGOVER, 0x40000800, 10, 10);
        layer->HandleEvent(event);
        // The tracker is a local of this pass while the input lives on, so it is taken off before
        // it goes out of scope.
        screen->GetInput().SetDropTargetTracker(nullptr);
        std::vector<DYNAMIC_OBJECT*> expected;
        // The comparison is by address only, so an element removed during the walk is not touched
        // again here.
        for (int index : c.visited) expected.push_back(elements[index]);
        EXPECT_EQ(tracker.visited, expected) << c.what;
        // Drag-over leaves the event without a target, unlike the press in the next test, where
        // the layer makes itself the target.
        EXPECT_EQ(event.target, nullptr) << c.what;
    }
}

TEST_F(HitTestTest, OtherEventsTargetTheLayerInTheTargetPhaseOnly) {
    VECTOR_LAYER* layer = MakeVector(100, 100);
    int32_t runs = 0;
    GiveHandler(*layer, "ONCLICK", &runs);
    UI_EVENT press;
    press.type = UI_EVENT_PRESS;
    press.flags = 0x40000800;
    layer->HandleEvent(press);
    EXPECT_EQ(press.target, layer);
    EXPECT_EQ(runs, 1);
    UI_EVENT bubbling;
    bubbling.type = UI_EVENT_PRESS;
    // These flags differ from the first event's in the single bit 0x20000000. That alone puts the
    // event in another phase, where the layer does not make itself the target.
    bubbling.flags = 0x60000800;
    layer->HandleEvent(bubbling);
    EXPECT_EQ(bubbling.target, nullptr);
}

TEST_F(HitTestTest, AModalLayerEndsTheSearchEvenBesideThePoint) {
    VECTOR_LAYER* below = ShownVector(10);
    COMMON* button = AddElement(*below, 0, 0, 100, 100);
    GiveHandler(*button, "ONCLICK");
    // The solid layer lies above the vector layer but covers only x 60 to 100, so the point 10,10
    // is beside it. The first search still reaches the button, which leaves MODAL as the only
    // cause of the later null.
    KVUI_LAYER* modal = ShownSolid(20, 60, 40);
    EXPECT_EQ(Search(10, 10), button);
    SetInt(*modal, "MODAL", 1);
    EXPECT_EQ(Search(10, 10), nullptr);
    // Inside it, the modal layer takes what it wants.
    GiveHandler(*modal, "ONCLICK");
    EXPECT_EQ(Search(70, 10), modal);
}

TEST_F(HitTestTest, ALayerWithoutHandlersIsPassedOver) {
    VECTOR_LAYER* below = ShownVector(10);
    COMMON* button = AddElement(*below, 0, 0, 100, 100);
    GiveHandler(*button, "ONCLICK");
    KVUI_LAYER* over = ShownSolid(20, 0, 100);
    EXPECT_EQ(Search(10, 10), button);
    // The search is for a press, yet a release handler is enough for the layer to count as a
    // target instead of being passed over.
    GiveHandler(*over, "ONRELEASE");
    EXPECT_EQ(Search(10, 10), over);
    // A hidden graphic layer is not looked at.
    over->GetGraphicLayer()->SetVisibleBit(false);
    EXPECT_EQ(Search(10, 10), button);
}

TEST_F(HitTestTest, ADisabledElementBlocksTheElementsBelow) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* button = AddElement(*layer, 0, 0, 100, 100, 1);
    GiveHandler(*button, "ONCLICK");
    COMMON* cover = AddElement(*layer, 0, 0, 100, 100, 5);
    EXPECT_EQ(Search(10, 10), button);   // a plain element is transparent
    // The disabled cover is itself the result although it has no handler. The press thus ends
    // there and does not reach the button that it hides.
    cover->Disable();
    EXPECT_EQ(Search(10, 10), cover);
}

// A sprite with OPAQUE takes presses and drags over its image even without
// handlers; without it a press falls through to what lies below.
TEST_F(HitTestTest, AnOpaqueSpriteKeepsThePressFromTheElementBelow) {
    VECTOR_LAYER* layer = ShownVector(10);
    COMMON* button = AddElement(*layer, 0, 0, 100, 100, 1);
    GiveHandler(*button, "ONCLICK");
    auto* sprite = new SPRITE(layer);
    sprite->SetParent(layer);
    sprite->z = 5;
    layer->AddChild(sprite);
    VARIANT value;
    value.SetString("?|60|60|2016");
    sprite->SetProperty(ATOM_EL_BMP, value);
    value.Clear();
    sprite->UpdateFocusHighlight();
    sprite->SyncGraphicNode();
    // The points below depend on this width: 10 lies on the 60 wide image and 70 beyond it. With
    // another size the two searches would not tell the image from the space beside it.
    ASSERT_EQ(sprite->contentW, 60);
    EXPECT_EQ(Search(10, 10), button);
    value.SetInt(1);
    sprite->SetProperty(SpriteAtoms().opaque, value);
    EXPECT_EQ(Search(10, 10), sprite);
    EXPECT_EQ(Search(70, 70), button) << "beside the image";
    POINTER_EVENT press(UI_EVENT_PRESS, UI_EVENT::POINTER_FLAGS, 10, 10);
    // The search only chooses the sprite. Handing it the press shows the other half of OPAQUE: the
    // sprite also stops the event.
    sprite->HandleEvent(press);
    EXPECT_TRUE(press.IsStopped()) << "the layer below hears nothing of it";
}

TEST_F(HitTestTest, DragCandidates) {
    // The search meets top, middle and target in that order. A draggable element passed on the way
    // is kept as candidate, and a later one such as middle in the first case does not replace it.
    // The target does replace it when it is draggable itself: in the third case the result is 2,
    // although top came first.
    const struct {
        const char* what;
        bool topDraggable;
        bool middleDraggable;
        bool targetDraggable;
        int recorded;   // 0 top, 1 middle, 2 target, -1 none
    } cases[] = {
        {"the first draggable that does not want it", true, true, false, 0},
        {"only the middle", false, true, false, 1},
        {"the chosen target always", true, false, true, 2},
        {"none draggable", false, false, false, -1},
    };
    for (const auto& c : cases) {
        VECTOR_LAYER* layer = ShownVector(10);
        COMMON* target = AddElement(*layer, 0, 0, 100, 100, 1);
        GiveHandler(*target, "ONCLICK");
        COMMON* middle = AddElement(*layer, 0, 0, 100, 100, 3);
        COMMON* top = AddElement(*layer, 0, 0, 100, 100, 5);
        COMMON* all[] = {top, middle, target};
        const bool draggable[] = {c.topDraggable, c.middleDraggable, c.targetDraggable};
        for (int i = 0; i < 3; ++i) {
            if (draggable[i]) all[i]->SetStateBits(COMMON::DRAGABLE);
        }
        // The screen serves all cases, so a candidate left by an earlier one would otherwise show
        // up in the case that expects none.
        screen->GetInput().SetDragCandidate(nullptr);
        EXPECT_EQ(Search(10, 10, true), target) << c.what;
        EXPECT_EQ(screen->GetInput().GetDragCandidate(), c.recorded < 0 ? nullptr : all[c.recorded]) << c.what;
        // Without the request nothing is recorded.
        screen->GetInput().SetDragCandidate(nullptr);
        Search(10, 10, false);
        EXPECT_EQ(screen->GetInput().GetDragCandidate(), nullptr) << c.what;
        // Each pass shows a new layer at z 10, and hiding the old one keeps its elements out of
        // the next pass's search.
        layer->Hide();
    }
}

}  // namespace hit_test_test
