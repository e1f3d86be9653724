#include "basic/markup_node.h"

#include "basic/markup_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace markup_node_test {

namespace {

std::u16string S(const char16_t* text) { return text ? std::u16string(text) : std::u16string(u"(null)"); }

// r holds a (holding b with an attribute and a text) and then c.
class MarkupNode : public ::testing::Test {
protected:
    void SetUp() override {
        SetMarkupOptions(0, false, true, true);
        MARKUP_ERROR error;
        root_ = ParseMarkup(u"<r>x<a><b k=v>t</b></a><c/></r>", nullptr, &error);
        ASSERT_EQ(error.code, MARKUP_OK);
    }
    void TearDown() override { root_.Release(); }

    MARKUP_NODE root_;
};

TEST_F(MarkupNode, EmptyNodeAndOutOfRangeReads) {
    MARKUP_NODE empty;
    EXPECT_EQ(empty.GetName(), nullptr);
    EXPECT_EQ(empty.GetChildCount(), 0);
    EXPECT_TRUE(empty.GetChild(0).IsEmpty());
    EXPECT_EQ(empty.GetAttributeCount(), 0);
    EXPECT_EQ(empty.GetAttribute(0).name, nullptr);
    EXPECT_EQ(empty.FindAttribute(u"k"), nullptr);
    EXPECT_EQ(empty.FindNthAttribute(u"k", 0), nullptr);
    EXPECT_EQ(empty.GetItemCount(), 0);
    EXPECT_EQ(empty.GetItem(0).kind, MARKUP_ITEM_NONE);
    EXPECT_TRUE(empty.AddRef().IsEmpty());
    empty.Release();
    empty.Destroy();

    EXPECT_TRUE(root_.GetChild(2).IsEmpty());
    EXPECT_TRUE(root_.GetChild(-1).IsEmpty());
    MARKUP_ITEM none = root_.GetItem(3);
    EXPECT_EQ(none.kind, MARKUP_ITEM_NONE);
    EXPECT_TRUE(none.child.IsEmpty());
    EXPECT_EQ(none.text, nullptr);
}

TEST_F(MarkupNode, HeldChildOutlivesItsTree) {
    MARKUP_NODE a = root_.GetChild(0);
    MARKUP_NODE b = a.GetChild(0);
    a.Release();
    root_.Release();
    // b lives on with its content; destroying it now touches no freed parent.
    EXPECT_EQ(S(b.GetName()), u"b");
    EXPECT_EQ(S(b.FindAttribute(u"K")), u"v");
    EXPECT_EQ(S(b.GetItem(1).text), u"t");
    b.Destroy();
    EXPECT_TRUE(b.IsEmpty());
}

TEST_F(MarkupNode, DestroyDetachesAndEmptiesTheSubtree) {
    MARKUP_NODE a = root_.GetChild(0);
    MARKUP_NODE b = a.GetChild(0);
    a.Destroy();

    // r keeps the text x and c, in order.
    ASSERT_EQ(root_.GetChildCount(), 1);
    ASSERT_EQ(root_.GetItemCount(), 2);
    EXPECT_EQ(S(root_.GetItem(0).text), u"x");
    MARKUP_ITEM c = root_.GetItem(1);
    EXPECT_EQ(c.kind, MARKUP_ITEM_CHILD);
    EXPECT_EQ(S(c.child.GetName()), u"c");
    c.child.Release();

    // Another handle into the destroyed subtree stays valid, without content.
    EXPECT_EQ(b.GetName(), nullptr);
    EXPECT_EQ(b.GetAttributeCount(), 0);
    EXPECT_EQ(b.GetItemCount(), 0);
    b.Release();
}

TEST_F(MarkupNode, ReleaseCountsEveryHandle) {
    MARKUP_NODE c = root_.GetChild(1);
    MARKUP_NODE again = c.AddRef();
    c.Release();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(S(again.GetName()), u"c");
    again.Release();
    // The parent's reference still holds c.
    MARKUP_NODE still = root_.GetChild(1);
    EXPECT_EQ(S(still.GetName()), u"c");
    still.Release();
}

}  // namespace

}  // namespace markup_node_test
