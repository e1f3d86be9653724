/*
 * Checks the proxies that a list's current item model hands out for paths such as "current.title",
 * and how they follow the list's current index. The fixture fills a list with three item nodes. A
 * test then moves the index and reads, writes, watches or invokes a proxy, comparing the outcome
 * with the member of the item that is current at that moment. The viewer counts of the items' own
 * title models show whether a proxy is registered there.
 */
#include "databind/member_proxy.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "databind/current_item_model.h"
#include "databind/viewer_for.h"
#include "list_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace databind_test;
using WSTRING_MODEL = SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>;

// A text viewer that keeps what it read at each update.
class TEXT_VIEWER : public VIEWER_FOR<WSTRING_MODEL> {
public:
    void Update() override {
        WSTRING_MODEL* model = GetTypedModel();
        seen.push_back(model != nullptr ? Text(model->Get()) : u"<none>");
    }
    std::vector<std::u16string> seen;
};

class MemberProxyTest : public ::testing::Test {
protected:
    // The third item gets nullptr for its title and serves as the item without one. The nodes are
    // pushed straight into the list's vector, so the list is notified once, after the last push.
    // No index is set here; each test picks its own.
    void SetUp() override {
        items_.emplace_back(new ITEM(u"first"));
        items_.emplace_back(new ITEM(u"second"));
        items_.emplace_back(new ITEM(nullptr));
        for (auto& item : items_) list_.items.push_back(item->node.get());
        list_.NotifyAllItemsChanged();
    }
    // The downcast is unchecked and relies on the kind passed to Member. The path is looked up
    // again at each call, so callers can compare results to see whether the proxy stayed the same.
    WSTRING_MODEL* Title() { return static_cast<WSTRING_MODEL*>(Member(list_, MODEL_KIND_WSTRING, "current.title")); }

    // Declared before list_, so it is destroyed after it: the list holds raw node pointers that
    // these items own.
    std::vector<std::unique_ptr<ITEM>> items_;
    VECTOR_LIST list_;
};

// Fetching and reading a proxy leaves the title's viewer count at 0. Attaching a viewer to the
// proxy raises it to 1, and detaching brings it back to 0.
TEST_F(MemberProxyTest, OneProxyPerNameRegisteredOnlyWhileViewed) {
    list_.SetCurrentIndex(0);
    WSTRING_MODEL* proxy = Title();
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(Title(), proxy);
    EXPECT_EQ(list_.GetListModel().GetCurrentItemModel()->GetProxyCount(), 1);
    EXPECT_EQ(Text(proxy->Get()), u"first");
    EXPECT_EQ(items_[0]->title->GetViewerList().GetCount(), 0);

    TEXT_VIEWER viewer;
    viewer.BindAndAttach(proxy);
    EXPECT_EQ(items_[0]->title->GetViewerList().GetCount(), 1);
    // Attaching gives exactly one update, made when the title can already be read.
    EXPECT_EQ(viewer.seen, std::vector<std::u16string>({u"first"}));

    viewer.Detach();
    EXPECT_EQ(items_[0]->title->GetViewerList().GetCount(), 0);
}

// The viewer is bound once, to the proxy, and not touched when the index moves. The proxy has to
// carry its registration from the old title to the new one, so the counts become 0 and 1.
TEST_F(MemberProxyTest, ANewIndexRebindsTheProxyAndItsViewerReadsTheNewTitle) {
    list_.SetCurrentIndex(0);
    TEXT_VIEWER viewer;
    viewer.BindAndAttach(Title());
    viewer.seen.clear();

    list_.SetCurrentIndex(1);
    ASSERT_FALSE(viewer.seen.empty());
    // The last value read is what counts here; how many updates the index change causes is left
    // open.
    EXPECT_EQ(viewer.seen.back(), u"second");
    EXPECT_EQ(items_[0]->title->GetViewerList().GetCount(), 0);
    EXPECT_EQ(items_[1]->title->GetViewerList().GetCount(), 1);

    // A change of the target reaches the viewer through the proxy.
    viewer.seen.clear();
    items_[1]->title->Set(WSTRING::ConstructCopy(u"renamed"));
    // The whole vector is compared, so one Set on the target must cause one update and no more.
    EXPECT_EQ(viewer.seen, std::vector<std::u16string>({u"renamed"}));

    // An item without a title: the empty text, and no registration left.
    list_.SetCurrentIndex(2);
    EXPECT_EQ(viewer.seen.back(), u"");
    EXPECT_EQ(Text(Title()->Get()), u"");
    EXPECT_EQ(items_[1]->title->GetViewerList().GetCount(), 0);
    Title()->Set(WSTRING::ConstructCopy(u"ignored"));
    viewer.Detach();
}

// Text is written through the proxy and read at the title. Validity is checked both ways: false
// set on the title shows in the proxy, and true set on the proxy arrives at the title.
TEST_F(MemberProxyTest, SetGoesToTheCurrentItemsMember) {
    list_.SetCurrentIndex(1);
    Title()->Set(WSTRING::ConstructCopy(u"changed"));
    EXPECT_EQ(Text(items_[1]->title->Get()), u"changed");
    items_[1]->title->SetValid(false);
    EXPECT_FALSE(Title()->IsValid());
    Title()->SetValid(true);
    EXPECT_TRUE(items_[1]->title->IsValid());
}

TEST_F(MemberProxyTest, WithoutTargetEachKindAnswersItsDefault) {
    CURRENT_ITEM_MODEL* current = list_.GetListModel().GetCurrentItemModel();
    ASSERT_EQ(list_.GetCurrentIndex(), -1);
    EXPECT_FALSE(current->IsValid());
    // Each request uses the same name "x", so one with a new kind replaces the proxy before it.
    // That is why every value below is read in the statement that fetched the proxy.
    auto get = [&](int32_t kind) { return current->GetMember(kind, "x", 1); };

    EXPECT_FALSE((static_cast<SOME_MODEL<bool, MODEL_KIND_BOOL>*>(get(MODEL_KIND_BOOL))->Get()));
    EXPECT_EQ(static_cast<INT_MODEL*>(get(MODEL_KIND_INT))->Get(), 0);
    EXPECT_EQ((static_cast<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>*>(get(MODEL_KIND_QWORD))->Get()), 0u);
    EXPECT_EQ((static_cast<SOME_MODEL<double, MODEL_KIND_DOUBLE>*>(get(MODEL_KIND_DOUBLE))->Get()), 0.0);
    EXPECT_STREQ((static_cast<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>*>(get(MODEL_KIND_CSTRING))->Get().GetText()), "");
    EXPECT_EQ(Text(static_cast<WSTRING_MODEL*>(get(MODEL_KIND_WSTRING))->Get()), u"");
    EXPECT_EQ((static_cast<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>*>(get(MODEL_KIND_DATE))->Get().GetPacked()), 0u);
    // A missing time reads as -1 but a missing time span as 0, so the two defaults are not
    // interchangeable.
    EXPECT_EQ((static_cast<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>*>(get(MODEL_KIND_TIME))->Get().value), -1);
    EXPECT_EQ((static_cast<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>*>(get(MODEL_KIND_TIMESPAN))->Get().value), 0);
    const GCOOR position = static_cast<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>*>(get(MODEL_KIND_GCOOR))->Get();
    EXPECT_EQ(position.longitude, 0x7D000000);
    EXPECT_EQ(position.latitude, 0x7D000000);

    // The name "y" is fresh on purpose: a generic request for "x" would find the proxy already
    // there, as the check further down shows.
    for (int32_t kind : {MODEL_KIND_GENERIC, MODEL_KIND_DATETIME, MODEL_KIND_LIST, MODEL_KIND_NODE}) {
        EXPECT_EQ(current->GetMember(kind, "y", 1), nullptr) << kind;
    }
    // The proxy of a name asked with another kind is replaced.
    IMODEL* asInt = get(MODEL_KIND_INT);
    EXPECT_EQ(get(MODEL_KIND_GENERIC), asInt);
    EXPECT_EQ(get(MODEL_KIND_WSTRING)->GetKind(), MODEL_KIND_WSTRING);
}

// Item 1 gets a child node "a" holding an integer "b" of 42, both owned by their parent nodes. The
// list path, the step through the proxy of "a" and the two-part name "a.b" must all end at the
// same model.
TEST_F(MemberProxyTest, NestedPathsReachTheMembersOfTheCurrentItemsMembers) {
    auto* a = new MODEL_NODE();
    auto* b = new INT_VALUE_MODEL();
    b->Set(42);
    a->SetOwnedChild(b, "b");
    items_[1]->node->SetOwnedChild(a, "a");
    list_.SetCurrentIndex(1);

    auto* direct = static_cast<INT_MODEL*>(Member(list_, MODEL_KIND_INT, "current.a.b"));
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->Get(), 42);
    // Through the proxy of "a".
    IMODEL* viaProxy = list_.GetListModel().GetCurrentItemModel()->GetMember(MODEL_KIND_WSTRING, "a", 1)->GetMember(MODEL_KIND_INT, "b", 1);
    // The proxy of "a" was requested as text although the item's "a" is a node, so the kind asked
    // for "a" does not hinder the step down to "b".
    EXPECT_EQ(viaProxy, direct);
    EXPECT_EQ(list_.GetListModel().GetCurrentItemModel()->GetMember(MODEL_KIND_INT, "a.b", 3), direct);
}

// Here the item is itself a value and not a node with members, so "current" with nothing after it
// must yield 7. The fixture fills indexes 0 to 2, which puts the added item at 3.
TEST_F(MemberProxyTest, TheItemItselfThroughTheEmptyName) {
    auto* value = new INT_VALUE_MODEL();
    value->Set(7);
    std::unique_ptr<IMODEL> owned(value);
    list_.items.push_back(value);
    list_.NotifyAllItemsChanged();
    list_.SetCurrentIndex(3);
    auto* proxy = static_cast<INT_MODEL*>(Member(list_, MODEL_KIND_INT, "current"));
    EXPECT_EQ(proxy->Get(), 7);
    // The value belongs to a local pointer that dies at the end of this body, before the fixture's
    // list. It must leave the list first.
    list_.items.pop_back();
    list_.NotifyAllItemsChanged();
}

TEST_F(MemberProxyTest, AViewedTargetThatDiesLeavesTheProxyUnbound) {
    list_.SetCurrentIndex(0);
    TEXT_VIEWER viewer;
    viewer.BindAndAttach(Title());
    items_[0]->node->RemoveChild("title");   // destroys the watched model
    // Cleared because it would otherwise still point at the destroyed model.
    items_[0]->title = nullptr;
    // The viewer is still attached to the proxy, yet the proxy must have dropped its pointer to
    // the dead title. The later index change shows that the proxy can bind again and update the
    // same viewer.
    EXPECT_EQ(static_cast<MEMBER_PROXY<WSTRING_MODEL>*>(Title())->GetWatchedTarget(), nullptr);
    EXPECT_EQ(Text(Title()->Get()), u"");
    list_.SetCurrentIndex(1);
    EXPECT_EQ(viewer.seen.back(), u"second");
    viewer.Detach();
}

// A command of the item: records its argument.
int32_t Remember(void* target, int32_t value) {
    *static_cast<int32_t*>(target) = value;
    // The result differs from the argument, so a test can check both: calling with 3 stores 3 and
    // returns 4.
    return value + 1;
}

// The proxy is fetched while no item is current, and the same pointer is used after each index
// change. Item 0's command requires its argument; item 1's has a default of 4.
TEST_F(MemberProxyTest, CallProxiesForwardToTheCurrentItemsCommand) {
    int32_t seen = 0;
    int32_t seenOther = 0;
    items_[0]->node->SetOwnedChild(new CALL_MODEL(std::make_unique<INT_CALL_FUNCTOR>(&seen, &Remember)), "go");
    items_[1]->node->SetOwnedChild(new CALL_MODEL(std::make_unique<DEFAULTED_INT_CALL_FUNCTOR>(&seenOther, &Remember, 4)), "go");
    auto* proxy = static_cast<CALL_MODEL*>(Member(list_, MODEL_KIND_CALL, "current.go"));
    ASSERT_NE(proxy, nullptr);
    EXPECT_NE(dynamic_cast<CALL_MEMBER_PROXY*>(proxy), nullptr);
    EXPECT_EQ(InvokeWithInt(proxy, 3), 0);   // no current item
    EXPECT_EQ(proxy->GetArgCount(), 0);

    list_.SetCurrentIndex(0);
    EXPECT_EQ(InvokeWithInt(proxy, 3), 4);
    EXPECT_EQ(seen, 3);
    // The argument details come from the current item's command, so they change with the index:
    // one required argument and no default here, none required for item 1.
    EXPECT_EQ(proxy->GetRequiredArgCount(), 1);
    EXPECT_EQ(proxy->GetArgDefault(0), nullptr);

    list_.SetCurrentIndex(1);
    // The missing argument is filled from the default: 4 is stored and 4 + 1 = 5 returned.
    EXPECT_EQ(InvokeWithoutArgs(proxy), 5);
    EXPECT_EQ(seenOther, 4);
    EXPECT_EQ(proxy->GetRequiredArgCount(), 0);
    EXPECT_EQ(proxy->GetArgType(0), CALL_ARG_TYPE_INT);
    ASSERT_NE(proxy->GetArgDefault(0), nullptr);
    // The default comes back as an untyped pointer, so the argument type is checked before the
    // cast to int32_t.
    EXPECT_EQ(*static_cast<const int32_t*>(proxy->GetArgDefault(0)), 4);
    // Its validity is its own.
    proxy->SetValid(false);
    EXPECT_FALSE(proxy->IsValid());
    EXPECT_TRUE(static_cast<CALL_MODEL*>(Member(*items_[1]->node, MODEL_KIND_CALL, "go"))->IsValid());
}

}  // namespace
