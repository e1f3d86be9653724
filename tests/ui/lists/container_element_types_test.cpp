// The element types of the layout containers: each tag makes its class in
// a layer that holds elements, and is in the program's table from its
// static entry.
#include "ui/lists/containers/container_element_types.h"

#include "tests/ui/lists/container_test_support.h"
#include "basic/implementation_registry.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/director_phase.h"
#include "ui/elements/element_type_table.h"
#include "ui/lists/containers/aligner.h"
#include "ui/lists/containers/box.h"
#include "ui/lists/containers/grid.h"
#include "ui/lists/containers/smartscroll.h"
#include "ui/lists/containers/use_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace container_element_types_test {

using namespace container_test;

// Says yes to whatever element type it is asked about, so a tag that fails in these tests does not
// fail because the layer refused its type.
class ELEMENT_HOLDING_LAYER : public KVUI_LAYER {
public:
    ELEMENT_HOLDING_LAYER() : KVUI_LAYER(nullptr) { SetShowState(1); }
    bool HoldsElements(uint32_t /*type*/) const override { return true; }
};

// The same ten tags as the cases of EachTagMakesItsClass, written out a second time. Nothing ties
// the two lists together, so a new tag has to be entered in both.
const char* const kTags[] = {"GRID",           "TABLE",     "BOX",          "HBOX",        "VBOX",
                             "ALIGNER",        "DIRDISTALIGNER", "USE_LAYER", "HSMARTSCROLL", "VSMARTSCROLL"};

TEST(ContainerElementTypes, EachTagMakesItsClass) {
    struct CASE {
        const char* tag;
        const char* className;
        // Rows with -1 are neither BOX nor SMARTSCROLL, and the value is then not compared.
        int32_t orientation;   // boxes and value elements only (1 vertical)
    };
    // Several tags share a class: TABLE makes a GRID, and HBOX is a BOX with the orientation plain
    // BOX has too. DIRDISTALIGNER and USE_LAYER report the class names ALIGNER and COMMON, so the
    // name alone cannot tell them apart and the casts further down do.
    const CASE cases[] = {
        {"GRID", "GRID", -1},       {"TABLE", "GRID", -1},     {"BOX", "BOX", BOX::HORIZONTAL},
        {"HBOX", "BOX", BOX::HORIZONTAL}, {"VBOX", "BOX", BOX::VERTICAL}, {"ALIGNER", "ALIGNER", -1},
        {"DIRDISTALIGNER", "ALIGNER", -1}, {"USE_LAYER", "COMMON", -1},
        {"HSMARTSCROLL", "SMARTSCROLL", 0}, {"VSMARTSCROLL", "SMARTSCROLL", 1},
    };
    ELEMENT_TYPE_TABLE table;
    RegisterContainerElementTypes(table);
    auto* layer = new ELEMENT_HOLDING_LAYER();
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.tag);
        DYNAMIC_OBJECT* object = InvokeTableMethod(table, Atom(c.tag), *layer);
        // An assertion rather than an expectation, because the lines below dereference the
        // pointer.
        ASSERT_NE(nullptr, object);
        auto* element = dynamic_cast<COMMON*>(object);
        ASSERT_NE(nullptr, element);
        EXPECT_EQ(layer, element->GetOwnerLayer());
        EXPECT_EQ(c.className, std::string(element->GetClassName()));
        // A tag that made the wrong class would skip this branch, but the class name check above
        // has then already failed.
        if (auto* box = dynamic_cast<BOX*>(element)) {
            EXPECT_EQ(c.orientation, box->GetOrientation());
        }
        if (auto* value = dynamic_cast<SMARTSCROLL*>(element)) {
            EXPECT_EQ(c.orientation == 1, value->IsVertical());
        }
        const std::string tag = c.tag;
        // Comparing two truth values tests both directions: the tag makes this class and no other
        // tag does. For "ALIGNER" the left side is false, so the cast has to give null.
        EXPECT_EQ(tag == "DIRDISTALIGNER", dynamic_cast<DIRDISTALIGNER*>(element) != nullptr);
        EXPECT_EQ(tag == "USE_LAYER", dynamic_cast<USE_LAYER*>(element) != nullptr);
        EXPECT_EQ(tag == "GRID" || tag == "TABLE", dynamic_cast<GRID*>(element) != nullptr);
        // The element is released before the layer, since its owner pointer leads to that layer.
        object->Release();
    }
    layer->Release();
}

TEST(ContainerElementTypes, TheProgramsTableHoldsThemAndTheUiSetUpEntersTheirWords) {
    // Each tag is in the program's table from its static entry, with the
    // creator the containers enter into a table of their own.
    const ELEMENT_TYPE_TABLE table = BuildElementTypeTable();
    ELEMENT_TYPE_TABLE own;
    RegisterContainerElementTypes(own);
    for (const char* tag : kTags) {
        // Needed beside the comparison below, which two missing entries would also pass as null
        // equals null.
        EXPECT_NE(nullptr, table.Find(Atom(tag))) << tag;
        EXPECT_EQ(own.Find(Atom(tag)), table.Find(Atom(tag))) << tag;
    }
    // Only agreement is asked of WHEEL, which is not among kTags: both tables give the same answer
    // for it.
    EXPECT_EQ(own.Find(Atom("WHEEL")), table.Find(Atom("WHEEL")));
    const IMPLEMENTATION_REGISTRY* hooks = GetImplementationRegistry(PHASE_PREPARE_FOR_UI, true);
    ASSERT_NE(nullptr, hooks);
    bool found = false;
    for (uint32_t i = 0; i < hooks->GetHookCount(); ++i) {
        // The hook is found by its function and not by its position, so other hooks of the phase
        // may come before or after it.
        if (hooks->GetHooks()[i].function != &EnterContainerElementTypes) continue;
        found = true;
        hooks->GetHooks()[i].function(nullptr);
    }
    ASSERT_TRUE(found);
}

}  // namespace container_element_types_test
