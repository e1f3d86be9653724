// Pointer lists: item lookup at the edges, the order of notifications, and
// who deletes the items.
#include "ui/description/pointer_list_model.h"

#include "databind/change_hook.h"
#include "databind/model_node.h"
#include "tests/databind/list_test_support.h"
#include "tests/databind/model_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using databind_test::LOG;
using databind_test::Member;
using databind_test::RECORDING_VIEWER;

// An item that records its destruction.
class TRACKED_ITEM : public MODEL_NODE {
public:
    // The counter belongs to the test and must outlive the item, whose destructor writes to it.
    explicit TRACKED_ITEM(int* deleted) : deleted_(deleted) {}
    ~TRACKED_ITEM() override { ++*deleted_; }

private:
    int* deleted_;
};

TEST(PointerListModelTest, ItemsOutsideTheListAndWithoutACurrentIndexAreNull) {
    int deleted = 0;
    // These items live on the stack, so they may only go into a list that does not delete its
    // items.
    TRACKED_ITEM a(&deleted);
    TRACKED_ITEM b(&deleted);
    POINTER_LIST_MODEL<TRACKED_ITEM> list;
    list.Items() = {&a, &b};
    // Items() hands out the container itself, so the test announces the direct assignment
    // afterwards.
    list.NotifyAllItemsChanged();

    EXPECT_EQ(list.GetCurrentIndex(), -1);
    EXPECT_EQ(list.GetCurrentItem(), nullptr);
    const struct {
        int32_t index;
        IMODEL* item;
    } cases[] = {{-1, nullptr}, {0, &a}, {1, &b}, {2, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(list.GetItemModel(c.index), c.item) << c.index;
        // GetItem returns an untyped pointer, so this also checks that it is the very address of
        // the item's IMODEL part.
        EXPECT_EQ(list.GetItem(c.index), static_cast<void*>(c.item)) << c.index;
    }
    list.SetCurrentIndex(1);
    EXPECT_EQ(list.GetCurrentItem(), static_cast<void*>(&b));
}

TEST(PointerListModelTest, NotifyingRunsTheCurrentItemThenTheViewersThenTheSizeModels) {
    int deleted = 0;
    TRACKED_ITEM a(&deleted);
    LOG log;
    // The hook keeps a pointer to this record, so the record is declared before the list and
    // outlives it.
    databind_test::HOOK_RECORD current{&log, "current"};
    RECORDING_VIEWER sizeViewer(&log, "size");
    RECORDING_VIEWER listViewer(&log, "list");
    POINTER_LIST_MODEL<TRACKED_ITEM> list;
    // Attached in the reverse of the expected order; the hook hears the
    // current item's change.
    Member(list, 0, "size")->AddViewer(&sizeViewer, false);
    list.AddViewer(&listViewer, false);
    list.GetListModel().AddChangeHook(std::make_unique<FUNCTION_HOOK>(&databind_test::RecordHook, &current));

    list.Items().push_back(&a);
    list.SetCurrentIndex(0);
    // Forgets whatever the setup above logged, so that the log holds the result of the one call
    // below.
    log.clear();
    list.NotifyViewers();
    // Comparing the whole log checks the order and also that each listener is called exactly once.
    EXPECT_EQ(log, (LOG{"current", "list", "size"}));
    list.RemoveViewer(&listViewer);
    Member(list, 0, "size")->RemoveViewer(&sizeViewer);
}

TEST(PointerListModelTest, OnlyTheOwningListDeletesItsItems) {
    int deleted = 0;
    {
        // The inner scope destroys the list before the counter is read.
        OWNING_POINTER_LIST_MODEL<TRACKED_ITEM> owning;
        owning.Items().push_back(std::make_unique<TRACKED_ITEM>(&deleted));
        owning.Items().push_back(std::make_unique<TRACKED_ITEM>(&deleted));
    }
    EXPECT_EQ(deleted, 2);

    deleted = 0;
    std::vector<std::unique_ptr<TRACKED_ITEM>> kept;
    kept.push_back(std::make_unique<TRACKED_ITEM>(&deleted));
    {
        POINTER_LIST_MODEL<TRACKED_ITEM> borrowing;
        // The list gets a bare pointer while kept remains the owner, so the count must stay 0 when
        // the list goes.
        borrowing.Items().push_back(kept.back().get());
    }
    EXPECT_EQ(deleted, 0);
    kept.clear();
    // The item dies only with its real owner, which also shows that the counter was working while
    // it read 0.
    EXPECT_EQ(deleted, 1);
}

}  // namespace
