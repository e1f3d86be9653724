// The any-kind callback viewers: their members are called with the model
// (and index), a dead model is dropped before the destroy callback runs;
// member callbacks know their own target.
#include "databind/value_models.h"
#include "script/models/model_callback_viewers.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace model_callback_viewers_test {

// Records what its member functions see.
struct CALLBACK_OWNER {
    void OnUpdate(IMODEL* model) { updates.push_back(model); }
    void OnIndexedUpdate(IMODEL* model, const int32_t& index) {
        updates.push_back(model);
        indexes.push_back(index);
    }
    // Records what the viewer itself reports at the moment of the callback, since the callback
    // gets no model. A null entry proves that the viewer had let go of the model before calling.
    void OnGone() { modelWhenGone.push_back(viewer->GetModel()); }
    // Notes the index and then shares the check in OnGone, so both viewer types are tested alike.
    void OnIndexedGone(const int32_t& index) {
        indexes.push_back(index);
        OnGone();
    }
    std::vector<IMODEL*> updates;
    std::vector<int32_t> indexes;
    std::vector<IMODEL*> modelWhenGone;
    // Not owned. It has to be set before a watched model dies, because OnGone dereferences it.
    VIEWER* viewer = nullptr;
};

// The same steps run for both viewer types: bind, attach, change the value, destroy the model. For
// the indexed viewer the index 7 is expected three times: from attaching, from Set and from the
// destroy callback.
TEST(ModelCallbackViewers, CallTheirMembersAndDropADeadModelFirst) {
    const struct {
        const char* name;
        std::vector<int32_t> indexes;  // seen by the callbacks
    } cases[] = {{"plain", {}}, {"indexed", {7, 7, 7}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the viewer and the model so that it is destroyed last, as the callbacks
        // point into it.
        CALLBACK_OWNER owner;
        std::unique_ptr<VIEWER> viewer;
        if (c.indexes.empty()) {
            viewer.reset(new MODEL_CALLBACK_VIEWER(NewCallback(&owner, &CALLBACK_OWNER::OnUpdate),
                                                   NewCallback(&owner, &CALLBACK_OWNER::OnGone)));
        } else {
            viewer.reset(new MODEL_INDEXED_CALLBACK_VIEWER(7, NewCallback(&owner, &CALLBACK_OWNER::OnIndexedUpdate),
                                                           NewCallback(&owner, &CALLBACK_OWNER::OnIndexedGone)));
        }
        owner.viewer = viewer.get();
        std::unique_ptr<DOUBLE_VALUE_MODEL> model(new DOUBLE_VALUE_MODEL());
        // Without a model the viewer reports kind 0; once bound, it reports the kind of its model,
        // so one viewer type serves any kind.
        EXPECT_EQ(viewer->GetModelKind(), 0);
        viewer->SetModel(model.get());
        EXPECT_TRUE(owner.updates.empty()) << "binding alone updates nothing";
        // Attaching triggers the first update by itself, and Set(2.5) the second, which is why the
        // model is expected twice.
        viewer->Attach();
        model->Set(2.5);
        EXPECT_EQ(owner.updates, (std::vector<IMODEL*>{model.get(), model.get()}));
        EXPECT_EQ(viewer->GetModelKind(), MODEL_KIND_DOUBLE);
        // Kills the model while the viewer is still attached, so the viewer has to detach itself
        // and later calls must not reach the dead model.
        model.reset();
        EXPECT_EQ(owner.modelWhenGone, (std::vector<IMODEL*>{nullptr}));
        EXPECT_EQ(viewer->GetModel(), nullptr);
        EXPECT_FALSE(viewer->IsAttached());
        EXPECT_EQ(owner.indexes, c.indexes);
    }
}

// The model outlives the viewer here, so the viewer's destructor has to take it off the viewer
// list. The single recorded update comes from Attach; if the viewer were still listed, Set(1.0)
// would call into a destroyed object.
TEST(ModelCallbackViewers, DestroyingAnAttachedViewerLeavesItsModel) {
    CALLBACK_OWNER owner;
    DOUBLE_VALUE_MODEL model;
    {
        // The second callback may be null when nobody needs to hear of the model's death.
        MODEL_CALLBACK_VIEWER viewer(NewCallback(&owner, &CALLBACK_OWNER::OnUpdate), nullptr);
        viewer.SetModel(&model);
        viewer.Attach();
        EXPECT_EQ(model.GetViewerList().GetCount(), 1);
    }
    EXPECT_EQ(model.GetViewerList().GetCount(), 0);
    model.Set(1.0);
    EXPECT_EQ(owner.updates.size(), 1u);
}

TEST(MemberCallback, KnowsItsOwnTarget) {
    CALLBACK_OWNER owner, other;
    // No viewer takes these callbacks, so the test holds them itself.
    std::unique_ptr<CALLBACK_OBJECT<void()>> gone(NewCallback(&owner, &CALLBACK_OWNER::OnGone));
    std::unique_ptr<CALLBACK_OBJECT<void(IMODEL*)>> update(NewCallback(&owner, &CALLBACK_OWNER::OnUpdate));
    EXPECT_TRUE(gone->IsBoundTo(&owner));
    EXPECT_FALSE(gone->IsBoundTo(&other));
    EXPECT_FALSE(gone->IsBoundTo(nullptr));
    EXPECT_EQ(gone->SpareOperation(), 0);
    EXPECT_EQ(update->SpareOperation(), 0);
    CALLBACK_TARGET a{}, b{}, c{}, d{};
    // Two targets are equal when both the object and the member function agree. So a equals b,
    // from a second callback made the same way, while c differs in its object and d in its
    // function.
    gone->GetTarget(&a);
    std::unique_ptr<CALLBACK_OBJECT<void()>> again(NewCallback(&owner, &CALLBACK_OWNER::OnGone));
    again->GetTarget(&b);
    std::unique_ptr<CALLBACK_OBJECT<void()>> elsewhere(NewCallback(&other, &CALLBACK_OWNER::OnGone));
    elsewhere->GetTarget(&c);
    update->GetTarget(&d);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_FALSE(a == d);
}

}  // namespace model_callback_viewers_test
