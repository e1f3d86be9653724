// The one tag table of the program: every tag a UI file, a layer's TYPE or
// a script names is found under its kind (element, layer type, top-level
// definition) and under no other, with the creator of its own class; a
// name repeated within a kind keeps its first entry, and the program's own
// entries repeat none. The tags below are every one the bundled skin and
// the tests' UI files use, and the rest of each kind.
#include "ui/elements/element_type_table.h"

#include "tests/ui/lists/container_test_support.h"
#include "ui/elements/button/button.h"
#include "ui/elements/button/key_button.h"
#include "ui/elements/button/push_button.h"
#include "ui/elements/canvas/canvas.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/slider/slider.h"
#include "ui/elements/sprite/sprite_element.h"
#include "ui/elements/sprite/vector_sprite.h"
#include "ui/elements/text/text_element.h"
#include "ui/lists/containers/container_element_types.h"
#include "ui/lists/containers/wheel.h"
#include "ui/lists/members/member_element_types.h"
#include "ui/screen/ui_observer.h"

#include <gtest/gtest.h>

#include <string>

namespace tag_table_test {

using namespace container_test;

DYNAMIC_OBJECT* MakeNoElement(KVUI_LAYER&, uint32_t) { return nullptr; }
KVUI_OBJECT* MakeFirstLayer(uint32_t) { return nullptr; }
KVUI_OBJECT* MakeSecondLayer(uint32_t) { return nullptr; }

// A layer type entered twice: the first entry linked must win. A name of
// two kinds: each kind keeps its own.
ELEMENT_TYPE_ENTRY g_firstLayer("TAG_TABLE_TEST_LAYER", &MakeFirstLayer);
ELEMENT_TYPE_ENTRY g_secondLayer("TAG_TABLE_TEST_LAYER", &MakeSecondLayer);
ELEMENT_TYPE_ENTRY g_sharedElement("TAG_TABLE_TEST_SHARED", &MakeNoElement);
ELEMENT_TYPE_ENTRY g_sharedLayer("TAG_TABLE_TEST_SHARED", &MakeSecondLayer);

struct CASE {
    const char* tag;
    TAG_KIND kind;
    ELEMENT_CREATOR creator;   // element tags: the creator, null when not exported
};

const CASE kCases[] = {
    {"DIV", TAG_KIND::ELEMENT, nullptr},
    {"SPACER", TAG_KIND::ELEMENT, nullptr},
    {"TEXT", TAG_KIND::ELEMENT, &CreateTextElement},
    {"SPRITE", TAG_KIND::ELEMENT, &CreateSpriteElement},
    {"VSPRITE", TAG_KIND::ELEMENT, &CreateVectorSpriteElement},
    {"BUTTON", TAG_KIND::ELEMENT, &CreateButtonElement},
    {"PUSHBUTTON", TAG_KIND::ELEMENT, &CreatePushButtonElement},
    {"RADIO", TAG_KIND::ELEMENT, &CreateRadioElement},
    {"CHECKBOX", TAG_KIND::ELEMENT, &CreateCheckbox},
    {"INPUTTEXT", TAG_KIND::ELEMENT, &CreateInputTextElement},
    {"KEYBUTTON", TAG_KIND::ELEMENT, &CreateKeyButtonElement},
    {"SLIDER", TAG_KIND::ELEMENT, &CreateSliderElement},
    {"CANVAS", TAG_KIND::ELEMENT, &CreateCanvasElement},
    {"GRID", TAG_KIND::ELEMENT, &CreateGridElement},
    {"TABLE", TAG_KIND::ELEMENT, &CreateGridElement},
    {"BOX", TAG_KIND::ELEMENT, &CreateBoxElement},
    {"HBOX", TAG_KIND::ELEMENT, &CreateBoxElement},
    {"VBOX", TAG_KIND::ELEMENT, &CreateBoxElement},
    {"ALIGNER", TAG_KIND::ELEMENT, &CreateAlignerElement},
    {"DIRDISTALIGNER", TAG_KIND::ELEMENT, &CreateDirDistAlignerElement},
    {"USE_LAYER", TAG_KIND::ELEMENT, &CreateUseLayerElement},
    {"HSMARTSCROLL", TAG_KIND::ELEMENT, &CreateSmartScrollElement},
    {"VSMARTSCROLL", TAG_KIND::ELEMENT, &CreateSmartScrollElement},
    {"WHEEL", TAG_KIND::ELEMENT, &CreateWheelElement},
    {"DYNAMICELEMENT", TAG_KIND::ELEMENT, &CreateDynamicElement},
    {"LIST2", TAG_KIND::ELEMENT, nullptr},
    {"OBSERVER", TAG_KIND::ELEMENT, &CreateLayerObserver},
    {"SOLID", TAG_KIND::LAYER, nullptr},
    {"VECTOR", TAG_KIND::LAYER, nullptr},
    {"PIXEL", TAG_KIND::LAYER, nullptr},
    {"DISABLE", TAG_KIND::LAYER, nullptr},
    {"MENU", TAG_KIND::LAYER, nullptr},
    {"COMPOSITE", TAG_KIND::LAYER, nullptr},
    {"VAR", TAG_KIND::DEFINITION, nullptr},
    {"LAYER", TAG_KIND::DEFINITION, nullptr},
    {"state", TAG_KIND::DEFINITION, nullptr},
    {"OBSERVER", TAG_KIND::DEFINITION, nullptr},
    {"userlist", TAG_KIND::DEFINITION, nullptr},
    {"dict", TAG_KIND::DEFINITION, nullptr},
    {"list", TAG_KIND::DEFINITION, nullptr},
    {"views", TAG_KIND::DEFINITION, nullptr},
    {"EVENT", TAG_KIND::DEFINITION, nullptr},
};

bool Has(TAG_KIND kind, const char* tag) {
    for (const CASE& c : kCases) {
        if (c.kind == kind && std::string(c.tag) == tag) return true;
    }
    return false;
}

TEST(TagTable, EveryTagIsFoundUnderItsKindAndNoOther) {
    // Built from the static entries, as the program's table is.
    const ELEMENT_TYPE_TABLE table = BuildElementTypeTable();
    const ELEMENT_TYPE_TABLE& program = GetElementTypeTable();
    for (const CASE& c : kCases) {
        SCOPED_TRACE(c.tag);
        const uint32_t atom = Atom(c.tag);
        const ELEMENT_TYPE_ENTRY* entry = table.FindEntry(c.kind, atom);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, c.kind);
        EXPECT_EQ(entry->atom, atom);
        switch (c.kind) {
        case TAG_KIND::ELEMENT: EXPECT_NE(program.Find(atom), nullptr); break;
        case TAG_KIND::LAYER: EXPECT_NE(program.FindLayer(atom), nullptr); break;
        case TAG_KIND::DEFINITION: EXPECT_NE(program.FindDefinition(atom), nullptr); break;
        }
        EXPECT_EQ(table.Find(atom) != nullptr, c.kind == TAG_KIND::ELEMENT || Has(TAG_KIND::ELEMENT, c.tag));
        EXPECT_EQ(table.FindLayer(atom) != nullptr, c.kind == TAG_KIND::LAYER);
        EXPECT_EQ(table.FindDefinition(atom) != nullptr,
                  c.kind == TAG_KIND::DEFINITION || Has(TAG_KIND::DEFINITION, c.tag));
        if (c.creator != nullptr) {
            EXPECT_EQ(table.Find(atom), c.creator);
        }
    }
    // Tags that share a class share the creator.
    EXPECT_EQ(table.Find(Atom("DIV")), table.Find(Atom("SPACER")));
    // Names of no kind are found under none.
    for (const char* tag : {"T", "CARD", "uselayer", "DEFINE_ELEMENT", "PIXELATED"}) {
        EXPECT_EQ(table.Find(Atom(tag)), nullptr) << tag;
        EXPECT_EQ(table.FindLayer(Atom(tag)), nullptr) << tag;
        EXPECT_EQ(table.FindDefinition(Atom(tag)), nullptr) << tag;
    }
}

TEST(TagTable, ARepeatedNameKeepsItsFirstEntryWithinAKindAndTheProgramRepeatsNone) {
    const ELEMENT_TYPE_TABLE table = BuildElementTypeTable();
    const uint32_t repeated = Atom("TAG_TABLE_TEST_LAYER");
    EXPECT_EQ(table.FindEntry(TAG_KIND::LAYER, repeated), &g_firstLayer);
    EXPECT_EQ(table.FindLayer(repeated), &MakeFirstLayer);
    EXPECT_EQ(g_secondLayer.atom, repeated);

    const uint32_t shared = Atom("TAG_TABLE_TEST_SHARED");
    EXPECT_EQ(table.Find(shared), &MakeNoElement);
    EXPECT_EQ(table.FindLayer(shared), &MakeSecondLayer);
    EXPECT_EQ(table.FindDefinition(shared), nullptr);

    // This file's second layer entry is the only one left out.
    EXPECT_EQ(table.GetRepeatedCount(), 1);
    // Entering an entry again changes nothing and counts it.
    ELEMENT_TYPE_TABLE copy = table;
    EXPECT_FALSE(copy.RegisterEntryFirst(g_secondLayer));
    EXPECT_EQ(copy.FindLayer(repeated), &MakeFirstLayer);
    EXPECT_EQ(copy.GetRepeatedCount(), 2);
}

}  // namespace tag_table_test
