// Stepping a list's selection by item and page, with and without wrapping,
// over items the list refuses; and LIST2 as the list stepped.
#include "ui/lists/rows/list_step.h"

#include "tests/config/core_services_test_support.h"
#include "tests/ui/lists/list_rows_test_support.h"
#include "ui/lists/rows/list2.h"
#include "ui/lists/rows/list_row_cursor.h"
#include "ui/lists/rows/list_row_group.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace list_step_test {
namespace {

// Indexes first..last; the ones in `refused` are not selectable. Every
// index tried is recorded.
class FAKE_TARGET : public LIST_STEP_TARGET {
public:
    FAKE_TARGET(int32_t first, int32_t last, int32_t current, std::set<int32_t> refused, int32_t page)
        : first_(first), last_(last), current_(current), refused_(std::move(refused)), page_(page) {}
    int32_t GetCurrentIndex() override { return current_; }
    int32_t GetFirstIndex() override { return first_; }
    int32_t GetLastIndex() override { return last_; }
    // An index outside the range is refused like one in `refused`, and a refusal leaves the
    // current index alone. The index is recorded before the check, so `tried` shows failed
    // attempts too.
    bool TrySelect(int32_t index) override {
        tried.push_back(index);
        if (index < first_ || index > last_ || refused_.count(index) != 0) return false;
        current_ = index;
        return true;
    }
    int32_t GetPageSize() override { return page_; }

    std::vector<int32_t> tried;

private:
    int32_t first_;
    int32_t last_;
    int32_t current_;
    std::set<int32_t> refused_;
    int32_t page_;
};

TEST(ListStep, ItemAndPageStepsWithAndWithoutWrap) {
    // Kinds 1 and 2 step by one item, back and forward; 3 and 4 step by a page, back and forward.
    // `selected` is the answer of ListStep and `after` the index it leaves.
    struct Case {
        const char* name;
        int32_t current;   // -1: nothing selected
        std::set<int32_t> refused;
        int32_t kind;
        bool wrap;
        bool selected;
        int32_t after;
    };
    // Indexes 0..9, pages of 4.
    const Case cases[] = {
        {"forward by one", 3, {}, 2, false, true, 4},
        {"back by one", 3, {}, 1, false, true, 2},
        {"forward passes over a refused item", 3, {4, 5}, 2, false, true, 6},
        {"back passes over a refused item", 3, {2}, 1, false, true, 1},
        {"forward from the last with wrap selects the first selectable", 9, {0}, 2, true, true, 1},
        {"forward from the last without wrap changes nothing", 9, {}, 2, false, false, 9},
        {"back from the first with wrap selects the last selectable", 0, {9}, 1, true, true, 8},
        {"back from the first without wrap changes nothing", 0, {}, 1, false, false, 0},
        {"forward with nothing selected starts at the first", -1, {}, 2, false, true, 0},
        {"back with nothing selected starts at the last", -1, {}, 1, false, true, 9},
        {"page forward", 1, {}, 4, false, true, 5},
        {"page back", 6, {}, 3, false, true, 2},
        {"page forward past the end takes the last in that page", 7, {}, 4, false, true, 9},
        {"page forward past the end passes over refused ones", 7, {9}, 4, false, true, 8},
        {"page forward from the last with wrap", 9, {}, 4, true, true, 0},
        {"every other item refused, wrap used once", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}, 2, true, true, 9},
        {"nothing selectable stops", 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, true, false, 5},
        {"an unknown kind does nothing", 3, {}, 5, true, false, 3},
    };
    // A page forward from 7 would reach 11, so the last index, 9, is taken, or 8 if 9 is refused.
    // From 9 with wrap it selects 0, not an index a page further on. With all but 9 refused, a
    // forward step from 9 wraps, passes 0 to 8 and succeeds on 9 itself; with 9 refused as well it
    // gives up after one round.
    for (const Case& c : cases) {
        // A new target for each case, since a successful step changes its current index.
        FAKE_TARGET list(0, 9, c.current, c.refused, 4);
        LIST_STEP_CONTEXT context{list, c.wrap};
        EXPECT_EQ(ListStep(context, c.kind), c.selected) << c.name;
        EXPECT_EQ(list.GetCurrentIndex(), c.after) << c.name;
    }
}

TEST(ListStep, AStepBackOverTheFirstIndexWrapsToTheLast) {
    // From 2 a page of 4 goes below the first index; nothing is there, so
    // the wrap goes on from the last index.
    FAKE_TARGET list(0, 9, 2, {}, 4);
    LIST_STEP_CONTEXT context{list, true};
    EXPECT_TRUE(ListStepBack(context, 4));
    // 2 - 4 = -2 is tried and refused, then 9 is taken. Indexes 1 and 0 are not tried on the way.
    EXPECT_EQ(list.tried, (std::vector<int32_t>{-2, 9}));
}

class List2StepTest : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
    }
    void TearDown() override {
        // The list goes before the model its row group points to, and both before the repository.
        list.reset();
        model.reset();
        DestroyRepository();
    }
    std::unique_ptr<LIST2> list;
    // Declared after the list, so it would be destroyed first if the members were left to
    // themselves. TearDown resets the two in the order they need.
    std::unique_ptr<list_rows_test::FAKE_LIST> model;
};

TEST_F(List2StepTest, StepsMoveTheCurrentIndexOfTheList) {
    list = std::make_unique<LIST2>();
    list->SetSmoothScrolling(true);
    list->SetListVisible(true);
    list->SetListSize(100, 100);
    // The list stands on no screen here, so its visibility, size and the resize are told to it by
    // hand.
    list->OnListResized(true, true);
    model = std::make_unique<list_rows_test::FAKE_LIST>(6);
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    cursor.ReserveGroups(1);
    cursor.GetGroup(0)->SetListModel(model.get());
    // Attached after the model is set, so that the row group has a model to attach to.
    cursor.AttachGroups(true);
    // The range is given by hand as well: six entries, indexes 0 to 5, with the last one current.
    // The value counts as a selection only once it is marked valid.
    list->CurrentIndex().SetRangeAndValue(0, 5, 5);
    list->CurrentIndex().SetValid(true);

    LIST2_STEP_TARGET target(*list);
    LIST_STEP_CONTEXT noWrap{target, false};
    // At the last entry and without wrap there is nowhere to go: the step answers false and the
    // index stays at 5.
    EXPECT_FALSE(ListStep(noWrap, LIST_STEP_ITEM_FORWARD));
    EXPECT_EQ(list->CurrentIndex().Get(), 5);

    LIST_STEP_CONTEXT wrap{target, true};
    EXPECT_TRUE(ListStep(wrap, LIST_STEP_ITEM_FORWARD));
    EXPECT_EQ(list->CurrentIndex().Get(), 0);
    EXPECT_TRUE(ListStep(wrap, LIST_STEP_ITEM_BACK));
    EXPECT_EQ(list->CurrentIndex().Get(), 5);
    // Nothing selected: the first forward step lands on the first item.
    list->CurrentIndex().SetValid(false);
    // The index still holds 5 but is not valid. Had the step started from 5 it would have failed
    // without wrap, so landing on 0 shows that an invalid index counts as no selection.
    EXPECT_TRUE(ListStep(noWrap, LIST_STEP_ITEM_FORWARD));
    EXPECT_TRUE(list->CurrentIndex().IsValid());
    EXPECT_EQ(list->CurrentIndex().Get(), 0);
}

}  // namespace
}  // namespace list_step_test
