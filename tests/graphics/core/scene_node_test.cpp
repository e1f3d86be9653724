/*
 * Checks how scene nodes order, own, move and release their children. The test node writes each
 * hook and its own destruction into a log shared by the test, so the checks can tell a detached
 * child from a deleted one and see in which order things happened. Ownership comes from the second
 * argument of AddChild: 1 hands the child to the parent, and other values leave the ownership as
 * it was. Each log is declared before the nodes that write to it, because their destructors still
 * use it.
 */
#include "graphics/core/kvnode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/core/kvlayer.h"

namespace {

// A node that records its hooks in a shared log and says when it dies.
class TEST_NODE : public KVNODE_WITH_CHILDREN {
public:
    // The log is borrowed and must outlive the node, whose destructor writes the last entry.
    TEST_NODE(std::vector<std::string>* log, const std::string& name, int32_t z = 0)
        : log_(log), name_(name), z_(z) {}
    ~TEST_NODE() override { log_->push_back(name_ + ".deleted"); }

    int32_t GetZOrder() const override { return z_; }
    // Changes the value without telling the parent, whose order is then out of date until
    // ReSortChild is called.
    void SetZ(int32_t z) { z_ = z; }
    void OnAttach(KVNODE*, int32_t z) override { log_->push_back(name_ + ".attach " + std::to_string(z)); }
    void OnDetach(KVNODE*) override { log_->push_back(name_ + ".detach"); }
    void OnZOrderChanged(int32_t z) override { log_->push_back(name_ + ".zchanged " + std::to_string(z)); }
    void Invalidate() override { log_->push_back(name_ + ".invalidate"); }

private:
    std::vector<std::string>* log_;
    std::string name_;
    int32_t z_;
};

int Count(const std::vector<std::string>& log, const std::string& entry) {
    int n = 0;
    for (const std::string& e : log) n += e == entry ? 1 : 0;
    return n;
}

TEST(SceneNodeTest, EqualZChildrenStandInAddressOrderWhateverTheOrderOfAdding) {
    std::vector<std::string> log;
    // Two nodes of one array: the first has the lower address.
    TEST_NODE pair[2] = {TEST_NODE(&log, "a"), TEST_NODE(&log, "b")};
    // The lowest z comes first although this node is added last, so z counts before the address.
    TEST_NODE low3(&log, "z-3", -3);
    for (int order = 0; order < 2; ++order) {
        TEST_NODE parent(&log, "parent");
        if (order == 0) {
            parent.AddChild(&pair[0], 0);
            parent.AddChild(&pair[1], 0);
        } else {
            parent.AddChild(&pair[1], 0);
            parent.AddChild(&pair[0], 0);
        }
        parent.AddChild(&low3, 0);
        ASSERT_EQ(parent.GetChildren().size(), 3u);
        EXPECT_EQ(parent.GetChildren()[0], &low3);
        EXPECT_EQ(parent.GetChildren()[1], &pair[0]);
        EXPECT_EQ(parent.GetChildren()[2], &pair[1]);
        // The children outlive this parent and join a new one in the next round, so they are taken
        // out first.
        parent.RemoveChild(&pair[0]);
        parent.RemoveChild(&pair[1]);
        parent.RemoveChild(&low3);
    }
}

TEST(SceneNodeTest, AddingTwiceHoldsOnceWithOneAttach) {
    std::vector<std::string> log;
    TEST_NODE parent(&log, "parent");
    TEST_NODE child(&log, "child", 4);
    parent.AddChild(&child, 0);
    parent.AddChild(&child, 0);
    EXPECT_EQ(parent.GetChildren().size(), 1u);
    EXPECT_EQ(Count(log, "child.attach 4"), 1);
    EXPECT_EQ(child.GetParent(), &parent);
    parent.RemoveChild(&child);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(Count(log, "child.detach"), 1);
    EXPECT_EQ(Count(log, "child.deleted"), 0);  // not owned: only detached
}

// The value 2 does not make a child owned, so the first removal leaves it alive and it can be
// added again. The second removal detaches and then deletes it, hence two detach entries and one
// deletion.
TEST(SceneNodeTest, OwnedFlagIsSetOnlyByOneAndNeverCleared) {
    std::vector<std::string> log;
    TEST_NODE first(&log, "first");
    TEST_NODE second(&log, "second");
    TEST_NODE* child = new TEST_NODE(&log, "child");
    first.AddChild(child, 2);
    EXPECT_FALSE(child->IsOwned());
    first.RemoveChild(child);
    first.AddChild(child, 1);
    EXPECT_TRUE(child->IsOwned());
    first.RemoveChild(child);  // owned: deleted
    EXPECT_EQ(Count(log, "child.detach"), 2);
    EXPECT_EQ(Count(log, "child.deleted"), 1);

    TEST_NODE* again = new TEST_NODE(&log, "again");
    second.AddChild(again, 1);
    // Neither adds the child a second time nor takes the ownership back; second deletes it at the
    // end of the test.
    second.AddChild(again, 0);  // already held: nothing
    EXPECT_TRUE(again->IsOwned());
}

TEST(SceneNodeTest, AddWithZeroKeepsAnOwnedChildOwnedWhenItMoves) {
    // The move case: the former parent must let the child go alive.
    std::vector<std::string> log;
    // Held by a pointer so that the former parent can be destroyed in the middle of the test.
    auto first = std::make_unique<TEST_NODE>(&log, "first");
    TEST_NODE second(&log, "second");
    TEST_NODE* child = new TEST_NODE(&log, "child");
    first->AddChild(child, 1);
    // Takes the child out of its first parent. Unlike RemoveChild, which deletes an owned child,
    // the move must keep it alive, and the owned flag goes with it.
    second.AddChild(child, 0);
    EXPECT_TRUE(first->GetChildren().empty());
    ASSERT_EQ(second.GetChildren().size(), 1u);
    EXPECT_EQ(child->GetParent(), &second);
    EXPECT_TRUE(child->IsOwned());
    EXPECT_EQ(Count(log, "child.deleted"), 0);
    first.reset();  // must not touch the moved child
    EXPECT_EQ(Count(log, "child.deleted"), 0);
    EXPECT_EQ(child->GetParent(), &second);
    second.RemoveChild(child);  // now deleted by its new owner
    EXPECT_EQ(Count(log, "child.deleted"), 1);
}

TEST(SceneNodeTest, ReSortMovesTheChildAndInvalidatesItOnce) {
    std::vector<std::string> log;
    TEST_NODE parent(&log, "parent");
    TEST_NODE a(&log, "a", 1);
    TEST_NODE b(&log, "b", 2);
    TEST_NODE c(&log, "c", 3);
    parent.AddChild(&a, 0);
    parent.AddChild(&b, 0);
    parent.AddChild(&c, 0);
    // The children still stand as a, b, c; only the re-sort brings them to b, c, a.
    a.SetZ(5);
    log.clear();
    parent.ReSortChild(&a);
    ASSERT_EQ(parent.GetChildren().size(), 3u);
    EXPECT_EQ(parent.GetChildren()[0], &b);
    EXPECT_EQ(parent.GetChildren()[2], &a);
    // The child is invalidated before it hears of its new z, and no attach or detach is logged,
    // since it never leaves the parent.
    EXPECT_EQ(log, (std::vector<std::string>{"a.invalidate", "a.zchanged 5"}));

    TEST_NODE stranger(&log, "stranger");
    log.clear();
    // A node that is not a child is ignored: no hook runs.
    parent.ReSortChild(&stranger);
    EXPECT_TRUE(log.empty());
    // A removal after the z change still finds the child.
    parent.RemoveChild(&a);
    EXPECT_EQ(parent.GetChildren().size(), 2u);
    parent.RemoveChild(&b);
    parent.RemoveChild(&c);
}

// A plain KVNODE holds no children, so even an add with 1 does not take the child over. That
// matters here, as the child is a local that nobody may delete. Both nodes return the very same
// empty vector.
TEST(SceneNodeTest, PlainNodesShareOneEmptyChildVectorAndIgnoreChildOperations) {
    KVNODE one;
    KVNODE two;
    std::vector<std::string> log;
    TEST_NODE child(&log, "child");
    one.AddChild(&child, 1);
    EXPECT_TRUE(one.GetChildren().empty());
    EXPECT_EQ(&one.GetChildren(), &two.GetChildren());
    EXPECT_EQ(child.GetParent(), nullptr);
}

TEST(SceneNodeTest, DestroyingAnAttachedChildLeavesTheParentVectorWithoutHooks) {
    std::vector<std::string> log;
    TEST_NODE parent(&log, "parent");
    auto child = std::make_unique<TEST_NODE>(&log, "child");
    TEST_NODE other(&log, "other", 1);
    parent.AddChild(child.get(), 1);
    parent.AddChild(&other, 0);
    log.clear();
    // The child is marked as owned but destroyed from outside. It must leave the parent's vector
    // by itself, or the parent would later delete it a second time.
    child.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"child.deleted"}));
    ASSERT_EQ(parent.GetChildren().size(), 1u);
    EXPECT_EQ(parent.GetChildren()[0], &other);
    parent.RemoveChild(&other);
}

TEST(SceneNodeTest, DeleteChildrenDeletesOwnedOnesWithoutDetachHooks) {
    std::vector<std::string> log;
    TEST_NODE parent(&log, "parent");
    TEST_NODE* owned = new TEST_NODE(&log, "owned");
    TEST_NODE kept(&log, "kept", 1);
    parent.AddChild(owned, 1);
    parent.AddChild(&kept, 0);
    log.clear();
    // The owned child is deleted and the other one merely let go, its parent set to null. The log
    // holds a single entry, so neither of them gets a detach hook.
    parent.DeleteChildren();
    EXPECT_EQ(log, (std::vector<std::string>{"owned.deleted"}));
    EXPECT_TRUE(parent.GetChildren().empty());
    EXPECT_EQ(kept.GetParent(), nullptr);
}

TEST(SceneNodeTest, DestroyingAParentDeletesOwnedChildrenAndDetachesOthers) {
    std::vector<std::string> log;
    TEST_NODE kept(&log, "kept");
    {
        // The inner scope destroys the parent while kept is still alive and can be asked for its
        // parent.
        TEST_NODE parent(&log, "parent");
        parent.AddChild(new TEST_NODE(&log, "owned"), 1);
        parent.AddChild(&kept, 0);
    }
    EXPECT_EQ(Count(log, "owned.deleted"), 1);
    EXPECT_EQ(kept.GetParent(), nullptr);
}

TEST(SceneNodeTest, KindsMatchByRecordOrByLengthAndText) {
    SOLID_LAYER solid;
    KVLAYER layer;
    // Separate records with their own addresses, so a match must come from length and text. The
    // length decides too: 6 with the text of 7 letters does not match.
    const KIND_NAME sameText = {7, "KVLAYER"};
    const KIND_NAME shorter = {6, "KVLAYER"};
    const KIND_NAME baseText = {20, "KVNODE_WITH_CHILDREN"};
    EXPECT_TRUE(solid.IsKindOf(KVLAYER::KIND));
    EXPECT_TRUE(solid.IsKindOf(sameText));
    EXPECT_TRUE(solid.IsKindOf(baseText));
    EXPECT_TRUE(solid.IsKindOf(KVNODE::KIND));
    EXPECT_FALSE(solid.IsKindOf(shorter));
    // The solid layer has no kind record of its own and reports that of KVLAYER; only GetKindName
    // tells the two apart.
    EXPECT_EQ(&solid.GetTypeName(), &KVLAYER::KIND);
    EXPECT_STREQ(layer.GetKindName(), "(empty)");
    EXPECT_STREQ(solid.GetKindName(), "solid");
    KVNODE plain;
    // Matching runs from a class to its bases and not the other way, so a base node is no KVLAYER.
    EXPECT_FALSE(plain.IsKindOf(KVLAYER::KIND));
    EXPECT_TRUE(plain.IsKindOf(KVNODE::KIND));
    KVNODE_WITH_CHILDREN withChildren;
    EXPECT_FALSE(withChildren.IsKindOf(KVLAYER::KIND));
    EXPECT_TRUE(withChildren.IsKindOf(baseText));
}

}  // namespace
