/*
 * Tests how layers behave on a live screen: their depth order, showing and hiding, handlers,
 * sub-layers and the tweens that frames advance. Layers come from MakeLayer or AddSubLayer, and
 * the fixture holds a reference to each until TearDown. Handlers write into a shared log, so a
 * test can check both which ones ran and in what order. Time moves only when a test calls Frame,
 * which ticks the screen; the screen then steps the tweens of its shown layers.
 */
#include <gtest/gtest.h>

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/kvcore/thread_test_support.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/elements/animation/property_tween.h"
#include "ui/elements/layer/kvui_layer.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvui_layer_test {

using script_fakes::RECORDING_CALLABLE;

class KvuiLayerTest : public screen_test::SCREEN_TEST {
protected:
    // The screen must exist before any layer is made, as layers enter the screen's lists. TearDown
    // therefore drops the layers before the link scope and the screen.
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
    }
    void TearDown() override {
        layers_.clear();
        link_.reset();
        SCREEN_TEST::TearDown();
    }

    // A layer with its own graphic layer, held by the fixture.
    KVUI_LAYER* MakeLayer(int32_t z = 0) {
        auto* layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        // The list takes its own reference before the one from new is released, leaving the
        // fixture as the sole holder.
        layers_.emplace_back(layer);
        layer->Release();
        // A z of 0 means SetZ is not called, so AddChild sees the layer as unplaced and picks a z
        // for it.
        if (z != 0) layer->SetZ(z);
        return layer;
    }
    // A sub-layer: the parent takes a reference of its own.
    KVUI_LAYER* AddSubLayer(KVUI_LAYER* parent, int32_t z = 0) {
        KVUI_LAYER* child = MakeLayer(z);
        // This extra reference is the one handed to the parent; the fixture's own stays in
        // layers_.
        child->AddRef();
        parent->AddChild(child);
        return child;
    }
    // A handler attribute that logs "<name>" and runs the action.
    void OnHandler(KVUI_LAYER* layer, const char* attribute, const std::string& name,
                   std::function<void()> action = nullptr) {
        auto* handler = new RECORDING_CALLABLE();
        // The handler keeps a pointer to the fixture's log. That works because log_ outlives the
        // layers, and with them their handlers.
        std::vector<std::string>* log = &log_;
        handler->action = [log, name, action](CALL_ARGS&) {
            log->push_back(name);
            if (action) action();
            return 0;
        };
        VARIANT value;
        value.SetObject(handler);
        layer->SetAttr(GetGlobalAtomTable()->Intern(attribute, false), value);
        // The local value and the reference from new are both given up, which leaves the handler
        // to the layer's attribute.
        value.Clear();
        handler->Release();
    }
    // Starts a linear blend of X from 0 to `to` over `steps`.
    static PROPERTY_TWEEN* StartXBlend(KVUI_LAYER* layer, int32_t to, int32_t steps) {
        PROPERTY_TWEEN* tween = layer->FindOrCreateTween(LayerTweenAtom(LAYER_TWEEN::X), true);
        // Fixed-point values with 16 fraction bits, and the linear mode 7 stored doubled, the same
        // form XBLEND produces.
        tween->Init(0, to * 65536, steps, 2 * 7);
        // Filling the tween is not enough: the layer has a running mark of its own, set
        // separately.
        layer->MarkTweensRunning();
        return tween;
    }
    static int32_t X(KVUI_LAYER* layer) { return layer->GetGraphicLayer()->GetPosition().x; }
    void Frame(uint32_t elapsedTicks) {
        // An elapsed count of 0 still advances tweens by one step, since a frame makes
        // elapsedTicks + 1 steps.
        TIMER_PAYLOAD frame{0, elapsedTicks, nullptr};
        screen->Tick(frame);
    }

    std::vector<std::string> log_;

private:
    std::vector<DYNAMIC_OBJECT_REF> layers_;
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

// The new child lands one below the lowest z present: with 10, 5, 20 and the nested 7 that is 5 -
// 1 = 4. The graphic layer gets the same z and is hung under the parent's graphic layer.
TEST_F(KvuiLayerTest, AnUnplacedChildGoesBelowEverythingThere) {
    KVUI_LAYER* parent = MakeLayer(10);
    KVUI_LAYER* low = AddSubLayer(parent, 5);
    KVUI_LAYER* high = AddSubLayer(parent, 20);
    AddSubLayer(low, 7);
    KVUI_LAYER* added = AddSubLayer(parent);
    EXPECT_EQ(added->GetZ(), 4);
    EXPECT_EQ(added->GetGraphicLayer()->GetZOrder(), 4);
    EXPECT_EQ(added->GetGraphicLayer()->GetParent(), parent->GetGraphicLayer());
    EXPECT_EQ(added->GetParent(), parent);
    EXPECT_TRUE(parent->HasSubLayers());
    EXPECT_EQ(high->GetZ(), 20);   // placed children keep their z

    // Adding a child again neither lists it twice nor moves it.
    added->AddRef();
    parent->AddChild(added);
    // The three are low, high and added; the layer nested in low is not counted here.
    EXPECT_EQ(parent->GetChildCount(), 3);
    EXPECT_EQ(added->GetZ(), 4);
}

// Moving the parent from 10 to 13 adds 3 at every depth: 5 to 8, 20 to 23 and the nested 6 to 9.
// The relative order inside the family is kept.
TEST_F(KvuiLayerTest, SetZMovesEverySubLayerByTheSameDifference) {
    KVUI_LAYER* parent = MakeLayer(10);
    KVUI_LAYER* a = AddSubLayer(parent, 5);
    KVUI_LAYER* b = AddSubLayer(parent, 20);
    KVUI_LAYER* nested = AddSubLayer(a, 6);
    parent->SetZ(13);
    const struct {
        KVUI_LAYER* layer;
        int32_t z;
    } expected[] = {{parent, 13}, {a, 8}, {b, 23}, {nested, 9}};
    for (const auto& e : expected) {
        EXPECT_EQ(e.layer->GetZ(), e.z);
        EXPECT_EQ(e.layer->GetGraphicLayer()->GetZOrder(), e.z);
    }
    int32_t low = 0;
    int32_t high = 0;
    // The range takes in the sub-layers, so it runs from 8 to 23 although the parent itself is at
    // 13.
    parent->GetZRange(&low, &high);
    EXPECT_EQ(low, 8);
    EXPECT_EQ(high, 23);
}

// Higher z comes first, and equal z is settled by the higher address. Three layers share z 3 from
// the start so that the tie rule is exercised.
TEST_F(KvuiLayerTest, ShownLayersStayOrderedByZThenAddress) {
    std::vector<KVUI_LAYER*> made;
    for (int32_t z : {3, 7, 3, 5, 3}) made.push_back(MakeLayer(z));
    for (KVUI_LAYER* layer : made) layer->Show();
    auto expectOrder = [&](const char* when) {
        // The expected order is worked out afresh from the current z values, so the same check
        // serves after each SetZ. std::greater is used for the addresses because plain > on
        // unrelated pointers promises no consistent order.
        std::vector<KVUI_LAYER*> expected = made;
        std::sort(expected.begin(), expected.end(), [](KVUI_LAYER* a, KVUI_LAYER* b) {
            return a->GetZ() != b->GetZ() ? a->GetZ() > b->GetZ() : std::greater<KVUI_LAYER*>()(a, b);
        });
        EXPECT_EQ(screen->GetShownLayers(), expected) << when;
    };
    expectOrder("after Show");
    made[1]->SetZ(3);   // now equal to three others
    expectOrder("after SetZ down");
    made[4]->SetZ(9);
    expectOrder("after SetZ up");
    EXPECT_EQ(screen->GetShownLayers().front(), made[4]);
    made[0]->Hide();
    EXPECT_EQ(std::count(screen->GetShownLayers().begin(), screen->GetShownLayers().end(), made[0]), 0);
    // Hiding takes a layer off the shown list only. The list of all layers keeps it and is sorted
    // by address, not by z.
    EXPECT_EQ(screen->GetAllLayers().size(), made.size());
    EXPECT_TRUE(std::is_sorted(screen->GetAllLayers().begin(), screen->GetAllLayers().end()));
}

// Repeated calls change nothing: the second Show and the second Hide log no entry. The hide time
// is NEVER_HIDDEN at first, 0 while shown, and then the clock's value at the hide, 5000 + 250 =
// 5250.
TEST_F(KvuiLayerTest, ShowAndHideRunTheirHandlersOnlyOnAChange) {
    thread_test::FAKE_CLOCK clock(5000);
    KVUI_LAYER* layer = MakeLayer(1);
    OnHandler(layer, "ONSHOW", "show");
    OnHandler(layer, "ONHIDE", "hide");
    EXPECT_EQ(layer->GetHiddenSince(), KVUI_LAYER::NEVER_HIDDEN);
    layer->Hide();
    EXPECT_TRUE(log_.empty());
    layer->Show();
    layer->Show();
    EXPECT_EQ(log_, (std::vector<std::string>{"show"}));
    EXPECT_EQ(layer->GetHiddenSince(), 0u);
    EXPECT_TRUE(layer->IsListed());
    EXPECT_TRUE(layer->GetGraphicLayer()->IsVisible());
    EXPECT_TRUE(layer->IsRelayoutPending());
    // A shown layer without a parent hangs its graphic layer under the root of the screen.
    EXPECT_EQ(layer->GetGraphicLayer()->GetParent(), screen->GetRoot());
    clock.Advance(250);
    layer->Hide();
    layer->Hide();
    EXPECT_EQ(log_, (std::vector<std::string>{"show", "hide"}));
    EXPECT_EQ(layer->GetHiddenSince(), 5250u);
    EXPECT_FALSE(layer->IsListed());
    EXPECT_FALSE(layer->GetGraphicLayer()->IsVisible());
}

// What a UI file or a script sets reaches the handler attributes through
// the set-property operation: ONSHOW and ONHIDE set that way run on Show
// and Hide, and ONINIT and ONDONE are kept as attributes.
TEST_F(KvuiLayerTest, HandlersSetAsPropertiesAreTheLayersHandlers) {
    KVUI_LAYER* layer = MakeLayer(1);
    for (const char* name : {"ONINIT", "ONDONE", "ONSHOW", "ONHIDE"}) {
        auto* handler = new RECORDING_CALLABLE();
        std::vector<std::string>* log = &log_;
        const std::string label = name;
        handler->action = [log, label](CALL_ARGS&) {
            log->push_back(label);
            return 0;
        };
        VARIANT value;
        value.SetObject(handler);
        // The variant holds a reference of its own, so the handler survives this release and can
        // still be written below.
        handler->Release();
        const uint32_t atom = GetGlobalAtomTable()->Intern(name, false);
        EXPECT_TRUE(layer->SetProperty(atom, value)) << name;
        value.Clear();
        // Stops the test here if the attribute is missing, because the next line dereferences the
        // result.
        ASSERT_NE(layer->FindAttr(atom), nullptr) << name;
        EXPECT_EQ(layer->FindAttr(atom)->GetType(), VT_OBJECT) << name;
    }
    layer->Show();
    layer->Hide();
    EXPECT_EQ(log_, (std::vector<std::string>{"ONSHOW", "ONHIDE"}));
    // Nil takes a handler away.
    const uint32_t onShow = GetGlobalAtomTable()->Intern("ONSHOW", false);
    EXPECT_TRUE(layer->SetProperty(onShow, VARIANT()));
    // Nil removes the attribute altogether instead of storing a nil value, so the later Show finds
    // no handler and logs nothing.
    EXPECT_EQ(layer->FindAttr(onShow), nullptr);
    layer->Show();
    EXPECT_EQ(log_, (std::vector<std::string>{"ONSHOW", "ONHIDE"}));
}

// Activating the parent reaches down to the grandchild, and the shown list is still ordered by z:
// 14, 12, 10.
TEST_F(KvuiLayerTest, SubLayersFollowTheirParent) {
    KVUI_LAYER* parent = MakeLayer(10);
    KVUI_LAYER* child = AddSubLayer(parent, 12);
    KVUI_LAYER* grandchild = AddSubLayer(child, 14);
    parent->OnActiveChanged(true);
    for (KVUI_LAYER* layer : {parent, child, grandchild}) EXPECT_EQ(layer->ShowState(), 1u);
    EXPECT_EQ(screen->GetShownLayers(), (std::vector<KVUI_LAYER*>{grandchild, child, parent}));
    parent->OnActiveChanged(false);
    for (KVUI_LAYER* layer : {parent, child, grandchild}) EXPECT_EQ(layer->ShowState(), 0u);
    EXPECT_TRUE(screen->GetShownLayers().empty());
}

// One step of eight moves X to 40 / 8 = 5. Hiding then jumps to the end value, so a layer never
// stays halfway through a blend.
TEST_F(KvuiLayerTest, HidingFinishesRunningTweens) {
    KVUI_LAYER* layer = MakeLayer(1);
    layer->Show();
    PROPERTY_TWEEN* tween = StartXBlend(layer, 40, 8);
    Frame(0);
    EXPECT_EQ(X(layer), 5);
    layer->Hide();
    EXPECT_EQ(X(layer), 40);
    EXPECT_FALSE(tween->IsRunning());
}

// A layer counts as containing itself and whatever lies below it at any depth. The search does not
// go upwards, and null is never contained.
TEST_F(KvuiLayerTest, ContainsFindsObjectsInSubLayers) {
    KVUI_LAYER* layer = MakeLayer(1);
    KVUI_LAYER* sub = AddSubLayer(layer, 2);
    KVUI_LAYER* inner = AddSubLayer(sub, 3);
    KVUI_LAYER* stranger = MakeLayer(4);
    const struct {
        const char* what;
        const DYNAMIC_OBJECT* object;
        bool contained;
    } cases[] = {{"itself", layer, true},
                 {"a direct child", sub, true},
                 {"an object inside a sub-layer", inner, true},
                 {"another layer", stranger, false},
                 {"nothing", nullptr, false}};
    for (const auto& c : cases) EXPECT_EQ(layer->Contains(c.object), c.contained) << c.what;
    EXPECT_FALSE(sub->Contains(layer));
}

TEST_F(KvuiLayerTest, SubLayersMoveWithTheirParent) {
    KVUI_LAYER* parent = MakeLayer(1);
    KVUI_LAYER* a = AddSubLayer(parent, 2);
    KVUI_LAYER* b = AddSubLayer(parent, 3);
    a->GetGraphicLayer()->SetPosition(5, 6);
    // The arguments are a distance, not a place: (5, 6) becomes (2, 10), and the child still at
    // the origin goes to (-3, 4).
    parent->MoveSublayers(-3, 4);
    EXPECT_EQ(a->GetGraphicLayer()->GetPosition().x, 2);
    EXPECT_EQ(a->GetGraphicLayer()->GetPosition().y, 10);
    EXPECT_EQ(b->GetGraphicLayer()->GetPosition().x, -3);
    EXPECT_EQ(b->GetGraphicLayer()->GetPosition().y, 4);
}

TEST_F(KvuiLayerTest, EachFrameAdvancesTweensOncePerElapsedTickPlusOne) {
    KVUI_LAYER* layer = MakeLayer(1);
    OnHandler(layer, "ONANIMDONE", "done");
    layer->Show();
    StartXBlend(layer, 60, 6);
    // Two elapsed ticks make three steps of 60 / 6 = 10, so X is 30; the next such frame finishes
    // the blend.
    Frame(2);
    EXPECT_EQ(X(layer), 30);
    Frame(2);
    EXPECT_EQ(X(layer), 60);
    EXPECT_TRUE(log_.empty()) << "the frame of the last step";
    // ONANIMDONE comes one frame after the last step, when nothing is left to run, and it comes
    // once.
    Frame(0);
    EXPECT_EQ(log_, (std::vector<std::string>{"done"}));
    Frame(0);
    EXPECT_EQ(log_.size(), 1u);
}

TEST_F(KvuiLayerTest, WithUiEffectsOffTweensFinishAtOnce) {
    // With the setting off one frame goes straight to 60, where a normal step would have reached
    // 10.
    AddConfigText("[interface]\nuieffect_enabled=0\n", 60);
    KVUI_LAYER* layer = MakeLayer(1);
    layer->Show();
    StartXBlend(layer, 60, 6);
    Frame(0);
    EXPECT_EQ(X(layer), 60);
}

TEST_F(KvuiLayerTest, ALayerThatHidesDuringItsStepLetsTheNextStepNextFrame) {
    KVUI_LAYER* top = MakeLayer(3);
    KVUI_LAYER* next = MakeLayer(2);
    top->Show();
    next->Show();
    OnHandler(top, "ONANIMDONE", "done", [top] { top->Hide(); });
    // A one-step blend, so top finishes in the first frame and its handler runs in the second. The
    // blend of next starts between the two, to be due for its first step in the very frame where
    // top hides.
    StartXBlend(top, 1, 1);
    Frame(0);   // the last step
    StartXBlend(next, 10, 10);
    Frame(0);   // top hides itself; next moves into its index
    EXPECT_EQ(log_, (std::vector<std::string>{"done"}));
    EXPECT_EQ(screen->GetShownLayers(), (std::vector<KVUI_LAYER*>{next}));
    // The screen goes through the shown list by index. When top leaves index 0, next slides into
    // it and is passed over for this frame, so it is still at 0 and makes its first step, 10 / 10
    // = 1, a frame later.
    EXPECT_EQ(X(next), 0);
    Frame(0);
    EXPECT_EQ(X(next), 1);
}

TEST_F(KvuiLayerTest, LayersLeaveTheScreenListsWhenDestroyed) {
    // The layer is made by hand because MakeLayer would hold it until TearDown. Here held has the
    // last reference, so clearing it destroys the layer while it is still shown.
    DYNAMIC_OBJECT_REF held;
    auto* layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
    held.Assign(layer);
    layer->Release();
    layer->Show();
    ASSERT_EQ(screen->GetShownLayers().size(), 1u);
    held.Assign(nullptr);
    EXPECT_TRUE(screen->GetShownLayers().empty());
    EXPECT_TRUE(screen->GetAllLayers().empty());
}

}  // namespace kvui_layer_test
