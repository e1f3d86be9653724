/*
 * Exercises the page-run allocator against a fake operating system whose counters and limits the
 * tests can read and set. The tests allocate and free runs, then compare the manager's page counts
 * with the bytes the fake saw committed, so that both views have to agree. They follow a run from
 * request to cache or back to its segment, and an emptied segment back to a free slot. Later cases
 * build a manager of their own, because the fake's memory size and reservation ceiling have to be
 * set before it starts.
 */
#include "basic/memory_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/basic/fake_virtual_memory.h"
#include "tests/platform/support/mapping_flags.h"

namespace memory_manager_test {

namespace {

constexpr size_t PAGE = GMM_OSPAGESIZE;
constexpr uint64_t MB = 1u << 20;

class MemoryManager : public testing::Test {
protected:
    void SetUp() override { manager.Init(); }

    // Declared before the manager that is built from it: members are constructed in this order and
    // destroyed in reverse, so the fake is there for the manager's whole life.
    FAKE_VIRTUAL_MEMORY os;
    MEMORY_MANAGER manager{os};
};

// --- Page-run cache ---

TEST_F(MemoryManager, ShortRunsComeBackFromTheCache) {
    for (uint32_t pages = 1; pages <= 8; ++pages) {
        SCOPED_TRACE(pages);
        // A size 100 bytes short of a page boundary is rounded up: 8092 bytes still give a run of
        // 2 pages.
        void* run = manager.AllocPages(pages * PAGE - 100, false);
        ASSERT_NE(run, nullptr);
        EXPECT_EQ(manager.GetRunPages(run), pages);
        std::memset(run, 0x5A, pages * PAGE);
        // Read after the allocation and before the free. Runs of earlier passes stay in the cache,
        // so only differences can be compared.
        const uint32_t committed = manager.GetCommittedPages();
        const uint32_t cached = manager.GetCachedPages();
        const MEMORY_MANAGER::COUNTERS before = manager.GetCounters();

        manager.FreePages(run);
        EXPECT_EQ(manager.GetCommittedPages(), committed);  // kept committed
        EXPECT_EQ(manager.GetCachedPages(), cached + pages);
        void* again = manager.AllocPages(pages * PAGE, true);
        EXPECT_EQ(again, run);
        EXPECT_EQ(manager.GetCounters().cacheHits, before.cacheHits + 1);
        EXPECT_EQ(manager.GetCounters().cachedFrees, before.cachedFrees + 1);
        EXPECT_EQ(manager.GetCachedPages(), cached);
        // Taken from the cache as a size-class run: the page map says so.
        EXPECT_EQ(manager.SizeClassPageOf(static_cast<char*>(again) + PAGE - 1), again);
        manager.FreePages(again);
    }
}

TEST_F(MemoryManager, RunFreedIntoAFullBinIsDecommitted) {
    // The bin of five-page runs holds two.
    void* runs[3];
    // All three runs have to be live before the first free, or a later request would take a cached
    // run instead of a new one.
    for (void*& run : runs) {
        run = manager.AllocPages(5 * PAGE, false);
        ASSERT_NE(run, nullptr);
    }
    const uint32_t committed = manager.GetCommittedPages();
    manager.FreePages(runs[0]);
    manager.FreePages(runs[1]);
    EXPECT_EQ(manager.GetCommittedPages(), committed);
    EXPECT_EQ(manager.GetCachedRuns(5), 2u);
    const int64_t osCommitted = os.committedBytes;
    manager.FreePages(runs[2]);
    // Two frees left the count alone. The third takes five pages off: 15 pages of runs and 5 of
    // header make 20, then 15.
    EXPECT_EQ(manager.GetCommittedPages(), committed - 5);
    EXPECT_EQ(os.committedBytes, osCommitted - int64_t(5 * PAGE));
    EXPECT_EQ(manager.GetCounters().decommittingFrees, 1u);
    EXPECT_EQ(manager.GetRunPages(runs[2]), 0u);
}

// --- Segments ---

TEST_F(MemoryManager, EmptiedSegmentIsClosedAndItsSlotReused) {
    void* whole = manager.AllocPages(SEGMENT_HEADER::PAGES * PAGE, false);  // all of segment 0
    ASSERT_NE(whole, nullptr);
    // Segment data starts one segment size past the base, so segment 0 begins 16 MB in.
    EXPECT_EQ(whole, manager.GetBase() + MEMORY_MANAGER::SEGMENT_BYTES);
    void* small = manager.AllocPages(9 * PAGE, false);  // opens segment 1
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(manager.GetSegmentsInUse(), 2u);
    // Each open segment adds 5 header pages to its runs: 4096 + 5 for segment 0 and 9 + 5 for
    // segment 1, 4115 in all.
    EXPECT_EQ(manager.GetCommittedPages(), 4096u + 5 + 9 + 5);

    manager.FreePages(whole);
    EXPECT_EQ(manager.GetSegment(0), nullptr);
    EXPECT_EQ(manager.GetCommittedPages(), 9u + 5);  // its header went too
    EXPECT_EQ(os.committedBytes, int64_t((9 + 5) * PAGE));

    // Segment 1 lacks room for a whole segment: the free slot 0 is opened again.
    void* again = manager.AllocPages(SEGMENT_HEADER::PAGES * PAGE, false);
    EXPECT_EQ(again, whole);
    EXPECT_NE(manager.GetSegment(0), nullptr);
    // Each of these two frees empties a segment. Runs this long are not cached, so nothing stays
    // committed.
    manager.FreePages(again);
    manager.FreePages(small);
    EXPECT_EQ(manager.GetSegmentsInUse(), 0u);
    EXPECT_EQ(manager.GetCommittedPages(), 0u);
}

TEST_F(MemoryManager, FirstPagesOfASegmentAreCommittedAheadButCountOnlyOnceTaken) {
    constexpr size_t AHEAD_PAGES = MEMORY_MANAGER::COMMIT_AHEAD_BYTES / PAGE;
    // Runs of 9+ pages are never cached: freeing them all closes the segment.
    char* first = static_cast<char*>(manager.AllocPages(9 * PAGE, false));
    ASSERT_EQ(first, manager.GetBase() + MEMORY_MANAGER::SEGMENT_BYTES);
    // Pages committed ahead show up neither in the manager's count nor in the fake's: 9 pages
    // asked for and 5 of header make 14.
    EXPECT_EQ(manager.GetCommittedPages(), 5u + 9);
    EXPECT_EQ(os.committedBytes, int64_t((5 + 9) * PAGE));
    if (platform_test::SystemHasLargePages()) {
        const std::string flags = platform_test::MappingFlags(first);
        EXPECT_NE(flags.find(" hg"), std::string::npos) << "asked for as a large page: " << flags;
    }

    // A run across the end of the pages committed ahead is committed whole.
    char* across = static_cast<char*>(manager.AllocPages(AHEAD_PAGES * PAGE, false));
    // The run starts 9 pages in and is as long as the whole stretch committed ahead, so its last 9
    // pages lie beyond that stretch.
    ASSERT_EQ(across, first + 9 * PAGE);
    // Writing to the whole run tests that the pages on both sides of that boundary can be used,
    // which the counts alone would not show.
    std::memset(across, 0x5A, AHEAD_PAGES * PAGE);
    EXPECT_EQ(manager.GetCommittedPages(), 5u + 9 + AHEAD_PAGES);

    // Freed, the segment closes; opened again, its pages are committed
    // ahead anew and read as the heap expects.
    manager.FreePages(across);
    manager.FreePages(first);
    EXPECT_EQ(manager.GetSegmentsInUse(), 0u);
    EXPECT_EQ(os.committedBytes, 0);
    char* again = static_cast<char*>(manager.AllocPages(10 * PAGE, true));
    ASSERT_EQ(again, first);
    std::memset(again, 0x33, 10 * PAGE);
    EXPECT_EQ(manager.GetCommittedPages(), 5u + 10);
    manager.FreePages(again);
}

TEST_F(MemoryManager, FreedRunsMergeAndAreFoundFirstFit) {
    // Runs of 9+ pages are never cached, so each free returns them.
    void* a = manager.AllocPages(10 * PAGE, false);
    // The runs lie back to back: a at page 0, b at 10, c at 22. While c is held, the free pages in
    // front of it cannot join those behind it.
    void* b = manager.AllocPages(12 * PAGE, false);
    void* c = manager.AllocPages(9 * PAGE, false);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(static_cast<char*>(b), static_cast<char*>(a) + 10 * PAGE);
    manager.FreePages(a);
    manager.FreePages(b);  // merges with a's run: 22 free pages at the start
    void* d = manager.AllocPages(20 * PAGE, false);
    EXPECT_EQ(d, a);
    void* e = manager.AllocPages(11 * PAGE, false);  // the 2 left do not fit
    // Page 31, right behind c, is the first place with 11 free pages in a row.
    EXPECT_EQ(static_cast<char*>(e), static_cast<char*>(c) + 9 * PAGE);
    manager.FreePages(c);
    manager.FreePages(d);
    manager.FreePages(e);
    EXPECT_EQ(manager.GetSegmentsInUse(), 0u);
    const SEGMENT_HEADER* none = manager.GetSegment(0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(MemoryManager, RequestsBeyondOneSegmentFail) {
    EXPECT_EQ(manager.AllocPages(0, false), nullptr);
    // One byte more than 4096 pages rounds up to 4097, which no segment can hold.
    EXPECT_EQ(manager.AllocPages(SEGMENT_HEADER::PAGES * PAGE + 1, false), nullptr);
}

TEST_F(MemoryManager, CommittedPagesNeverExceedTheLimit) {
    manager.SetCommitLimit(300);
    // The fixed seed gives the same sequence of sizes and choices on each run, so a failure can be
    // repeated.
    std::mt19937 random(7);
    std::vector<void*> runs;
    int failures = 0;
    for (int i = 0; i < 400; ++i) {
        // Emptiness is tested first because the index below is taken modulo the number of runs,
        // which must not be zero.
        if (!runs.empty() && random() % 3 == 0) {
            const size_t which = random() % runs.size();
            manager.FreePages(runs[which]);
            runs.erase(runs.begin() + long(which));
        } else if (void* run = manager.AllocPages((1 + random() % 40) * PAGE, false)) {
            runs.push_back(run);
        } else {
            ++failures;
        }
        // Checked after failed requests too, so a refused allocation may not leave pages committed
        // over the limit.
        ASSERT_LE(manager.GetCommittedPages(), 300u);
        ASSERT_LE(os.committedBytes, int64_t(300 * PAGE));
    }
    EXPECT_GT(failures, 0);
    for (void* run : runs) manager.FreePages(run);
    // No run is live any more. What is still committed is the cached runs and the 5 header pages
    // of each segment they keep open.
    EXPECT_EQ(manager.GetCommittedPages(), manager.GetCachedPages() + 5 * manager.GetSegmentsInUse());
}

TEST_F(MemoryManager, ResizesRunsInPlaceOrByMoving) {
    char* run = static_cast<char*>(manager.AllocPages(3 * PAGE, false));
    ASSERT_NE(run, nullptr);
    std::memset(run, 'r', 3 * PAGE);
    EXPECT_EQ(manager.ReallocPages(run, 3 * PAGE - 10), run);  // same page count
    // No other run stands behind this one, yet growing from 3 to 20 pages gives a new address. The
    // old pointer must not be used after this.
    char* grown = static_cast<char*>(manager.ReallocPages(run, 20 * PAGE));
    ASSERT_NE(grown, nullptr);
    EXPECT_NE(grown, run);
    EXPECT_EQ(manager.GetRunPages(grown), 20u);
    for (size_t i = 0; i < 3 * PAGE; ++i) ASSERT_EQ(grown[i], 'r');
    manager.FreePages(grown);
}

// --- Reserve ---

struct RESERVE_CASE {
    // In bytes, while the expected reserve is in pages: 768 KB is 192 pages of 4 KB.
    uint64_t physical;
    uint32_t reservePages;
};

class ReserveAtCreation : public testing::TestWithParam<RESERVE_CASE> {};

TEST_P(ReserveAtCreation, FollowsThePhysicalMemory) {
    FAKE_VIRTUAL_MEMORY os;
    // Set before the manager is created, since the reserve is worked out from this figure at the
    // start.
    os.physicalBytes = GetParam().physical;
    MEMORY_MANAGER manager(os);
    manager.Init();
    EXPECT_EQ(manager.GetReservePages(), GetParam().reservePages);
    EXPECT_EQ(manager.GetCurrentReserve(), GetParam().reservePages);
    // The commit limit does not follow the physical memory: it is 8192 pages, or 32 MB, in each
    // case.
    EXPECT_EQ(manager.GetCommitLimit(), 8192u);
}

INSTANTIATE_TEST_SUITE_P(MemoryManager, ReserveAtCreation,
                         testing::Values(RESERVE_CASE{20 * MB + 768 * 1024, 192},  // 20.75 MB: 768 KB
                                         RESERVE_CASE{20 * MB + 256 * 1024, 128},  // 20.25 MB: 512 KB
                                         RESERVE_CASE{30 * MB, 256},               // 1 MB
                                         RESERVE_CASE{4 * MB, 128}),               // never below 512 KB
                         [](const testing::TestParamInfo<RESERVE_CASE>& info) {
                             // Test names must be unique. Kilobytes tell 20.75 MB (21248KB) from
                             // 20.25 MB (20736KB), which whole megabytes would not.
                             return std::to_string(info.param.physical / 1024) + "KB";
                         });

TEST_F(MemoryManager, CommitsKeepTheReserveFree) {
    os.physicalBytes = 2 * MB;  // 512 pages, re-read below
    // Passing true forces a fresh reading. The fixture started the manager with the fake's earlier
    // figure.
    EXPECT_EQ(manager.GetAvailablePages(true), 512 - 256);
    EXPECT_EQ(manager.AllocPages(300 * PAGE, false), nullptr);  // 5 + 300 + 256 > 512
    // 5 + 200 + 256 = 461 pages fit into 512, which leaves 51 available.
    void* run = manager.AllocPages(200 * PAGE, false);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(manager.GetAvailablePages(false), 512 - 205 - 256);
    // The cached figure is used for 30 s, then read again.
    os.physicalBytes = 4 * MB;
    EXPECT_EQ(manager.GetAvailablePages(false), 512 - 205 - 256);
    // One millisecond past the 30 s. The new figure counts as it stands, 1024 - 256 = 768, without
    // taking off the 205 committed pages, as the fake reports its physical size whatever is
    // committed.
    os.tick += 30001;
    EXPECT_EQ(manager.GetAvailablePages(false), 1024 - 256);
    manager.FreePages(run);
}

// --- Reservation of the address range ---

TEST(MemoryManagerReservation, ShrinksBy16MbSteps) {
    FAKE_VIRTUAL_MEMORY os;
    // 112 MB is still refused; 96 MB is the first step that fits under 100 MB.
    os.largestReservation = 100 * MB;
    MEMORY_MANAGER manager(os);
    manager.Init();
    const std::vector<size_t> expected = {256 * MB, 240 * MB, 224 * MB, 208 * MB, 192 * MB, 176 * MB,
                                          160 * MB, 144 * MB, 128 * MB, 112 * MB, 96 * MB};
    EXPECT_EQ(os.reservations, expected);
    EXPECT_EQ(manager.GetReservedBytes(), 96 * MB);
    EXPECT_EQ(manager.GetUsableSegments(), 5u);  // data of segments 0..4 ends at 96 MB
    // Segment data outside the reservation is never used.
    std::vector<void*> runs;
    while (void* run = manager.AllocPages(2048 * PAGE, false)) runs.push_back(run);
    EXPECT_EQ(runs.size(), 3u);  // the commit limit: 4 × 2048 + headers > 8192
    // A limit of 0 means none, so from here on only the reserved range stops the loop.
    manager.SetCommitLimit(0);
    while (void* run = manager.AllocPages(2048 * PAGE, false)) runs.push_back(run);
    EXPECT_EQ(runs.size(), 10u);  // two per usable segment
    for (void* run : runs) {
        EXPECT_LE(static_cast<char*>(run) + 2048 * PAGE, manager.GetBase() + manager.GetReservedBytes());
        manager.FreePages(run);
    }
}

TEST(MemoryManagerReservationDeathTest, FailingEven64MbIsFatal) {
    // This style starts the test program anew for the child instead of only forking it. The
    // manager is built inside the statement, so it is the child that fails and exits.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FAKE_VIRTUAL_MEMORY os;
            os.largestReservation = 48 * MB;
            MEMORY_MANAGER manager(os);
            manager.Init();
        },
        testing::ExitedWithCode(1), "Error: Failed to reserve virtual address space");
}

}  // namespace

}  // namespace memory_manager_test
