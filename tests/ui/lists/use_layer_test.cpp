// The layer-use element: attaching its layer under the owner layer,
// placing it through the owner's scroll, showing it with the element, and
// releasing each layer once.
#include "ui/lists/containers/use_layer.h"

#include "tests/ui/lists/container_test_support.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/sprite_layer.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/property_table.h"
#include "tests/ui/support/test_values.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace use_layer_test {

using namespace container_test;

// A shown layer that counts its destruction.
class COUNTED_LAYER : public KVUI_LAYER {
public:
    // The counter is only pointed to, so it has to outlive the layer. Tests that keep it in a
    // local must see the layer freed before they return.
    COUNTED_LAYER(int32_t* deaths, int32_t x, int32_t y)
        : KVUI_LAYER(MakeGraphic(x, y)), deaths_(deaths) {
        // Starting shown makes a later show state of 0 attributable to the element.
        SetShowState(1);
    }
    ~COUNTED_LAYER() override { ++*deaths_; }

private:
    // Static because it runs in the base initialiser, before this object's own members exist. The
    // 800 x 600 size differs from the element's 200 x 80, so a size check proves the layer was
    // resized.
    static std::unique_ptr<KVLAYER> MakeGraphic(int32_t x, int32_t y) {
        auto graphic = std::make_unique<SPRITE_LAYER>();
        graphic->SetSize(800, 600);
        graphic->SetPosition(x, y);
        return graphic;
    }
    int32_t* deaths_;
};

// An owner layer at y 20 scrolled down by 100, with a layer-use element at
// (30, 150), 200 x 80, LAYER_Z 7.
class UseLayerTest : public ::testing::Test {
protected:
    // The owner takes over element_ through AddChild, so the fixture never releases it and the
    // pointer is dead once the owner is gone. used_ stays unattached, and the fixture keeps one
    // reference to it.
    void SetUp() override {
        owner_ = new COUNTED_LAYER(&ownerDeaths_, 0, 20);
        owner_->GetGraphicLayer()->SetOffset(0, 100);
        element_ = new USE_LAYER(owner_);
        element_->SetPosition(30, 150);
        element_->SetSize(200, 80);
        element_->SetLayerZ(7);
        owner_->AddChild(element_);
        used_ = new COUNTED_LAYER(&usedDeaths_, 0, 0);
    }
    // Tests that drop a reference themselves set the pointer to null, which keeps this from
    // releasing it again. It may therefore also be called in the middle of a test.
    void TearDown() override {
        if (used_ != nullptr) used_->Release();
        if (owner_ != nullptr) owner_->Release();
    }

    int32_t ownerDeaths_ = 0;
    int32_t usedDeaths_ = 0;
    KVUI_LAYER* owner_ = nullptr;
    USE_LAYER* element_ = nullptr;
    KVUI_LAYER* used_ = nullptr;   // the test's reference
};

TEST_F(UseLayerTest, WithoutALayerSynchronisingChangesNothing) {
    element_->SyncGraphicNode();
    // The one child is the element itself.
    EXPECT_EQ(1, owner_->GetChildCount());
    EXPECT_EQ(nullptr, used_->GetParent());
    EXPECT_EQ(nullptr, used_->GetGraphicLayer()->GetParent());
}

TEST_F(UseLayerTest, TheLayerIsAttachedAndPlacedThroughTheOwnersScroll) {
    element_->SetUsedLayer(used_);
    element_->SyncGraphicNode();
    EXPECT_EQ(owner_, used_->GetParent());
    EXPECT_GE(owner_->IndexOfChild(used_), 0);
    KVLAYER* graphic = used_->GetGraphicLayer();
    EXPECT_EQ(owner_->GetGraphicLayer(), graphic->GetParent());
    // COUNTED_LAYER hands its graphic over by unique_ptr, so the owner's graphic must take it as a
    // child without owning it, or it would have two owners.
    EXPECT_FALSE(graphic->IsOwned());
    EXPECT_EQ(30, graphic->GetPosition().x);
    // The element's y plus the owner's y minus the scroll: 150 + 20 - 100 = 70.
    EXPECT_EQ(70, graphic->GetPosition().y);
    EXPECT_EQ(200, graphic->GetSize().width);
    EXPECT_EQ(80, graphic->GetSize().height);
    EXPECT_EQ(7, used_->GetZ());
    EXPECT_EQ(7, ReadInt(*element_, "LAYER_Z"));
    // Synchronising again attaches nothing twice.
    element_->SyncGraphicNode();
    // The element and the used layer, one entry each.
    EXPECT_EQ(2, owner_->GetChildCount());
}

TEST_F(UseLayerTest, TheLayerIsShownAndHiddenWithTheElement) {
    element_->SetUsedLayer(used_);
    element_->Hide();
    // Hiding or showing the element reaches the layer by the time of the next synchronisation, so
    // each change is followed by one.
    element_->SyncGraphicNode();
    EXPECT_EQ(0u, used_->ShowState());
    element_->Show();
    element_->SyncGraphicNode();
    EXPECT_EQ(1u, used_->ShowState());
}

TEST_F(UseLayerTest, ALayerHeldElsewhereMovesUnderTheOwner) {
    int32_t formerDeaths = 0;
    KVUI_LAYER* former = new COUNTED_LAYER(&formerDeaths, 0, 0);
    // AddChild takes over a reference, so this extra one goes to the former parent and the fixture
    // keeps its own for TearDown.
    used_->AddRef();
    former->AddChild(used_);
    ASSERT_EQ(former, used_->GetParent());
    element_->SetUsedLayer(used_);
    element_->SyncGraphicNode();
    // A negative index means that the layer is no child. It has to leave the former parent's list,
    // or that parent's release below would drop a reference it no longer holds.
    EXPECT_LT(former->IndexOfChild(used_), 0);
    EXPECT_EQ(owner_, used_->GetParent());
    EXPECT_EQ(owner_->GetGraphicLayer(), used_->GetGraphicLayer()->GetParent());
    former->Release();
    EXPECT_EQ(1, formerDeaths);
    EXPECT_EQ(0, usedDeaths_);
}

TEST_F(UseLayerTest, OnlyLayersAreAdoptedAndOnlyOnce) {
    element_->AdoptElement(nullptr);
    // An element that is no layer is ignored just as null is, so the child count stays at 1.
    element_->AdoptElement(element_);
    EXPECT_EQ(1, owner_->GetChildCount());
    element_->AdoptElement(used_);
    element_->AdoptElement(used_);
    EXPECT_EQ(2, owner_->GetChildCount());
    EXPECT_EQ(owner_, used_->GetParent());
    // The owner holds a reference of its own.
    EXPECT_EQ(2u, used_->GetRefCount());
}

TEST_F(UseLayerTest, EachLayerIsFreedOnce) {
    struct CASE {
        const char* name;
        bool elementFirst;
    };
    for (const CASE& c : {CASE{"the element, then the owner", true}, CASE{"the owner with the element", false}}) {
        SCOPED_TRACE(c.name);
        // The fixture is rebuilt by hand for each case. The counters are zeroed after TearDown
        // because freeing the first pair of layers raises them; in the second round both pointers
        // are already null and it does nothing.
        TearDown();
        ownerDeaths_ = 0;
        usedDeaths_ = 0;
        SetUp();
        element_->SetUsedLayer(used_);
        element_->SyncGraphicNode();
        // With the test's reference gone, the layer lives only by those taken when it was
        // attached.
        used_->Release();
        used_ = nullptr;
        if (c.elementFirst) {
            RemoveElementFromLayer(*owner_, element_);
            // Removing the element must not free the layer, because the owner still holds it as a
            // child.
            EXPECT_EQ(0, usedDeaths_);
        }
        owner_->Release();
        owner_ = nullptr;
        EXPECT_EQ(1, ownerDeaths_);
        EXPECT_EQ(1, usedDeaths_);
    }
}

// The value set as LAYER.
TEST_F(UseLayerTest, TheLayerPropertyAdoptsPlacesAndSizesTheLayer) {
    VARIANT layer = ui_test::Object(used_);
    // No SyncGraphicNode call follows: setting the property attaches, places and sizes the layer
    // by itself.
    EXPECT_TRUE(element_->SetProperty(ATOM_UI_LAYER, layer));
    // The variant is cleared before references are counted, so that only the lasting ones are
    // seen.
    layer.Clear();
    EXPECT_EQ(used_, element_->GetUsedLayer());
    EXPECT_EQ(owner_, used_->GetParent());
    KVLAYER* graphic = used_->GetGraphicLayer();
    EXPECT_EQ(owner_->GetGraphicLayer(), graphic->GetParent());
    // X plus the owner's x minus its scroll.
    EXPECT_EQ(30, graphic->GetPosition().x);
    EXPECT_EQ(70, graphic->GetPosition().y);
    EXPECT_EQ(200, graphic->GetSize().width);
    EXPECT_EQ(80, graphic->GetSize().height);
    EXPECT_EQ(7, used_->GetZ());
    // The test's, the owner's and the element's.
    EXPECT_EQ(3u, used_->GetRefCount());

    // The place, size and z properties follow the element.
    struct CASE {
        uint32_t atom;
        int32_t value;
        int32_t x, y, width, height, z;
    };
    // The rows build on each other, each changing one value and keeping the earlier ones. Setting
    // Y to 160 gives 160 + 20 - 100 = 80, with x still 40 from the first row.
    const CASE cases[] = {
        {ATOM_EL_X, 40, 40, 70, 200, 80, 7},
        {ATOM_EL_Y, 160, 40, 80, 200, 80, 7},
        {ATOM_EL_W, 120, 40, 80, 120, 80, 7},
        {ATOM_EL_H, 60, 40, 80, 120, 60, 7},
        {Atom("LAYER_Z"), 3, 40, 80, 120, 60, 3},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.atom);
        VARIANT value = Int(c.value);
        EXPECT_TRUE(element_->SetProperty(c.atom, value));
        EXPECT_EQ(c.x, graphic->GetPosition().x);
        EXPECT_EQ(c.y, graphic->GetPosition().y);
        EXPECT_EQ(c.width, graphic->GetSize().width);
        EXPECT_EQ(c.height, graphic->GetSize().height);
        EXPECT_EQ(c.z, used_->GetZ());
    }
    EXPECT_EQ(3, ReadInt(*element_, "LAYER_Z"));
}

TEST_F(UseLayerTest, OnlyALayerValueChangesTheLayer) {
    VARIANT layer = ui_test::Object(used_);
    element_->SetProperty(ATOM_UI_LAYER, layer);
    layer.Clear();
    auto* other = new SIZED_ELEMENT(owner_, 1, 1);
    owner_->AddChild(other);
    // An integer, an empty value, a string, and an object that is an element but no layer.
    std::vector<VARIANT> values = {Int(5), VARIANT(), Narrow("layer"), ui_test::Object(other)};
    for (VARIANT& value : values) {
        // The name counts as handled even when the value is ignored, so the result is true and the
        // layer in use stays.
        EXPECT_TRUE(element_->SetProperty(ATOM_UI_LAYER, value));
        value.Clear();
        EXPECT_EQ(used_, element_->GetUsedLayer());
        EXPECT_EQ(owner_, used_->GetParent());
    }
    EXPECT_EQ(3u, used_->GetRefCount());
    // The same layer again changes nothing.
    layer = ui_test::Object(used_);
    element_->SetProperty(ATOM_UI_LAYER, layer);
    layer.Clear();
    // Setting the same layer must not take a second reference for the element or the owner.
    EXPECT_EQ(3u, used_->GetRefCount());
}

TEST_F(UseLayerTest, ANewLayerDropsTheOldOnesReferences) {
    VARIANT layer = ui_test::Object(used_);
    element_->SetProperty(ATOM_UI_LAYER, layer);
    layer.Clear();
    int32_t nextDeaths = 0;
    KVUI_LAYER* next = new COUNTED_LAYER(&nextDeaths, 0, 0);
    layer = ui_test::Object(next);
    element_->SetProperty(ATOM_UI_LAYER, layer);
    layer.Clear();
    EXPECT_EQ(next, element_->GetUsedLayer());
    EXPECT_EQ(owner_, next->GetParent());
    EXPECT_LT(owner_->IndexOfChild(used_), 0);
    EXPECT_EQ(nullptr, used_->GetGraphicLayer()->GetParent());
    // Only the test's reference is left: the element and the owner have both let go, so the
    // release below frees the layer.
    EXPECT_EQ(1u, used_->GetRefCount());
    used_->Release();
    used_ = nullptr;
    EXPECT_EQ(1, usedDeaths_);
    next->Release();
    EXPECT_EQ(0, nextDeaths);
    // The owner is released here and not in TearDown because next counts into a local, which would
    // be gone by then.
    owner_->Release();
    owner_ = nullptr;
    EXPECT_EQ(1, nextDeaths);
}

// --- The property table ---

TEST_F(UseLayerTest, TheTableHoldsTheLayerAndItsZAndLeavesTheRestToTheBase) {
    const PROPERTY_TABLE<USE_LAYER>& table = USE_LAYER::Properties();
    std::vector<std::string> names;
    for (size_t i = 0; i < table.GetCount(); ++i) {
        names.emplace_back(table.At(i).name);
        // Comparing addresses shows that a lookup by name reaches this very entry, so no other
        // entry hides it.
        EXPECT_EQ(&table.At(i), table.Find(Atom(table.At(i).name))) << table.At(i).name;
    }
    EXPECT_EQ((std::vector<std::string>{"LAYER", "LAYER_Z"}), names);
    EXPECT_EQ(ATOM_UI_LAYER, Atom("LAYER"));
    // LAYER is only written; LAYER_Z takes a value that is no number as 0.
    VARIANT out;
    // The qualified call bypasses the override, so reading LAYER is compared with the base's own
    // answer.
    EXPECT_EQ(element_->COMMON::GetProperty(ATOM_UI_LAYER, out), element_->GetProperty(ATOM_UI_LAYER, out));
    out.Clear();
    VARIANT text = Narrow("high");
    EXPECT_TRUE(element_->SetProperty(Atom("LAYER_Z"), text));
    text.Clear();
    // LAYER_Z was 7 from SetUp, so 0 shows that the text was taken as a value and not ignored.
    EXPECT_EQ(0, ReadInt(*element_, "LAYER_Z"));

    // Other names go to the element base, which answers as for a plain
    // element.
    auto* plain = new SIZED_ELEMENT(owner_, 1, 1);
    owner_->AddChild(plain);
    for (const char* name : {"VISIBLE", "USE_LAYER_TEST_UNKNOWN"}) {
        SCOPED_TRACE(name);
        VARIANT value = Int(1);
        // Results are compared with those of a plain element instead of fixed values, so the test
        // holds whatever the base answers for a known or an unknown name.
        EXPECT_EQ(plain->COMMON::SetProperty(Atom(name), value), element_->SetProperty(Atom(name), value));
        value.Clear();
        EXPECT_EQ(ReadInt(*plain, name), ReadInt(*element_, name));
    }
}

}  // namespace use_layer_test
