// A layer's children as a whole: collecting the layers of a tree and
// releasing every child when the layer goes.
#include <gtest/gtest.h>

#include "basic/viewer.h"
#include "graphics/core/kvlayer.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/expressions/property_bindings.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/layer/kvui_layer.h"

#include <functional>
#include <memory>
#include <vector>

namespace layer_children_test {

// A plain UI object that notes its death and may act on its way out.
class MORTAL : public KVUI_OBJECT {
public:
    // The name atom doubles as the mark written into the death list, which must outlive the
    // object.
    MORTAL(uint32_t name, std::vector<uint32_t>* deaths) : KVUI_OBJECT(6), deaths_(deaths) { SetNameAtom(name); }
    // Notes its own name before the hook runs, so an object that the hook destroys comes later in
    // the list.
    ~MORTAL() override {
        deaths_->push_back(GetNameAtom());
        if (onDeath) onDeath();
    }
    std::function<void()> onDeath;

private:
    std::vector<uint32_t>* deaths_;
};

// The least a viewer needs to be made into a binding; the test only looks up whether the binding
// is there.
class QUIET_VIEWER : public VIEWER {
public:
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void Update() override {}
};

class LayerChildrenTest : public screen_test::SCREEN_TEST {
protected:
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        link_ = std::make_unique<screen_test::ELEMENT_LINK_SCOPE>();
    }
    void TearDown() override {
        link_.reset();
        SCREEN_TEST::TearDown();
    }
    // The caller owns the one reference and either releases it or passes it on with AddChild.
    static KVUI_LAYER* NewLayer() { return new KVUI_LAYER(std::make_unique<KVLAYER>()); }

private:
    std::unique_ptr<screen_test::ELEMENT_LINK_SCOPE> link_;
};

TEST_F(LayerChildrenTest, CollectLayersWalksTheTreeParentFirst) {
    KVUI_LAYER* root = NewLayer();
    KVUI_LAYER* first = NewLayer();
    KVUI_LAYER* inner = NewLayer();
    KVUI_LAYER* second = NewLayer();
    std::vector<uint32_t> deaths;
    // AddChild takes over the reference from new: no child is released here, and the root's
    // Release alone ends the whole tree.
    root->AddChild(new MORTAL(1, &deaths));   // elements are not collected
    root->AddChild(first);
    // Nested a level deeper, so collecting only the root's direct children would miss it.
    first->AddChild(inner);
    root->AddChild(second);
    LAYER_SET group;
    root->CollectLayers(group);
    EXPECT_EQ(group, (LAYER_SET{root, first, inner, second}));
    root->Release();
    EXPECT_EQ(deaths, (std::vector<uint32_t>{1}));
}

TEST_F(LayerChildrenTest, ReleasingChildrenDropsThemLastFirstUntilNoneIsLeft) {
    std::vector<uint32_t> deaths;
    KVUI_LAYER* layer = NewLayer();
    auto* space = new KVUI_NAMESPACE(nullptr);
    layer->SetNamespace(space);
    auto* first = new MORTAL(101, &deaths);
    auto* second = new MORTAL(102, &deaths);
    auto* third = new MORTAL(103, &deaths);
    for (MORTAL* child : {first, second, third}) {
        // One reference each for the layer and the namespace; a named child dies only when both
        // have let go.
        child->AddRef();
        space->AddChild(child);   // named: the namespace holds one as well
        layer->AddChild(child);
    }
    auto binding = std::make_unique<QUIET_VIEWER>();
    second->SetBinding(std::move(binding), 7);
    ASSERT_NE(GetPropertyBindings()->Find(second, 7), nullptr);

    // The last child takes the first out on its way.
    third->onDeath = [layer, space, first]() {
        // A detached child's reference passes to the caller, hence the Release, and only if the
        // layer still had the child. RemoveChild then ends the namespace's hold, and the object
        // dies inside the hook.
        if (layer->DetachChild(first)) first->Release();
        space->RemoveChild(first);
    };
    second->AddRef();   // a script's reference: it outlives the layer's
    KVUI_LAYER* sub = NewLayer();
    layer->AddChild(sub);
    sub->AddRef();

    // Traced from the end: sub goes but lives on through the test's reference; third dies and
    // notes 103, and its hook ends first, noting 101; second leaves layer and namespace but keeps
    // the reference added above. The walk must cope with the list shrinking by more than one child
    // per step.
    layer->ReleaseChildren();
    EXPECT_EQ(layer->GetChildCount(), 0);
    EXPECT_EQ(space->GetChildCount(), 0) << "named children leave the namespace";
    EXPECT_EQ(deaths, (std::vector<uint32_t>{103, 101}));
    EXPECT_EQ(GetPropertyBindings()->Find(second, 7), nullptr) << "a released child loses its bindings";
    second->Release();
    EXPECT_EQ(deaths, (std::vector<uint32_t>{103, 101, 102}));
    // A child that outlives the release must not keep a pointer to its former parent.
    EXPECT_EQ(sub->GetParent(), nullptr);
    sub->Release();
    layer->Release();
    // The test's own reference; the namespace has to last until the layer that uses it is gone.
    space->Release();
}

}  // namespace layer_children_test
