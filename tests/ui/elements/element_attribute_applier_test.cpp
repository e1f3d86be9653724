/*
 * Feeds attribute cells to an applier and looks up the result in the shared property bindings,
 * which are keyed by element and property atom. A model path creates a binding, a plain number
 * does not, and an applier without an element answers 0. The first binding is removed before the
 * number is applied, since the last lookup would otherwise find the old one.
 */
#include "ui/elements/element_attribute_applier.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "tests/ui/elements/element_test_support.h"
#include "ui/description/expressions/property_bindings.h"

#include <gtest/gtest.h>

namespace {

using element_test::AddElement;
using element_test::MakeLayer;
using element_test::RECORDING_SCREEN;

TEST(ElementAttributeApplierTest, BoundValuesBecomeTheElementsBindings) {
    RECORDING_SCREEN screen;
    KVUI_LAYER* layer = MakeLayer(100, 100);
    COMMON* element = AddElement(*layer);
    const uint32_t property = GetGlobalAtomTable()->Intern("APPLIER_TEST_VALUE", true);
    ELEMENT_ATTRIBUTE_APPLIER applier(nullptr, element);

    ATTRIBUTE_CELL path = {VARIANT(), property};
    // The VT_MODEL_PATH type is what marks this text as something to bind.
    path.value.SetString("lua.applier_test", VT_MODEL_PATH);
    EXPECT_EQ(1, applier.ApplyAttribute(path));
    EXPECT_NE(nullptr, GetPropertyBindings()->Find(element, property));
    applier.RemoveBinding(property);
    EXPECT_EQ(nullptr, GetPropertyBindings()->Find(element, property));

    // A plain value binds nothing.
    ATTRIBUTE_CELL number = {VARIANT(), property};
    number.value.SetInt(3);
    applier.ApplyAttribute(number);
    EXPECT_EQ(nullptr, GetPropertyBindings()->Find(element, property));

    ELEMENT_ATTRIBUTE_APPLIER none(nullptr, nullptr);
    EXPECT_EQ(0, none.ApplyAttribute(path));
    path.value.Clear();
    element->RemoveAllBindings();
    layer->Release();
}

}  // namespace
