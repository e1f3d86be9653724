// Registering UI objects and taking them down: namespace children, an
// element leaving its layer, layer restacking and bound-element records.
#include "basic/dynamic_object.h"
#include "basic/variant.h"
#include "databind/variant_model.h"
#include "graphics/core/kvlayer.h"
#include "graphics/core/layer_sprite.h"
#include "tests/ui/elements/element_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/common.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/ui_registries.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui_registries_test {
namespace {

using element_test::AddElement;
using element_test::MakeLayer;

// An object that notes its death under its name atom.
class MORTAL : public DYNAMIC_OBJECT {
public:
    MORTAL(uint32_t name, std::vector<uint32_t>* deaths) : DYNAMIC_OBJECT(6), deaths_(deaths) { SetNameAtom(name); }
    // This body runs before the base is torn down, so the name can still be read, and the vector
    // ends up in the order of destruction.
    ~MORTAL() override { deaths_->push_back(GetNameAtom()); }

private:
    // Borrowed from the test: the vector must outlive the object, because the destructor still
    // writes to it.
    std::vector<uint32_t>* deaths_;
};

// The same death record for a UI element, used where a layer, a script or a bound record holds the
// reference in question.
class MORTAL_ELEMENT : public COMMON {
public:
    MORTAL_ELEMENT(KVUI_LAYER* layer, std::vector<uint32_t>* deaths) : COMMON(layer), deaths_(deaths) {}
    ~MORTAL_ELEMENT() override { deaths_->push_back(GetNameAtom()); }

private:
    std::vector<uint32_t>* deaths_;
};

// A layer whose z range is given.
class RANGED_LAYER : public KVUI_LAYER {
public:
    RANGED_LAYER(int32_t z, int32_t span) : KVUI_LAYER(nullptr), span_(span) { SetZ(z); }
    void GetZRange(int32_t* low, int32_t* high) const override {
        *low = GetZ() - span_;
        *high = GetZ();
    }

private:
    // Distance from z down to the low end of the range; with 0 the layer covers its own z and
    // nothing else.
    int32_t span_;
};

// AddChild takes over the reference each object was created with, so releasing the children
// destroys them at once and the death list shows the order.
TEST(UiRegistries, NamespaceReleasesChildrenLastFirst) {
    std::vector<uint32_t> deaths;
    auto* space = new KVUI_NAMESPACE(nullptr);
    for (uint32_t name : {1001u, 1002u, 1003u}) space->AddChild(new MORTAL(name, &deaths));
    space->ReleaseChildren();
    EXPECT_EQ(deaths, (std::vector<uint32_t>{1003, 1002, 1001}));
    EXPECT_EQ(space->GetChildCount(), 0);
    space->Release();
}

// Children are matched by identity: all three objects carry the name 1001, yet the one that was
// not added is refused.
TEST(UiRegistries, RemovingAChildDropsOnlyThatOne) {
    std::vector<uint32_t> deaths;
    auto* space = new KVUI_NAMESPACE(nullptr);
    auto* first = new MORTAL(1001, &deaths);
    auto* twin = new MORTAL(1001, &deaths);   // same name, another object
    space->AddChild(first);
    space->AddChild(twin);
    auto* stranger = new MORTAL(1001, &deaths);
    EXPECT_FALSE(space->RemoveChild(stranger));
    EXPECT_TRUE(space->RemoveChild(twin));
    // One death so far, the twin's: the namespace held its last reference. The refused stranger
    // still belongs to the test.
    EXPECT_EQ(deaths, (std::vector<uint32_t>{1001}));
    ASSERT_EQ(space->GetChildCount(), 1);
    EXPECT_EQ(space->GetChild(0), first);
    stranger->Release();
    space->Release();
}

TEST(UiRegistries, AnElementLeavesItsLayerAndNamespace) {
    std::vector<uint32_t> deaths;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    auto* space = new KVUI_NAMESPACE(nullptr);
    layer->SetNamespace(space);
    auto* element = new MORTAL_ELEMENT(layer, &deaths);
    element->SetNameAtom(1005);
    layer->AddChild(element);
    // The layer and the namespace each take over one reference, so the second holder needs one of
    // its own.
    element->AddRef();
    space->AddChild(element);
    auto sprite = std::make_unique<LAYER_SPRITE>(true);
    sprite->CreateRectangle(4, 4, true, 0x1234, false, 0);
    element->SetMainSprite(std::move(sprite));

    element->AddRef();   // a script's reference keeps it alive
    // Two of the three references go here, the layer's and the namespace's. The main sprite is
    // dropped at the same time, although the element itself lives on.
    RemoveElementFromLayer(*layer, element);
    EXPECT_EQ(layer->GetChildCount(), 0);
    EXPECT_EQ(space->GetChildCount(), 0);
    EXPECT_TRUE(element->IsReleased());
    EXPECT_EQ(element->GetMainSprite(), nullptr);
    EXPECT_TRUE(deaths.empty());
    // Not in the layer any more: a second removal changes nothing.
    RemoveElementFromLayer(*layer, element);
    // The last reference. Had the second removal released anything, the element would have died
    // before this call.
    element->Release();
    EXPECT_EQ(deaths, (std::vector<uint32_t>{1005}));
    layer->Release();
    space->Release();
}

// The shift is measured from the lowest low end of the ranges, not from the lowest z: the ranges
// start at 3 and 8, so reaching 20 takes 17, and 5 and 8 become 22 and 25. The distance between
// the layers is kept.
TEST(UiRegistries, RestackMovesTheLowestZToTheTarget) {
    auto* low = new RANGED_LAYER(5, 2);    // covers 3 .. 5
    auto* high = new RANGED_LAYER(8, 0);
    auto layers = std::make_shared<LAYER_SET>(LAYER_SET{low, high});
    LAYER_RESTACK_ACTION action(layers, 20);
    // The action acts on the argument 1; with 2 both layers stay where they are.
    action.Run(2);
    EXPECT_EQ(low->GetZ(), 5);
    EXPECT_EQ(high->GetZ(), 8);
    action.Run(1);
    EXPECT_EQ(low->GetZ(), 22);   // its range now starts at 20
    EXPECT_EQ(high->GetZ(), 25);
    low->Release();
    high->Release();
}

TEST(UiRegistries, SharedCellsCopyValuesOrReferToTheirModels) {
    VARIANT_MODEL model;
    DYNAMIC_OBJECT* object = new DYNAMIC_OBJECT(7);
    VARIANT values[4];
    values[0].SetInt(5);
    values[1].SetObject(object);
    values[2].SetPointer(&model);
    values[3].SetString("registries_test.nowhere", VT_MODEL_PATH);

    // The object's count goes from 1 at creation to 2 with the value and 3 with the copy, and
    // falls back to 2 once the array loses its single user.
    SHARED_CELL_ARRAY* copies = SHARED_CELL_ARRAY::FromValues(values, 4);
    ASSERT_EQ(4, copies->GetCount());
    EXPECT_EQ(1, copies->GetUsers());
    EXPECT_EQ(5, copies->GetCell(0).AsInt());
    EXPECT_EQ(object, copies->GetCell(1).GetObject());
    EXPECT_EQ(3u, object->GetRefCount()) << "the copy holds its own reference";
    EXPECT_EQ(VT_MODEL_PATH, copies->GetCell(3).GetType());
    copies->ReleaseUser();
    EXPECT_EQ(2u, object->GetRefCount());

    // Here only the pointer to a model yields a reference. The number, the object and the path,
    // under which this test registers no model, leave nil cells, so the positions still match the
    // values.
    SHARED_CELL_ARRAY* models = SHARED_CELL_ARRAY::ModelReferences(values, 4);
    const uint8_t types[] = {VT_NIL, VT_NIL, VT_MODEL, VT_NIL};
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(types[i], models->GetCell(i).GetType()) << i;
    EXPECT_EQ(&model, models->GetCell(2).GetModel());
    models->ReleaseUser();
    for (VARIANT& value : values) value.Clear();
    object->Release();
}

// Each record accounts for one user of the cells and one reference to the element. AddUser
// supplies the second user, as a new array starts with one.
TEST(UiRegistries, BoundElementsShareTheirCellsUntilTheLastGoes) {
    std::vector<uint32_t> deaths;
    auto* cells = new SHARED_CELL_ARRAY(2);
    cells->GetCell(1).SetObject(new MORTAL(2001, &deaths));
    cells->GetCell(1).GetObject()->Release();   // the cell holds the only reference
    cells->AddUser();
    KVUI_LAYER* layer = MakeLayer(200, 100);
    auto* element = new MORTAL_ELEMENT(layer, &deaths);
    element->SetNameAtom(1007);
    BOUND_ELEMENT first{DYNAMIC_OBJECT_REF(element), cells};
    BOUND_ELEMENT second{DYNAMIC_OBJECT_REF(element), cells};
    element->Release();   // the records hold it now

    ReleaseBoundElement(first);
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(cells->GetUsers(), 1);
    ReleaseBoundElement(second);
    // The order matters here: the last record frees the cells, and the object in them, before it
    // lets go of the element.
    EXPECT_EQ(deaths, (std::vector<uint32_t>{2001, 1007}));
    layer->Release();
}

}  // namespace
}  // namespace ui_registries_test

namespace ui_registries_test {
namespace {

TEST(UiRegistries, AnElementHeldByAScriptOutlivesItsLayer) {
    std::vector<uint32_t> deaths;
    KVUI_LAYER* layer = MakeLayer(200, 100);
    COMMON* parent = AddElement(*layer);
    auto* element = new MORTAL_ELEMENT(layer, &deaths);
    element->SetNameAtom(1009);
    element->SetParent(parent);
    element->AttachToElement(parent);
    layer->AddChild(element);
    // The layer took over the reference from creation, so without this one the element would die
    // with the layer.
    element->AddRef();   // the script's reference
    layer->Release();
    EXPECT_TRUE(deaths.empty());
    EXPECT_EQ(element->GetOwnerLayer(), nullptr);
    EXPECT_TRUE(element->IsReleased());
    EXPECT_EQ(element->GetParent(), nullptr);   // its parent element died with the layer
    // Changes of the orphan reach no layer and no dead parent.
    EXPECT_TRUE(element->IsVisible());
    EXPECT_TRUE(element->IsEnabled());
    // The owner layer is null by now, so each of these calls has to manage without one.
    element->SetPhase(3);
    element->SetPosition(5, 5);
    element->Invalidate();
    element->Release();
    EXPECT_EQ(deaths, (std::vector<uint32_t>{1009}));
}

}  // namespace
}  // namespace ui_registries_test
