/*
 * Tests three kinds of node that find a member by name: one asks a sorted table of factory
 * functions, one asks a virtual method of its subclass, and one searches its own entries before
 * handing the path to another node. The members are models that bump a counter when they die,
 * which shows what a node owns. The table and lazy node tests share two global tables, one built
 * on the other, and pass the factories an owner object that holds the counters. That owner must
 * outlive the node, whose stored models write to it as they die.
 */
#include "basic/member_enumerator.h"
#include "basic/string_list.h"
#include "databind/factory_node.h"
#include "databind/fallback_node.h"
#include "databind/lazy_member_node.h"
#include "databind/member_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A model of a chosen kind that counts its destruction.
class COUNTED_MODEL : public IMODEL {
public:
    COUNTED_MODEL(int32_t kind, int* destroyed) : kind_(kind), destroyed_(destroyed) {}
    ~COUNTED_MODEL() override {
        if (destroyed_ != nullptr) ++*destroyed_;
    }
    int32_t GetKind() const override { return kind_; }

private:
    int32_t kind_;
    int* destroyed_;
};

// Measures the path and passes it whole; splitting off the part before the dot is the node's work.
// Kind 0 accepts a model of whatever kind.
IMODEL* Find(IMODEL& node, int32_t kind, const char* path) {
    return node.GetMember(kind, path, int32_t(std::strlen(path)));
}

// Walks the enumerator to its end and deletes it, so the caller must pass a heap object and not
// touch it again. Null models are kept too, which leaves models and names parallel.
std::vector<std::string> Names(MEMBER_ENUMERATOR* members, std::vector<IMODEL*>* models = nullptr) {
    std::vector<std::string> names;
    for (; members->HasCurrent(); members->Next()) {
        CSTRING name;
        members->GetName(name);
        names.push_back(name.GetText());
        if (models != nullptr) models->push_back(members->GetModel());
    }
    delete members;
    return names;
}

// The owner of the lazy members: counts the factory calls and keeps one
// member itself.
struct OWNER {
    int made = 0;
    int destroyed = 0;
    COUNTED_MODEL embedded{MODEL_KIND_INT, nullptr};
};

IMODEL* MakeSpeed(void* owner, bool* isNew) {
    OWNER* o = static_cast<OWNER*>(owner);
    ++o->made;
    *isNew = true;
    return new COUNTED_MODEL(MODEL_KIND_INT, &o->destroyed);
}

IMODEL* MakeName(void* owner, bool* isNew) {
    OWNER* o = static_cast<OWNER*>(owner);
    ++o->made;
    *isNew = true;
    return new COUNTED_MODEL(MODEL_KIND_WSTRING, &o->destroyed);
}

// Leaves isNew alone, as the model belongs to the owner. The caller therefore needs the flag
// cleared before this runs, or it would take over an object it must not delete.
IMODEL* GetEmbedded(void* owner, bool*) {
    OWNER* o = static_cast<OWNER*>(owner);
    ++o->made;
    return &o->embedded;
}

// Claims a new model yet returns null, the case where a node has nothing to store although the
// name is known.
IMODEL* MakeNothing(void* owner, bool* isNew) {
    ++static_cast<OWNER*>(owner)->made;
    *isNew = true;
    return nullptr;
}

// This "embedded" has a different factory from the derived table's, so the factory pointer reveals
// which entry won.
const MEMBER_DEF kBaseMembers[] = {{"speed", MakeSpeed}, {"embedded", MakeSpeed}};
MEMBER_TABLE g_baseTable(kBaseMembers, 2);
// Unsorted on purpose; its own "embedded" hides the base's.
const MEMBER_DEF kMembers[] = {{"name", MakeName}, {"embedded", GetEmbedded}, {"nothing", MakeNothing}};
// Three own entries and two from the base make four members, since "embedded" counts once.
MEMBER_TABLE g_table(kMembers, 3, &g_baseTable);

TEST(MemberTable, BuildsOnFirstUseSortedWithItsBaseAndIsReleasedByTheRegistry) {
    // The tables are globals that an earlier test in the same process may have built, so the count
    // is brought to zero first.
    MEMBER_TABLE_REGISTRY::ReleaseAll();
    EXPECT_EQ(MEMBER_TABLE_REGISTRY::GetCount(), 0);
    ASSERT_EQ(g_table.GetCount(), 4);
    std::vector<std::string> names;
    for (int32_t i = 0; i < g_table.GetCount(); ++i) names.push_back(g_table.GetAt(i).name.GetText());
    EXPECT_EQ(names, (std::vector<std::string>{"embedded", "name", "nothing", "speed"}));
    EXPECT_EQ(g_table.GetAt(0).factory, &GetEmbedded);
    EXPECT_EQ(MEMBER_TABLE_REGISTRY::GetCount(), 2);  // the base was built too

    OWNER owner;
    IMODEL* model = nullptr;
    // Starts true so that the check below shows CreateMember clearing it; GetEmbedded never writes
    // the flag.
    bool isNew = true;
    EXPECT_FALSE(g_table.CreateMember(&owner, "spee", 4, &model, &isNew));
    EXPECT_FALSE(g_table.CreateMember(&owner, "speeds", 6, &model, &isNew));
    EXPECT_EQ(owner.made, 0);
    // The length 8 ends the name before the dot, so the table compares "embedded" and ignores the
    // rest.
    ASSERT_TRUE(g_table.CreateMember(&owner, "embedded.x", 8, &model, &isNew));
    EXPECT_EQ(model, &owner.embedded);
    EXPECT_FALSE(isNew);

    MEMBER_TABLE_REGISTRY::ReleaseAll();
    EXPECT_EQ(MEMBER_TABLE_REGISTRY::GetCount(), 0);
    EXPECT_EQ(g_table.GetCount(), 4);  // built again on the next use
}

TEST(LazyMemberNode, CreatesANewMemberOnceAndAnswersKeptOnesWithoutStoringThem) {
    OWNER owner;
    {
        LAZY_MEMBER_NODE node(&owner, &g_table);
        IMODEL* speed = Find(node, MODEL_KIND_INT, "speed");
        ASSERT_NE(speed, nullptr);
        EXPECT_EQ(owner.made, 1);
        EXPECT_EQ(node.FindChild("speed", 5), speed);
        EXPECT_EQ(Find(node, MODEL_KIND_INT, "speed"), speed);  // found in the array
        EXPECT_EQ(owner.made, 1);

        // GetEmbedded reports no new model, so the node answers without keeping it. Speed accounts
        // for one call and these two lookups for the others, 1 + 2 = 3.
        EXPECT_EQ(Find(node, 0, "embedded"), &owner.embedded);
        EXPECT_EQ(Find(node, 0, "embedded"), &owner.embedded);
        EXPECT_EQ(owner.made, 3);  // asked each time, never stored
        EXPECT_EQ(node.FindChild("embedded", 8), nullptr);

        // The kind check applies to a new member; it is kept all the same.
        EXPECT_EQ(Find(node, MODEL_KIND_BOOL, "name"), nullptr);
        EXPECT_NE(node.FindChild("name", 4), nullptr);
        // The factory runs but returns null, so no child appears; only speed and name count as
        // children below.
        EXPECT_EQ(Find(node, 0, "nothing"), nullptr);
        EXPECT_EQ(node.FindChild("nothing", 7), nullptr);
        EXPECT_EQ(Find(node, 0, "unknown"), nullptr);
        EXPECT_EQ(node.GetChildCount(), 2);
        EXPECT_EQ(owner.destroyed, 0);
    }
    EXPECT_EQ(owner.destroyed, 2);  // the stored members die with the node
}

TEST(LazyMemberNode, TheEnumeratorWalksTheTableAndCreatesEveryMember) {
    OWNER owner;
    LAZY_MEMBER_NODE node(&owner, &g_table);
    std::vector<IMODEL*> models;
    EXPECT_EQ(Names(node.CreateMemberEnumerator(), &models),
              (std::vector<std::string>{"embedded", "name", "nothing", "speed"}));
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[0], &owner.embedded);
    EXPECT_EQ(models[1], node.FindChild("name", 4));
    EXPECT_EQ(models[2], nullptr);
    EXPECT_EQ(models[3], node.FindChild("speed", 5));
    EXPECT_NE(models[3], nullptr);
}

// Makes "made*" members of kind 3 and lists "listed" and "made1".
class TEST_FACTORY_NODE : public FACTORY_NODE {
public:
    explicit TEST_FACTORY_NODE(int* destroyed) : destroyed_(destroyed) {}
    IMODEL* CreateMember(int32_t kind, const char* head, int32_t headLength, const char* tail,
                         int32_t tailLength) override {
        // Records the request before deciding, so refused names appear too: kind 0 with
        // "other.deep" gives "0:other|deep".
        asked.push_back(std::to_string(kind) + ":" + std::string(head, size_t(headLength)) + "|" +
                        std::string(tail, size_t(tailLength)));
        // The length check comes first because head is a span, with no terminator promised at its
        // end.
        if (headLength < 4 || std::strncmp(head, "made", 4) != 0) return nullptr;
        return new COUNTED_MODEL(MODEL_KIND_INT, destroyed_);
    }
    void MemberNames(CSTRINGLIST& names) override {
        names.AddPart("made1", 5, true);
        names.AddPart("listed", 6, true);
        // A repeated name, which the enumerator must list once.
        names.AddPart("made1", 5, true);
    }
    std::vector<std::string> asked;

private:
    int* destroyed_;
};

TEST(FactoryNode, StoresTheFactorysAnswerAsAnOwnedChild) {
    int destroyed = 0;
    {
        TEST_FACTORY_NODE node(&destroyed);
        IMODEL* made = Find(node, MODEL_KIND_INT, "made1");
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(node.FindChild("made1", 5), made);
        // Answered from the stored child, so the factory is asked once about made1 and asked has
        // no second entry.
        EXPECT_EQ(Find(node, 0, "made1"), made);
        EXPECT_EQ(Find(node, 0, "other.deep"), nullptr);
        EXPECT_EQ(node.asked, (std::vector<std::string>{"3:made1|", "0:other|deep"}));

        // Replacing the owned member destroys it.
        COUNTED_MODEL borrowed(MODEL_KIND_INT, nullptr);
        node.SetChild(&borrowed, "made1");
        EXPECT_EQ(destroyed, 1);
        Find(node, 0, "made2");
    }
    EXPECT_EQ(destroyed, 2);
}

TEST(FactoryNode, TheEnumeratorListsReportedNamesFirstThenTheOtherChildrenOnce) {
    int destroyed = 0;
    TEST_FACTORY_NODE node(&destroyed);
    COUNTED_MODEL a(MODEL_KIND_INT, nullptr), z(MODEL_KIND_INT, nullptr);
    node.SetChild(&z, "z");
    node.SetChild(&a, "a");
    Find(node, 0, "made1");
    node.asked.clear();
    std::vector<IMODEL*> models;
    EXPECT_EQ(Names(node.CreateMemberEnumerator(), &models),
              (std::vector<std::string>{"made1", "listed", "a", "z"}));
    EXPECT_EQ(models, (std::vector<IMODEL*>{node.FindChild("made1", 5), nullptr, &a, &z}));
    // made1, a and z are already children; only the reported name without a child goes to the
    // factory.
    EXPECT_EQ(node.asked, (std::vector<std::string>{"0:listed|"}));
}

TEST(FallbackNode, OwnNamesFirstThenTheWholePathGoesToTheFallback) {
    COUNTED_MODEL fallbackLeaf(MODEL_KIND_INT, nullptr);
    MODEL_NODE enclosing;
    MODEL_NODE* group = new MODEL_NODE();
    enclosing.SetOwnedChild(group, "g");
    group->SetChild(&fallbackLeaf, "leaf");

    int destroyed = 0;
    COUNTED_MODEL own(MODEL_KIND_BOOL, &destroyed);
    MODEL_NODE ownGroup;
    COUNTED_MODEL ownLeaf(MODEL_KIND_INT, &destroyed);
    ownGroup.SetChild(&ownLeaf, "leaf");
    {
        FALLBACK_NODE frame(&enclosing);
        EXPECT_EQ(frame.GetKind(), MODEL_KIND_GENERIC);
        frame.SetMember("flag", &own);

        struct CASE {
            int32_t kind;
            const char* path;
            IMODEL* expected;
        };
        const CASE before[] = {
            {0, "flag", &own},           {2, "flag", &own},     {3, "flag", nullptr},
            {3, "g.leaf", &fallbackLeaf}, {2, "g.leaf", nullptr}, {0, "g", group},
            {0, "missing", nullptr},
        };
        // The kind is checked on the model the path ends at: "g.leaf" is found as kind 3 and
        // refused as kind 2.
        for (const CASE& c : before) EXPECT_EQ(Find(frame, c.kind, c.path), c.expected) << c.kind << " " << c.path;

        // An own name hides the enclosing one.
        frame.SetMember("g", &ownGroup);
        EXPECT_EQ(Find(frame, 3, "g.leaf"), &ownLeaf);
        EXPECT_EQ(Find(frame, 3, "g.other"), nullptr);  // not passed on once the head is known
        // Setting null removes the entry, which uncovers the enclosing node's g again.
        frame.SetMember("g", nullptr);
        EXPECT_EQ(Find(frame, 3, "g.leaf"), &fallbackLeaf);
        frame.SetMember("absent", nullptr);

        frame.SetMember("c", &own);
        frame.SetMember("a", &own);
        std::vector<std::string> names;
        for (const FALLBACK_NODE::ENTRY& entry : frame.GetEntries()) names.push_back(entry.name.GetText());
        EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "flag"}));

        FALLBACK_NODE alone;
        alone.SetMember("x", &own);
        EXPECT_EQ(Find(alone, 0, "x"), &own);
        EXPECT_EQ(Find(alone, 0, "y"), nullptr);
    }
    EXPECT_EQ(destroyed, 0);  // members are not owned
}

}  // namespace
