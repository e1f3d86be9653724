/*
 * Replays short scripts of decommits, take-backs and forgets against WARM_PAGES and checks which
 * pages are really decommitted and how many bytes stay kept. RunSteps builds a fresh WARM_PAGES
 * for a CASE, with RecordDecommit as its decommit callback. That callback appends to the shared
 * g_decommitted, so RunSteps clears the list first and compares it, order included, after the last
 * step. Page turns small indices into addresses in a page-aligned static area.
 */
#include "basic/warm_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace warm_pages_test {

namespace {

constexpr size_t PAGE = 4096;

// The pages are never touched: only their addresses matter.
alignas(PAGE) char g_area[(2 * WARM_PAGES::RANGE_SLOTS + 8) * PAGE];

char* Page(uint32_t index) { return g_area + size_t(index) * PAGE; }

// Real decommits, as (first page, pages).
std::vector<std::pair<uint32_t, uint32_t>> g_decommitted;

bool RecordDecommit(void* address, size_t bytes) {
    // Inverse of Page: the distance from g_area divided by PAGE gives the index back, so
    // expectations can be written in pages.
    g_decommitted.emplace_back(uint32_t((static_cast<char*>(address) - g_area) / PAGE), uint32_t(bytes / PAGE));
    return true;
}

enum class OP { DECOMMIT, TAKE_BACK, FORGET };

struct STEP {
    OP op;
    uint32_t first;
    uint32_t pages;
    bool kept = false;  // what TakeBack answers
};

struct CASE {
    const char* name;
    uint32_t boundPages;
    std::vector<STEP> steps;
    std::vector<std::pair<uint32_t, uint32_t>> decommitted;
    // Pages still held after the last step, neither taken back, forgotten nor decommitted.
    uint32_t keptPages;
};

void RunSteps(const CASE& c) {
    SCOPED_TRACE(c.name);
    g_decommitted.clear();
    WARM_PAGES warm(RecordDecommit, size_t(c.boundPages) * PAGE);
    for (size_t i = 0; i < c.steps.size(); ++i) {
        const STEP& step = c.steps[i];
        switch (step.op) {
            case OP::DECOMMIT:
                EXPECT_TRUE(warm.Decommit(Page(step.first), step.pages * PAGE));
                break;
            case OP::TAKE_BACK:
                EXPECT_EQ(warm.TakeBack(Page(step.first), step.pages * PAGE), step.kept) << "step " << i;
                break;
            case OP::FORGET:
                warm.Forget(Page(step.first), step.pages * PAGE);
                break;
        }
    }
    EXPECT_EQ(g_decommitted, c.decommitted);
    EXPECT_EQ(warm.KeptBytes(), size_t(c.keptPages) * PAGE);
}

TEST(WarmPages, KeepDecommittedPagesForTheirNextCommitUpToTheBound) {
    const OP D = OP::DECOMMIT, T = OP::TAKE_BACK, F = OP::FORGET;
    // In the row beyond the bound, 4 + 4 + 2 = 10 pages exceed 8, so the oldest range {0, 4} goes
    // and 6 stay.
    const CASE cases[] = {
        {"nothing kept", 8, {{T, 0, 1, false}}, {}, 0},
        {"a range taken back whole", 8, {{D, 0, 4}, {T, 0, 4, true}, {T, 0, 4, false}}, {}, 0},
        {"parts taken back, the rest stays", 8, {{D, 0, 4}, {T, 1, 2, true}, {T, 0, 1, true}}, {}, 1},
        {"a range kept only in part", 8, {{D, 0, 2}, {T, 0, 4, false}, {T, 0, 2, false}}, {}, 0},
        {"a range over two kept ones", 8, {{D, 0, 2}, {D, 2, 2}, {T, 1, 2, true}}, {}, 2},
        {"beyond the bound the oldest go", 8, {{D, 0, 4}, {D, 10, 4}, {D, 20, 2}}, {{0, 4}}, 6},
        {"a range larger than the bound goes at once", 8, {{D, 0, 9}}, {{0, 9}}, 0},
        {"forgotten pages are not taken back", 8, {{D, 0, 4}, {F, 2, 8}, {T, 0, 4, false}}, {}, 0},
        {"kept again after being taken", 8, {{D, 0, 4}, {T, 0, 4, true}, {D, 0, 4}, {T, 0, 4, true}}, {}, 0},
    };
    for (const CASE& c : cases) RunSteps(c);
}

TEST(WarmPages, MoreRangesThanSlotsLetTheOldestGo) {
    CASE c{"slots", 4 * WARM_PAGES::RANGE_SLOTS, {}, {{0, 1}, {2, 1}}, WARM_PAGES::RANGE_SLOTS};
    // Even indices leave a gap between the ranges, so no two are adjacent. The byte bound is not
    // reached: it is the slots that push out pages 0 and 2.
    for (uint32_t i = 0; i < WARM_PAGES::RANGE_SLOTS + 2; ++i) c.steps.push_back({OP::DECOMMIT, 2 * i, 1});
    RunSteps(c);

    // A range cut in two while every slot is taken: its second part goes.
    CASE cut{"cut", 4 * WARM_PAGES::RANGE_SLOTS, {}, {{2, 1}}, WARM_PAGES::RANGE_SLOTS};
    cut.steps.push_back({OP::DECOMMIT, 0, 3});
    // Pages 0 to 2 and these single pages from 4 on fill the slots. Taking page 1 leaves 0 and 2
    // as separate ranges, one too many, so page 2 is decommitted.
    for (uint32_t i = 1; i < WARM_PAGES::RANGE_SLOTS; ++i) cut.steps.push_back({OP::DECOMMIT, 2 * i + 2, 1});
    cut.steps.push_back({OP::TAKE_BACK, 1, 1, true});
    RunSteps(cut);
}

TEST(WarmPages, ScatteredSinglePagesStayWarmUpToAQuarterOfTheDefaultBound) {
    // Size-class pages of a heap with a few megabytes in use, every other
    // page handed back, then all taken again: none is decommitted for real.
    constexpr uint32_t PAGES = uint32_t(WARM_PAGES::DEFAULT_BOUND_BYTES / PAGE / 4);
    // The highest index used is 2 * (PAGES - 1), because the steps skip every other page.
    static_assert(2 * PAGES <= sizeof(g_area) / PAGE, "test area too small");
    CASE c{"scattered", uint32_t(WARM_PAGES::DEFAULT_BOUND_BYTES / PAGE), {}, {}, 0};
    for (uint32_t i = 0; i < PAGES; ++i) c.steps.push_back({OP::DECOMMIT, 2 * i, 1});
    for (uint32_t i = 0; i < PAGES; ++i) c.steps.push_back({OP::TAKE_BACK, 2 * i, 1, true});
    RunSteps(c);
}

}  // namespace

}  // namespace warm_pages_test
