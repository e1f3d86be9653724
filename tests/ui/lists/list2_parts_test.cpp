// The parts a list is made of, each on its own: the row pools and their
// trimming, the scroll range arithmetic and the held-off automatic focus,
// the selection rules, and the published page counter.
#include "ui/lists/groups/element_group.h"
#include "ui/lists/rows/list2_published.h"
#include "ui/lists/rows/list2_row_pools.h"
#include "ui/lists/rows/list2_scrolling.h"
#include "ui/lists/rows/list2_selection_state.h"

#include "basic/text_types.h"
#include "databind/value_models.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace list2_parts_test {

namespace {

// --- Row pools ---

// A pool written as its slots: 'k' a group that stays, 'd' one with the
// drop mark, '.' an empty slot.
using POOLS = std::vector<std::string>;

// Pools get the keys 1, 2, 3 and so on, so key order is layout order and Layout gives the strings
// back in the same sequence. The groups come from new and no test deletes one: each test that uses
// Fill ends with ReleaseAll.
void Fill(LIST2_ROW_POOLS& pools, const POOLS& layout) {
    for (size_t p = 0; p < layout.size(); ++p) {
        LIST2_ROW_POOLS::ROW_POOL& pool = pools.PoolFor(uint32_t(p + 1), nullptr);
        pool.slots.resize(layout[p].size());
        for (size_t i = 0; i < layout[p].size(); ++i) {
            if (layout[p][i] == '.') continue;
            pool.slots[i].group = new ELEMENT_GROUP(nullptr, nullptr);
            pool.slots[i].SetStale(layout[p][i] == 'd');
        }
    }
}

// Reads the mark from the state of the group, while Fill sets it through the slot, so a 'd' that
// comes back also shows that SetStale reaches the group.
POOLS Layout(const LIST2_ROW_POOLS& pools) {
    POOLS layout;
    for (int32_t p = 0; p < pools.GetPoolCount(); ++p) {
        std::string slots;
        for (int32_t i = 0; i < pools.GetPoolLength(p); ++i) {
            const ELEMENT_GROUP* group = pools.GetPoolGroup(p, i);
            slots += group == nullptr ? '.' : (group->GetState() & ELEMENT_GROUP::DROP_MARK) != 0 ? 'd' : 'k';
        }
        layout.push_back(slots);
    }
    return layout;
}

TEST(List2RowPoolsTest, PoolsStayInKeyOrderAndAKeyFindsItsPool) {
    LIST2_ROW_POOLS pools;
    LIST2_ROW_POOLS::ROW_POOL* third = &pools.PoolFor(3, nullptr);
    // The pointer is not used once the keys 1 and 2 are added, as those pools go in front of this
    // one. The two slots make the pool recognisable later.
    third->slots.resize(2);
    pools.PoolFor(1, nullptr);
    pools.PoolFor(2, nullptr);
    // Asking again for key 3 has to find the pool now at index 2, slots included, and not add a
    // second one.
    EXPECT_EQ(&pools.PoolFor(3, nullptr).slots, &pools.Pools()[2].slots);
    EXPECT_EQ(pools.PoolFor(3, nullptr).slots.size(), 2u);
    ASSERT_EQ(pools.GetPoolCount(), 3);
    for (int32_t p = 0; p < 3; ++p) EXPECT_EQ(pools.Pools()[size_t(p)].templateAtom, uint32_t(p + 1));
}

TEST(List2RowPoolsTest, TrimTakesOutTheMarkedGroupsAndTheEmptyTails) {
    struct Case {
        const char* what;
        POOLS before;
        POOLS after;
    };
    // In "kdkdd" the slots 1, 3 and 4 lose their groups, which gives "k.k..", and the two empty
    // slots at the end are cut off. Empty slots before a remaining group stay, so that group keeps
    // its slot number. When a pool disappears, the next one moves up.
    const Case cases[] = {
        {"a marked last slot goes", {"kd"}, {"k"}},
        {"a marked first slot empties", {"dk"}, {".k"}},
        {"a pool left without groups goes", {"dd"}, {}},
        {"a pool of empty slots goes", {"..."}, {}},
        {"inner slots empty, trailing ones go", {"kdkdd"}, {"k.k"}},
        {"each pool on its own", {"k.d", "dd", ".k"}, {"k", ".k"}},
        {"nothing marked stays as it is", {"k.k", "k"}, {"k.k", "k"}},
    };
    for (const Case& c : cases) {
        LIST2_ROW_POOLS pools;
        Fill(pools, c.before);
        pools.RequestTrim();
        pools.Trim();
        EXPECT_EQ(Layout(pools), c.after) << c.what;
        EXPECT_FALSE(pools.IsTrimRequested()) << c.what;
        pools.ReleaseAll();
        EXPECT_EQ(pools.GetPoolCount(), 0) << c.what;
    }
}

TEST(List2RowPoolsTest, ATrimmedGroupLeavesTheSelectionAndTheShownRows) {
    LIST2_ROW_POOLS pools;
    Fill(pools, {"kd"});
    ELEMENT_GROUP* kept = pools.GetPoolGroup(0, 0);
    ELEMENT_GROUP* dropped = pools.GetPoolGroup(0, 1);
    pools.Pools()[0].slots[1].bound = 7;
    EXPECT_EQ(pools.GetBoundIndex(dropped), 7);
    EXPECT_EQ(pools.GetPoolSlot(dropped), 1);
    pools.ShownRows().push_back({kept, 0, false});
    pools.ShownRows().push_back({dropped, 1, false});
    pools.SetSelectedGroup(dropped);
    // Trim works on the marks, without a RequestTrim before it. It has to clear the selection and
    // the shown row too, or both would still name a group that has left the pools.
    pools.Trim();
    EXPECT_EQ(pools.GetSelectedGroup(), nullptr);
    ASSERT_EQ(pools.ShownRows().size(), 1u);
    EXPECT_EQ(pools.ShownRows()[0].group, kept);
    EXPECT_EQ(pools.GetPoolSlot(kept), 0);
    // Slot 0 was never bound here, and -1 is the answer for that.
    EXPECT_EQ(pools.GetBoundIndex(kept), -1);
    pools.ReleaseAll();
}

TEST(List2RowPoolsTest, ARealisationHidesAndUnbindsWhatItDidNotPlace) {
    LIST2_ROW_POOLS pools;
    Fill(pools, {"kk"});
    ELEMENT_GROUP* placed = pools.GetPoolGroup(0, 0);
    ELEMENT_GROUP* left = pools.GetPoolGroup(0, 1);
    pools.Pools()[0].slots[0].bound = 3;
    pools.Pools()[0].slots[1].bound = 4;
    pools.SetSelectedGroup(left);
    pools.ShownRows().push_back({left, 1, false});
    // A pass runs in this order: the shown rows are emptied and the groups count as stale until
    // placed, HideStale unbinds and deselects what is still stale, and ReleaseStale takes those
    // groups out.
    pools.BeginRealisation();
    EXPECT_TRUE(pools.ShownRows().empty());
    // Stands for placing the row; without it HideStale would take the entry 3 from this group as
    // well.
    pools.FindSlot(placed)->SetStale(false);
    pools.HideStale();
    EXPECT_EQ(pools.GetBoundIndex(placed), 3);
    EXPECT_EQ(pools.GetBoundIndex(left), -1);
    EXPECT_EQ(pools.GetSelectedGroup(), nullptr);
    // The stale group is still pooled until the unused rows are purged.
    EXPECT_EQ(Layout(pools), POOLS{"kd"});
    pools.ReleaseStale();
    // The emptied last slot stays, where Trim would have cut the pool to "k".
    EXPECT_EQ(Layout(pools), POOLS{"k."});
    pools.ReleaseAll();
}

// --- Scrolling ---

TEST(List2ScrollingTest, PositionsWrapOnceOrClampIntoTheRange) {
    struct Case {
        LIST2_SCROLLING::RANGE range;
        int32_t offset;
        int32_t wrapped;
        int32_t normalized;
    };
    const LIST2_SCROLLING::RANGE open{-10, 100, false};
    const LIST2_SCROLLING::RANGE ring{0, 100, true};
    // A ring is moved by one period at most: 250 - 100 = 150 is still outside the range and is
    // left so. The maximum of a ring is the same place as its minimum, so 100 becomes 0. In the
    // open range WrapOnce leaves 130 alone and Normalize clamps it to 100.
    const Case cases[] = {
        {open, 50, 50, 50},   {open, -20, -20, -10}, {open, 100, 100, 100}, {open, 130, 130, 100},
        {ring, 50, 50, 50},   {ring, -1, 99, 99},    {ring, 100, 0, 0},     {ring, 250, 150, 150},
        {ring, -150, -50, -50},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LIST2_SCROLLING::WrapOnce(c.offset, c.range), c.wrapped) << c.offset << " wraps " << c.range.wraps;
        EXPECT_EQ(LIST2_SCROLLING::Normalize(c.offset, c.range), c.normalized) << c.offset << " wraps " << c.range.wraps;
    }
}

TEST(List2ScrollingTest, APageScrollCrossesTheWrapPointInItsDirection) {
    struct Case {
        bool wraps;
        int32_t target;
        int32_t value;
        int32_t direction;
        int32_t expected;
    };
    // On a ring, a target behind the value in the direction of travel is moved by one period: 10
    // from 90 forwards becomes 110, a way of 20 onwards instead of 80 back. The result may
    // therefore lie outside the range.
    const Case cases[] = {
        {true, 10, 90, 1, 110},  {true, 95, 90, 1, 95},   {true, 90, 10, -1, -10},
        {true, 5, 10, -1, 5},    {false, 10, 90, 1, 10},  {false, 90, 10, -1, 90},
    };
    for (const Case& c : cases) {
        const LIST2_SCROLLING::RANGE range{0, 100, c.wraps};
        EXPECT_EQ(LIST2_SCROLLING::ForwardAcrossWrap(c.target, c.value, c.direction, range), c.expected)
            << c.target << " from " << c.value << " direction " << c.direction;
    }
}

TEST(List2ScrollingTest, WideRangesShowThroughAWindowOfBlocks) {
    constexpr int32_t B = LIST2_SCROLLING::BLOCK;
    struct Case {
        const char* what;
        LIST2_SCROLLING::RANGE range;
        int32_t page;
        int32_t value;
        int32_t offset;
    };
    // Of these cases only the last needs an offset: its last block is 100 long, less than the page
    // of 200, and B - (B - 100) is 100. With 3 * B + 300 the last block fills the page.
    const Case cases[] = {
        {"a range that does not wrap", {0, 3 * B + 100, false}, 200, 3 * B, 0},
        {"a narrow ring", {0, 2 * B, true}, 200, 2 * B - 10, 0},
        {"a wide ring before its last block", {0, 3 * B + 100, true}, 200, 2 * B, 0},
        {"a wide ring whose last block is longer than a page", {0, 3 * B + 300, true}, 200, 3 * B, 0},
        {"a wide ring showing its short last block", {0, 3 * B + 100, true}, 200, 3 * B, B - (B - 100)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LIST2_SCROLLING::WindowOffset(c.range, c.page, c.value), c.offset) << c.what;
    }
    struct Row {
        int32_t y;
        int32_t windowOffset;
        int32_t height;
        int32_t expected;
    };
    // What counts is the lower end of the row plus the window offset. A row 50 high at WIDE_RANGE
    // - 50 just ends on the limit and stays; one pixel further it loses a block. The row at 3 * B
    // loses two blocks.
    const Row rows[] = {
        {100, 0, 50, 100},
        {LIST2_SCROLLING::WIDE_RANGE - 50, 0, 50, LIST2_SCROLLING::WIDE_RANGE - 50},
        {LIST2_SCROLLING::WIDE_RANGE - 49, 0, 50, LIST2_SCROLLING::WIDE_RANGE - 49 - B},
        {LIST2_SCROLLING::WIDE_RANGE - 100, 60, 50, LIST2_SCROLLING::WIDE_RANGE - 100 - B},
        {3 * B, 0, 10, B},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(LIST2_SCROLLING::WindowedY(r.y, r.windowOffset, r.height), r.expected) << r.y << " " << r.windowOffset;
    }
}

TEST(List2ScrollingTest, TheWatchReportsEachChangeUntilItStops) {
    int32_t scrolls = 0;
    INT_VALUE_MODEL position;
    LIST2_SCROLLING scrolling([&scrolls] { ++scrolls; });
    scrolling.Watch(&position);
    // The count is taken after Watch, so the test holds whether or not Watch itself reports.
    const int32_t atStart = scrolls;
    position.Set(5);
    position.Set(9);
    EXPECT_EQ(scrolls, atStart + 2);
    scrolling.StopWatching();
    position.Set(12);
    EXPECT_EQ(scrolls, atStart + 2);
}

TEST(List2ScrollingTest, TheAutomaticFocusIsHeldOffOnceAndGivenBackOnce) {
    LIST2_SCROLLING scrolling([] {});
    EXPECT_FALSE(scrolling.ResumeAutoFocus());
    // The result tells whether the call changed anything. The suspension is a flag and not a
    // count: after two calls one ResumeAutoFocus ends it.
    EXPECT_TRUE(scrolling.SuspendAutoFocus());
    EXPECT_FALSE(scrolling.SuspendAutoFocus());
    EXPECT_TRUE(scrolling.IsAutoFocusSuspended());
    EXPECT_TRUE(scrolling.ResumeAutoFocus());
    EXPECT_FALSE(scrolling.ResumeAutoFocus());
    EXPECT_FALSE(scrolling.IsAutoFocusSuspended());
}

// --- Selection ---

TEST(List2SelectionTest, StepsAreValidInsideTheRangeOrAroundARing) {
    struct Case {
        int32_t value, minimum, maximum;
        bool wraps;
        bool down, up;
    };
    // Down goes to higher values, up to lower ones. A ring allows both at either end, but with the
    // single value 0 there is nowhere to go, so neither is valid.
    const Case cases[] = {
        {0, 0, 5, false, true, false}, {3, 0, 5, false, true, true},  {5, 0, 5, false, false, true},
        {0, 0, 0, false, false, false}, {0, 0, 5, true, true, true},  {5, 0, 5, true, true, true},
        {0, 0, 0, true, false, false},
    };
    for (const Case& c : cases) {
        const LIST2_SELECTION::STEPS steps = LIST2_SELECTION::StepValidity(c.value, c.minimum, c.maximum, c.wraps);
        EXPECT_EQ(steps.down, c.down) << c.value << " in " << c.minimum << ".." << c.maximum << " wraps " << c.wraps;
        EXPECT_EQ(steps.up, c.up) << c.value << " in " << c.minimum << ".." << c.maximum << " wraps " << c.wraps;
    }
}

TEST(List2SelectionTest, ARowIsShownWholeWithTheLeastScroll) {
    struct Case {
        const char* what;
        int32_t rowOffset, rowHeight, value, page, expected;
    };
    // A row below the page gets its end on the page end: 290 + 40 - 200 = 130. The row taller than
    // the page follows the same rule, 150 + 300 - 200 = 250, which leaves its top out of view.
    const Case cases[] = {
        {"inside the page", 120, 40, 100, 200, 100},
        {"touching both edges", 100, 200, 100, 200, 100},
        {"above the page", 80, 40, 100, 200, 80},
        {"below the page", 290, 40, 100, 200, 130},
        {"taller than the page, starting inside", 150, 300, 100, 200, 250},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LIST2_SELECTION::ScrollShowingRow(c.rowOffset, c.rowHeight, c.value, c.page), c.expected) << c.what;
    }
}

TEST(List2SelectionTest, ASelectionOffTheWholeRowsMovesToTheNearEnd) {
    struct Case {
        int32_t current, firstFull, lastFull;
        bool backward;
        int32_t expected;
    };
    // Both ends count as inside. For a selection outside, the backward flag picks the end, not the
    // side it lies on: 1 and 9 both go to 3 forwards and to 8 backwards.
    const Case cases[] = {
        {5, 3, 8, false, 5}, {3, 3, 8, true, 3},   {8, 3, 8, false, 8}, {1, 3, 8, false, 3},
        {1, 3, 8, true, 8},  {9, 3, 8, false, 3},  {9, 3, 8, true, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LIST2_SELECTION::KeptOnScreen(c.current, c.firstFull, c.lastFull, c.backward), c.expected)
            << c.current << " in " << c.firstFull << ".." << c.lastFull << " backward " << c.backward;
    }
}

// --- Published ---

TEST(List2PublishedTest, TheCounterNamesThePageOfTheScrollValue) {
    struct Case {
        const char* what;
        int32_t value, maximum;
        bool wraps;
        int32_t count, page;
    };
    // The page fits the share of the range times the count, rounded down, plus one: 225 * 4 / 900
    // = 1 gives page 2, while 224 gives 0.99 and page 1. At the end this would give 5, so the page
    // is held between 1 and the count. A maximum of 0 allows no share and gives page 1.
    const Case cases[] = {
        {"at the start", 0, 900, false, 4, 1},
        {"before the start", -30, 900, false, 4, 1},
        {"at the end", 900, 900, false, 4, 4},
        {"past the end", 950, 900, false, 4, 4},
        {"the end of a ring is a share", 900, 900, true, 4, 4},
        {"a quarter in", 225, 900, false, 4, 2},
        {"just before a quarter", 224, 900, false, 4, 1},
        {"past the end of a ring", 1000, 900, true, 4, 4},
        {"no range", 10, 0, true, 4, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LIST2_PUBLISHED::CounterPage(c.value, c.maximum, c.wraps, c.count), c.page) << c.what;
    }
    LIST2_PUBLISHED published;
    published.ShowPageCounter(3, 12);
    EXPECT_EQ(ToStd(published.PageCounter().Get()), u"3/12");
    published.ShowNoPagesCounter();
    EXPECT_EQ(ToStd(published.PageCounter().Get()), u"-/-");
    published.CountPageNumbering();
    EXPECT_EQ(published.GetPageNumberings(), 1);
}

}  // namespace

}  // namespace list2_parts_test
