/*
 * Checks a node that keeps named child models sorted by name and finds them by dotted paths,
 * together with the sorted name search. A child is either borrowed or owned by the node, and probe
 * models that count their destruction show which of them the node deletes. Lookups go one path
 * segment at a time, check the kind at the end, and pass a head that is not stored to an
 * overridable hook. The remaining tests cover enumeration order, validity, capacity growth and
 * empty entries.
 */
#include "databind/model_node.h"

#include "basic/kvstring.h"
#include "model_test_support.h"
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
    // The counter may be null for tests that do not count. Otherwise it must outlive the probe,
    // because the destructor writes to it.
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

// GetMember takes a pointer and a length, so the terminator is not part of what it is given.
IMODEL* Find(MODEL_NODE& node, int32_t kind, const char* path) {
    return node.GetMember(kind, path, int32_t(std::strlen(path)));
}

TEST(ModelNode, DottedPathsCheckTheKindAtTheLastSegment) {
    MODEL_NODE root;
    MODEL_NODE* a = new MODEL_NODE();
    root.SetOwnedChild(a, "a");
    PROBE_MODEL boolModel(MODEL_KIND_BOOL, nullptr);
    PROBE_MODEL untyped(MODEL_KIND_GENERIC, nullptr);
    PROBE_MODEL intModel(MODEL_KIND_INT, nullptr);
    a->SetChild(&boolModel, "b");
    a->SetChild(&untyped, "u");
    a->SetChild(&intModel, "i");

    struct CASE {
        int32_t kind;
        const char* path;
        IMODEL* expected;
    };
    // Kind 0 accepts any model, 2 is the kind of "b" and 3 that of "i". The generic child "u"
    // answers a request for 3 as well. A trailing dot adds no segment: "a." ends at the node,
    // which fits kind 0 but not 3. A path that goes on below a leaf, such as "a.i.x", finds
    // nothing.
    const CASE cases[] = {
        {0, "a.b", &boolModel},   {2, "a.b", &boolModel}, {3, "a.b", nullptr},   {3, "a.u", &untyped},
        {0, "a", a},              {2, "a", nullptr},      {14, "a", a},          {0, "a.", a},
        {0, "a.b.", &boolModel},  {0, "a.c", nullptr},    {0, "x.b", nullptr},   {0, "", nullptr},
        {3, "a.i", &intModel},    {0, "a.i", &intModel},  {2, "a.i", nullptr},   {3, "a.", nullptr},
        {0, "a.i.x", nullptr},
    };
    for (const CASE& c : cases) EXPECT_EQ(Find(root, c.kind, c.path), c.expected) << c.kind << " " << c.path;
}

// The names go in as "ab", "a", "abc" and must come out sorted, a shorter name before a longer one
// that begins with it.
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
    // Just the first two bytes of "abcd" count, and they must equal a whole name: "ab" matches,
    // while "a" and "abc" do not.
    EXPECT_EQ(node.FindChild("abcd", 2), &ab);
}

// The running count tells who deleted what: 1 after the replacement, 2 after the removal of "y",
// still 2 after the exchange, 3 once the test deletes the returned model, and 4 when the node dies
// with "w" inside.
TEST(ModelNode, OwnedChildrenDieWhenReplacedRemovedOrWithTheNode) {
    int destroyed = 0;
    {
        MODEL_NODE node;
        PROBE_MODEL* first = new PROBE_MODEL(3, &destroyed);
        node.SetOwnedChild(first, "x");
        // Deleting the old child here would leave the entry pointing at a destroyed model, so
        // storing the same pointer again must not count as a replacement.
        node.SetOwnedChild(first, "x");  // the same model again: kept
        EXPECT_EQ(destroyed, 0);
        PROBE_MODEL unowned(3, nullptr);
        node.SetChild(&unowned, "x");  // a different model: the owned one goes
        EXPECT_EQ(destroyed, 1);

        node.SetOwnedChild(new PROBE_MODEL(3, &destroyed), "y");
        node.RemoveChild("y");
        EXPECT_EQ(destroyed, 2);
        // Removing an unknown name is allowed and changes nothing.
        node.RemoveChild("absent");

        PROBE_MODEL* kept = new PROBE_MODEL(3, &destroyed);
        node.SetOwnedChild(kept, "z");
        PROBE_MODEL other(3, nullptr);
        // Unlike SetChild, the exchange passes ownership of the old child back to the caller, who
        // has to delete it.
        EXPECT_EQ(node.ExchangeChild(&other, "z"), kept);  // handed back alive
        EXPECT_EQ(destroyed, 2);
        delete kept;
        // A name not yet present gives null, but the new child is stored all the same.
        EXPECT_EQ(node.ExchangeChild(&other, "new"), nullptr);
        EXPECT_EQ(node.FindChild("new", 3), &other);

        node.SetOwnedChild(new PROBE_MODEL(3, &destroyed), "w");
        // The borrowed probes are declared after the node and so die before it; their entries are
        // taken out while they are still alive.
        node.RemoveChild("x");  // the unowned one: not destroyed
        node.RemoveChild("z");
        node.RemoveChild("new");
    }
    EXPECT_EQ(destroyed, 4);  // "w" with the node
}

// One model is stored under two names. First means first in name order, not in order of insertion:
// "a" goes although "b" was added earlier.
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
    // The call is passed on to the children, while the node's own validity stays as it was.
    EXPECT_TRUE(node.IsValid());

    // The enumerator is allocated for the caller, who must delete it. Deleting it leaves the
    // children alone.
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

// Both probes share one counter, so a result of 1 also proves that the borrowed one was left
// alive.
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

// A node that supplies one missing name itself and records what it was asked.
class RESOLVING_NODE : public MODEL_NODE {
public:
    explicit RESOLVING_NODE(IMODEL* supplied) : supplied_(supplied) {}
    IMODEL* ResolveMissing(int32_t kind, const char* head, int32_t headLength, const char* tail,
                           int32_t tailLength) override {
        // Both parts are spans and need their lengths to be copied. The dot belongs to neither:
        // "made.leaf" asked with kind 3 is recorded as "3:made|leaf", and a path without a dot has
        // an empty tail.
        asked.push_back(std::to_string(kind) + ":" + std::string(head, size_t(headLength)) + "|" +
                        std::string(tail, size_t(tailLength)));
        // The answer stands for the head alone; the node itself goes on from there with the tail.
        return std::string(head, size_t(headLength)) == "made" ? supplied_ : nullptr;
    }
    std::vector<std::string> asked;

private:
    IMODEL* supplied_;
};

TEST(ModelNode, UnknownHeadsAskResolveMissingWithTheSplitPath) {
    MODEL_NODE inner;
    PROBE_MODEL leaf(MODEL_KIND_INT, nullptr);
    inner.SetChild(&leaf, "leaf");
    RESOLVING_NODE node(&inner);
    PROBE_MODEL stored(MODEL_KIND_INT, nullptr);
    node.SetChild(&stored, "made2");

    // "made" is not stored, so the hook supplies the inner node, and "leaf" is then found inside
    // it.
    EXPECT_EQ(Find(node, 3, "made.leaf"), &leaf);
    EXPECT_EQ(Find(node, 0, "made"), &inner);
    EXPECT_EQ(Find(node, 3, "made"), nullptr);  // the kind check applies to a supplied child too
    EXPECT_EQ(Find(node, 0, "other.x"), nullptr);
    EXPECT_EQ(Find(node, 3, "made2"), &stored);  // present: not asked
    // "made" appears three times because a supplied child is not kept: each lookup asks again.
    // "made2" is stored and so is missing from the list.
    EXPECT_EQ(node.asked, (std::vector<std::string>{"3:made|leaf", "0:made|", "3:made|", "0:other|x"}));
    EXPECT_EQ(node.GetChildCount(), 1);  // a plain node stores nothing it was supplied
}

// Destruction goes down through owned nodes: "o1" dies directly and "deep" along with "sub", which
// makes 2. The borrowed probe has its own counter and lives until the test deletes it.
TEST(ModelNode, DestroyingANodeDestroysOwnedChildrenOnly) {
    int owned = 0;
    int borrowed = 0;
    PROBE_MODEL* kept = new PROBE_MODEL(3, &borrowed);
    {
        MODEL_NODE node;
        node.SetOwnedChild(new PROBE_MODEL(3, &owned), "o1");
        node.SetChild(kept, "b");
        MODEL_NODE* sub = new MODEL_NODE();
        sub->SetOwnedChild(new PROBE_MODEL(2, &owned), "deep");
        node.SetOwnedChild(sub, "sub");
    }
    EXPECT_EQ(owned, 2);
    EXPECT_EQ(borrowed, 0);
    delete kept;
    EXPECT_EQ(borrowed, 1);
}

TEST(ModelNode, NotifyingANodeCallsNoViewerAndTheEnumeratorClearsTheOwnedBit) {
    databind_test::LOG log;
    databind_test::RECORDING_VIEWER viewer(&log, "v");
    MODEL_NODE node;
    node.AddViewer(&viewer, false);
    PROBE_MODEL* owned = new PROBE_MODEL(3, nullptr);
    node.SetOwnedChild(owned, "x");
    node.NotifyViewers();
    // The viewer is registered and still hears nothing: notifying a plain node does not reach it.
    EXPECT_TRUE(log.empty());

    MEMBER_ENUMERATOR* children = node.CreateMemberEnumerator();
    ASSERT_TRUE(children->HasCurrent());
    // The child is owned, yet the pointer returned must equal the one passed in, with no trace of
    // the ownership mark.
    EXPECT_EQ(children->GetModel(), owned);
    children->Next();
    EXPECT_FALSE(children->HasCurrent());
    // Past the last entry the enumerator answers null instead of reading beyond the entries.
    EXPECT_EQ(children->GetModel(), nullptr);
    delete children;

    MODEL_NODE empty;
    MEMBER_ENUMERATOR* none = empty.CreateMemberEnumerator();
    EXPECT_FALSE(none->HasCurrent());
    delete none;
    node.RemoveViewer(&viewer);
}

TEST(ModelNode, ManyInsertionsKeepTheOrderAndGrowByHalfPlusTwo) {
    MODEL_NODE node;
    std::vector<PROBE_MODEL*> models;
    std::vector<int32_t> capacities;
    // A scrambled insertion order: i * 37 mod 101 visits every number once.
    for (int i = 0; i < 101; ++i) {
        const int n = (i * 37) % 101;
        char name[8];
        // Remainder and quotient by 26 make each name unique: 37 gives "lb" and 100 gives "wd".
        name[0] = char('a' + n % 26);
        name[1] = char('a' + n / 26);
        name[2] = 0;
        PROBE_MODEL* model = new PROBE_MODEL(3, nullptr);
        node.SetOwnedChild(model, name);
        // Recorded when the value changes, so the list gets one number for each growth.
        if (capacities.empty() || capacities.back() != node.GetCapacity()) capacities.push_back(node.GetCapacity());
    }
    ASSERT_EQ(node.GetChildCount(), 101);
    // Strictly less, so a duplicate name would fail as well as a wrong order.
    for (int32_t i = 1; i < node.GetChildCount(); ++i) {
        EXPECT_LT(std::strcmp(node.GetEntries()[size_t(i - 1)].name.GetText(), node.GetEntries()[size_t(i)].name.GetText()), 0);
    }
    for (const MODEL_NODE::ENTRY& entry : node.GetEntries()) {
        EXPECT_EQ(Find(node, 0, entry.name.GetText()), MODEL_NODE::ModelOf(entry.modelWord));
    }
    // Each step adds half, rounded down, plus two: 0 to 2, 2 + 1 + 2 = 5, 5 + 2 + 2 = 9, and
    // finally 90 + 45 + 2 = 137, the first capacity that holds 101 entries.
    EXPECT_EQ(capacities, (std::vector<int32_t>{2, 5, 9, 15, 24, 38, 59, 90, 137}));
    node.ClearEntries();
    // ClearEntries keeps the storage for reuse, whereas Clear gives it up too.
    EXPECT_EQ(node.GetCapacity(), 137);
    node.Clear();
    EXPECT_EQ(node.GetCapacity(), 0);
}

// A new entry holds the word 0 until the caller fills it. It counts as a child, but a lookup
// treats it as absent.
TEST(ModelNode, FindOrInsertAddsAnEmptyEntryThatAnswersNothing) {
    MODEL_NODE node;
    uintptr_t& word = node.FindOrInsert("slot", 4);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(node.GetChildCount(), 1);
    EXPECT_EQ(Find(node, 0, "slot"), nullptr);
    // The second call must return the same stored word, not a copy or a new entry.
    EXPECT_EQ(&node.FindOrInsert("slot", 4), &node.GetEntries()[0].modelWord);
    EXPECT_EQ(node.GetChildCount(), 1);
}

// On a miss the index is where the name would have to be inserted: "abd" belongs between "abc" and
// "b", so 3, and "c" after everything, so 4.
TEST(SortedNameVector, SpanAndWholeNameSearchAnswerIndexOrInsertionPoint) {
    struct NAMED {
        CSTRING name;
    };
    const NAMED names[] = {{CSTRING::ConstructLiteral("a")}, {CSTRING::ConstructLiteral("ab")},
                           {CSTRING::ConstructLiteral("abc")}, {CSTRING::ConstructLiteral("b")}};
    struct CASE {
        const char* span;
        int32_t length;
        bool found;
        int32_t index;
    };
    const CASE cases[] = {{"ab", 2, true, 1},  {"abcd", 3, true, 2}, {"abd", 3, false, 3}, {"", 0, false, 0},
                          {"aa", 2, false, 1}, {"c", 1, false, 4},   {"b", 1, true, 3}};
    for (const CASE& c : cases) {
        // Starts at -1, which no case expects, so a search that fails to write the index is
        // noticed.
        int32_t index = -1;
        EXPECT_EQ(SortedNameVectorFindSpan(names, 4, c.span, c.length, &index), c.found) << c.span;
        EXPECT_EQ(index, c.index) << c.span;
        // The second search reads up to the terminator, so the span is cut out first. Otherwise
        // "abcd" with length 3 would be searched as four letters and miss "abc".
        const std::string whole(c.span, size_t(c.length));
        index = -1;
        EXPECT_EQ(SortedNameVectorFind(names, 4, whole.c_str(), &index), c.found) << whole;
        EXPECT_EQ(index, c.index) << whole;
    }
    // Bytes above 0x7F sort after ASCII, as strcmp orders them.
    const NAMED high[] = {{CSTRING::ConstructLiteral("z")}, {CSTRING::ConstructLiteral("\xC4")}};
    int32_t index = -1;
    // Where char is signed, 0xC4 is negative; comparing plain chars would place it before "z" and
    // miss the entry.
    EXPECT_TRUE(SortedNameVectorFindSpan(high, 2, "\xC4", 1, &index));
    EXPECT_EQ(index, 1);
}

}  // namespace
