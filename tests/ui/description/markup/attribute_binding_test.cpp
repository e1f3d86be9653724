// The attribute applier over plain values and compiled expressions: bound
// attributes become property bindings that follow the models they read.
#include "basic/variant.h"
#include "tests/ui/description/expressions/binding_fixture.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/markup/attribute_applier.h"

#include <gtest/gtest.h>

#include <vector>

namespace attribute_binding_test {
namespace {

using binding_test::Compile;
using binding_test::HEIGHT;
using binding_test::WIDTH;
using AttributeBindingTest = binding_test::BindingFixture;

TEST_F(AttributeBindingTest, AttributeListAppliesEveryCellInOrder) {
    std::vector<ATTRIBUTE_CELL> cells(3);
    cells[0].atom = WIDTH;
    cells[0].value.SetInt(1);
    cells[1].atom = WIDTH;
    cells[1].value.SetInt(2);
    cells[2].atom = HEIGHT;
    cells[2].value.Reset(VT_CODE);
    cells[2].value.SetPayload(reinterpret_cast<uintptr_t>(Compile("%bind.c + 1")));
    ATTRIBUTE_APPLIER applier(nullptr, target_);
    ApplyAttributeList(applier, cells.data(), int32_t(cells.size()));
    EXPECT_EQ(target_->sets, 2);   // the repeated atom twice, the binding not yet subscribed
    EXPECT_EQ(target_->Show(WIDTH), "2");
    ASSERT_NE(GetPropertyBinding(target_, HEIGHT), nullptr);
    EXPECT_EQ(GetPropertyBinding(target_, WIDTH), nullptr);

    GetPropertyBindings()->SubscribeAll(target_);
    EXPECT_EQ(target_->Show(HEIGHT), "31");

    // After the object died a model change reaches nothing.
    target_->Release();
    target_ = nullptr;
    EXPECT_EQ(GetPropertyBindings()->GetObjectCount(), 0u);
    c_->Set(40);
    for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
}

TEST_F(AttributeBindingTest, AttributeCallingBuiltInsFollowsTheModelsTheyRead) {
    std::vector<ATTRIBUTE_CELL> cells(1);
    cells[0].atom = HEIGHT;
    cells[0].value.Reset(VT_CODE);
    cells[0].value.SetPayload(reinterpret_cast<uintptr_t>(Compile("observe(%bind.a), max(%bind.b, %bind.c)")));
    ATTRIBUTE_APPLIER applier(nullptr, target_);
    ApplyAttributeList(applier, cells.data(), int32_t(cells.size()));
    GetPropertyBindings()->SubscribeAll(target_);
    EXPECT_EQ(target_->Show(HEIGHT), "30");
    b_->Set(50);
    EXPECT_EQ(target_->Show(HEIGHT), "50");
    const int sets = target_->sets;
    a_->Set(9);   // only observed, yet the binding evaluates again
    EXPECT_EQ(target_->sets, sets + 1);
    for (ATTRIBUTE_CELL& cell : cells) cell.value.Clear();
}

}  // namespace
}  // namespace attribute_binding_test
