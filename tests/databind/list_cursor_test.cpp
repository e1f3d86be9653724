/*
 * Tests the cursor that a list can own to get its index, size, current item and member paths.
 * CURSOR_LIST holds just the items and the cursor, passes list calls on to the cursor, and tells
 * it after its own viewers were notified. The fixture fills such a list with three nodes whose
 * "name" children hold 10, 11 and 12. The tests then reach the cursor directly, as a dynamic
 * object with properties, and through the list's members. Items are changed straight in the
 * vector, so the list has to be told afterwards.
 */
#include "databind/list_cursor.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "databind/ilist_model.h"
#include "list_test_support.h"
#include "model_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace databind_test;

// A UI-style list that answers its index, its changes and its member
// paths through the cursor it owns.
class CURSOR_LIST : public IMODELLIST_MODEL {
public:
    // `items` is declared before cursor_ and so already exists when the cursor is handed this
    // list.
    CURSOR_LIST() : cursor_(new LIST_CURSOR(this)) {}
    // Gives up the list's reference instead of deleting the cursor.
    ~CURSOR_LIST() override { cursor_->Release(); }

    // The order matters: viewers see the list's change first, and the cursor reacts to it
    // afterwards. The last test expects "list" before "index" in the log for this reason.
    void NotifyViewers() override {
        IMODEL::NotifyViewers();
        cursor_->OnListNotified();
    }
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override {
        return cursor_->GetMember(kind, name, length);
    }
    int32_t GetSize() override { return int32_t(items.size()); }
    int32_t GetCurrentIndex() override { return cursor_->GetIndex(); }
    void SetCurrentIndex(int32_t index) override { cursor_->SetCurrent(index); }
    void NotifyItemsChanged(int32_t first, int32_t last) override { cursor_->NotifyItemsChanged(first, last); }
    int32_t GetItemRange(int32_t* first, int32_t* last) override { return cursor_->GetItemRange(first, last); }
    DYNAMIC_OBJECT* GetListObject() override { return cursor_; }
    // Checks the range before indexing the vector; an index outside it gives null.
    IMODEL* GetItemModel(int32_t index) override {
        return index >= 0 && index < GetSize() ? items[size_t(index)] : nullptr;
    }

    LIST_CURSOR* cursor() { return cursor_; }
    std::vector<IMODEL*> items;

private:
    LIST_CURSOR* cursor_;
};

class ListCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) {
            auto* name = new INT_VALUE_MODEL();
            name->Set(10 + i);
            nodes_.emplace_back(new MODEL_NODE());
            nodes_.back()->SetOwnedChild(name, "name");
            list_.items.push_back(nodes_.back().get());
        }
        // The items went into the vector unannounced, so the cursor learns of the size 3 here.
        list_.NotifyAllItemsChanged();
    }
    LIST_CURSOR& cursor() { return *list_.cursor(); }

    // Declared before list_ and so destroyed after it, because the list holds plain pointers to
    // these nodes.
    std::vector<std::unique_ptr<MODEL_NODE>> nodes_;
    CURSOR_LIST list_;
    LOG log_;
};

TEST_F(ListCursorTest, PropertiesGiveTheSizeTheModelsAndTheItems) {
    VARIANT value;
    ASSERT_TRUE(cursor().GetProperty(ATOM_META_LEN, value));
    EXPECT_EQ(value.GetType(), VT_INT);
    EXPECT_EQ(value.GetInt(), 3);
    ASSERT_TRUE(cursor().GetProperty(ATOM_TABLE::NumberToAtom(1), value));
    EXPECT_EQ(value.GetType(), VT_MODEL);
    EXPECT_EQ(value.GetModel(), nodes_[1].get());
    // An index one past the end still counts as a property: the call succeeds and the value is
    // nil.
    ASSERT_TRUE(cursor().GetProperty(ATOM_TABLE::NumberToAtom(3), value));
    EXPECT_EQ(value.GetType(), VT_NIL);
    ASSERT_TRUE(cursor().GetProperty(ATOM_INDEX, value));
    EXPECT_EQ(value.GetModel(), cursor().GetIndexModel());
    ASSERT_TRUE(cursor().GetProperty(ATOM_SIZE, value));
    EXPECT_EQ(value.GetModel(), cursor().GetSizeModel());
    EXPECT_EQ(cursor().GetSizeModel()->Get(), 3);
    ASSERT_TRUE(cursor().GetProperty(ATOM_CURRENT, value));
    EXPECT_EQ(value.GetModel(), cursor().GetCurrentModel());
    EXPECT_FALSE(cursor().GetProperty(ATOM_ITEM, value));

    // The properties cannot be assigned from outside; the index moves through SetCurrent or the
    // "setcurrent" member.
    EXPECT_EQ(cursor().SetProperty(ATOM_INDEX, value), false);
    CALL_ARGS frame;
    EXPECT_EQ(cursor().CallMethod(ATOM_SIZE, frame), DYNAMIC_OBJECT::NO_SUCH_METHOD);
    value.Clear();
}

TEST_F(ListCursorTest, SetCurrentClampsAndRefreshesTheCurrentItemOnce) {
    EXPECT_EQ(cursor().GetIndex(), -1);
    EXPECT_EQ(list_.GetCurrentIndex(), -1);
    RECORDING_VIEWER current(&log_, "current");
    current.BindAndAttach(Member(list_, 0, "current"));
    // Zeroed after binding, so that the checks count just the updates caused by the steps below.
    current.updates = 0;

    auto* setCurrent = static_cast<CALL_MODEL*>(Member(list_, MODEL_KIND_CALL, "setcurrent"));
    ASSERT_NE(setCurrent, nullptr);
    // 7 is past the last of three items and is clamped to 2.
    InvokeWithInt(setCurrent, 7);
    EXPECT_EQ(cursor().GetIndex(), 2);
    EXPECT_EQ(current.updates, 1);
    VARIANT item;
    cursor().GetCurrentModel()->GetValue(item);
    EXPECT_EQ(item.GetModel(), nodes_[2].get());

    InvokeWithInt(setCurrent, 2);   // same item: nobody hears of it
    EXPECT_EQ(current.updates, 1);
    // -5 is clamped to the first item, whereas -1 below is kept and means no current item.
    list_.SetCurrentIndex(-5);
    EXPECT_EQ(cursor().GetIndex(), 0);
    EXPECT_EQ(current.updates, 2);
    list_.SetCurrentIndex(-1);
    cursor().GetCurrentModel()->GetValue(item);
    EXPECT_EQ(item.GetType(), VT_NIL);
    item.Clear();
    current.Detach();
}

TEST_F(ListCursorTest, MemberPathsSelectItemsByNumber) {
    // Negative numbers count from the end: with three items @-1 is index 2, whose name holds 12.
    auto* name = static_cast<INT_MODEL*>(Member(list_, MODEL_KIND_INT, "@-1.name"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Get(), 12);
    EXPECT_EQ(Member(list_, MODEL_KIND_INT, "@0.name"), nodes_[0]->FindChild("name", 4));
    EXPECT_EQ(Member(list_, MODEL_KIND_INT, "@x.name"), nullptr);
    // This cursor resolves a number just as the start of a longer path; without a member after it
    // the answer is null.
    EXPECT_EQ(Member(list_, 0, "@1"), nullptr);
    EXPECT_EQ(Member(list_, 0, "@9.name"), nullptr);
    // The item and its child exist, but the child is an int model and a string was asked for.
    EXPECT_EQ(Member(list_, MODEL_KIND_WSTRING, "@1.name"), nullptr);
    EXPECT_EQ(Member(list_, 0, "index"), cursor().GetIndexModel());
    EXPECT_EQ(Member(list_, 0, "list"), Member(list_, 0, "list"));
    VARIANT self;
    static_cast<UNTYPED_MODEL*>(Member(list_, 0, "list"))->GetValue(self);
    EXPECT_EQ(self.GetObject(), &cursor());
    self.Clear();
}

TEST_F(ListCursorTest, RemovedItemsClampTheIndexAfterTheViewersSawTheRange) {
    // Points at an item that the shrinking below removes, which forces the clamping.
    cursor().SetCurrent(2);
    RECORDING_VIEWER index(&log_, "index");
    RECORDING_VIEWER listViewer(&log_, "list");
    index.BindAndAttach(cursor().GetIndexModel());
    int32_t first = -9;
    int32_t last = -9;
    // Read during the update, because that is when the range describes the change.
    listViewer.onUpdate = [&] { list_.GetItemRange(&first, &last); };
    listViewer.BindAndAttach(&list_);
    log_.clear();

    // Drops the pointers without a notice; the nodes stay alive in nodes_.
    list_.items.resize(1);
    // The range uses the old positions 1 and 2. With one item left both bounds are clamped to 0.
    list_.NotifyItemsChanged(1, 2);
    EXPECT_EQ(first, 0);   // both bounds past the end of one item
    EXPECT_EQ(last, 0);
    EXPECT_EQ(cursor().GetIndex(), 0);
    // The index is corrected after the list's viewers were told, so a list viewer must not count
    // on having heard of the new index.
    EXPECT_EQ(log_, LOG({"list", "index"}));
    EXPECT_EQ(cursor().GetSizeModel()->Get(), 1);
    VARIANT item;
    cursor().GetCurrentModel()->GetValue(item);
    EXPECT_EQ(item.GetModel(), nodes_[0].get());
    item.Clear();
    list_.GetItemRange(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    index.Detach();
    listViewer.Detach();
}

}  // namespace
