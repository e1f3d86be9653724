/*
 * Tests the list model behind a VECTOR_LIST: index rules, change notices, validity, member paths,
 * enumeration and type names. The fixture owns the items while the list holds pointers to their
 * nodes, so a test can take items off the list and still compare against them. Changes to the
 * vector are silent until the list is told; some tests use that gap to see what is clamped on
 * reading. Viewers count their updates, and a shared log keeps the order. Members are reached by
 * name through the same lookup that bindings use.
 */
#include "databind/list_model.h"

#include "basic/member_enumerator.h"
#include "basic/type_name.h"
#include "databind/accessor_models.h"
#include "databind/member_proxy.h"
#include "list_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace databind_test;
using BOOL_MODEL = SOME_MODEL<bool, MODEL_KIND_BOOL>;

class ListModelTest : public ::testing::Test {
protected:
    // Appends items titled "t<n>" and tells the list.
    void Add(int count) {
        // The title's digit is the item's number, since it is taken before the item is added. It
        // stays a digit for the first ten items.
        for (int i = 0; i < count; ++i) {
            const std::u16string title = u"t" + std::u16string(1, char16_t(u'0' + items_.size()));
            items_.emplace_back(new ITEM(title.c_str()));
            list_.items.push_back(items_.back()->node.get());
        }
        // Sent once after the loop, so one Add is one change however many items it brings.
        list_.NotifyAllItemsChanged();
    }
    // Drops the last `count` items from the list (they stay alive).
    void RemoveLast(int count) {
        // Sends no notice; a test that wants the index and size members refreshed has to notify
        // the list itself.
        for (int i = 0; i < count; ++i) list_.items.pop_back();
    }
    // The cast is unchecked and relies on the lookup returning null for a member of another kind,
    // as these helpers pass the kind they cast to.
    CALL_MODEL* Command(const char* name) { return static_cast<CALL_MODEL*>(Member(list_, MODEL_KIND_CALL, name)); }
    INT_MODEL* IntMember(const char* name) { return static_cast<INT_MODEL*>(Member(list_, MODEL_KIND_INT, name)); }
    BOOL_MODEL* BoolMember(const char* name) { return static_cast<BOOL_MODEL*>(Member(list_, MODEL_KIND_BOOL, name)); }
    int32_t Index() { return list_.GetCurrentIndex(); }

    // Destroyed after list_, which points to the nodes in these items.
    std::vector<std::unique_ptr<ITEM>> items_;
    VECTOR_LIST list_;
    LOG log_;
};

// --- Index rules ---

TEST_F(ListModelTest, CommandsMoveTheIndexByTheClampingRules) {
    struct CASE {
        int32_t start;
        const char* command;
        bool withArg;
        int32_t arg;
        int32_t expected;
    };
    // The target is start plus or minus the step, then clamped to 0..2, except that exactly -1 is
    // kept as none. From 0, next by 5 gives 5 and so 2; prev from 0 gives -1 and stays there; prev
    // from -1 gives -2 and so 0. The last row steps back by the lowest int: 1 minus that does not
    // fit 32 bits and must end at 2 instead of wrapping to a negative number.
    const CASE cases[] = {
        {1, "setcurrent", true, -5, 0}, {0, "setcurrent", true, 7, 2}, {1, "setcurrent", true, -1, -1},
        {-1, "next", false, 0, 0},      {0, "next", true, 5, 2},       {1, "next", false, 0, 2},
        {2, "next", false, 0, 2},       {0, "prev", false, 0, -1},     {-1, "prev", false, 0, 0},
        {2, "prev", true, 2, 0},        {2, "prev", true, 9, 0},       {0, "next", true, 2147483647, 2},
        {1, "prev", true, -2147483647 - 1, 2},
    };
    Add(3);
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " from " + std::to_string(c.start) + " by " + std::to_string(c.arg));
        list_.SetCurrentIndex(c.start);
        // Makes sure the start was taken unclamped, or the expected result would be reached from
        // the wrong place.
        ASSERT_EQ(Index(), c.start);
        CALL_MODEL* command = Command(c.command);
        ASSERT_NE(command, nullptr);
        if (c.withArg) {
            InvokeWithInt(command, c.arg);
        } else {
            // Without an argument the step is 1; the 0 in such rows is not passed on.
            InvokeWithoutArgs(command);
        }
        EXPECT_EQ(Index(), c.expected);
        EXPECT_EQ(list_.GetListModel().GetIndexModel()->Get(), c.expected);
    }
}

TEST_F(ListModelTest, NextAndPrevAreEnabledOnlyWhereTheyCanMove) {
    Add(3);
    list_.SetCurrentIndex(2);
    // Made after the index was set: the rules apply at once.
    CALL_MODEL* next = Command("next");
    CALL_MODEL* prev = Command("prev");
    EXPECT_FALSE(next->IsValid());
    EXPECT_TRUE(prev->IsValid());
    // The flag is stricter than the command: prev is disabled at 0, yet invoking it there gives -1
    // in the table above.
    list_.SetCurrentIndex(0);
    EXPECT_TRUE(next->IsValid());
    EXPECT_FALSE(prev->IsValid());
    // With no current item both are disabled, although next from -1 would lead to 0 when invoked.
    list_.SetCurrentIndex(-1);
    EXPECT_FALSE(next->IsValid());
    EXPECT_FALSE(prev->IsValid());
}

TEST_F(ListModelTest, NoCurrentItemStaysNoneWhenItemsAreAdded) {
    Add(2);
    EXPECT_EQ(Index(), -1);
    // Adds three more for five in all; new items must not select one by themselves.
    Add(3);
    EXPECT_EQ(Index(), -1);
    EXPECT_FALSE(list_.GetListModel().GetCurrentItemModel()->IsValid());
}

TEST_F(ListModelTest, RemovingItemsClampsTheIndexAndNotifiesItsViewersOnce) {
    Add(3);
    list_.SetCurrentIndex(2);
    RECORDING_VIEWER viewer(&log_, "index");
    viewer.BindAndAttach(Member(list_, MODEL_KIND_INT, "index"));
    viewer.updates = 0;
    // No index can be -9, so this value left over would mean that the update never came.
    int32_t seenInUpdate = -9;
    viewer.onUpdate = [&] { seenInUpdate = Index(); };

    RemoveLast(2);
    // Names the old positions of the two removed items, which are already past the end.
    list_.NotifyItemsChanged(1, 2);
    EXPECT_EQ(Index(), 0);
    EXPECT_EQ(viewer.updates, 1);
    // The index is clamped before its viewers are called, so a viewer that reads it does not see
    // the stale 2.
    EXPECT_EQ(seenInUpdate, 0);
    viewer.Detach();
}

TEST_F(ListModelTest, AReadBeforeTheRefreshIsAlreadyClamped) {
    Add(3);
    list_.SetCurrentIndex(2);
    RemoveLast(1);
    // Nothing has been notified yet; the read itself brings 2 down to 1, the last of two items, so
    // it can be used as an item index straight away.
    EXPECT_EQ(Index(), 1);
    EXPECT_EQ(list_.GetItemModel(Index()), items_[1]->node.get());
}

// --- Changes ---

TEST_F(ListModelTest, ItemRangeIsTheChangedRangeOnlyWhileItIsNotified) {
    Add(3);
    int32_t first = -9;
    int32_t last = -9;
    // Outside a notification the whole list is the range, and the return value is the size.
    EXPECT_EQ(list_.GetItemRange(&first, &last), 3);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 2);

    RECORDING_VIEWER viewer(&log_, "list");
    viewer.BindAndAttach(&list_);
    viewer.onUpdate = [&] { list_.GetItemRange(&first, &last); };
    // Both bounds lie past the end and are clamped to the last index, 2.
    list_.NotifyItemsChanged(5, 5);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 2);
    // Negative bounds count from the end: 3 - 2 = 1 and 3 - 1 = 2.
    list_.NotifyItemsChanged(-2, -1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    viewer.Detach();

    VECTOR_LIST empty;
    // With no items there is no valid index, so both bounds become -1.
    EXPECT_EQ(empty.GetItemRange(&first, &last), 0);
    EXPECT_EQ(first, -1);
    EXPECT_EQ(last, -1);
}

TEST_F(ListModelTest, SizeMembersHearOnlyOfRealChanges) {
    Add(3);
    RECORDING_VIEWER size(&log_, "size");
    RECORDING_VIEWER isEmpty(&log_, "isempty");
    RECORDING_VIEWER lastIndex(&log_, "lastindex");
    size.BindAndAttach(Member(list_, MODEL_KIND_INT, "size"));
    isEmpty.BindAndAttach(Member(list_, MODEL_KIND_BOOL, "isempty"));
    lastIndex.BindAndAttach(Member(list_, MODEL_KIND_INT, "lastindex"));
    // Binding may already have updated the viewers, so counting starts here.
    size.updates = isEmpty.updates = lastIndex.updates = 0;

    EXPECT_EQ(IntMember("size")->Get(), 3);
    EXPECT_EQ(IntMember("lastindex")->Get(), 2);
    EXPECT_TRUE(IntMember("lastindex")->IsValid());
    EXPECT_TRUE(BoolMember("lastindex.valid")->Get());
    EXPECT_FALSE(BoolMember("isempty")->Get());

    // An item changed but the size did not, so the members derived from the size stay silent.
    list_.NotifyItemsChanged(1, 1);   // same size
    EXPECT_EQ(size.updates, 0);
    EXPECT_EQ(lastIndex.updates, 0);

    RemoveLast(3);
    list_.NotifyAllItemsChanged();
    EXPECT_EQ(size.updates, 1);
    EXPECT_EQ(lastIndex.updates, 1);
    EXPECT_EQ(isEmpty.updates, 1);
    EXPECT_TRUE(BoolMember("isempty")->Get());
    // The last index is size - 1, so an empty list gives -1, and the member turns invalid along
    // with it.
    EXPECT_EQ(IntMember("lastindex")->Get(), -1);
    EXPECT_FALSE(IntMember("lastindex")->IsValid());
    EXPECT_FALSE(BoolMember("lastindex.valid")->Get());

    // Going from 0 to 1 item changes size and isempty; the next Add goes from 1 to 2 and changes
    // size but not isempty.
    Add(1);
    EXPECT_EQ(isEmpty.updates, 2);
    Add(1);
    EXPECT_EQ(isEmpty.updates, 2);
    EXPECT_EQ(size.updates, 3);
    size.Detach();
    isEmpty.Detach();
    lastIndex.Detach();
}

TEST_F(ListModelTest, ValidityFollowsSetValidAndTheValidMember) {
    EXPECT_TRUE(list_.IsValid());
    list_.SetValid(true);
    EXPECT_TRUE(list_.IsValid());
    list_.SetValid(false);
    EXPECT_FALSE(list_.IsValid());
    // Asked for after disabling, so it must report false at once; the same pointer then follows
    // the later SetValid.
    BOOL_MODEL* valid = BoolMember("valid");
    ASSERT_NE(valid, nullptr);
    EXPECT_FALSE(valid->Get());
    list_.SetValid(true);
    EXPECT_TRUE(valid->Get());

    // A list whose validity was never set reports true, and asking for the flag does not change
    // that.
    VECTOR_LIST other;
    BOOL_MODEL* otherValid = static_cast<BOOL_MODEL*>(Member(other, 0, "valid"));
    EXPECT_TRUE(otherValid->Get());
    EXPECT_TRUE(other.IsValid());
}

TEST_F(ListModelTest, TheChangeHookHearsOfTheCurrentItem) {
    HOOK_RECORD record{&log_, "hook"};
    list_.GetListModel().AddChangeHook(std::make_unique<FUNCTION_HOOK>(&RecordHook, &record));
    // The hook fires although the index stays -1, and one time for two items because Add notifies
    // after its loop.
    Add(2);
    EXPECT_EQ(log_, LOG({"hook"}));
}

// --- Member paths ---

TEST_F(ListModelTest, ItemPathsSelectByNumberFirstAndLast) {
    Add(3);
    struct CASE {
        const char* path;
        int item;   // -1: none
    };
    // Negative numbers count from the end: @-3 is 3 - 3 = 0, while @-4 falls before the first item
    // and finds nothing. A blank before the number is accepted.
    const CASE cases[] = {
        {"@0", 0}, {"@first", 0}, {"@-1", 2}, {"@last", 2}, {"@1", 1}, {"@ 2", 2},
        {"@-3", 0}, {"@-4", -1}, {"@5", -1}, {"@x", -1}, {"@", -1},
    };
    for (const CASE& c : cases) {
        IMODEL* expected = c.item >= 0 ? items_[size_t(c.item)]->node.get() : nullptr;
        EXPECT_EQ(Member(list_, 0, c.path), expected) << c.path;
    }
    // The failing rows of the table were recorded too, so the record is emptied before the exact
    // check.
    list_.ownMembersAsked.clear();
    EXPECT_EQ(Member(list_, 0, "@x"), nullptr);
    EXPECT_EQ(Member(list_, 0, "@5"), nullptr);
    // A path that selects no item is offered whole to the list's own members before the lookup
    // gives up.
    EXPECT_EQ(list_.ownMembersAsked, std::vector<std::string>({"@x", "@5"}));

    // The part after the dot is looked up in the chosen item, with the wanted kind still applied.
    IMODEL* title = Member(list_, MODEL_KIND_WSTRING, "@-1.title");
    EXPECT_EQ(title, items_[2]->title);
    EXPECT_EQ(Member(list_, MODEL_KIND_INT, "@-1.title"), nullptr);

    VECTOR_LIST empty;
    EXPECT_EQ(Member(empty, 0, "@first"), nullptr);
    EXPECT_EQ(Member(empty, 0, "@last"), nullptr);
    EXPECT_EQ(empty.ownMembersAsked, std::vector<std::string>({"@first", "@last"}));
}

TEST_F(ListModelTest, CurrentAndTheOtherMembersByKind) {
    Add(3);
    IMODEL* current = Member(list_, 0, "current");
    EXPECT_EQ(current, list_.GetListModel().GetCurrentItemModel());
    // Asking for "current" with a kind gives a proxy of that kind and not the untyped current item
    // model. It exists even now, with no item selected.
    IMODEL* asInt = Member(list_, MODEL_KIND_INT, "current");
    ASSERT_NE(asInt, nullptr);
    EXPECT_EQ(asInt->GetKind(), MODEL_KIND_INT);
    EXPECT_NE(dynamic_cast<MEMBER_PROXY<INT_MODEL>*>(asInt), nullptr);
    EXPECT_EQ(asInt->GetTypeId(), INT_MODEL::GetStaticTypeId());

    // "size" is an int member, so a lookup for another kind finds nothing.
    EXPECT_EQ(Member(list_, MODEL_KIND_BOOL, "size"), nullptr);
    EXPECT_NE(Member(list_, MODEL_KIND_INT, "size"), nullptr);
    EXPECT_EQ(Member(list_, 0, "index"), list_.GetListModel().GetIndexModel());
    EXPECT_EQ(Member(list_, MODEL_KIND_CALL, "size"), nullptr);
    EXPECT_EQ(Member(list_, 0, "nothing"), nullptr);
    // Made once, then found in the member map.
    EXPECT_EQ(Member(list_, 0, "isempty"), Member(list_, MODEL_KIND_BOOL, "isempty"));
    EXPECT_EQ(Member(list_, 0, "setcurrent"), Member(list_, MODEL_KIND_CALL, "setcurrent"));
}

TEST_F(ListModelTest, EnumeratorListsTheSharedNamesInOrderEachOnce) {
    // Two members are made beforehand, out of order; the walk must still list them in their places
    // and not twice.
    Member(list_, 0, "size");
    Member(list_, 0, "next");
    // The caller owns the enumerator, hence the unique_ptr.
    std::unique_ptr<MEMBER_ENUMERATOR> members(list_.CreateMemberEnumerator());
    ASSERT_NE(members, nullptr);
    std::vector<std::string> names;
    CSTRING name;
    for (; members->HasCurrent(); members->Next()) {
        members->GetName(name);
        names.emplace_back(name.GetText());
        EXPECT_NE(members->GetModel(), nullptr) << name.GetText();
    }
    EXPECT_EQ(names, std::vector<std::string>({"current", "index", "isempty", "lastindex", "next", "prev",
                                               "setcurrent", "size", "valid"}));
    // Past the end the name is overwritten with an empty one and the model is null, so nothing is
    // left of the last member.
    members->GetName(name);
    EXPECT_STREQ(name.GetText(), "");
    EXPECT_EQ(members->GetModel(), nullptr);
    // The walk made the members.
    EXPECT_NE(Member(list_, MODEL_KIND_BOOL, "isempty"), nullptr);
}

TEST(ListModelTypes, NamesAndIds) {
    VECTOR_LIST list;
    EXPECT_EQ(list.GetKind(), MODEL_KIND_LIST);
    EXPECT_STREQ(list.GetTypeName().text, "IMODELLIST_MODEL");
    EXPECT_TRUE(list.IsA(ILIST_MODEL::GetStaticTypeName()));
    // A name made from text must match the one the type reports for itself.
    EXPECT_TRUE(list.IsA(TYPE_NAME::Make("IMODELLIST_MODEL")));
    EXPECT_FALSE(list.IsA(TYPE_NAME::Make("VIEWER")));
    // The id is that of the ILIST_MODEL interface, so code can tell lists from plain models
    // without knowing the concrete class.
    EXPECT_EQ(list.GetTypeId(), ILIST_MODEL::GetStaticTypeId());
    EXPECT_NE(list.GetTypeId(), IMODEL::GetStaticTypeId());
}

}  // namespace
