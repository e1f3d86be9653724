/*
 * Checks what the screen's layer factory makes from a type name and how the resulting layers
 * behave in scripts, focus, events and properties. Layers come either bare from CreateLayer or
 * placed in the screen by CreateAndAttachLayer, and the tests differ in who then owns them: the
 * fixture's list, or the screen's global namespace. The namespace tests follow lifetimes through
 * weak references, releasing the UI first and the screen after it. The rest run the types through
 * tables of cases and compare ids, capabilities and flags.
 */
#include <gtest/gtest.h>

#include "basic/atom_table.h"
#include "basic/held_object.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/vector_layer_fixture.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/element_atoms.h"
#include "ui/elements/property_table.h"
#include "ui/elements/ui_event.h"
#include "ui/elements/weak_object_ref.h"
#include "ui/screen/layers/layer_type_atoms.h"
#include "ui/screen/layers/menu_layer.h"
#include "ui/screen/layers/simple_layers.h"
#include "ui/screen/screen_atoms.h"

#include <memory>
#include <vector>

namespace layer_types_test {

// Adds creation by type name to the vector layer fixture. Layers made here are not attached to the
// screen, so the fixture's list is what keeps them until the test ends.
class LayerTypesTest : public screen_test::VECTOR_LAYER_TEST {
protected:
    // A layer of the type the factory makes, held by the fixture.
    KVUI_LAYER* Create(const char* type) {
        KVUI_OBJECT* made = screen->CreateLayer(Atom(type), 0, nullptr);
        // An unknown type gives null, and nothing may then be added to the list; tests use this
        // null to check for refused names.
        if (made == nullptr) return nullptr;
        auto* layer = static_cast<KVUI_LAYER*>(made);
        layers.emplace_back(layer);
        return layer;
    }
};

TEST_F(LayerTypesTest, TheFactoryMakesTheThreeTypesAndNothingElse) {
    KVUI_LAYER* solid = Create("SOLID");
    KVUI_LAYER* vector = Create("VECTOR");
    KVUI_LAYER* disable = Create("DISABLE");
    // Create returns the base type through a static cast, so only a dynamic cast can show which
    // class the factory really made.
    ASSERT_NE(dynamic_cast<SOLID_UI_LAYER*>(solid), nullptr);
    ASSERT_NE(dynamic_cast<VECTOR_LAYER*>(vector), nullptr);
    ASSERT_NE(dynamic_cast<DISABLE_LAYER*>(disable), nullptr);
    EXPECT_EQ(solid->GetKind(), KVUI_LAYER::KIND);
    // These names begin like the known types PIXEL and MENU, so they show that a type has to match
    // as a whole. Atom 0, no name at all, is refused too.
    EXPECT_EQ(Create("PIXELATED"), nullptr);
    EXPECT_EQ(Create("MENU_LIST"), nullptr);
    EXPECT_EQ(screen->CreateLayer(0, 0, nullptr), nullptr);

    EXPECT_FALSE(solid->TakesPartInFocus());
    EXPECT_TRUE(vector->TakesPartInFocus());
    EXPECT_FALSE(disable->TakesPartInFocus());
    EXPECT_FALSE(vector->SwallowsEvents());
    // The disabling layer takes no focus yet swallows events, while a vector layer does the
    // opposite.
    EXPECT_TRUE(disable->SwallowsEvents());
}

TEST_F(LayerTypesTest, EveryLayerTypeDeclaresGetVisibilityAndEnablingOnly) {
    for (const char* type : {"SOLID", "VECTOR", "DISABLE", "PIXEL", "MENU", "COMPOSITE"}) {
        SCOPED_TRACE(type);
        KVUI_LAYER* layer = Create(type);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(layer->QueryCapability(Atom("GET")), DYNAMIC_OBJECT::CAN_CALL);
        EXPECT_EQ(layer->QueryCapability(Atom("ISVISIBLE")), DYNAMIC_OBJECT::CAN_READ);
        EXPECT_EQ(layer->QueryCapability(Atom("ISENABLED")), DYNAMIC_OBJECT::CAN_READ);
        // Show exists as a C++ method but is not offered to scripts, so it is answered just like
        // an unknown name.
        EXPECT_EQ(layer->QueryCapability(Atom("SHOW")), DYNAMIC_OBJECT::NOT_DECLARED);
        EXPECT_EQ(layer->QueryCapability(Atom("no_such_member")), DYNAMIC_OBJECT::NOT_DECLARED);
    }
    // A plain UI object has no GET.
    HELD_OBJECT<KVUI_OBJECT> plain(new KVUI_OBJECT(6));
    // Visibility comes with the plain UI object, which has no GET; that member is added by the
    // layer.
    EXPECT_EQ(plain->QueryCapability(Atom("ISVISIBLE")), DYNAMIC_OBJECT::CAN_READ);
    EXPECT_EQ(plain->QueryCapability(Atom("GET")), DYNAMIC_OBJECT::NOT_DECLARED);
}

TEST_F(LayerTypesTest, AnAttachedLayerIsNamedAndCoversTheDisplay) {
    // The display size is set before attaching, because the new layer takes its size from it: 320
    // by 240 at position 0, 0.
    gui->width = 320;
    gui->height = 240;
    const struct {
        const char* type;
        uint32_t name;
        // Whether a layer is expected at all. An unnamed layer, atom 0, is still made; only the
        // unknown type is refused.
        bool made;
    } cases[] = {{"SOLID", Atom("first"), true}, {"VECTOR", 0, true}, {"NO_SUCH_TYPE", Atom("none"), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        KVUI_OBJECT* made = screen->CreateAndAttachLayer(Atom(c.type), c.name, nullptr);
        ASSERT_EQ(made != nullptr, c.made);
        if (made == nullptr) continue;
        auto* layer = static_cast<KVUI_LAYER*>(made);
        // The caller owns the creation reference of an attached layer as well, so it goes to the
        // fixture's list.
        layers.emplace_back(layer);
        EXPECT_EQ(layer->GetNameAtom(), c.name);
        const KVLAYER* graphic = layer->GetGraphicLayer();
        EXPECT_EQ(graphic->GetPosition().x, 0);
        EXPECT_EQ(graphic->GetPosition().y, 0);
        EXPECT_EQ(graphic->GetSize().width, 320);
        EXPECT_EQ(graphic->GetSize().height, 240);
    }
}

TEST_F(LayerTypesTest, AnAttachedLayerHasTheScreenAsParentAndItsNamespace) {
    HELD_OBJECT<KVUI_NAMESPACE> own(new KVUI_NAMESPACE(nullptr));
    const struct {
        const char* what;
        KVUI_NAMESPACE* given;
        // The namespace the layer must report: the given one, or the screen's current namespace
        // when none is given.
        KVUI_NAMESPACE* recorded;
    } cases[] = {{"given", own.get(), own.get()}, {"none given", nullptr, screen->GetCurrentNamespace()}};
    ASSERT_NE(screen->GetCurrentNamespace(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KVUI_OBJECT* made = screen->CreateAndAttachLayer(Atom("VECTOR"), Atom("placed"), c.given);
        ASSERT_NE(made, nullptr);
        auto* layer = static_cast<KVUI_LAYER*>(made);
        layers.emplace_back(layer);
        EXPECT_EQ(layer->GetParent(), screen.get());
        EXPECT_EQ(layer->GetNamespace(), c.recorded);
    }
}

// Attached layers as the loader leaves them: each named in the global
// namespace, with named elements that live there too.
class AttachedLayersTest : public LayerTypesTest {
protected:
    KVUI_LAYER* Attach(const char* name) {
        auto* layer = static_cast<KVUI_LAYER*>(screen->CreateAndAttachLayer(Atom("VECTOR"), Atom(name), nullptr));
        if (layer == nullptr) return nullptr;
        // The namespace becomes the owner here, so unlike the layers from Create this one must not
        // enter the fixture's list; its one reference would be released twice.
        screen->GetGlobalNamespace()->AddChild(layer);   // takes the creation reference
        Watch(layer);
        return layer;
    }
    COMMON* AddNamed(KVUI_LAYER& layer, const char* name) {
        COMMON* element = AddElement(layer, 0, 0, 10, 10);
        element->SetNameAtom(Atom(name));
        // The layer already holds the element, and the namespace takes over a reference when it
        // adds a child. Without this extra one, both would release the same reference.
        element->AddRef();
        screen->GetGlobalNamespace()->AddChild(element);
        Watch(element);
        return element;
    }
    // Follows an object without keeping it alive. Each weak reference has its own allocation, so
    // it stays at one address while the vector grows.
    void Watch(DYNAMIC_OBJECT* object) {
        watched.push_back(std::make_unique<WEAK_OBJECT_REF>());
        watched.back()->Set(object);
    }
    // Counts the watched objects that still exist; a weak reference answers null once its object
    // is gone.
    int32_t Alive() const {
        int32_t alive = 0;
        for (const auto& watch : watched) alive += watch->Get() != nullptr ? 1 : 0;
        return alive;
    }
    std::vector<std::unique_ptr<WEAK_OBJECT_REF>> watched;
};

TEST_F(AttachedLayersTest, ReleasingTheUiLetsGoOfEveryLayerWhileItsElementsLeaveTheNamespace) {
    // Names on both sides of the layers' own, so elements leave the
    // namespace from before and after the layer being released.
    const char* const names[][3] = {{"b_layer", "a_first", "z_first"},
                                    {"m_layer", "c_second", "y_second"},
                                    {"x_layer", "d_third", "w_third"}};
    for (const auto& set : names) {
        KVUI_LAYER* layer = Attach(set[0]);
        ASSERT_NE(layer, nullptr);
        AddNamed(*layer, set[1]);
        AddNamed(*layer, set[2]);
        layer->Show();
    }
    // Three layers with two elements each, 3 + 6 = 9, all alive before the release.
    ASSERT_EQ(Alive(), 9);
    ASSERT_EQ(screen->GetShownLayers().size(), 3u);
    // Letting go of a layer also takes its elements out of the namespace, so the list of children
    // changes while it is being emptied. Nothing may be skipped or released twice on the way.
    screen->ReleaseUi();
    EXPECT_EQ(Alive(), 0);
    EXPECT_EQ(screen->GetGlobalNamespace()->GetChildCount(), 0);
    EXPECT_TRUE(screen->GetAllLayers().empty());
}

TEST_F(AttachedLayersTest, ALayerThatOutlivesTheScreenNoLongerReachesItsNamespace) {
    KVUI_LAYER* layer = Attach("kept");
    ASSERT_NE(layer, nullptr);
    // The held object takes over a reference instead of adding one, so this one is made for it. It
    // keeps the layer alive after the namespace has released its own.
    layer->AddRef();
    HELD_OBJECT<KVUI_LAYER> kept(layer);
    AddNamed(*layer, "kept_element");
    screen->ReleaseUi();
    // The layer still holds its element; the namespace let both go.
    EXPECT_EQ(Alive(), 2);
    EXPECT_EQ(screen->GetGlobalNamespace()->GetChildCount(), 0);
    screen.reset();
    // The layer must have forgotten the namespace when the screen went; a pointer left behind
    // would be used when its children are removed below.
    EXPECT_EQ(layer->GetNamespace(), nullptr);
    // Its children go without the namespace that is gone.
    kept.reset();
    EXPECT_EQ(Alive(), 0);
}

TEST_F(LayerTypesTest, ScriptsCreateAVectorLayerThroughTheScreen) {
    VARIANT_ARRAY stack;
    // The name comes first and the type second. The type is in lower case here and still yields a
    // vector layer.
    stack.AddEmpty()->SetString("scroller");
    stack.AddEmpty()->SetString("vector");
    EXPECT_EQ(Call(ATOM_SCREEN_CREATE, stack), 1);
    // The test has no reference of its own; a layer created by a script is found by name in the
    // global namespace.
    DYNAMIC_OBJECT* made = screen->GetGlobalNamespace()->FindChild(Atom("scroller"), false);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(dynamic_cast<VECTOR_LAYER*>(made), nullptr);
}

TEST_F(LayerTypesTest, ColorSetsTheSolidFill) {
    auto* solid = static_cast<SOLID_UI_LAYER*>(Create("SOLID"));
    // Only the low 16 bits are kept: 0x7F81F loses its leading 7 and becomes 0xF81F.
    SetInt(*solid, "COLOR", 0x7F81F);
    EXPECT_EQ(solid->GetSolidLayer().GetColor(), 0xF81F);
    // Other properties are the base layer's.
    SetInt(*solid, "X", 12);
    EXPECT_EQ(solid->GetGraphicLayer()->GetPosition().x, 12);
    // COLOR is the table's one entry, under its fixed id.
    const PROPERTY_TABLE<SOLID_UI_LAYER>& table = SOLID_UI_LAYER::Properties();
    ASSERT_EQ(1u, table.GetCount());
    EXPECT_STREQ("COLOR", table.At(0).name);
    EXPECT_EQ(ATOM_EL_COLOR, Atom("COLOR"));
    // Compares addresses: finding by id must lead to the very entry in the table, not to one that
    // merely looks alike.
    EXPECT_EQ(&table.At(0), table.Find(ATOM_EL_COLOR));
}

TEST_F(LayerTypesTest, TheTypesKeepTheirFixedIdsWhenLayersAreMade) {
    const struct {
        const char* type;
        uint32_t id;
    } types[] = {{"DISABLE", ATOM_LAYER_DISABLE}, {"SOLID", ATOM_LAYER_SOLID},   {"PIXEL", ATOM_LAYER_PIXEL},
                 {"VECTOR", ATOM_LAYER_VECTOR},   {"MENU", ATOM_LAYER_MENU},     {"COMPOSITE", ATOM_LAYER_COMPOSITE}};
    for (const auto& t : types) {
        SCOPED_TRACE(t.type);
        EXPECT_EQ(t.id, GetGlobalAtomTable()->Find(t.type));
        KVUI_LAYER* layer = Create(t.type);
        ASSERT_NE(nullptr, layer);
        // Asked a second time because making the layer looks the name up too, and that must not
        // move it to another id.
        EXPECT_EQ(t.id, GetGlobalAtomTable()->Find(t.type));
    }
    // A menu and a composite tell their type by its id.
    EXPECT_EQ(ATOM_LAYER_MENU, static_cast<MENU_LAYER*>(Create("MENU"))->GetTypeAtom());
    // Menu and composite share one class, so a cast cannot tell them apart and the type atom has
    // to.
    EXPECT_EQ(ATOM_LAYER_COMPOSITE, static_cast<MENU_LAYER*>(Create("COMPOSITE"))->GetTypeAtom());
}

TEST_F(LayerTypesTest, ADisableLayerSwallowsEveryEventAndRunsNoHandler) {
    KVUI_LAYER* disable = Create("DISABLE");
    int32_t runs = 0;
    // The handlers would raise the counter if they ran, so the final 0 means the events were
    // stopped before reaching any of them.
    for (const char* attribute : {"ONCLICK", "ONRELEASE", "ONDRAGOVER", "ONDROP"}) {
        GiveHandler(*disable, attribute, &runs);
    }
    const uint8_t types[] = {UI_EVENT_MOVE,     UI_EVENT_PRESS,     UI_EVENT_RELEASE, UI_EVENT_CANCEL,
                             UI_EVENT_DRAGOVER, UI_EVENT_DROP,      1,                2};
    for (uint8_t type : types) {
        UI_EVENT event;
        event.type = type;
        event.flags = 0x40000000;
        disable->HandleEvent(event);
        // Stopped but not cancelled, for each type in the list. The type is converted to int
        // because a uint8_t would be printed as a character.
        EXPECT_NE(event.flags & UI_EVENT::STOPPED, 0u) << int(type);
        EXPECT_EQ(event.flags & UI_EVENT::CANCELED, 0u) << int(type);
    }
    EXPECT_EQ(runs, 0);
}

}  // namespace layer_types_test
