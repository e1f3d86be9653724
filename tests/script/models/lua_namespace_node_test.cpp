// Nodes of the "lua" namespace: walks with and without creating nodes,
// walks below a MULTI model, and removing children they own.
#include "script/models/lua_namespace_node.h"
#include "script/models/lua_script_model.h"
#include "tests/script/models/script_models_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace lua_namespace_node_test {

using script_models_test::COUNTING_VIEWER;

// Builds trees of nodes directly in C++, without a script host, and checks what a walk along a
// dotted name reports: the holder, the path of that holder, the model found and the leaf name.
// Walk and Node below are shorthands for calling the walk with a C string and for getting from a
// child back to its node type. The removal and destruction tests bind this viewer to a model
// before handing the model to a node, and then read the death count, since the model pointer is no
// longer usable by that time.
class DEATH_VIEWER : public COUNTING_VIEWER {
public:
    void OnModelDestroyed(IMODEL* model) override {
        ++deaths;
        COUNTING_VIEWER::OnModelDestroyed(model);
    }
    int deaths = 0;
};

// The length passed leaves out the terminating zero.
LUA_NAMESPACE_WALK Walk(LUA_NAMESPACE_NODE& node, const char* text, bool create) {
    return node.Walk(text, int32_t(std::strlen(text)), create);
}

// Gives null both for a missing child and for a child that is some other kind of model, so tests
// assert on the result before using it.
LUA_NAMESPACE_NODE* Node(IMODEL* model) { return dynamic_cast<LUA_NAMESPACE_NODE*>(model); }

// A creating walk makes the nodes on the way but not the last part. For "a.b.c" it makes a and b,
// reports b as the holder with path "a.b", and hands back "c" as the leaf with no model.
TEST(NamespaceNode, WalkWithCreateMakesTheNodesOnce) {
    LUA_NAMESPACE_NODE root;
    const LUA_NAMESPACE_WALK first = Walk(root, "a.b.c", true);
    LUA_NAMESPACE_NODE* a = Node(root.FindChild("a", 1));
    ASSERT_NE(a, nullptr);
    LUA_NAMESPACE_NODE* b = Node(a->FindChild("b", 1));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(first.holder, b);
    EXPECT_STREQ(first.path.GetText(), "a.b");
    EXPECT_EQ(first.model, nullptr);
    EXPECT_STREQ(first.leaf.GetText(), "c");

    // Repeating the walk must find the existing nodes; the child counts of 1, 1 and 0 show that
    // neither a second a or b nor a child c was made.
    const LUA_NAMESPACE_WALK second = Walk(root, "a.b.c", true);
    EXPECT_EQ(second.holder, b);
    EXPECT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(a->GetChildCount(), 1);
    EXPECT_EQ(b->GetChildCount(), 0);
}

// Without creation, a missing node ends the walk with empty results, as in "q.r". A missing last
// part directly below a node still reports holder and leaf, as "w" does, so the two cases can be
// told apart. Below the MULTI model m, "m.x" finds the model but has no holder, because m is not a
// namespace node. A trailing dot changes nothing: "v." gives the same result as "v".
TEST(NamespaceNode, Walks) {
    LUA_NAMESPACE_NODE root;
    LUA_SCRIPT_MULTI_MODEL* multi = new LUA_SCRIPT_MULTI_MODEL();
    LUA_SCRIPT_INT_MODEL* x = new LUA_SCRIPT_INT_MODEL();
    multi->SetChild(x, "x");
    root.SetChild(multi, "m");
    LUA_SCRIPT_INT_MODEL* v = new LUA_SCRIPT_INT_MODEL();
    root.SetChild(v, "v");

    const struct {
        const char* text;
        bool create;
        bool holderIsRoot;
        const char* path;
        IMODEL* model;
        const char* leaf;
    } cases[] = {
        {"q.r", false, false, "", nullptr, ""},
        {"m.x", false, false, "", x, "x"},
        {"m.zz", false, false, "", nullptr, ""},
        {"v", false, true, "", v, "v"},
        {"v.", false, true, "", v, "v"},
        {"w", false, true, "", nullptr, "w"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LUA_NAMESPACE_WALK walk = Walk(root, c.text, c.create);
        EXPECT_EQ(walk.holder, c.holderIsRoot ? &root : nullptr);
        EXPECT_STREQ(walk.path.GetText(), c.path);
        EXPECT_EQ(walk.model, c.model);
        EXPECT_STREQ(walk.leaf.GetText(), c.leaf);
    }
    // The two children are m and v, so the failed lookups of q and w left no nodes behind.
    EXPECT_EQ(root.GetChildCount(), 2);
}

TEST(NamespaceNode, RemoveChildDestroysUnownedEntriesAndIgnoresAbsentOnes) {
    LUA_NAMESPACE_NODE root;
    DEATH_VIEWER viewer;
    LUA_SCRIPT_INT_MODEL* v = new LUA_SCRIPT_INT_MODEL();
    viewer.SetModel(v);
    v->AddViewer(&viewer, false);
    root.SetChild(v, "v");
    root.RemoveChild("absent");
    EXPECT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(viewer.deaths, 0);
    // Removing the entry deletes the model, so v must not be used after this line.
    root.RemoveChild("v");
    EXPECT_EQ(root.GetChildCount(), 0);
    EXPECT_EQ(viewer.deaths, 1);
}

// Both viewers are declared outside the inner block so that they outlive the root and their counts
// can be read after it is gone. One model is attached with SetOwnedChild at the root, the other
// with SetChild one level down, and both must die with the tree.
TEST(NamespaceNode, DestroysEveryChildWithItself) {
    DEATH_VIEWER owned;
    DEATH_VIEWER unowned;
    {
        LUA_NAMESPACE_NODE root;
        (void)Walk(root, "a.b", true);
        LUA_SCRIPT_INT_MODEL* first = new LUA_SCRIPT_INT_MODEL();
        LUA_SCRIPT_INT_MODEL* second = new LUA_SCRIPT_INT_MODEL();
        owned.SetModel(first);
        first->AddViewer(&owned, false);
        unowned.SetModel(second);
        second->AddViewer(&unowned, false);
        root.SetOwnedChild(first, "p");
        // The child a exists because the walk over "a.b" above created it, so the cast result is
        // not null here.
        Node(root.FindChild("a", 1))->SetChild(second, "q");
    }
    EXPECT_EQ(owned.deaths, 1);
    EXPECT_EQ(unowned.deaths, 1);
}

}  // namespace lua_namespace_node_test
