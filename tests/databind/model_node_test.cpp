#include "databind/model_node.h"

#include "basic/kvstring.h"
#include "basic/member_enumerator.h"
#include "databind/simple_bool_model.h"
#include "databind/value_models.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A model of a chosen kind that counts its destruction and records SetValid.
class PROBE_MODEL : public IMODEL {
public:
    PROBE_MODEL(int32_t kind, int* destroyed) : kind_(kind), destroyed_(destroyed) {}
    ~PROBE_MODEL() override {
        if (destroyed_) ++*destroyed_;
    }
    int32_t GetKind() const override { return kind_; }
    void SetValid(bool valid) override { valid_ = valid; }
    bool IsValid() override { return valid_; }

private:
    int32_t kind_;
    int* destroyed_;
    bool valid_ = true;
};

IMODEL* Find(MODEL_NODE& node, int32_t kind, const char* path) {
    return node.GetMember(kind, path, int32_t(std::strlen(path)));
}

TEST(ModelNode, DottedPathsCheckTheKindAtTheLastSegment) {
    MODEL_NODE root;
    MODEL_NODE* a = new MODEL_NODE();
    root.SetOwnedChild(a, "a");
    PROBE_MODEL boolModel(MODEL_KIND_BOOL, nullptr);
    PROBE_MODEL untyped(MODEL_KIND_GENERIC, nullptr);
    a->SetChild(&boolModel, "b");
    a->SetChild(&untyped, "u");

    struct CASE {
        int32_t kind;
        const char* path;
        IMODEL* expected;
    };
    const CASE cases[] = {
        {0, "a.b", &boolModel},   {2, "a.b", &boolModel}, {3, "a.b", nullptr},   {3, "a.u", &untyped},
        {0, "a", a},              {2, "a", nullptr},      {14, "a", a},          {0, "a.", a},
        {0, "a.b.", &boolModel},  {0, "a.c", nullptr},    {0, "x.b", nullptr},   {0, "", nullptr},
    };
    for (const CASE& c : cases) EXPECT_EQ(Find(root, c.kind, c.path), c.expected) << c.kind << " " << c.path;
}

TEST(ModelNode, NamesSortInByteOrderAndSpansMatchWhole) {
    MODEL_NODE node;
    PROBE_MODEL ab(0, nullptr), a(0, nullptr), abc(0, nullptr);
    node.SetChild(&ab, "ab");
    node.SetChild(&a, "a");
    node.SetChild(&abc, "abc");
    std::vector<std::string> names;
    for (const MODEL_NODE::ENTRY& entry : node.GetEntries()) names.push_back(entry.name.GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "ab", "abc"}));
    EXPECT_EQ(Find(node, 0, "ab"), &ab);
    EXPECT_EQ(node.FindChild("abcd", 2), &ab);
}

TEST(ModelNode, OwnedChildrenDieWhenReplacedRemovedOrWithTheNode) {
    int destroyed = 0;
    {
        MODEL_NODE node;
        PROBE_MODEL* first = new PROBE_MODEL(3, &destroyed);
        node.SetOwnedChild(first, "x");
        node.SetOwnedChild(first, "x");  // the same model again: kept
        EXPECT_EQ(destroyed, 0);
        PROBE_MODEL unowned(3, nullptr);
        node.SetChild(&unowned, "x");  // a different model: the owned one goes
        EXPECT_EQ(destroyed, 1);

        node.SetOwnedChild(new PROBE_MODEL(3, &destroyed), "y");
        node.RemoveChild("y");
        EXPECT_EQ(destroyed, 2);
        node.RemoveChild("absent");

        PROBE_MODEL* kept = new PROBE_MODEL(3, &destroyed);
        node.SetOwnedChild(kept, "z");
        PROBE_MODEL other(3, nullptr);
        EXPECT_EQ(node.ExchangeChild(&other, "z"), kept);  // handed back alive
        EXPECT_EQ(destroyed, 2);
        delete kept;
        EXPECT_EQ(node.ExchangeChild(&other, "new"), nullptr);
        EXPECT_EQ(node.FindChild("new", 3), &other);

        node.SetOwnedChild(new PROBE_MODEL(3, &destroyed), "w");
        node.RemoveChild("x");  // the unowned one: not destroyed
        node.RemoveChild("z");
        node.RemoveChild("new");
    }
    EXPECT_EQ(destroyed, 4);  // "w" with the node
}

TEST(ModelNode, RemoveChildModelTakesOnlyTheFirstEntry) {
    MODEL_NODE node;
    PROBE_MODEL shared(3, nullptr);
    node.SetChild(&shared, "b");
    node.SetChild(&shared, "a");
    node.RemoveChildModel(&shared);
    ASSERT_EQ(node.GetChildCount(), 1);
    EXPECT_STREQ(node.GetEntries()[0].name.GetText(), "b");
}

TEST(ModelNode, SetValidReachesEveryChildAndTheEnumeratorWalksInOrder) {
    MODEL_NODE node;
    PROBE_MODEL b(2, nullptr), a(3, nullptr);
    node.SetChild(&b, "b");
    node.SetChild(&a, "a");
    node.SetValid(false);
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(b.IsValid());
    EXPECT_TRUE(node.IsValid());

    MEMBER_ENUMERATOR* children = node.CreateMemberEnumerator();
    std::vector<std::string> names;
    std::vector<IMODEL*> models;
    for (; children->HasCurrent(); children->Next()) {
        CSTRING name;
        children->GetName(name);
        names.push_back(name.GetText());
        models.push_back(children->GetModel());
    }
    delete children;
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(models, (std::vector<IMODEL*>{&a, &b}));
}

TEST(ModelNode, ClearEntriesDestroysOwnedChildrenOnly) {
    int destroyed = 0;
    MODEL_NODE node;
    PROBE_MODEL unowned(3, &destroyed);
    node.SetChild(&unowned, "u");
    node.SetOwnedChild(new PROBE_MODEL(3, &destroyed), "o");
    node.ClearEntries();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(node.GetChildCount(), 0);
}

}  // namespace
