/*
 * Drives a whole LIST2 over fake list models and checks what it publishes: geometry, scroll range,
 * visible entries, page numbers, selection, the empty form and the bindings of group properties. A
 * typical test builds a list with the fixture, sets layout attributes by name, then moves the
 * scroll model or resizes a fake model and reads the result from the value models of the list. The
 * fixture owns the fake models and the groups get plain pointers to them, so the list has to be
 * destroyed before the models.
 */
#include "ui/lists/rows/list2.h"

#include "basic/atom_table.h"
#include "basic/variant.h"
#include "databind/callback_viewer.h"
#include "databind/simple_bool_model.h"
#include "graphics/core/kvlayer.h"
#include "kvcore/interface/isysmodel.h"
#include "tests/config/core_services_test_support.h"
#include "tests/ui/lists/list_rows_test_support.h"
#include "ui/lists/rows/group_property_binding.h"
#include "ui/lists/rows/list_row_group.h"
#include "ui/lists/rows/model_ref_list.h"
#include "ui/screen/layers/scroll_model.h"
#include "ui/screen/layers/vector_layer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace list2_test {

using list_rows_test::FAKE_LIST;

// Interning gives equal names equal numbers, so a test can write an attribute as text and still
// reach the property the list knows by its atom.
uint32_t Atom(const char* name) { return GetGlobalAtomTable()->Intern(name, true); }

using list_rows_test::Text;

// An attribute value: whole numbers as integers, others as doubles.
VARIANT Number(double value) {
    VARIANT v;
    // The type carries meaning: CELLH 40 is a height in pixels, while 0.25 is a share of the list
    // height. A share of exactly 1 cannot be written this way, as it becomes the integer 1. The
    // value has to fit an int32_t for the cast to be defined.
    if (value == double(int32_t(value))) {
        v.SetInt(int32_t(value));
    } else {
        v.SetDouble(value);
    }
    return v;
}

class List2Test : public config_test::CORE_SERVICES_TEST {
protected:
    // The page settings of the empty form are stored for the class and not for one list, so they
    // are reset here and in TearDown; otherwise numbers read from the configuration of one test
    // would reach the next.
    void SetUp() override {
        CreateRepository();
        AcquireCoreServices();
        LIST2::ResetEmptyPageSettings();
    }
    // The list goes first because its groups point to the models, and the repository goes after
    // both.
    void TearDown() override {
        list.reset();
        models.clear();
        DestroyRepository();
        LIST2::ResetEmptyPageSettings();
    }

    // A visible list of the size, with one group per model size.
    LIST2& Make(int32_t width, int32_t height, bool smooth, const std::vector<int32_t>& sizes = {}) {
        // A second call replaces the list but leaves the models of the first in the vector. Tests
        // that call this in a loop with models therefore reset the list and clear the models after
        // each round, so that models[0] belongs to the current list.
        list = std::make_unique<LIST2>();
        list->SetSmoothScrolling(smooth);
        list->SetListVisible(true);
        list->SetListSize(width, height);
        list->OnListResized(true, true);
        SetModels(sizes);
        return *list;
    }
    void SetModels(const std::vector<int32_t>& sizes) {
        LIST_ROW_CURSOR& cursor = list->GetCursor();
        cursor.ReserveGroups(int32_t(sizes.size()));
        for (size_t i = 0; i < sizes.size(); ++i) {
            // The vector may move its elements as it grows, but the models themselves stay where
            // they are, so the pointers given to the groups remain good.
            models.push_back(std::make_unique<FAKE_LIST>(sizes[i]));
            cursor.GetGroup(int32_t(i))->SetListModel(models.back().get());
        }
        // Attached last, when each group has its model.
        cursor.AttachGroups(true);
    }
    void Apply(const char* name, double value) {
        VARIANT number = Number(value);
        list->ApplyLayoutAttribute(Atom(name), number);
        number.Clear();
    }
    SCROLL_MODEL& Scroll() { return list->GetScrollModel(); }
    KVLAYER& Graphic() { return *list->GetSublayer().GetGraphicLayer(); }

    std::vector<std::unique_ptr<FAKE_LIST>> models;
    std::unique_ptr<LIST2> list;
};

TEST_F(List2Test, GeometryFollowsTheLayoutAttributes) {
    struct Case {
        const char* name;
        int32_t height;
        bool smooth;
        std::vector<std::pair<const char*, double>> attributes;
        int32_t entries;
        int32_t rows;
        int32_t columns;
        int32_t itemsPerRow;
        int32_t cellHeight;
        int32_t rowSlots;   // -1: not checked
    };
    // Rows are the height over the cell height, rounded up: 210 / 40 gives 6. A smooth list has
    // one slot more, since a view between two rows cuts one at each end. FILL_VERTICAL spreads the
    // entries over the rows, so 10 entries in 3 rows need 4 per row though 2 columns show; 4
    // entries need 2. COL 0 and ROW -3 are raised to 1.
    const Case cases[] = {
        {"COL 0 gives one column", 200, false, {{"CELLH", 40}, {"COL", 0}}, 4, 5, 1, 1, 40, -1},
        {"ROW -3 gives one row", 200, false, {{"CELLH", 40}, {"ROW", -3}}, 4, 1, 1, 1, 40, -1},
        {"height 200, CELLH 40", 200, true, {{"CELLH", 40}}, 20, 5, 1, 1, 40, 6},
        {"height 210, CELLH 40: ceiling", 210, true, {{"CELLH", 40}}, 20, 6, 1, 1, 40, 7},
        {"height 210, paged", 210, false, {{"CELLH", 40}}, 20, 6, 1, 1, 40, 6},
        {"CELLH 0.25 of 200", 200, false, {{"CELLH", 0.25}}, 20, 4, 1, 1, 50, -1},
        {"FILL_VERTICAL, 10 entries", 120, false, {{"CELLH", 40}, {"COL", 2}, {"FILL_VERTICAL", 1}}, 10, 3, 2, 4, 40,
         -1},
        {"FILL_VERTICAL, 4 entries", 120, false, {{"CELLH", 40}, {"COL", 2}, {"FILL_VERTICAL", 1}}, 4, 3, 2, 2, 40, -1},
        {"COL 2 without FILL_VERTICAL", 120, false, {{"CELLH", 40}, {"COL", 2}}, 10, 3, 2, 2, 40, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(100, c.height, c.smooth, {c.entries});
        for (const auto& attribute : c.attributes) Apply(attribute.first, attribute.second);
        list->Relayout(true);
        EXPECT_EQ(list->GetRows(), c.rows);
        EXPECT_EQ(list->GetColumns(), c.columns);
        EXPECT_EQ(list->GetItemsPerRow(), c.itemsPerRow);
        // The cursor keeps its own count and has to agree with the list, or entries would be
        // sought in the wrong rows.
        EXPECT_EQ(list->GetCursor().GetItemsPerRow(), c.itemsPerRow);
        EXPECT_EQ(list->GetCellHeight(), c.cellHeight);
        if (c.rowSlots >= 0) {
            EXPECT_EQ(list->GetRowSlots(), c.rowSlots);
        }
        list.reset();
        models.clear();
    }
}

TEST_F(List2Test, AListWithoutSizeSizesItselfToItsCells) {
    // Built without Make, which would give the list a size. The size then comes from the cells, 2
    // * 50 wide and 4 * 30 high, and follows at once when an attribute is applied, without a
    // Relayout.
    list = std::make_unique<LIST2>();
    SetModels({6});
    Apply("COL", 2);
    Apply("CELLW", 50);
    EXPECT_EQ(list->GetWidth(), 100);
    Apply("ROW", 4);
    Apply("CELLH", 30);
    EXPECT_EQ(list->GetHeight(), 120);
    EXPECT_EQ(list->GetSublayer().GetGraphicLayer()->GetSize().height, 120);
    EXPECT_EQ(list->PageHeight(), 120);
}

TEST_F(List2Test, AVgaDisplayDoublesIntegerPixels) {
    AddConfigText("[interface]\nvga = 1\n", 50);
    Make(100, 400, false, {3});
    Apply("CELLH", 20);
    Apply("EXTRA_SCROLL", 5);
    Apply("CELLW", 0.5);
    EXPECT_EQ(list->GetCellHeight(), 40);
    EXPECT_EQ(list->GetExtraScroll(), 10);
    // 400 / 40 = 10: the rows are counted with the doubled cell height.
    EXPECT_EQ(list->GetRows(), 10);
    EXPECT_EQ(list->GetCursor().GetCellWidth(), 50);   // a ratio is not doubled
}

TEST_F(List2Test, ASmoothPageCounterRunsFromFirstToLastPage) {
    Make(100, 100, true, {25});
    Apply("CELLH", 20);
    list->CurrentIndex().SetRange(0, 24);
    list->Relayout(true);
    list->UpdatePageCount();
    // 25 rows of 20 are 500 pixels, so 5 pages of 100 and a largest scroll value of 500 - 100 =
    // 400.
    ASSERT_EQ(list->PageCount().Get(), 5);
    ASSERT_EQ(Scroll().GetMaximum(), 400);
    list->UpdatePageCounter();
    EXPECT_EQ(Text(list->PageCounter().Get()), u"1/5");
    struct Case {
        int32_t value;
        const char16_t* text;
        int32_t firstVisible;
        int32_t lastVisible;
        int32_t currentPage;   // in [0, maximum / page - 1]
    };
    // The counter spreads 5 pages over 0..400, so 200 * 5 / 400 = 2.5 gives page 3, while the
    // current page is the value over the page height, held to 3. That is why 400 shows "5/5" with
    // current page 3. At 1 the view covers 1 to 101, so one pixel of row 5 makes it the last
    // visible row.
    const Case cases[] = {{200, u"3/5", 10, 14, 2}, {1, u"1/5", 0, 5, 0}, {399, u"5/5", 19, 24, 3},
                          {400, u"5/5", 20, 24, 3}, {0, u"1/5", 0, 4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Scroll().SetValue(c.value);
        EXPECT_EQ(Text(list->PageCounter().Get()), c.text);
        EXPECT_EQ(list->FirstVisibleIndex().Get(), c.firstVisible);
        EXPECT_EQ(list->LastVisibleIndex().Get(), c.lastVisible);
        EXPECT_EQ(list->CurrentPage().Get(), c.currentPage);
    }
    Scroll().SetValue(400);
    EXPECT_TRUE(list->PrevPageValid().Get());
    EXPECT_FALSE(list->NextPageValid().Get());

    // No pages: "-/-".
    models[0]->Resize(0);
    // The count has to be renewed before the counter, which writes its text from it.
    list->UpdatePageCount();
    EXPECT_EQ(list->PageCount().Get(), 0);
    list->UpdatePageCounter();
    EXPECT_EQ(Text(list->PageCounter().Get()), u"-/-");
}

TEST_F(List2Test, ThePagedCounterNumbersTheCurrentPage) {
    Make(100, 100, false, {12});
    Apply("CELLH", 20);
    list->Relayout(true);
    list->UpdatePageCount();
    // 12 entries at 5 a page make 3 pages. The current page counts from 0 and the published number
    // from 1, so page 1 reads "2/3".
    EXPECT_EQ(list->CurrentPage().GetMax(), 2);
    list->CurrentPage().Set(1);
    EXPECT_EQ(list->PageNumber().Get(), 2);
    EXPECT_TRUE(list->PageNumber().IsValid());
    EXPECT_EQ(Text(list->PageCounter().Get()), u"2/3");
    list->Relayout(false);
    EXPECT_TRUE(list->PrevPageValid().Get());
    EXPECT_TRUE(list->NextPageValid().Get());
}

TEST_F(List2Test, TheViewStaysAtTheTopWhenTheContentTopChanges) {
    Make(100, 100, true, {25});
    Apply("CELLH", 20);
    Apply("CONTENT_TOP", 30);
    // The content top lies before the first row, at negative offsets. A view standing at the
    // minimum moves with it when it changes; otherwise the larger top would begin out of sight.
    EXPECT_EQ(Scroll().GetMinimum(), -30);
    EXPECT_EQ(Scroll().GetValue(), -30);
    Apply("CONTENT_TOP", 50);
    EXPECT_EQ(Scroll().GetMinimum(), -50);
    EXPECT_EQ(Scroll().GetValue(), -50);
    Apply("CONTENT_TOP", 10);
    EXPECT_EQ(Scroll().GetValue(), -10);
    // A view below the top keeps its place.
    Scroll().SetValue(100);
    Apply("CONTENT_TOP", 40);
    EXPECT_EQ(Scroll().GetValue(), 100);
}

TEST_F(List2Test, ACircularListWrapsOnlyWhenItFillsAPage) {
    struct Case {
        const char* name;
        int32_t entries;
        bool wraps;
        int32_t minimum;
        int32_t maximum;
    };
    // Rows 20 high, page 100, CONTENT_TOP 10.
    const Case cases[] = {
        {"shorter than a page", 3, false, -10, -10},
        {"just short of a page", 4, false, -10, -10},
        {"filling a page", 5, true, -10, 100},
        {"longer", 10, true, -10, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(100, 100, true, {c.entries});
        Apply("CELLH", 20);
        Apply("CONTENT_TOP", 10);
        Apply("CIRCULAR", 1);
        // Without wrapping the maximum would be the rows less the page, 60 - 100 = -40 or 80 - 100
        // = -20, and is raised to the minimum of -10, which leaves nothing to scroll. With 5 rows
        // the 100 pixels fill the page, and the maximum of the ring is the full height of the
        // rows, not that height less a page.
        EXPECT_EQ(Scroll().Wraps(), c.wraps);
        EXPECT_EQ(Scroll().GetMinimum(), c.minimum);
        EXPECT_EQ(Scroll().GetMaximum(), c.maximum);
        list.reset();
        models.clear();
    }
}

TEST_F(List2Test, OffsetsAreNormalisedByOnePeriodOrClamped) {
    Make(100, 100, true, {10});
    Apply("CELLH", 20);
    Apply("CONTENT_TOP", 10);
    Apply("CIRCULAR", 1);
    ASSERT_TRUE(Scroll().Wraps());   // [-10, 200], period 210
    struct Case {
        int32_t offset;
        int32_t normalised;
    };
    // The maximum is the same place as the minimum, so 200 becomes -10. One period is the most
    // that is added or taken: 625 - 210 = 415 and -435 + 210 = -225 stay outside the range.
    const Case cyclic[] = {{50, 50}, {-10, -10}, {200, -10}, {205, -5}, {625, 415}, {-11, 199}, {-435, -225}};
    for (const Case& c : cyclic) EXPECT_EQ(list->NormalizeScrollPosition(c.offset), c.normalised) << c.offset;
    EXPECT_EQ(list->SeekRow(230).entry, 1);   // 230 - 210 = 20: the second row

    Apply("CIRCULAR", 0);
    ASSERT_FALSE(Scroll().Wraps());   // [-10, 100]
    const Case clamped[] = {{50, 50}, {-40, -10}, {625, 100}};
    for (const Case& c : clamped) EXPECT_EQ(list->NormalizeScrollPosition(c.offset), c.normalised) << c.offset;
    EXPECT_EQ(list->SeekRow(150).entry, 7);   // no normalising: the row at 150

    models[0]->Resize(0);
    // An empty list has no row to find, whatever the offset, and answers with an invalid position.
    for (int32_t offset : {-20, 0, 30, 500}) EXPECT_FALSE(list->SeekRow(offset).IsValid()) << offset;
}

TEST_F(List2Test, EntriesInViewWrapAroundACircularWindow) {
    Make(100, 100, true, {10});
    Apply("CELLH", 20);
    // Circular, so that every entry can be the first visible one.
    Apply("CIRCULAR", 1);
    list->Relayout(true);
    list->CurrentIndex().SetRange(0, 9);
    struct Case {
        int32_t first;
        int32_t last;
        int32_t entry;
        bool inView;
    };
    // A first entry greater than the last means that the window runs over the end: 8..1 holds 8,
    // 9, 0 and 1.
    const Case cases[] = {{2, 6, 2, true},  {2, 6, 6, true},  {2, 6, 7, false}, {2, 6, 1, false},
                          {8, 1, 9, true},  {8, 1, 0, true},  {8, 1, 1, true},  {8, 1, 5, false}};
    for (const Case& c : cases) {
        list->FirstVisibleIndex().Set(c.first);
        list->LastVisibleIndex().Set(c.last);
        EXPECT_EQ(list->IsItemInView(c.entry), c.inView) << c.first << ".." << c.last << " " << c.entry;
    }
    // Fully visible: rows 20 high, the view at 30 shows rows 2 to 5 whole.
    Scroll().SetValue(30);
    // The scroll replaces the values set by hand above. The view covers 30 to 130, so row 1 (20 to
    // 40) and row 6 (120 to 140) are cut: they count as visible but not as fully visible.
    EXPECT_EQ(list->FirstVisibleIndex().Get(), 1);
    EXPECT_EQ(list->LastVisibleIndex().Get(), 6);
    for (int32_t entry = 0; entry < 8; ++entry) {
        EXPECT_EQ(list->IsEntryFullyVisible(entry), entry >= 2 && entry <= 5) << entry;
    }
}

TEST_F(List2Test, TheSelectionIsKeptOnScreen) {
    Make(100, 100, true, {30});
    Apply("CELLH", 20);
    list->CurrentIndex().SetRangeAndValue(0, 29, 1);
    list->CurrentIndex().SetValid(true);
    Scroll().SetValue(210);   // rows 11 to 15 whole, 10 and 15 cut
    // Entry 1 has left the view above, so the selection moves to the first whole row: row 11
    // starts at 220, the first start at or after 210. Going back to 200 keeps it, as row 11 is
    // still whole there.
    EXPECT_EQ(list->CurrentIndex().Get(), 11);
    Scroll().SetValue(200);
    EXPECT_EQ(list->CurrentIndex().Get(), 11);
    // Not visible: nothing follows the scroll position.
    list->SetListVisible(false);
    Scroll().SetValue(400);
    EXPECT_EQ(list->CurrentIndex().Get(), 11);
    // Still the value from scroll position 200, 200 / 20 = 10; at 400 a visible list would have
    // 20.
    EXPECT_EQ(list->FirstVisibleIndex().Get(), 10);
}

TEST_F(List2Test, ScrollUpdatesRunUnderTheirGuard) {
    Make(100, 100, true, {30});
    Apply("CELLH", 20);
    std::vector<int32_t> guards;
    // Records the guard in force at the moment the first visible entry changes. The clear below
    // drops anything reported while the watcher was set up, so the one entry expected later comes
    // from the scroll, which moves the first visible entry from 0 to 5.
    INT_CALLBACK_VIEWER watcher([&] { guards.push_back(list->GetGuard()); }, &list->FirstVisibleIndex());
    guards.clear();
    Scroll().SetValue(100);
    EXPECT_EQ(guards, (std::vector<int32_t>{LIST2::GUARD_SCROLL_STATE}));
    EXPECT_EQ(list->GetGuard(), LIST2::GUARD_NONE);
    // A model's selection runs under its own guard and finds the entry.
    list->CurrentIndex().SetRange(0, 29);
    // There is one group, so row 4 of the model is also entry 4 of the list.
    models[0]->SetCurrentIndex(4);
    list->SelectFromModel(-1);
    EXPECT_EQ(list->CurrentIndex().Get(), 4);
    EXPECT_TRUE(list->CurrentIndex().IsValid());
}

TEST_F(List2Test, ALongListScrollsThroughAWindowOfBlocks) {
    Make(100, 100, true, {2000});
    Apply("CELLH", 20);   // 40000 pixels, maximum 39900
    ASSERT_EQ(Scroll().GetMaximum(), 39900);
    EXPECT_TRUE(list->GetSublayer().Wraps());
    struct Case {
        int32_t value;
        bool shifted;
        int32_t extent;
    };
    // 0x8000 is 32768, and the last row that starts before it is row 1638, at 1638 * 20 = 32760.
    // At the end of the list the extent is 40000 - 16384 = 23616: the content has moved up by one
    // block and now ends with the list, so no shift is flagged.
    const Case cases[] = {
        {20000, true, 32760},   // second block: the window ends at the row at 0x8000
        {0, true, 32760},       // first block: the same window end
        {39900, false, 23616},  // the last block reaches the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Scroll().SetValue(c.value);
        EXPECT_EQ((list->GetSublayer().GetVectorFlags() & VECTOR_LAYER::WINDOW_SHIFT) != 0, c.shifted);
        EXPECT_EQ(list->GetSublayer().GetContentExtent(), c.extent);
    }
}

TEST_F(List2Test, TheEmptyFormTakesTheConfiguredTexts) {
    AddConfigText("[interface]\nemptylist_page_number = 3\nemptylist_page_count = 4\n", 50);
    // A list made without models takes the empty form at once. Its page number and count carry the
    // configured values but stay invalid.
    Make(100, 100, false);
    EXPECT_EQ(Text(list->PageCounter().Get()), u"0/0");
    EXPECT_FALSE(list->NextPageValid().Get());
    EXPECT_FALSE(list->PrevPageValid().Get());
    EXPECT_FALSE(list->StepUpValid().Get());
    EXPECT_EQ(list->PageNumber().Get(), 3);
    EXPECT_EQ(list->PageCount().Get(), 4);
    EXPECT_FALSE(list->PageNumber().IsValid());
    EXPECT_FALSE(list->PageCount().IsValid());

    // Out of a list with rows back to the empty form.
    SetModels({8});
    Apply("CELLH", 20);
    list->Relayout(true);
    // Gives the selection, the last visible entry and the focus values that differ from the empty
    // form, so that the checks below show each one being reset.
    list->CurrentIndex().SetRangeAndValue(0, 7, 5);
    list->CurrentIndex().SetValid(true);
    list->LastVisibleIndex().Set(4);
    list->SetFocusedRow(2);
    models[0]->Resize(0);

    // The counter text is read anew, the page numbers were read once.
    AddConfigText("[interface]\nemptylist_counter = --\nemptylist_page_number = 7\n", 40);
    list->InitEmptyListCounters();
    EXPECT_EQ(Text(list->PageCounter().Get()), u"--");
    EXPECT_FALSE(list->CurrentIndex().IsValid());
    EXPECT_EQ(list->CurrentIndex().GetMin(), 0);
    EXPECT_EQ(list->CurrentIndex().GetMax(), 0);
    EXPECT_EQ(list->CurrentIndex().Get(), 0);
    EXPECT_FALSE(list->CurrentPage().IsValid());
    EXPECT_EQ(list->LastVisibleIndex().Get(), 0);
    EXPECT_EQ(list->GetFocusedRow(), -1);
    EXPECT_EQ(list->PageNumber().Get(), 3);
    EXPECT_FALSE(list->PageNumber().IsValid());
    // The relayout of the empty list uses the same stored number.
    list->Relayout(true);
    EXPECT_EQ(list->PageNumber().Get(), 3);
    LIST2::ResetEmptyPageSettings();
    list->InitEmptyListCounters();
    EXPECT_EQ(list->PageNumber().Get(), 7);
}

TEST_F(List2Test, AnEmptySmoothListAlignsItsRowsInThePage) {
    struct Case {
        const char* name;
        LIST2::VALIGN align;
        int32_t contentTop;
        int32_t startOffset;
        int32_t offset;
    };
    // The free space is the page less the content top, 300 - 100 = 200. Bottom shifts by all of it
    // and centre by half, both as negative offsets; with no space left, or less than none, the
    // offset is 0. An offset already above 0 is kept, while -5 is worked out anew.
    const Case cases[] = {
        {"bottom", LIST2::VALIGN_BOTTOM, 100, 0, -200},
        {"centre", LIST2::VALIGN_CENTRE, 100, 0, -100},
        {"baseline as centre", LIST2::VALIGN_BASELINE, 100, 0, -100},
        {"content top fills the page", LIST2::VALIGN_BOTTOM, 300, 0, 0},
        {"content top beyond the page", LIST2::VALIGN_BOTTOM, 400, 0, 0},
        {"top", LIST2::VALIGN_TOP, 100, 0, 0},
        {"a positive offset is left alone", LIST2::VALIGN_BOTTOM, 100, 15, 15},
        {"a negative offset is replaced", LIST2::VALIGN_BOTTOM, 100, -5, -200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(100, 300, true);
        list->SetVerticalAlignment(c.align);
        VARIANT top;
        top.SetInt(c.contentTop);
        list->SetContentTop(top);
        Graphic().SetOffset(0, c.startOffset);
        list->InitEmptyListCounters();
        EXPECT_EQ(Graphic().GetOffsetY(), c.offset);
        list.reset();
    }
    // Paged lists are not aligned.
    Make(100, 300, false);
    list->SetVerticalAlignment(LIST2::VALIGN_BOTTOM);
    list->InitEmptyListCounters();
    EXPECT_EQ(Graphic().GetOffsetY(), 0);
}

TEST_F(List2Test, ModelPathsBindTheGroupsToListModels) {
    // A local model, registered as a child of the system model by its address. The empty path list
    // further down takes it from the group and RemoveChild from the system model, both before it
    // goes out of scope.
    FAKE_LIST rows(4);
    sysModel_->SetChild(&rows, "rowlist");
    // Without the name lists every unknown path answers a placeholder.
    sysModel_->LoadNameLists();
    Make(100, 100, false);
    Apply("CELLH", 20);
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    ModelRefList_SetPaths(cursor, {CSTRING::ConstructCopy("rowlist"), CSTRING::ConstructCopy("no.such.list")});
    ASSERT_EQ(cursor.GetGroupCount(), 2);
    EXPECT_EQ(cursor.GetGroup(0)->GetListModel(), &rows);
    EXPECT_EQ(cursor.GetGroup(1)->GetListModel(), nullptr);
    // A path that finds no model is still kept in its group, which then adds nothing to the count.
    EXPECT_EQ(std::string(cursor.GetGroup(1)->GetModelPath().GetText()), "no.such.list");
    // Groups made from paths after the layout was set take over its cell height.
    EXPECT_EQ(cursor.GetGroup(1)->GetRowHeight(), 20);
    EXPECT_EQ(cursor.Count(), 4);

    // No names: the groups stay without paths or models.
    ModelRefList_SetPaths(cursor, {});
    ASSERT_EQ(cursor.GetGroupCount(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(cursor.GetGroup(i)->GetListModel(), nullptr);
        EXPECT_EQ(cursor.GetGroup(i)->GetModelPath().GetLength(), 0);
    }
    EXPECT_EQ(cursor.Count(), 0);
    sysModel_->RemoveChild("rowlist");
}

TEST_F(List2Test, UnbindingAGroupPropertyDeletesItsBinding) {
    Make(100, 100, false, {3});
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    LIST_ROW_GROUP* group = cursor.GetGroup(0);
    SIMPLE_BOOL_MODEL shown(false);
    VARIANT reference;
    // A variant holding a pointer to a value model is what makes a binding; the plain number at
    // the end of the test makes none.
    reference.SetPointer(&shown);
    const uint32_t visible = Atom("VISIBLE");
    ASSERT_TRUE(cursor.BindProperty(group, visible, reference, nullptr));
    EXPECT_FALSE(group->IsShown());   // bound while attached: evaluated at once
    shown.Set(true);
    EXPECT_TRUE(group->IsShown());
    EXPECT_EQ(cursor.Count(), 3);

    group->RemoveBinding(visible);
    EXPECT_EQ(cursor.FindPropertyBinding(group, visible), nullptr);
    EXPECT_EQ(cursor.GetPropertyBindingCount(), 0);
    VARIANT cell;
    // With the binding gone the property reads as nil, yet the group keeps the state last taken
    // from the model: it stays shown when the model turns false.
    ASSERT_TRUE(group->GetGroupProperty(visible, 0, cell));
    EXPECT_EQ(cell.GetType(), VT_NIL);
    shown.Set(false);
    EXPECT_TRUE(group->IsShown());
    group->SetProperty(visible, Number(0));
    // Would show the group again if the model were still bound; the value set directly stands.
    shown.Set(true);
    EXPECT_FALSE(group->IsShown());

    // Another attribute is only kept for the rows.
    group->SetProperty(Atom("ICON"), Number(7));
    ASSERT_TRUE(group->GetGroupProperty(Atom("ICON"), 0, cell));
    EXPECT_EQ(cell.GetInt(), 7);
    group->RemoveBinding(Atom("ICON"));
    ASSERT_TRUE(group->GetGroupProperty(Atom("ICON"), 0, cell));
    EXPECT_EQ(cell.GetType(), VT_NIL);
    // A plain value binds nothing.
    EXPECT_FALSE(cursor.BindProperty(group, visible, Number(1), nullptr));
    cell.Clear();
}

// Unbinding drops exactly the binding of that group and property: the
// same property of another group and another property of the same group
// stay bound.
TEST_F(List2Test, UnbindingDropsOnlyThatGroupsBindingOfThatProperty) {
    Make(100, 100, false, {3, 2});
    LIST_ROW_CURSOR& cursor = list->GetCursor();
    LIST_ROW_GROUP* first = cursor.GetGroup(0);
    LIST_ROW_GROUP* second = cursor.GetGroup(1);
    SIMPLE_BOOL_MODEL shown(true);
    SIMPLE_BOOL_MODEL reversed(false);
    VARIANT shownRef;
    shownRef.SetPointer(&shown);
    VARIANT reversedRef;
    reversedRef.SetPointer(&reversed);
    const uint32_t visible = Atom("VISIBLE");
    const uint32_t reverse = Atom("REVERSED");
    const struct {
        LIST_ROW_GROUP* group;
        uint32_t atom;
        const VARIANT& value;
    } bound[] = {{first, visible, shownRef}, {second, visible, shownRef}, {first, reverse, reversedRef}};
    // One model drives both groups, so removing by model instead of by group and property would
    // lose two bindings and fail the count of 2 below.
    for (const auto& b : bound) ASSERT_TRUE(cursor.BindProperty(b.group, b.atom, b.value, nullptr));
    ASSERT_EQ(cursor.GetPropertyBindingCount(), 3);

    first->RemoveBinding(visible);
    EXPECT_EQ(cursor.FindPropertyBinding(first, visible), nullptr);
    EXPECT_NE(cursor.FindPropertyBinding(second, visible), nullptr);
    EXPECT_NE(cursor.FindPropertyBinding(first, reverse), nullptr);
    EXPECT_EQ(cursor.GetPropertyBindingCount(), 2);
    // The bindings left still work.
    shown.Set(false);
    EXPECT_TRUE(first->IsShown());
    EXPECT_FALSE(second->IsShown());
    reversed.Set(true);
    EXPECT_TRUE(first->IsReversed());
    // The two bool models are locals and end before TearDown destroys the list, so the bindings
    // left have to go here while the models still exist.
    cursor.ClearPropertyBindings();
}

}  // namespace list2_test
