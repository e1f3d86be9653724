// createUIObject: elements made by type in a layer that holds elements.
#include <gtest/gtest.h>

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/element_type_table.h"
#include "ui/elements/layer/kvui_layer.h"

#include <cstring>
#include <functional>
#include <memory>

namespace layer_create_object_test {

// Gives the atom of a word. The same text has to give the same atom each time, as the tests use it
// both to register a type and to compare names.
uint32_t Word(const char* name) { return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false); }

class HOLDING_LAYER : public KVUI_LAYER {
public:
    HOLDING_LAYER() : KVUI_LAYER(std::make_unique<KVLAYER>()) {}
    // Agrees for every type asked about, so a failure with this layer comes from the arguments and
    // not from the layer.
    bool HoldsElements(uint32_t) const override { return true; }
};

// Tells which layer MakeBox was last called for; a plain function has no state of its own to keep
// it in. SetUp clears it so that no earlier test shows through.
KVUI_LAYER* g_madeIn = nullptr;

DYNAMIC_OBJECT* MakeBox(KVUI_LAYER& layer, uint32_t) {
    g_madeIn = &layer;
    return new KVUI_OBJECT(6);   // a plain node stands in for an element
}

class LayerCreateObjectTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
        // The type table is shared beyond this fixture, so TearDown takes the type out again.
        GetElementTypeTable().Register(Word("TESTBOX"), MakeBox);
        g_madeIn = nullptr;
    }
    void TearDown() override {
        GetElementTypeTable().Unregister(Word("TESTBOX"));
        link_.reset();
        SCREEN_TEST::TearDown();
    }
    // Calls createUIObject with the arguments; answers the call's code and
    // the stack's count after it.
    static int32_t Create(KVUI_LAYER* layer, VARIANT_ARRAY& stack, int32_t* countAfter) {
        // The whole stack is passed as the arguments. The count is taken before the call, because
        // a successful call pushes the new element onto the same stack.
        CALL_ARGS frame{&stack, 0, stack.GetCount(), -1};
        const int32_t answer = layer->CallMethod(Word("createUIObject"), frame);
        *countAfter = stack.GetCount();
        return answer;
    }

private:
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

// Each refused case must leave both the stack and the layer as they were.
TEST_F(LayerCreateObjectTest, OnlyTextArgumentsAndKnownTypesMakeAnElement) {
    auto text = [](VARIANT& v, const char* t) { v.SetString(t); };
    const struct {
        const char* what;
        std::function<void(VARIANT_ARRAY&)> fill;
        bool holds;
        bool made;
    } cases[] = {
        {"no argument", [](VARIANT_ARRAY&) {}, true, false},
        {"a number for the tag", [](VARIANT_ARRAY& s) { s.PushInt(3); }, true, false},
        {"a number for the name",
         [&](VARIANT_ARRAY& s) {
             text(*s.AddEmpty(), "TESTBOX");
             s.PushInt(3);
         },
         true, false},
        {"an unknown tag", [&](VARIANT_ARRAY& s) { text(*s.AddEmpty(), "NO_SUCH_TAG_HERE"); }, true, false},
        {"a layer that holds no elements", [&](VARIANT_ARRAY& s) { text(*s.AddEmpty(), "TESTBOX"); }, false, false},
        {"a known tag", [&](VARIANT_ARRAY& s) { text(*s.AddEmpty(), "TESTBOX"); }, true, true},
    };
    for (const auto& c : cases) {
        // The same tag is refused by a plain layer and accepted by a HOLDING_LAYER, so the last
        // two cases differ only in the layer.
        KVUI_LAYER* layer = c.holds ? new HOLDING_LAYER() : new KVUI_LAYER(std::make_unique<KVLAYER>());
        VARIANT_ARRAY stack;
        c.fill(stack);
        const int32_t before = stack.GetCount();
        int32_t after = 0;
        // The answer is 1 for refused calls too; only the stack's count tells success from
        // failure.
        EXPECT_EQ(Create(layer, stack, &after), 1) << c.what;
        EXPECT_EQ(after, before + (c.made ? 1 : 0)) << c.what;
        EXPECT_EQ(layer->GetChildCount(), c.made ? 1 : 0) << c.what;
        if (c.made) {
            EXPECT_EQ(g_madeIn, layer);
            // The result lies just behind the arguments: with one argument, before is 1, the count
            // becomes 2 and the element is stack[1].
            EXPECT_EQ(stack[before].GetObject(), layer->GetChild(0));
            EXPECT_EQ(layer->GetChild(0)->GetNameAtom(), 0u);
        }
        // The result on the stack refers to the element, so the stack is emptied before the layer
        // goes.
        stack.Free();
        layer->Release();
    }
}

TEST_F(LayerCreateObjectTest, ANamedElementJoinsTheLayersNamespace) {
    auto* layer = new HOLDING_LAYER();
    auto* space = new KVUI_NAMESPACE(nullptr);
    layer->SetNamespace(space);
    VARIANT_ARRAY stack;
    stack.AddEmpty()->SetString("TESTBOX");
    // The second argument is the element's name; without it the name atom stays 0, as in the test
    // above.
    stack.AddEmpty()->SetString("okButton");
    int32_t after = 0;
    Create(layer, stack, &after);
    ASSERT_EQ(layer->GetChildCount(), 1);
    DYNAMIC_OBJECT* element = layer->GetChild(0);
    EXPECT_EQ(element->GetNameAtom(), Word("okButton"));
    // The namespace must know the very object the layer holds, not another one of the same name.
    EXPECT_EQ(space->FindOwnChild(Word("okButton")), element);
    EXPECT_EQ(static_cast<KVUI_OBJECT*>(element)->GetParent(), nullptr) << "no parent is given";
    stack.Free();
    layer->Release();
    EXPECT_EQ(space->GetChildCount(), 0) << "the layer's end takes it out again";
    // The test keeps its own reference to the namespace, so the count can still be asked after the
    // layer's end.
    space->Release();
}

}  // namespace layer_create_object_test
