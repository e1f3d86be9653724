// Property and value bindings over compiled expressions and models, and the
// binding of properties to model texts.
#include "basic/value_object.h"
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/value_models.h"
#include "tests/ui/description/expressions/binding_fixture.h"
#include "ui/description/expressions/expression_binding.h"
#include "ui/description/expressions/property_bindings.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace expression_binding_test {
namespace {

using binding_test::Compile;
using binding_test::TARGET_OBJECT;
using binding_test::WIDTH;

class ExpressionBindingTest : public binding_test::BindingFixture {
protected:
    // Returns a binding from target_'s WIDTH to the compiled text, still detached, so nothing is
    // evaluated or stored until the test attaches it. Compile may give null, which is passed on as
    // no expression. The reference from Compile is dropped here, and the binding goes on working
    // with the code after that.
    std::unique_ptr<PROPERTY_BINDING> Bind(const std::string& text) {
        auto binding = std::make_unique<PROPERTY_BINDING>(target_, WIDTH);
        VARIANT_LIST* code = Compile(text);
        binding->SetExpression(code, nullptr, false);
        if (code != nullptr) code->Release();
        return binding;
    }
    // As a set, so that the order in which the models were read does not matter to a comparison.
    static std::set<IMODEL*> Watched(const EXPRESSION_BINDING& binding) {
        return std::set<IMODEL*>(binding.GetModels().begin(), binding.GetModels().end());
    }
};

// Each evaluation replaces the set of watched models by those it read. With a_ at 1 the result is
// b_'s 20 and c_ is not watched; when a_ goes to 0, the change itself causes the new evaluation
// that stores 30 and swaps b_ for c_.
TEST_F(ExpressionBindingTest, ConditionalWatchesOnlyTheBranchItRead) {
    a_->Set(1);
    std::unique_ptr<PROPERTY_BINDING> binding = Bind("%bind.a ? %bind.b : %bind.c");
    EXPECT_EQ(target_->Show(WIDTH), "unset");   // made detached
    binding->Attach();
    EXPECT_EQ(target_->Show(WIDTH), "20");
    EXPECT_EQ(Watched(*binding), (std::set<IMODEL*>{a_, b_}));

    a_->Set(0);
    EXPECT_EQ(target_->Show(WIDTH), "30");
    EXPECT_EQ(Watched(*binding), (std::set<IMODEL*>{a_, c_}));
    // Counting the stores shows more than the value would: a needless evaluation would store 30
    // again and go unnoticed.
    const int sets = target_->sets;
    b_->Set(21);   // no longer watched
    EXPECT_EQ(target_->sets, sets);
    c_->Set(31);
    EXPECT_EQ(target_->Show(WIDTH), "31");

    binding->Detach();
    EXPECT_TRUE(binding->GetModels().empty());
    // Once detached, the binding no longer hears of c_, and the property keeps the last value
    // stored.
    c_->Set(32);
    EXPECT_EQ(target_->Show(WIDTH), "31");
}

// One resulting value is stored as it is, while several are stored together as a list, which Show
// gives as its count, so "[2]" stands for two values. A path without a model stores nil.
TEST_F(ExpressionBindingTest, StoresOneValueAListOrNil) {
    a_->Set(5);
    struct CASE {
        const char* text;
        const char* stored;
    };
    const CASE cases[] = {
        {"%bind.a", "5"},
        {"%bind.a, %bind.b", "[2]"},
        {"%bind.missing", "nil"},
    };
    for (const CASE& c : cases) {
        std::unique_ptr<PROPERTY_BINDING> binding = Bind(c.text);
        binding->Attach();
        EXPECT_EQ(target_->Show(WIDTH), c.stored) << c.text;
    }
}

// Each move from detached to attached evaluates and stores once, even for a constant text that
// watches no model: the second Attach in a row adds nothing, but the one after Detach brings the
// count to 2.
TEST_F(ExpressionBindingTest, DetachAndAttachEvaluateAgain) {
    std::unique_ptr<PROPERTY_BINDING> binding = Bind("1 + 2");
    binding->Attach();
    binding->Attach();   // attached already: nothing
    EXPECT_EQ(target_->sets, 1);
    EXPECT_EQ(target_->Show(WIDTH), "3");
    binding->Detach();
    binding->Attach();
    EXPECT_EQ(target_->sets, 2);
}

// The type of the variant picks the binding: a model path follows the model, code is evaluated,
// and a plain number gives no binding at all. Each binding is destroyed before the next one is
// made on the same variable, so only one writes to it at a time.
TEST_F(ExpressionBindingTest, ValueBindingFollowsItsModelOrExpression) {
    VALUE_OBJECT* variable = new VALUE_OBJECT();
    VARIANT path;
    path.SetString("bind.b", VT_MODEL_PATH);
    std::unique_ptr<VALUE_BINDING> byModel = CreateValueBinding(path, variable, nullptr, false);
    ASSERT_NE(byModel, nullptr);
    byModel->Attach();
    EXPECT_EQ(variable->GetValue().AsInt(), 20);
    b_->Set(22);
    EXPECT_EQ(variable->GetValue().AsInt(), 22);
    byModel.reset();

    VARIANT code;
    code.Reset(VT_CODE);
    // The reference from Compile goes into the cell, so there is no Release for the list here;
    // code.Clear() at the end is the matching call.
    code.SetPayload(reinterpret_cast<uintptr_t>(Compile("%bind.c * 2")));
    std::unique_ptr<VALUE_BINDING> byExpression = CreateValueBinding(code, variable, nullptr, false);
    ASSERT_NE(byExpression, nullptr);
    byExpression->Attach();
    EXPECT_EQ(variable->GetValue().AsInt(), 60);
    byExpression.reset();

    VARIANT number;
    number.SetInt(4);
    EXPECT_EQ(CreateValueBinding(number, variable, nullptr, false), nullptr);
    path.Clear();
    code.Clear();
    variable->Release();
}

// The binding is never attached: its cells are evaluated straight into result, so no model is
// watched and the target is not written. For a list the value column holds the number of items,
// and for nil it is not looked at.
TEST_F(ExpressionBindingTest, EvaluatesCellsOnceWithoutWatching) {
    struct CASE {
        const char* text;
        uint8_t type;
        int32_t value;
    };
    const CASE cases[] = {{"", VT_NIL, 0}, {"%bind.b + 1", VT_INT, 21}, {"1, 2", VT_LIST, 2}};
    for (const CASE& c : cases) {
        std::unique_ptr<PROPERTY_BINDING> binding = Bind(c.text);
        VARIANT result;
        EvaluateBindingCells(*binding, result);
        EXPECT_EQ(result.GetType(), c.type) << c.text;
        if (c.type == VT_INT) {
            EXPECT_EQ(result.AsInt(), c.value);
        } else if (c.type == VT_LIST) {
            EXPECT_EQ(int32_t(result.GetList()->count), c.value);
        }
        EXPECT_TRUE(binding->GetModels().empty()) << c.text;
        EXPECT_EQ(target_->sets, 0);
        result.Clear();
    }
}

// Nil and a path without a model store the fallback 7 at once. A path to a model registers a
// binding, which writes nothing before SubscribeAll, hence "unset". A "model_exists:" text is
// answered on the spot with 1 or 0 and does not follow later changes.
TEST_F(ExpressionBindingTest, BindPropertyToModelTexts) {
    constexpr int32_t FALLBACK = 7;
    a_->Set(9);
    struct CASE {
        const char* name;
        VARIANT value;
        const char* stored;   // right after binding
        bool bound;           // a binding is registered
    };
    std::vector<CASE> cases(7);
    cases[0] = {"empty text", {}, "7", false};
    cases[0].value.SetString("");
    cases[1] = {"empty wide text", {}, "7", false};
    cases[1].value.SetWString(u"");
    cases[2] = {"nil", {}, "7", false};
    cases[3] = {"missing model", {}, "7", false};
    cases[3].value.SetString("bind.missing", VT_MODEL_PATH);
    cases[4] = {"model", {}, "unset", true};
    cases[4].value.SetString("bind.a", VT_MODEL_PATH);
    cases[5] = {"existing model", {}, "1", false};
    cases[5].value.SetString("model_exists:bind.a");
    cases[6] = {"absent model", {}, "0", false};
    cases[6].value.SetWString(u"model_exists:bind.nothing");
    for (CASE& c : cases) {
        TARGET_OBJECT* object = new TARGET_OBJECT();
        BindPropertyToModel(object, c.value, WIDTH, FALLBACK);
        EXPECT_EQ(object->Show(WIDTH), c.stored) << c.name;
        EXPECT_EQ(GetPropertyBinding(object, WIDTH) != nullptr, c.bound) << c.name;
        GetPropertyBindings()->SubscribeAll(object);
        // The model keeps counting up over the rows. It starts at 9 and has reached 13 when the
        // "model" row comes, so that row's binding must show 14 after this step.
        a_->Set(a_->Get() + 1);
        // A binding follows; anything else was set once and stays.
        const std::string expected = c.bound ? std::to_string(a_->Get()) : c.stored;
        EXPECT_EQ(object->Show(WIDTH), expected) << c.name;
        object->Release();
        c.value.Clear();
    }

    // Any other value leaves the property alone, but the old binding goes.
    VARIANT number;
    number.SetInt(3);
    // The loop has cleared this value, so it is set again.
    cases[4].value.SetString("bind.a", VT_MODEL_PATH);
    BindPropertyToModel(target_, cases[4].value, WIDTH, FALLBACK);
    ASSERT_NE(GetPropertyBinding(target_, WIDTH), nullptr);
    BindPropertyToModel(target_, number, WIDTH, FALLBACK);
    EXPECT_EQ(GetPropertyBinding(target_, WIDTH), nullptr);
    EXPECT_EQ(target_->Show(WIDTH), "unset");
    cases[4].value.Clear();
}

// The text becomes a condition whose truth is stored as 0 or 1. With a_ at 9 and b_ at 20 both
// sides fail and 0 is stored. The text is cleared before the first evaluation, so the binding must
// not depend on it.
TEST_F(ExpressionBindingTest, TextBindsTheConditionItNames) {
    a_->Set(9);
    VARIANT text;
    text.SetString("bind.a > 10 | bind.b = 0");
    BindPropertyToModel(target_, text, WIDTH, 7);
    text.Clear();
    auto* binding = dynamic_cast<EXPRESSION_BINDING*>(GetPropertyBinding(target_, WIDTH));
    ASSERT_NE(binding, nullptr);
    GetPropertyBindings()->SubscribeAll(target_);
    EXPECT_EQ(target_->Show(WIDTH), "0");
    a_->Set(11);
    EXPECT_EQ(target_->Show(WIDTH), "1");
    EXPECT_EQ(Watched(*binding), (std::set<IMODEL*>{a_}));   // the or needed no more
    // This evaluation reads b_ again and so watches it; without that, the change of b_ to 0 below
    // would not reach the binding.
    a_->Set(1);
    b_->Set(0);
    EXPECT_EQ(target_->Show(WIDTH), "1");
    EXPECT_EQ(Watched(*binding), (std::set<IMODEL*>{a_, b_}));
}

}  // namespace
}  // namespace expression_binding_test
