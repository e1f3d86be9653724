// The parts of LIST2 that work on their list, driven directly: the layout's
// scroll range and place, the paging commands and page models, the scroll
// state's scroll to an entry and the rows' realisation from their pools.
// Rows are 40 pixels high.
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "graphics/core/kvlayer.h"
#include "tests/config/core_services_test_support.h"
#include "tests/ui/lists/list_rows_test_support.h"
#include "tests/ui/support/test_values.h"
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace list2_list_parts_test {
namespace {

using list_rows_test::FAKE_LIST;
using list_rows_test::Text;
using ui_test::Int;

// A fixture for driving one LIST2 through its parts. A test calls Make, sets the properties its
// case needs, calls Show, then works on Layout(), Paging(), Scrolling() or Rows() and reads the
// outcome back from the list. Tests that loop over cases end each round with Reset, so no scroll
// value, page or group count carries over into the next.
class List2PartsTest : public config_test::CORE_SERVICES_TEST {
protected:
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        // These settings are reached through the class, not through a list, so they outlast any
        // one list. Resetting them here and again in TearDown keeps one test's values out of the
        // next.
        LIST2::ResetEmptyPageSettings();
    }
    void TearDown() override {
        // The list goes before the models, because its row groups were given plain pointers to
        // them in Show.
        list.reset();
        models.clear();
        DestroyRepository();
        LIST2::ResetEmptyPageSettings();
    }

    // A list of the height, smooth or paged, whose rows are element groups
    // the test counts.
    LIST2& Make(int32_t height, bool smooth) {
        list = std::make_unique<LIST2>();
        list->w = 100;
        list->h = int16_t(height);
        list_rows_test::SetIntProperty(*list, "SMOOTHSCROLLING", smooth ? 1 : 0);
        list_rows_test::SetIntProperty(*list, "CELLH", 40);
        // Counting inside the maker lets a test tell a group reused from the pool from one newly
        // built: a reused group leaves `made` as it was.
        list->SetRowMaker([this](uint32_t, LIST_ROW_GROUP& rowGroup) {
            ++made;
            return new ELEMENT_GROUP(nullptr, &rowGroup);
        });
        return *list;
    }
    // One row group of `entries` entries; the list shows.
    void Show(int32_t entries) {
        LIST_ROW_CURSOR& cursor = list->GetCursor();
        cursor.ReserveGroups(1);
        // The fixture keeps the model alive and the row group gets only the raw pointer. The model
        // therefore has to stay in `models` for as long as the list exists.
        models.push_back(std::make_unique<FAKE_LIST>(entries));
        cursor.GetGroup(0)->SetListModel(models.back().get());
        cursor.SetCellHeight(40);
        // Activation comes last, when the model and the cell height are in place, so the list
        // realises its first rows from complete data.
        list->Activate();
    }
    void Reset() {
        list.reset();
        models.clear();
        // The count restarts with the pools, so the next case compares only its own groups with
        // its slot number.
        made = 0;
    }
    // Entry numbers in the order the list holds its shown rows. Comparing the whole vector
    // therefore checks the order as well as the set.
    std::vector<int32_t> ShownEntries() const {
        std::vector<int32_t> entries;
        for (const LIST2::SHOWN_ROW& row : list->GetShownRows()) entries.push_back(row.entry);
        return entries;
    }
    SCROLL_MODEL& Scroll() { return list->GetScrollModel(); }

    // Declared ahead of `list`: members are destroyed in reverse order, so the list would end
    // before its models even without TearDown.
    std::vector<std::unique_ptr<FAKE_LIST>> models;
    std::unique_ptr<LIST2> list;
    int32_t made = 0;
};

TEST_F(List2PartsTest, TheLayoutSetsTheScrollRangeFromTheContentAndItsSettings) {
    struct CASE {
        const char* name;
        int32_t contentTop;
        int32_t extraScroll;
        bool circular;
        int32_t content;
        bool changed;
        int32_t minimum;
        int32_t maximum;
        bool wraps;
        bool window;   // the sub-layer shows the range through its window
    };
    // A page of 200 pixels without entries: the range starts as
    // [-content top, -content top].
    const CASE cases[] = {
        {"content longer than the page", 0, 0, false, 500, true, 0, 300, false, false},
        {"content shorter than the page keeps the empty range", 0, 0, false, 100, false, 0, 0, false, false},
        {"the content top opens the range above", 30, 0, false, 500, true, -30, 300, false, false},
        {"extra scroll lengthens the range", 0, 20, false, 500, true, 0, 320, false, false},
        {"circular content filling the page wraps by its height", 0, 0, true, 500, true, 0, 500, true, true},
        {"circular content short of the page does not wrap", 0, 0, true, 100, false, 0, 0, false, false},
        {"a range past 0x8000 shows through the window", 0, 0, false, 0x9000 + 200, true, 0, 0x9000, false, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Make(200, true);
        LIST2_LAYOUT& layout = list->Layout();
        layout.SetListSize(100, 200);
        // The size is set before the content, because the maximum is what the content has beyond
        // the page: 500 - 200 = 300, or 320 with an extra scroll of 20. Circular content takes its
        // full height instead, 0 to 500.
        layout.OnListResized(true, true);
        VARIANT top = Int(c.contentTop);
        layout.SetContentTop(top);
        VARIANT extra = Int(c.extraScroll);
        layout.SetExtraScroll(extra);
        layout.SetCircular(c.circular);
        ASSERT_EQ(layout.PageHeight(), 200);
        // The answer tells whether the range changed, not whether the content did. Content of 100
        // on a page of 200 leaves the range at [0, 0], so the answer is false even on the first
        // call.
        EXPECT_EQ(layout.SetContentExtent(c.content), c.changed);
        EXPECT_EQ(Scroll().GetMinimum(), c.minimum);
        EXPECT_EQ(Scroll().GetMaximum(), c.maximum);
        EXPECT_EQ(Scroll().Wraps(), c.wraps);
        // The window flag is checked apart from Wraps() because the two can differ: the last case
        // has a maximum of 0x9000, past 0x8000, and uses the window without wrapping.
        EXPECT_EQ((list->GetSublayer().GetVectorFlags() & VECTOR_LAYER::WRAP) != 0, c.window);
        EXPECT_FALSE(layout.SetContentExtent(c.content)) << "the same content again changes nothing";
        Reset();
    }
}

TEST_F(List2PartsTest, TheLayoutPlacesTheSublayerAtTheListAndItsOwnersOrigin) {
    Make(200, true);
    LIST2_LAYOUT& layout = list->Layout();
    layout.SetListSize(100, 200);
    // The first pair is the list's place in its owner and the second the owner's origin. The
    // graphic layer gets their sum, 5 + 100 = 105 and 7 + 300 = 307.
    layout.MoveTo(5, 7, 100, 300);
    const NODE_POSITION at = list->GetSublayer().GetGraphicLayer()->GetPosition();
    EXPECT_EQ(at.x, 105);
    EXPECT_EQ(at.y, 307);
    struct CASE {
        bool inOwnSublayer;
        LIST2_LAYOUT::LAYOUT_RECT rect;
    };
    for (const CASE& c : {CASE{false, {5, 7, 100, 200}}, CASE{true, {0, 0, 100, 200}}}) {
        SCOPED_TRACE(c.inOwnSublayer ? "in its own sub-layer" : "in the owner");
        // Seen from the owner, the rectangle starts at the list's place (5, 7) without the owner's
        // origin. Seen from its own sub-layer it starts at (0, 0). The size is the same in both.
        const LIST2_LAYOUT::LAYOUT_RECT rect = layout.GetListLayoutRect(c.inOwnSublayer);
        EXPECT_EQ(rect.x, c.rect.x);
        EXPECT_EQ(rect.y, c.rect.y);
        EXPECT_EQ(rect.w, c.rect.w);
        EXPECT_EQ(rect.h, c.rect.h);
    }
}

TEST_F(List2PartsTest, PagedCommandsStepThroughThePagesAndWrapOnlyWhenCyclic) {
    struct CASE {
        const char* name;
        bool cyclic;
        bool keepSelection;
        int32_t page;
        bool next;
        int32_t pageAfter;
        int32_t currentAfter;   // -1: not checked
    };
    // 10 entries, pages of 2 entries: pages 0 to 4.
    const CASE cases[] = {
        {"next page", false, false, 1, true, 2, -1},
        {"previous page", false, false, 1, false, 0, -1},
        {"next at the last page stays", false, false, 4, true, 4, -1},
        {"previous at the first page stays", false, false, 0, false, 0, -1},
        {"next at the last page of a cyclic list", true, false, 4, true, 0, -1},
        {"previous at the first page of a cyclic list", true, false, 0, false, 4, -1},
        {"a kept selection leads to the next page", false, true, 1, true, 2, 4},
        {"a kept selection leads to the previous page", false, true, 2, false, 1, 2},
        {"a kept selection wraps to the first entry", true, true, 4, true, 0, 0},
        {"a kept selection wraps to the last page's start", true, true, 0, false, 4, 8},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A height of 80 holds two rows of 40, so 10 entries fill five pages and the highest page
        // index is 4.
        Make(80, false);
        list_rows_test::SetIntProperty(*list, "CYCLIC", c.cyclic ? 1 : 0);
        list->SetKeepSelectionOnScreen(c.keepSelection);
        Show(10);
        ASSERT_EQ(list->CurrentPage().GetMax(), 4);
        LIST2_PAGING& paging = list->Paging();
        // The starting page is set through the paging part itself, so the command under test
        // always moves from a known page.
        paging.GoToPage(c.page);
        if (c.next) {
            paging.NextPage();
        } else {
            paging.PrevPage();
        }
        EXPECT_EQ(list->CurrentPage().Get(), c.pageAfter);
        // Each page starts at twice its index. With a kept selection the current index lands on
        // that same entry: next from page 1 gives page 2 and entry 4, and a cyclic previous from
        // page 0 gives page 4 and entry 8.
        EXPECT_EQ(list->FirstVisibleIndex().Get(), 2 * c.pageAfter);
        if (c.currentAfter >= 0) {
            EXPECT_EQ(list->CurrentIndex().Get(), c.currentAfter);
        }
        Reset();
    }
}

TEST_F(List2PartsTest, APageChangeNumbersThePageAndTheAvailabilityOfItsCommands) {
    struct CASE {
        bool cyclic;
        int32_t page;
        const char16_t* counter;
        bool prevValid;
        bool nextValid;
    };
    const CASE cases[] = {
        {false, 0, u"1/5", false, true}, {false, 2, u"3/5", true, true}, {false, 4, u"5/5", true, false},
        {true, 0, u"1/5", true, true},   {true, 4, u"5/5", true, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + (c.cyclic ? " cyclic" : ""));
        Make(80, false);
        list_rows_test::SetIntProperty(*list, "CYCLIC", c.cyclic ? 1 : 0);
        Show(10);
        // The focused row is planted before the page change to see whether it survives. For page 2
        // it is 7 and is cleared to -1. For page 0 the list is already there, nothing changes and
        // 3 remains.
        list->SetFocusedRow(2 * c.page + 3);
        list->Paging().GoToPage(c.page);
        EXPECT_EQ(list->PageNumber().Get(), c.page + 1);
        EXPECT_TRUE(list->PageNumber().IsValid());
        EXPECT_EQ(Text(list->PageCounter().Get()), c.counter);
        // At either end the commands stay available only in a cyclic list, where previous on page
        // 0 and next on page 4 have somewhere to go.
        EXPECT_EQ(list->PrevPageValid().Get(), c.prevValid);
        EXPECT_EQ(list->NextPageValid().Get(), c.nextValid);
        // A page change forgets the focused entry; the page it is on keeps it.
        EXPECT_EQ(list->GetFocusedRow(), c.page == 0 ? 3 : -1);
        Reset();
    }
}

TEST_F(List2PartsTest, ScrollingToAnEntryLeavesARowOnThePageAndCentresOrTopsAnother) {
    struct CASE {
        const char* name;
        int32_t value;
        int32_t entry;
        bool force;
        bool atTop;
        int32_t stopPolicy;
        int32_t valueAfter;
    };
    // A smooth page of 180 pixels over 20 rows (800 pixels, range 0..620):
    // a centred row starts 70 pixels below the page's top.
    const CASE cases[] = {
        {"a row on the page stays", 0, 3, false, false, 0, 0},
        {"forced, it is centred", 0, 3, true, false, 0, 50},
        {"a row below is centred", 0, 10, false, false, 0, 330},
        {"at the top with the setting", 0, 10, false, true, 0, 400},
        {"centring stops at the range's end", 0, 19, false, false, 0, 620},
        {"centring stops at the range's start", 400, 1, false, false, 0, 0},
        {"a stop policy moves on to the next row's start", 0, 10, false, false, 1, 360},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // A page of 180 shows four and a half rows, so a centred row starts (180 - 40) / 2 = 70
        // below the top. Entry 10 starts at 400 and gives 330; entry 19 would give 690 and is held
        // at 620; entry 1 would give -30 and is held at 0.
        Make(180, true);
        // Set only where a case asks for it, so the other cases run on the list's default. With
        // policy 1 the centred value 330 is not a row start and moves on to 360, the next multiple
        // of 40.
        if (c.stopPolicy != 0) list_rows_test::SetIntProperty(*list, "STOP_POLICY", c.stopPolicy);
        if (c.atTop) list_rows_test::SetIntProperty(*list, "SELECTIONONSCREENPOS", 1);
        Show(20);
        ASSERT_EQ(Scroll().GetMaximum(), 620);
        Scroll().SetValue(c.value);
        list->Scrolling().ScrollToEntry(c.entry, false, c.force);
        EXPECT_EQ(Scroll().GetValue(), c.valueAfter);
        Reset();
    }
}

TEST_F(List2PartsTest, TheRowsOfAPageComeFromTheirPoolSlotsWhereverItScrolls) {
    struct CASE {
        bool smooth;
        std::vector<int32_t> firstVisible;
        std::vector<int32_t> shownLast;
    };
    // A page of 3 rows over 12 entries: a paged list pools 3 groups, a
    // smooth one 4 (a row may show in part at each end).
    const CASE cases[] = {
        {false, {3, 6, 9, 0}, {0, 1, 2}},
        {true, {1, 5, 8, 2}, {2, 3, 4, 5}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.smooth ? "smooth" : "paged");
        Make(120, c.smooth);
        Show(12);
        LIST2_ROWS& rows = list->Rows();
        // An entry's slot is its number modulo the pool size. Neighbouring entries on one page
        // never share a slot, as there are no more of them than slots: a smooth page showing 2 to
        // 5 uses slots 2, 3, 0 and 1.
        const int32_t slots = c.smooth ? 4 : 3;
        EXPECT_EQ(made, slots);
        for (int32_t first : c.firstVisible) {
            list->FirstVisibleIndex().Set(first);
            // The rows are realised directly after each move, so the checks below see the page of
            // the new first entry. The jumps go forward and back to show that slots do not depend
            // on the path taken.
            rows.RealiseRows(false);
            EXPECT_FALSE(rows.IsDirty());
            for (const LIST2::SHOWN_ROW& row : list->GetShownRows()) {
                EXPECT_EQ(rows.GetEntryElementGroup(row.entry, true), row.group) << "entry " << row.entry;
                EXPECT_EQ(list->GetPoolSlot(row.group), row.entry % slots) << "entry " << row.entry;
            }
        }
        EXPECT_EQ(ShownEntries(), c.shownLast);
        EXPECT_EQ(made, slots) << "scrolling makes no new groups";
        // Entry 11 is off the final page in both modes, which ends on entries 0 to 2 when paged
        // and 2 to 5 when smooth.
        EXPECT_EQ(rows.GetEntryElementGroup(11, true), nullptr) << "an entry off the page has no group";
        // Clearing empties the pools and marks the rows dirty again, the opposite of the state
        // RealiseRows leaves.
        rows.ClearRows();
        EXPECT_EQ(list->GetPoolCount(), 0);
        EXPECT_TRUE(rows.IsDirty());
        Reset();
    }
}

}  // namespace
}  // namespace list2_list_parts_test
