// A layer's declared property values: assignment through the setter
// handler, the initial-value expression at subscription and the VALUE
// attribute.
#include <gtest/gtest.h>

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "basic/variant_list.h"
#include "basic/viewer.h"
#include "databind/value_models.h"
#include "graphics/core/kvlayer.h"
#include "tests/basic/script_object_fakes.h"
#include "tests/ui/screen/screen_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/description/parse_node.h"
#include "ui/description/scope_frame.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/elements/layer/property_value.h"

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace layer_property_value_test {

using script_fakes::RECORDING_CALLABLE;
using ui_test::Int;

// Gives the atom that nodes, attributes and properties are keyed by, so a declaration and a later
// SetProperty that spell the same name meet at the same id.
uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

// Counts the changes its model reports.
class COUNTING_VIEWER : public VIEWER {
public:
    // The counter is notified by a property value but has no model of its own, so only Update does
    // anything here.
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override { ++updates; }
    int updates = 0;
};

// A PROPERTY node under construction; its cells are freed with it.
struct PROPERTY_NODE {
    explicit PROPERTY_NODE(const char* name) {
        node.name = Word(name);
        node.tag = Word("PROPERTY");
    }
    ~PROPERTY_NODE() { ParseNode_ClearCells(node); }
    // Hands back the new cell's value for the caller to fill in place; whatever is put there
    // belongs to the node and goes when ParseNode_ClearCells runs.
    VARIANT& Add(const char* attribute) { return ParseNode_AddCell(node, Word(attribute))->value; }
    // A compiled expression that yields the number.
    void AddConstantExpression(const char* attribute, int32_t number) {
        // The expression is a list of one cell, the number itself. VT_CODE marks the payload as
        // something to evaluate, so INIT_VALUE with 12 yields 12 when it is run, not when it is
        // declared.
        VARIANT_ARRAY cells;
        cells.AddEmpty()->SetInt(number);
        VARIANT& cell = Add(attribute);
        cell.Reset(VT_CODE);
        cell.SetPayload(reinterpret_cast<uintptr_t>(cells.ToList()));
    }
    PARSE_NODE node{};
};

// Holds one layer and one recording setter through counted references, and offers raw pointers to
// both for the tests. The raw pointers are valid from SetUp until TearDown clears the references.
class LayerPropertyValueTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
        layer = new KVUI_LAYER(std::make_unique<KVLAYER>());
        // The reference is taken before the creation reference is released; the other way round
        // the layer would be destroyed at once. The setter below is handed over in the same order.
        held_.Assign(layer);
        layer->Release();
        setter = new RECORDING_CALLABLE();
        heldSetter_.Assign(setter);
        setter->Release();
    }
    // Undoes SetUp backwards: the layer goes while the element link and the screen it was made
    // under still exist.
    void TearDown() override {
        heldSetter_.Assign(nullptr);
        held_.Assign(nullptr);
        link_.reset();
        SCREEN_TEST::TearDown();
    }

    // Declares "WIDTH" with the setter handler, watched by `viewer`.
    PROPERTY_VALUE* DeclareWithSetter() {
        // The node and its cells are gone when this returns, so the declared value has to keep the
        // handler by itself. Registering the viewer does not count as an update; the tests rely on
        // the count starting at 0.
        PROPERTY_NODE declaration("WIDTH");
        declaration.Add("SETTER").SetObject(setter);
        PROPERTY_VALUE* value = layer->DeclarePropertyValue(declaration.node, nullptr);
        value->AddViewer(&viewer, false);
        return value;
    }
    // A value that holds nothing yet reads as 0 here, so a test that must tell nil from a stored 0
    // checks the type of GetHeld instead.
    int32_t Held(PROPERTY_VALUE* value) { return value->GetHeld().AsInt(); }

    KVUI_LAYER* layer = nullptr;
    RECORDING_CALLABLE* setter = nullptr;
    // Registered with the value by address, which is why each test that adds it takes it off again
    // before the layer is let go.
    COUNTING_VIEWER viewer;

private:
    DYNAMIC_OBJECT_REF held_;
    DYNAMIC_OBJECT_REF heldSetter_;
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

TEST_F(LayerPropertyValueTest, ASetterThatStoresAnotherValueWins) {
    PROPERTY_VALUE* value = DeclareWithSetter();
    // Starts at -1 so that the 0 read from the still empty value proves the handler ran.
    int32_t seenDuringCall = -1;
    setter->action = [&](CALL_ARGS& frame) {
        seenDuringCall = Held(value);
        EXPECT_EQ(frame.GetArg(0).AsInt(), 5);
        // This store is made while the guard is running, so it goes straight in. When the handler
        // returns, the outer 5 is dropped because the value has already been replaced.
        layer->SetProperty(Word("WIDTH"), Int(7));   // the handler's own value
        return 0;
    };
    layer->SetProperty(Word("WIDTH"), Int(5));
    EXPECT_EQ(seenDuringCall, 0) << "the value is not stored before the handler agrees";
    EXPECT_EQ(Held(value), 7);
    EXPECT_EQ(setter->calls.size(), 1u) << "the handler's own store does not ask it again";
    // One change only: nil to 7. The rejected 5 never reached the viewer.
    EXPECT_EQ(viewer.updates, 1);

    // A handler that stores nothing lets the value in after it returns.
    setter->action = [&](CALL_ARGS&) {
        seenDuringCall = Held(value);
        return 0;
    };
    layer->SetProperty(Word("WIDTH"), Int(9));
    // The old 7 is still held during the call; 9 replaces it only after the handler returns.
    EXPECT_EQ(seenDuringCall, 7);
    EXPECT_EQ(Held(value), 9);
    EXPECT_EQ(viewer.updates, 2);

    // Storing the value it carries (an equal one) lets it in as well.
    setter->action = [&](CALL_ARGS&) {
        // Nested store of the same number as the pending one; the result must be 11 whichever of
        // the two stores puts it there.
        layer->SetProperty(Word("WIDTH"), Int(11));
        return 0;
    };
    layer->SetProperty(Word("WIDTH"), Int(11));
    EXPECT_EQ(Held(value), 11);
    value->RemoveViewer(&viewer);
}

// A cancelling handler keeps the old value and nobody hears of the change;
// the guard is idle again afterwards, also when the handler replaced it.
TEST_F(LayerPropertyValueTest, ACancellingSetterKeepsTheOldValue) {
    PROPERTY_VALUE* value = DeclareWithSetter();
    // No action is set yet, so the handler merely records the call and 4 becomes the old value
    // that the cancel has to preserve.
    layer->SetProperty(Word("WIDTH"), Int(4));
    ASSERT_EQ(viewer.updates, 1);

    setter->action = [&](CALL_ARGS&) {
        // The cancel goes to the guard record while its handler is running, which is the only time
        // it has an effect.
        value->GetSetter()->Cancel();
        return 0;
    };
    layer->SetProperty(Word("WIDTH"), Int(8));
    EXPECT_EQ(Held(value), 4);
    EXPECT_EQ(viewer.updates, 1);
    ASSERT_NE(value->GetSetter(), nullptr);
    EXPECT_FALSE(value->GetSetter()->running);

    // Outside a handler a cancel means nothing.
    value->GetSetter()->Cancel();
    setter->action = [](CALL_ARGS&) { return 0; };
    // Shows that the idle cancel above left no mark: if it were remembered, this store would be
    // refused and the value would stay 4.
    layer->SetProperty(Word("WIDTH"), Int(6));
    EXPECT_EQ(Held(value), 6);
    EXPECT_EQ(viewer.updates, 2);

    // A handler that removes its own guard and then cancels: the record
    // lives until the handler returns, and the unguarded value is let in.
    setter->action = [&](CALL_ARGS&) {
        // The pointer is fetched before the guard is removed, because GetSetter answers null from
        // then on.
        UI_VALUE_GUARD* guard = value->GetSetter();
        value->SetSetter(nullptr);
        guard->Cancel();
        return 0;
    };
    layer->SetProperty(Word("WIDTH"), Int(2));
    EXPECT_EQ(Held(value), 2);
    EXPECT_EQ(value->GetSetter(), nullptr);
    // The four calls are for 4, 8, 6 and 2; refused values count as calls too.
    EXPECT_EQ(setter->calls.size(), 4u);
    value->RemoveViewer(&viewer);
}

TEST_F(LayerPropertyValueTest, AnEqualValueOfTheSameTypeAsksNoOne) {
    PROPERTY_VALUE* value = DeclareWithSetter();
    layer->SetProperty(Word("WIDTH"), Int(4));
    ASSERT_EQ(setter->calls.size(), 1u);
    ASSERT_EQ(viewer.updates, 1);

    // The calls column is a running total that starts at 1 from the store of 4. The same integer
    // adds nothing, 4.0 differs in type and makes it 2, and 3 differs in value and makes it 3.
    const struct {
        const char* what;
        std::function<void(VARIANT&)> make;
        size_t calls;
    } cases[] = {
        {"the same integer", [](VARIANT& v) { v.SetInt(4); }, 1},
        {"an equal double", [](VARIANT& v) { v.SetDouble(4.0); }, 2},
        {"another integer", [](VARIANT& v) { v.SetInt(3); }, 3},
    };
    for (const auto& c : cases) {
        VARIANT assigned;
        c.make(assigned);
        // Assigns to the value itself instead of going through the layer's SetProperty; the setter
        // is asked on this path as well.
        value->Assign(assigned);
        assigned.Clear();
        EXPECT_EQ(setter->calls.size(), c.calls) << c.what;
    }
    // Updates for 4, 4.0 and 3; the repeated 4 told nobody.
    EXPECT_EQ(viewer.updates, 3);
    value->RemoveViewer(&viewer);
}

TEST_F(LayerPropertyValueTest, InitValueIsStoredDirectlyWhenBindingsSubscribe) {
    PROPERTY_NODE declaration("DEPTH");
    // The setter is declared only so that its empty call list can prove the initial value went
    // around it.
    declaration.Add("SETTER").SetObject(setter);
    declaration.AddConstantExpression("INIT_VALUE", 12);
    PROPERTY_VALUE* value = layer->DeclarePropertyValue(declaration.node, nullptr);
    ASSERT_NE(value, nullptr);
    value->AddViewer(&viewer, false);
    EXPECT_EQ(value->GetHeld().GetType(), VT_NIL) << "nothing before the layer subscribes";

    layer->Show();
    EXPECT_EQ(Held(value), 12);
    EXPECT_TRUE(setter->calls.empty()) << "the initial value does not pass the setter";
    EXPECT_EQ(viewer.updates, 1);

    // Every subscription stores it again.
    layer->SetProperty(Word("DEPTH"), Int(1));
    // Hiding and showing again makes a new subscription. The expression is evaluated anew and 12
    // overwrites the 1 stored in between.
    layer->Hide();
    layer->Show();
    EXPECT_EQ(Held(value), 12);
    value->RemoveViewer(&viewer);
}

TEST_F(LayerPropertyValueTest, TheValueAttributeStoresOrBinds) {
    PROPERTY_NODE constant("TITLE");
    // A plain number is stored during the declaration, so it can be read without showing the
    // layer. A pointer to a model, as for LEVEL below, is a binding instead.
    constant.Add("VALUE").SetInt(3);
    PROPERTY_VALUE* fixed = layer->DeclarePropertyValue(constant.node, nullptr);
    EXPECT_EQ(Held(fixed), 3);
    EXPECT_EQ(fixed->GetSetter(), nullptr) << "no SETTER object and no INIT_VALUE: no record";

    INT_VALUE_MODEL model;
    model.Set(20);
    PROPERTY_NODE bound("LEVEL");
    bound.Add("VALUE").SetPointer(&model);
    PROPERTY_VALUE* following = layer->DeclarePropertyValue(bound.node, nullptr);
    EXPECT_EQ(following->GetHeld().GetType(), VT_NIL) << "a binding waits for the layer to subscribe";
    layer->Show();
    EXPECT_EQ(Held(following), 20);
    model.Set(21);
    EXPECT_EQ(Held(following), 21);
    layer->Hide();
    // Takes the binding off the model explicitly. The model is a local of this test and is
    // destroyed before the layer, which the fixture holds until TearDown.
    layer->UnsubscribeBindings();
    model.Set(22);
    EXPECT_EQ(Held(following), 21) << "an unsubscribed binding writes nothing";

    // Reading the property answers the value itself; unnamed nodes declare nothing.
    VARIANT out;
    ASSERT_TRUE(layer->GetProperty(Word("LEVEL"), out));
    // The answer is the property value as a model, not the 21 it holds, so a reader can watch it
    // as well as read it.
    EXPECT_EQ(out.GetType(), VT_MODEL);
    EXPECT_EQ(out.GetModel(), following);
    EXPECT_EQ(layer->GetPropertyValueModel(Word("TITLE")), fixed);
    PROPERTY_NODE unnamed("X");
    // The constructor gives every node a name, so the unnamed case is made by clearing the atom
    // afterwards.
    unnamed.node.name = 0;
    EXPECT_EQ(layer->DeclarePropertyValue(unnamed.node, nullptr), nullptr);
}

TEST_F(LayerPropertyValueTest, ASetterHandlerSeesItsValueAsSelf) {
    PROPERTY_VALUE* value = DeclareWithSetter();
    IMODEL* self = nullptr;
    DYNAMIC_OBJECT* layerName = nullptr;
    setter->action = [&](CALL_ARGS&) {
        VARIANT cell;
        // Self is a model here and not an object, so it is resolved as a value and its type
        // checked; the layer is an object and comes from the plain lookup below. Both are looked
        // up during the call, when the handler's scope is in place.
        if (ResolveValueInScopeFrames(nullptr, ATOM_UI_SELF, cell) && cell.GetType() == VT_MODEL) {
            self = cell.GetModel();
        }
        cell.Clear();
        layerName = ResolveInScopeFrames(nullptr, ATOM_UI_LAYER);
        return 0;
    };
    layer->SetProperty(Word("WIDTH"), Int(2));
    EXPECT_EQ(self, value);
    EXPECT_EQ(layerName, layer);
    value->RemoveViewer(&viewer);
}

TEST_F(LayerPropertyValueTest, ALayerHandlerSeesTheLayerAsSelfAndLayer) {
    PROPERTY_NODE declaration("WIDTH");
    declaration.Add("VALUE").SetInt(8);
    layer->DeclarePropertyValue(declaration.node, nullptr);
    DYNAMIC_OBJECT* self = nullptr;
    DYNAMIC_OBJECT* layerName = nullptr;
    int32_t width = 0;
    // The recording callable serves as an ONSHOW handler here, so self is now the layer and both
    // names must lead to the same object.
    setter->action = [&](CALL_ARGS&) {
        self = ResolveInScopeFrames(nullptr, ATOM_UI_SELF);
        layerName = ResolveInScopeFrames(nullptr, ATOM_UI_LAYER);
        VARIANT cell;
        if (ResolveValueInScopeFrames(nullptr, Word("WIDTH"), cell) && cell.GetType() == VT_MODEL) {
            VARIANT value;
            // The name resolves to the property value, so the number takes a second step: reading
            // the model's content, 8.
            static_cast<UNTYPED_MODEL*>(cell.GetModel())->GetValue(value);
            width = value.AsInt();
            value.Clear();
        }
        cell.Clear();
        return 0;
    };
    VARIANT handler;
    handler.SetObject(setter);
    layer->SetAttr(Word("ONSHOW"), handler);
    // The layer keeps its own hold on the handler, so the local cell can be emptied before Show
    // runs it.
    handler.Clear();
    layer->Show();
    EXPECT_EQ(self, layer);
    EXPECT_EQ(layerName, layer);
    EXPECT_EQ(width, 8) << "the layer's property values answer their names";
}

}  // namespace layer_property_value_test
