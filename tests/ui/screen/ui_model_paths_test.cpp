// Model paths through UI objects: a namespace's model view, its
// enumerator, and the screen's "ui" node with its kept sub-model nodes.
#include "basic/member_enumerator.h"
#include "basic/variant.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/ui/screen/screen_test_support.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/self_frame.h"
#include "ui/description/ui_atoms.h"
#include "ui/elements/kvui_object.h"
#include "ui/screen/states/kvui_state.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/ui_model_node.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace ui_model_paths_test {
namespace {

using screen_test::SCREEN_TEST;

// An object that holds a model node with the member "count", and answers
// the property "inner" with another such object.
class MODEL_HOLDER : public DYNAMIC_OBJECT {
public:
    explicit MODEL_HOLDER(const char* name) : DYNAMIC_OBJECT(6) {
        SetName(name);
        // The node keeps the address of count, so the two have to live and die together as members
        // of one object.
        node.SetChild(&count, "count");
    }
    IMODEL* GetModel() override { return &node; }
    // Answers for the name atom of inner alone. With no inner set, or for another name, it returns
    // false and leaves out untouched.
    bool GetProperty(uint32_t member, VARIANT& out) override {
        if (inner == nullptr || member != inner->GetNameAtom()) return false;
        out.SetObject(inner);
        return true;
    }
    // Members die in reverse order, count before node, so the child is taken out here while both
    // still exist. Without this the node would be destroyed holding a pointer to a dead model.
    ~MODEL_HOLDER() override { node.RemoveChild("count"); }

    MODEL_NODE node;
    INT_VALUE_MODEL count;
    DYNAMIC_OBJECT* inner = nullptr;   // borrowed
};

// Deletes are counted.
class COUNTED_NODE : public MODEL_NODE {
public:
    explicit COUNTED_NODE(int32_t* deleted) : deleted_(deleted) {}
    // Counting in the destructor catches a delete by whoever owns the node at the time. The
    // counter belongs to the test and has to outlive the node.
    ~COUNTED_NODE() override { ++*deleted_; }

private:
    int32_t* deleted_;
};

class UiModelPathsTest : public SCREEN_TEST {
protected:
    // The screen has to exist before its global namespace can take children. The inner object ends
    // up reachable in two ways: as a child of the namespace, and as a property of outer.
    void SetUp() override {
        SCREEN_TEST::SetUp();
        MakeScreen();
        outer = new MODEL_HOLDER("outer");
        inner = new MODEL_HOLDER("inner");
        outer->inner = inner;
        screen->GetGlobalNamespace()->AddChild(outer);
        screen->GetGlobalNamespace()->AddChild(inner);
    }

    MODEL_HOLDER* outer = nullptr;   // held by the global namespace
    MODEL_HOLDER* inner = nullptr;
};

TEST_F(UiModelPathsTest, PathsStartAtAnObjectAndReachItsModels) {
    KVUI_NAMESPACE* global = screen->GetGlobalNamespace();
    IMODEL* view = global->GetModel();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(global->GetModel(), view) << "made once";
    EXPECT_EQ(view->GetKind(), MODEL_KIND_NODE);
    struct CASE {
        const char* path;
        int32_t kind;
        IMODEL* expected;
    };
    // Kind 0 accepts whatever model the path ends at, a node or an integer. A nonzero kind has to
    // match, so "outer.count" asked for as a wide string gives null although the path itself
    // exists.
    const CASE cases[] = {
        {"outer", 0, &outer->node},
        {"outer.count", 0, &outer->count},
        {"outer.count", MODEL_KIND_INT, &outer->count},
        {"outer.count", MODEL_KIND_WSTRING, nullptr},
        {"outer.inner.count", 0, nullptr},   // the first model found takes the rest
        {"inner.count", 0, &inner->count},
        {"outer..count", 0, nullptr},
        {"nobody.count", 0, nullptr},
        {"", 0, nullptr},
    };
    for (const CASE& c : cases) {
        // The length travels apart from the text, so it is computed from each path, 11 for
        // "outer.count".
        EXPECT_EQ(view->GetMember(c.kind, c.path, int32_t(std::string(c.path).size())), c.expected) << c.path;
    }
}

TEST_F(UiModelPathsTest, PropertiesLeadToTheObjectWithAModel) {
    // An object without a model of its own passes the path on through its
    // properties.
    class PLAIN : public DYNAMIC_OBJECT {
    public:
        explicit PLAIN(DYNAMIC_OBJECT* to) : DYNAMIC_OBJECT(6), to_(to) { SetName("plain"); }
        bool GetProperty(uint32_t member, VARIANT& out) override {
            if (member != to_->GetNameAtom()) return false;
            out.SetObject(to_);
            return true;
        }

    private:
        DYNAMIC_OBJECT* to_;
    };
    // The namespace finds "plain" by its child name. That object gives no model, so "inner" is
    // asked of it as a property, and the node of the object found there answers "count".
    screen->GetGlobalNamespace()->AddChild(new PLAIN(inner));
    IMODEL* view = screen->GetGlobalNamespace()->GetModel();
    EXPECT_EQ(view->GetMember(0, "plain.inner.count", 17), &inner->count);
    // PLAIN refuses every name but its target's, so the walk stops at "other" and gives null.
    EXPECT_EQ(view->GetMember(0, "plain.other.count", 17), nullptr);
}

TEST_F(UiModelPathsTest, TheUiNodeReachesTheCurrentNamespace) {
    // The lengths count the whole path including "ui.": 2 + 1 + 5 + 1 + 5 = 14 here.
    EXPECT_EQ(sysModel_->FindModel(0, "ui.outer.count", 14, 0), &outer->count);
    EXPECT_NE(sysModel_->FindModel(0, "ui.__screenshot", 15, 0), nullptr) << "its commands come first";
    EXPECT_EQ(sysModel_->FindModel(0, "ui.nobody", 9, 0), nullptr);
}

// Takes over the enumerator and deletes it after the walk, so a caller must not touch it again.
// Names are copied by their length.
std::vector<std::string> Names(MEMBER_ENUMERATOR* walk) {
    std::vector<std::string> names;
    for (; walk->HasCurrent(); walk->Next()) {
        CSTRING name;
        walk->GetName(name);
        names.emplace_back(name.GetText(), size_t(name.GetLength()));
    }
    delete walk;
    return names;
}

TEST_F(UiModelPathsTest, EnumeratorsWalkTheChildrenThenTheCommands) {
    const std::vector<std::string> children = Names(screen->GetGlobalNamespace()->GetModel()->CreateMemberEnumerator());
    // One name per child is expected, so an enumerator that skipped children without a model would
    // fail here.
    ASSERT_EQ(int32_t(children.size()), screen->GetGlobalNamespace()->GetChildCount());
    for (const char* name : {"screen", "States", "Settings", "SysConfig", "outer", "inner"}) {
        EXPECT_NE(std::find(children.begin(), children.end(), name), children.end()) << name;
    }
    // A second walk by hand, because Names gives only the names and this one also asks an entry
    // for its model.
    MEMBER_ENUMERATOR* walk = screen->GetGlobalNamespace()->GetModel()->CreateMemberEnumerator();
    while (walk->HasCurrent()) {
        CSTRING name;
        walk->GetName(name);
        if (std::string(name.GetText()) == "outer") {
            EXPECT_EQ(walk->GetModel(), &outer->node);
        }
        walk->Next();
    }
    delete walk;

    std::vector<std::string> all = Names(screen->GetUiNode()->CreateMemberEnumerator());
    // The node lists the namespace's children first and its own after them, so the total is the
    // sum of both and the first part must equal the earlier walk, order included.
    ASSERT_EQ(all.size(), children.size() + size_t(screen->GetUiNode()->GetChildCount()));
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + std::ptrdiff_t(children.size())), children);
    EXPECT_EQ(all.back(), "sprite_exists");
}

TEST_F(UiModelPathsTest, KeptNodesGoWithTheirObjectOrTheRelease) {
    UI_MODEL_NODE* ui = screen->GetUiNode();
    int32_t deleted = 0;
    // The creator's reference is the only one, so the Release further down ends the object.
    DYNAMIC_OBJECT* layer = new DYNAMIC_OBJECT(1);
    auto first = std::make_unique<COUNTED_NODE>(&deleted);
    // The address is taken before the move, which leaves the unique_ptr empty.
    IMODEL* firstNode = first.get();
    ui->Watch(layer, std::move(first));
    EXPECT_EQ(ui->FindWatched(layer), firstNode);
    ui->Watch(layer, std::make_unique<COUNTED_NODE>(&deleted));
    EXPECT_EQ(deleted, 1) << "a new node replaces the old one";
    EXPECT_EQ(ui->GetWatchedCount(), 1u);
    layer->Release();
    EXPECT_EQ(deleted, 2) << "the layer's death drops its node";
    EXPECT_EQ(ui->GetWatchedCount(), 0u);

    DYNAMIC_OBJECT_REF kept(new DYNAMIC_OBJECT(1));
    // The creator's reference goes and kept remains the sole holder. The object is thus still
    // alive at ReleaseUi, and the third delete can only come from the release of the UI.
    kept.Get()->Release();
    ui->Watch(kept.Get(), std::make_unique<COUNTED_NODE>(&deleted));
    screen->ReleaseUi();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(ui->GetWatchedCount(), 0u);
}

TEST_F(UiModelPathsTest, ScreenResolvesInsideASelfFrame) {
    KVUI_NAMESPACE* global = screen->GetGlobalNamespace();
    const uint32_t screenAtom = Atom("screen");
    {
        // Inside this block outer is the self object. The name "screen" must still give the
        // screen, and the self atom must give outer.
        SELF_FRAME frame(outer);
        // The cast picks the KVUI_OBJECT base, so both sides compare as the same pointer type.
        EXPECT_EQ(global->Resolve(screenAtom, false), static_cast<KVUI_OBJECT*>(screen.get()));
        EXPECT_EQ(global->Resolve(ATOM_UI_SELF, false), outer);
    }
    // Starts as false, so the later true shows that Resolve reported the name as contextual even
    // though it found no object.
    bool contextual = false;
    EXPECT_EQ(global->Resolve(ATOM_UI_SELF, false, &contextual), nullptr);
    EXPECT_TRUE(contextual);
}

TEST_F(UiModelPathsTest, CurrentStateResolvesToTheScreensState) {
    KVUI_STATE* state = new KVUI_STATE();
    screen->GetStateManager().SetCurrentState(state);
    EXPECT_EQ(screen->GetGlobalNamespace()->Resolve(ATOM_UI_CURRENT_STATE, false), state);
    // Close comes before the Release, so the test's own reference keeps the state alive while the
    // manager lets go of it.
    screen->GetStateManager().Close();
    state->Release();
    EXPECT_EQ(screen->GetGlobalNamespace()->Resolve(ATOM_UI_CURRENT_STATE, false), nullptr);
}

}  // namespace
}  // namespace ui_model_paths_test
