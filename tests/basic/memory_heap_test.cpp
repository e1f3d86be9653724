#include "basic/memory_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "basic/fatal_exit.h"
#include "basic/heap_poisoning.h"
#include "basic/memory_hooks.h"
#include "basic/memory_manager.h"
#include "basic/platform_helpers.h"
#include "basic/size_class.h"
#include "basic/text_convert.h"
#include "platform/thread.h"
#include "platform/virtual_memory.h"
#include "tests/basic/fake_virtual_memory.h"
#include "tests/platform/support/page_faults.h"
#include "tests/support/log_capture.h"

namespace memory_heap_test {

namespace {

constexpr size_t PAGE = GMM_OSPAGESIZE;
constexpr uint64_t MB = 1u << 20;

// Records the requests that reach it; the request then answers null.
std::vector<size_t> g_handled;
void RecordingHandler(size_t bytes) { g_handled.push_back(bytes); }

class MemoryHeap : public testing::Test {
protected:
    void SetUp() override {
        g_handled.clear();
        previousHandler_ = SetThreadOutOfMemoryHandler(RecordingHandler);
    }
    void TearDown() override { SetThreadOutOfMemoryHandler(previousHandler_); }

    MEMORY_MANAGER& Manager() { return *heap.GetMemoryManager(); }

    FAKE_VIRTUAL_MEMORY os;
    MEMORY_HEAP heap{os, false};

private:
    OUT_OF_MEMORY_HANDLER previousHandler_ = nullptr;
};

// --- Classes and alignment ---

TEST(SizeClasses, RequestsMapToTheirClass) {
    struct CASE {
        size_t n;
        uint32_t k;
    } cases[] = {{0, 0},   {1, 0},   {4, 0},    {5, 1},    {8, 1},    {9, 2},     {12, 2},    {13, 3},
                 {16, 3},  {17, 4},  {32, 7},   {33, 8},   {40, 8},   {41, 9},    {64, 11},   {65, 12},
                 {80, 12}, {81, 13}, {112, 14}, {113, 15}, {128, 15}, {129, 16},  {256, 19},  {257, 20},
                 {896, 26}, {897, 27}, {1024, 27}, {2048, 31}, {3584, 34}, {3585, 35}, {4095, 35}};
    for (const CASE& c : cases) EXPECT_EQ(SizeClassOf(c.n), c.k) << c.n;
    for (size_t n = 1; n <= LARGEST_SMALL_REQUEST; ++n) {
        ASSERT_GE(SIZE_CLASS_TABLE[SizeClassOf(n)].blockBytes, n) << n;
    }
}

// The available list's kept length and last page against a walk of the
// list, through a random run of every list operation.
TEST(SizeClasses, TheAvailableCountAndLastPageFollowEveryListOperation) {
    std::vector<SIZE_CLASS_PAGE> pages(40);
    SIZE_CLASS sizeClass;
    sizeClass.Clear();
    std::vector<bool> listed(pages.size(), false);
    std::mt19937 random(7);
    for (int step = 0; step < 4000; ++step) {
        const size_t i = random() % pages.size();
        SIZE_CLASS_PAGE* page = &pages[i];
        if (!listed[i]) {
            page->freeCount = uint16_t(random() % 50);
            if (random() % 2) {
                sizeClass.AppendAvailable(page);
            } else {
                sizeClass.PushAvailable(page);
            }
            listed[i] = true;
        } else if (random() % 3 == 0) {
            sizeClass.UnlinkAvailable(page);
            listed[i] = false;
        } else {
            page->freeCount = uint16_t(page->freeCount + random() % 5);
            sizeClass.Resort(page);
        }
        uint32_t walked = 0;
        const SIZE_CLASS_PAGE* last = nullptr;
        for (const SIZE_CLASS_PAGE* p = sizeClass.available; p; p = p->next) {
            ASSERT_EQ(p->prev, last) << "step " << step;
            last = p;
            ++walked;
        }
        ASSERT_EQ(sizeClass.CountAvailable(UINT32_MAX), walked) << "step " << step;
        ASSERT_EQ(sizeClass.CountAvailable(3), std::min<uint32_t>(walked, 3)) << "step " << step;
        ASSERT_EQ(sizeClass.availableLast, last) << "step " << step;
    }
}

TEST(SizeClasses, PagesHoldAsManyBlocksAsTheUnroundedLayoutAllowed) {
    // Block bytes and blocks per page of the 4-byte-aligned layout with its
    // 24-byte header; its page bytes bound the aligned layout's.
    const uint32_t unrounded[SIZE_CLASS_COUNT][2] = {
        {4, 987},   {8, 501},   {12, 335},  {16, 252},  {20, 202},  {24, 168},  {28, 144},  {32, 126},
        {40, 101},  {48, 84},   {56, 72},   {64, 63},   {80, 50},   {96, 42},   {112, 36},  {128, 31},
        {160, 25},  {192, 21},  {224, 18},  {256, 15},  {320, 12},  {384, 10},  {448, 9},   {512, 7},
        {640, 6},   {768, 5},   {896, 4},   {1024, 7},  {1280, 6},  {1536, 5},  {1792, 4},  {2048, 7},
        {2560, 6},  {3072, 5},  {3584, 4},  {4096, 3},  {5120, 3},  {6144, 2},  {7168, 2},  {8192, 3},
        {10240, 3}, {12288, 2}};
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
        SCOPED_TRACE(k);
        const SIZE_CLASS_INFO& info = SIZE_CLASS_TABLE[k];
        const uint32_t words = unrounded[k][0] / 4, blocks = unrounded[k][1];
        const uint32_t limit = 4 * (words * blocks + (blocks + 31) / 32 + 6);
        EXPECT_EQ(info.blockBytes % (info.blockBytes >= 16 ? 16 : 8), 0);
        EXPECT_GE(info.blockBytes, unrounded[k][0]);
        EXPECT_EQ(info.pageBytes, FirstBlockOffset(info.blocksPerPage) + info.blocksPerPage * info.blockBytes);
        EXPECT_LE(info.pageBytes, limit);
        EXPECT_GT(FirstBlockOffset(info.blocksPerPage + 1) + (info.blocksPerPage + 1) * info.blockBytes, limit);
    }
}

// Every block of every class is found from its address: the index by the
// reciprocal matches a divide, an address inside a block is no block, and
// blocks come back lowest first whatever order they were freed in.
TEST(SizeClasses, EveryBlockOfEveryClassIsFoundFromItsAddress) {
    std::mt19937 random(11);
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
        SCOPED_TRACE(k);
        const SIZE_CLASS_INFO& info = SIZE_CLASS_TABLE[k];
        const uint32_t span = uint32_t(info.blocksPerPage) * info.blockBytes;
        for (uint32_t offset = 0; offset < span; ++offset) {
            ASSERT_EQ(DivideByReciprocal(offset, SIZE_CLASS_RECIPROCAL[k]), offset / info.blockBytes) << offset;
        }
        std::vector<uint64_t> storage((info.pageBytes + 7) / 8 + 2);
        auto* page = reinterpret_cast<SIZE_CLASS_PAGE*>(storage.data());
        page->Init(k);
        std::vector<unsigned char*> blocks;
        for (uint32_t i = 0; i < info.blocksPerPage; ++i) {
            auto* block = static_cast<unsigned char*>(page->TakeBlock());
            ASSERT_EQ(block, page->firstBlock + size_t(i) * info.blockBytes);
            blocks.push_back(block);
        }
        EXPECT_EQ(page->TakeBlock(), nullptr);
        for (unsigned char* block : blocks) {
            ASSERT_TRUE(page->BlockInUse(block));
            EXPECT_FALSE(page->BlockInUse(block + 4));
            EXPECT_FALSE(page->ReturnBlock(block + info.blockBytes / 2));
        }
        EXPECT_FALSE(page->BlockInUse(page->firstBlock + span));
        std::vector<unsigned char*> order = blocks;
        std::shuffle(order.begin(), order.end(), random);
        const size_t half = order.size() / 2 + 1;
        for (size_t i = 0; i < half; ++i) {
            ASSERT_TRUE(page->ReturnBlock(order[i]));
            EXPECT_FALSE(page->ReturnBlock(order[i]));
            EXPECT_FALSE(page->BlockInUse(order[i]));
        }
        std::vector<unsigned char*> freed(order.begin(), order.begin() + long(half));
        std::sort(freed.begin(), freed.end());
        for (unsigned char* expected : freed) ASSERT_EQ(page->TakeBlock(), expected);
    }
}

TEST_F(MemoryHeap, EdgeSizesTakeTheirClassOrPages) {
    void* zero = heap.Alloc(0);
    void* largestSmall = heap.Alloc(4095);
    void* onePage = heap.Alloc(4096);
    ASSERT_TRUE(zero && largestSmall && onePage);
    EXPECT_EQ(heap.GetBlockClass(zero), 0);
    EXPECT_EQ(SIZE_CLASS_TABLE[0].blockBytes, 8);
    EXPECT_EQ(heap.GetBlockClass(largestSmall), 35);
    EXPECT_EQ(heap.GetBlockClass(onePage), -1);
    EXPECT_EQ(Manager().GetRunPages(onePage), 1u);
    heap.Free(zero);
    heap.Free(largestSmall);
    heap.Free(onePage);
}

TEST_F(MemoryHeap, EverySizeIsAlignedAndBlocksDoNotOverlap) {
    std::vector<unsigned char*> blocks;
    for (size_t n = 1; n <= 4096; ++n) {
        auto* block = static_cast<unsigned char*>(heap.Alloc(n));
        ASSERT_NE(block, nullptr);
        const uintptr_t alignment = n >= 16 ? 16 : 8;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << n;
        std::memset(block, int(n & 0xFF), n);
        blocks.push_back(block);
    }
    for (size_t n = 1; n <= 4096; ++n) {
        const unsigned char* block = blocks[n - 1];
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(block[i], n & 0xFF) << n;
        heap.Free(blocks[n - 1]);
    }
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) EXPECT_EQ(heap.GetClassPageCount(k), 0) << k;
}

// Fills `count` pages of class k and frees one block of each: `count`
// pages on the available list.
std::vector<void*> StockClass(MEMORY_HEAP& heap, uint32_t k, uint32_t count) {
    std::vector<void*> blocks;
    const uint32_t perPage = SIZE_CLASS_TABLE[k].blocksPerPage;
    size_t request = 1;
    while (SizeClassOf(request) != k) ++request;
    for (uint32_t i = 0; i < count * perPage; ++i) blocks.push_back(heap.Alloc(request));
    for (uint32_t page = 0; page < count; ++page) {
        heap.Free(blocks[page * perPage]);
        blocks[page * perPage] = nullptr;
    }
    return blocks;
}

TEST_F(MemoryHeap, SmallRequestBorrowsFromAWellStockedNextClass) {
    // 6 bytes are class 1. Class 2 holds three available pages and class 1 none.
    std::vector<void*> stock = StockClass(heap, 2, 3);
    EXPECT_EQ(heap.GetAvailableListLength(2), 3u);
    void* borrowed = heap.Alloc(6);
    EXPECT_EQ(heap.GetBlockClass(borrowed), 2);
    // Now class 2 has two: class 1 serves again.
    void* own = heap.Alloc(6);
    EXPECT_EQ(heap.GetBlockClass(own), 1);
    heap.Free(borrowed);
    heap.Free(own);
    for (void* block : stock) heap.Free(block);
}

TEST_F(MemoryHeap, AvailablePagesStayOrderedFullestFirst) {
    const uint32_t k = SizeClassOf(100);
    const uint32_t perPage = SIZE_CLASS_TABLE[k].blocksPerPage;
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < 3 * perPage; ++i) blocks.push_back(heap.Alloc(100));
    // Page 0 gets 5 free blocks, page 1 one, page 2 three.
    const uint32_t freed[3] = {5, 1, 3};
    for (uint32_t page = 0; page < 3; ++page) {
        for (uint32_t i = 0; i < freed[page]; ++i) {
            heap.Free(blocks[page * perPage + i]);
            blocks[page * perPage + i] = nullptr;
        }
    }
    // The freed blocks wait in this thread's cache; back in their pages
    // they show the order.
    heap.FlushThreadCache();
    // The next allocations fill page 1 first, then page 2, then page 0.
    auto pageOf = [&](void* p) { return Manager().SizeClassPageOf(p); };
    void* first = heap.Alloc(100);
    EXPECT_EQ(pageOf(first), pageOf(blocks[perPage + 1]));
    void* second = heap.Alloc(100);
    EXPECT_EQ(pageOf(second), pageOf(blocks[2 * perPage + 3]));
    heap.Free(first);
    heap.Free(second);
    for (void* block : blocks) heap.Free(block);
    EXPECT_EQ(heap.GetClassPageCount(k), 0);
}

// --- Free and resize ---

TEST_F(MemoryHeap, NullAndZeroRequests) {
    heap.Free(nullptr);
    heap.FreeLarge(nullptr);
    EXPECT_EQ(heap.BlockMalloc(0, false), nullptr);
    EXPECT_EQ(heap.BlockMalloc(0, true), nullptr);
    EXPECT_EQ(heap.AllocLarge(0), nullptr);
    EXPECT_TRUE(g_handled.empty());
}

TEST_F(MemoryHeap, EightByteBlockStaysForSizesUpToEight) {
    void* block = heap.Alloc(8);
    for (size_t n = 1; n <= 8; ++n) EXPECT_EQ(heap.Realloc(block, n), block) << n;
    void* moved = heap.Realloc(block, 9);
    EXPECT_NE(moved, block);
    heap.Free(moved);
}

TEST_F(MemoryHeap, ResizingMovesContents) {
    struct CASE {
        size_t from, to;
        bool blockHeap;  // the new block is whole pages
    } cases[] = {{40, 32, false}, {40, 100, false}, {100, 4096, true}, {3000, 5000, true},
                 {9000, 100, false}, {9000, 20000, true}, {20000, 9000, true}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        auto* block = static_cast<unsigned char*>(heap.Alloc(c.from));
        for (size_t i = 0; i < c.from; ++i) block[i] = uint8_t(i * 7);
        auto* moved = static_cast<unsigned char*>(heap.Realloc(block, c.to));
        ASSERT_NE(moved, nullptr);
        EXPECT_NE(moved, block);
        EXPECT_EQ(heap.GetBlockClass(moved) < 0, c.blockHeap);
        for (size_t i = 0; i < std::min(c.from, c.to); ++i) ASSERT_EQ(moved[i], uint8_t(i * 7)) << i;
        heap.Free(moved);
    }
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) EXPECT_EQ(heap.GetClassPageCount(k), 0) << k;
}

TEST_F(MemoryHeap, FailedResizeLeavesTheBlock) {
    for (size_t from : {size_t(40), size_t(10000)}) {
        auto* block = static_cast<char*>(heap.Alloc(from));
        std::memset(block, 'k', from);
        g_handled.clear();
        EXPECT_EQ(heap.Realloc(block, 64 * MB), nullptr);
        EXPECT_FALSE(g_handled.empty());
        for (size_t i = 0; i < from; ++i) ASSERT_EQ(block[i], 'k');
        heap.Free(block);
    }
}

TEST_F(MemoryHeap, DoubleFreeIsReportedAndIgnored) {
    void* a = heap.Alloc(24);
    void* b = heap.Alloc(24);
    heap.Free(a);
    heap.Free(a);  // reported as an assertion, the page stays sound
    void* c = heap.Alloc(24);
    void* d = heap.Alloc(24);
    EXPECT_NE(c, d);
    heap.Free(b);
    heap.Free(c);
    heap.Free(d);
    EXPECT_EQ(heap.GetClassPageCount(SizeClassOf(24)), 0);
}

// --- Reserve ---

TEST_F(MemoryHeap, RequestIntoTheReserveLowersItOnceAndFreesRefillIt) {
    os.physicalBytes = 30 * MB;
    MEMORY_MANAGER& manager = Manager();
    ASSERT_EQ(manager.GetReservePages(), 256u);
    os.physicalBytes = 8 * MB;  // 2048 pages, of which 1792 usable
    const int64_t available = manager.GetAvailablePages(true);
    ASSERT_EQ(available, 2048 - 256);

    // Beyond available + three quarters of the reserve: refused.
    const size_t tooLarge = size_t(available + 193) * PAGE;
    EXPECT_EQ(heap.BlockMalloc(tooLarge, false), nullptr);
    EXPECT_EQ(g_handled, std::vector<size_t>{tooLarge});
    EXPECT_EQ(manager.GetCurrentReserve(), 256u);

    const size_t n = size_t(available + 100) * PAGE;
    void* block = heap.BlockMalloc(n, false);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(manager.GetCurrentReserve(), 64u);
    uint32_t lowerings, msBelow, msToExhaustion;
    uint64_t admitted;
    manager.GetReserveStats(&lowerings, &msBelow, &admitted, &msToExhaustion);
    EXPECT_EQ(lowerings, 1u);
    EXPECT_EQ(admitted, n);

    os.tick += 500;
    heap.Free(block);
    EXPECT_EQ(manager.GetCurrentReserve(), 256u);
    manager.GetReserveStats(&lowerings, &msBelow, &admitted, &msToExhaustion);
    EXPECT_EQ(msBelow, 500u);
}

// --- Out of memory ---

std::u16string g_boxText;
void CaptureBox(const char16_t* text) { g_boxText = text; }
uint32_t g_crashLogSize = 0;
void CaptureCrashLog(const platform::FAULT_RECORD*) { g_crashLogSize = CRASH_RECORD::GetRequestedSize(); }

TEST_F(MemoryHeap, ExhaustionIsReportedEverywhere) {
    SetThreadOutOfMemoryHandler(nullptr);  // the process-wide default
    CRASH_FLAGS::SetDoNotExit(1);
    MESSAGE_BOX_TEXT_HOOK previousBox = SetMessageBoxTextHook(CaptureBox);
    MESSAGE_BOX_FULL_HOOK previousFull = SetMessageBoxFullHook(nullptr);
    CRASH_LOG_WRITER previousWriter = SetCrashLogWriter(CaptureCrashLog);
    test_support::LOG_CAPTURE log;
    Manager().SetCommitLimit(Manager().GetCommittedPages() + 20);

    testing::internal::CaptureStderr();
    void* block = heap.BlockMalloc(100000, false);
    const std::string debugOutput = testing::internal::GetCapturedStderr();

    EXPECT_EQ(block, nullptr);
    bool logged = false;
    for (const test_support::LOGGED& line : log.Lines()) {
        if (line.channel == "time_manager" && line.level == 1 &&
            line.text.find("Memory full when asked for 100000 bytes!") != std::string::npos) {
            logged = true;
        }
    }
    EXPECT_TRUE(logged) << log.Dump();
    EXPECT_NE(debugOutput.find("Out of memory.\nRequested: 100000\nCache: 0"), std::string::npos) << debugOutput;
    EXPECT_EQ(g_boxText, u"Out of memory.\nRequested: 100000\nCache: 0");
    EXPECT_EQ(g_crashLogSize, 100000u);

    CRASH_FLAGS::SetDoNotExit(0);
    SetCrashLogWriter(previousWriter);
    SetMessageBoxFullHook(previousFull);
    SetMessageBoxTextHook(previousBox);
}

TEST_F(MemoryHeap, RequestBeyondOneSegmentReachesTheHandler) {
    const size_t n = 17 * MB;
    EXPECT_EQ(heap.Alloc(n), nullptr);
    EXPECT_EQ(heap.BlockMalloc(n, false), nullptr);
    EXPECT_EQ(g_handled, (std::vector<size_t>{n, n}));
}

TEST_F(MemoryHeap, NonFatalScopeAnswersNullAndRestoresTheHandler) {
    SetThreadOutOfMemoryHandler(nullptr);
    {
        NON_FATAL_ALLOCATION_SCOPE scope;
        EXPECT_EQ(heap.Alloc(17 * MB), nullptr);
        EXPECT_EQ(heap.Malloc(17 * MB), nullptr);
        Manager().SetCommitLimit(Manager().GetCommittedPages() + 1);  // 0 would be no limit
        EXPECT_EQ(heap.AllocLarge(40000), nullptr);  // beyond the page-run cache
        Manager().SetCommitLimit(MEMORY_MANAGER::DEFAULT_COMMIT_LIMIT);
    }
    EXPECT_EQ(SetThreadOutOfMemoryHandler(RecordingHandler), nullptr);
    void* fine = heap.Alloc(100);
    EXPECT_NE(fine, nullptr);
    heap.Free(fine);
}

TEST_F(MemoryHeap, PressureHookIsAskedBeforeTheHandler) {
    static std::vector<std::pair<size_t, bool>> calls;
    static MEMORY_MANAGER* manager;
    calls.clear();
    manager = &Manager();
    manager->SetCommitLimit(manager->GetCommittedPages() + 10);
    // The second urgent call "releases" memory by lifting the limit.
    MEMORY_PRESSURE_HOOK previous = SetMemoryPressureHook([](size_t bytes, bool urgent) -> int32_t {
        calls.emplace_back(bytes, urgent);
        if (urgent && calls.size() == 3) {
            manager->SetCommitLimit(MEMORY_MANAGER::DEFAULT_COMMIT_LIMIT);
            return 1;
        }
        return 0;
    });
    void* block = heap.BlockMalloc(20 * PAGE, false);
    SetMemoryPressureHook(previous);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(g_handled.empty());
    const std::vector<std::pair<size_t, bool>> expected = {
        {20 * PAGE, false}, {20 * PAGE, true}, {20 * PAGE, true}};
    // The first urgent call released nothing and ended the urgent loop
    // before the release-everything call; so only a call of (−1, true) is
    // left, which here comes third.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], expected[0]);
    EXPECT_EQ(calls[1], expected[1]);
    EXPECT_EQ(calls[2], std::make_pair(SIZE_MAX, true));
    heap.Free(block);
}

TEST(MemoryHeapDeathTest, ExhaustionEndsTheProgramWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FAKE_VIRTUAL_MEMORY os;
            MEMORY_HEAP heap(os, false);
            heap.GetMemoryManager()->SetCommitLimit(10);
            heap.Alloc(100000);
        },
        testing::ExitedWithCode(1), "Out of memory.\nRequested: 100000\nCache: 0");
}

TEST_F(MemoryHeap, EnsureAvailableCountsPhysicalMemoryCacheAndHook) {
    os.physicalBytes = 8 * MB;
    Manager();
    EXPECT_TRUE(heap.EnsureAvailable(1 * MB));
    EXPECT_FALSE(heap.EnsureAvailable(20 * MB));
    SetCacheBytesQueries([]() -> uint64_t { return 16 * MB; }, nullptr);
    EXPECT_TRUE(heap.EnsureAvailable(20 * MB));
    SetCacheBytesQueries(nullptr, nullptr);

    static FAKE_VIRTUAL_MEMORY* fake;
    static int calls;
    fake = &os;
    calls = 0;
    MEMORY_PRESSURE_HOOK previous = SetMemoryPressureHook([](size_t bytes, bool urgent) -> int32_t {
        EXPECT_EQ(bytes, 524288u);
        EXPECT_FALSE(urgent);
        fake->physicalBytes += 4 * MB;
        fake->tick += 30001;  // the next look reads the figure again
        return ++calls < 10;
    });
    EXPECT_TRUE(heap.EnsureAvailable(14 * MB));  // 8 + 4 + 4 MB minus the reserve
    EXPECT_EQ(calls, 2);
    calls = 0;
    EXPECT_FALSE(heap.EnsureAvailable(1000 * MB));
    EXPECT_EQ(calls, 10);
    SetMemoryPressureHook(previous);
}

// --- Memory freed and taken again ---

// Blocks freed and taken again come back at the same addresses, while the
// heap's own figures show each run given back as before: runs of up to
// eight pages in the page-run cache, longer ones decommitted.
TEST_F(MemoryHeap, BlocksTakenAgainAfterTheirFreeAreTheSameAndTheLimitsHold) {
    struct Case {
        size_t size;
        uint32_t count;
    };
    const Case cases[] = {
        {16, 300},    // one-page size-class pages
        {1000, 20},   // two-page size-class pages
        {3000, 12},   // four-page size-class pages
        {5000, 20},   // two-page runs, more than their cache bin holds
        {40000, 4},   // ten-page runs, never cached
        {768000, 3},  // a 800 × 480 16-bit image plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        auto takeAll = [&]() {
            std::vector<unsigned char*> blocks;
            for (uint32_t i = 0; i < c.count; ++i) {
                blocks.push_back(static_cast<unsigned char*>(heap.Alloc(c.size)));
                if (!blocks.back()) return blocks;
                std::memset(blocks.back(), int(i), c.size);
            }
            return blocks;
        };
        std::vector<unsigned char*> first = takeAll();
        ASSERT_EQ(first.size(), c.count);
        ASSERT_TRUE(std::find(first.begin(), first.end(), nullptr) == first.end());
        for (unsigned char* p : first) heap.Free(p);
        MEMORY_MANAGER& manager = Manager();
        EXPECT_EQ(manager.GetCommittedPages(), manager.GetCachedPages() + 5 * manager.GetSegmentsInUse());
        EXPECT_EQ(os.committedBytes, int64_t(manager.GetCommittedPages() * PAGE));
        EXPECT_LE(manager.GetCommittedPages(), manager.GetCommitLimit());

        std::vector<unsigned char*> again = takeAll();
        ASSERT_EQ(again.size(), c.count);
        EXPECT_LE(manager.GetCommittedPages(), manager.GetCommitLimit());
        for (unsigned char* p : again) heap.Free(p);
        std::sort(first.begin(), first.end());
        std::sort(again.begin(), again.end());
        EXPECT_EQ(again, first);
    }
    EXPECT_TRUE(g_handled.empty());
}

// Freeing and taking the same size over and over touches no new page: the
// heap keeps what it freed warm instead of handing it to the system to
// fault in again. Only the first round may fault (a few faults are allowed
// for the kernel's own reasons, such as its memory-placement hints).
TEST_F(MemoryHeap, FreeingAndTakingTheSameSizeAgainFaultsNoPage) {
    struct Case {
        size_t size;
        uint32_t rounds;
    };
    const Case cases[] = {
        {16, 1000000},
        {3000, 1000000},
        {40000, 200000},
        {768000, 2000},
    };
    constexpr uint64_t ALLOWED_FAULTS = 8;
    auto round = [&](size_t size) {
        auto* p = static_cast<unsigned char*>(heap.Alloc(size));
        if (!p) return false;
        for (size_t offset = 0; offset < size; offset += PAGE) p[offset] = 1;
        p[size - 1] = 1;
        heap.Free(p);
        return true;
    };
    // The count sees a page touched for the first time. (Fresh pages of the
    // heap itself may come in one large page faulted long before.)
    void* fresh = platform::ReserveAddressSpace(PAGE);
    ASSERT_TRUE(fresh && platform::CommitPages(fresh, PAGE));
    const uint64_t beforeFresh = platform_test::ThreadMinorFaults();
    *static_cast<volatile unsigned char*>(fresh) = 1;
    EXPECT_GT(platform_test::ThreadMinorFaults(), beforeFresh) << "fresh pages fault";
    platform::ReleaseAddressSpace(fresh, PAGE);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_TRUE(round(c.size));
        const uint64_t before = platform_test::ThreadMinorFaults();
        uint32_t done = 0;
        while (done < c.rounds && round(c.size)) ++done;
        const uint64_t faults = platform_test::ThreadMinorFaults() - before;
        EXPECT_EQ(done, c.rounds);
        EXPECT_LE(faults, ALLOWED_FAULTS);
    }
    MEMORY_MANAGER& manager = Manager();
    EXPECT_EQ(manager.GetCommittedPages(), manager.GetCachedPages() + 5 * manager.GetSegmentsInUse());
}

// --- Threads ---

TEST_F(MemoryHeap, EightThreadsLeaveNoCorruption) {
    std::atomic<int> corrupt{0};
    auto worker = [&](uint32_t seed) {
        std::mt19937 random(seed);
        struct LIVE {
            unsigned char* p;
            size_t n;
            unsigned char fill;
        };
        std::vector<LIVE> live;
        auto check = [&](const LIVE& block) {
            for (size_t i = 0; i < block.n; ++i) {
                if (block.p[i] != block.fill) {
                    ++corrupt;
                    return;
                }
            }
        };
        auto size = [&]() -> size_t {
            const uint32_t r = random() % 100;
            if (r < 70) return random() % 256;
            if (r < 95) return random() % 4096;
            return 4096 + random() % 40000;
        };
        for (int step = 0; step < 4000; ++step) {
            const uint32_t action = random() % 10;
            if (action < 5 || live.empty()) {
                LIVE block{nullptr, size(), uint8_t(random())};
                block.p = static_cast<unsigned char*>(heap.Alloc(block.n));
                if (!block.p) {
                    ++corrupt;
                    continue;
                }
                std::memset(block.p, block.fill, block.n);
                live.push_back(block);
            } else if (action < 7) {
                LIVE& block = live[random() % live.size()];
                check(block);
                const size_t n = size();
                auto* moved = static_cast<unsigned char*>(heap.Realloc(block.p, n));
                if (!moved) {
                    ++corrupt;
                    continue;
                }
                block.p = moved;
                block.n = std::min(block.n, n);
                check(block);
                std::memset(block.p, block.fill, n);
                block.n = n;
            } else {
                const size_t which = random() % live.size();
                check(live[which]);
                heap.Free(live[which].p);
                live.erase(live.begin() + long(which));
            }
        }
        for (const LIVE& block : live) {
            check(block);
            heap.Free(block.p);
        }
    };
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < 8; ++i) threads.emplace_back(worker, 100 + i);
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_TRUE(g_handled.empty());
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) EXPECT_EQ(heap.GetClassPageCount(k), 0) << k;
    MEMORY_MANAGER& manager = Manager();
    EXPECT_EQ(manager.GetCommittedPages(), manager.GetCachedPages() + 5 * manager.GetSegmentsInUse());
    EXPECT_EQ(os.committedBytes, int64_t(manager.GetCommittedPages() * PAGE));
}

// Sizes of several classes, from the 8-byte ones to whole-page blocks.
const size_t CACHE_SIZES[] = {3, 8, 24, 100, 700, 3000};

// A thread's cached blocks hold their pages while it runs and go back to
// them when it ends, however many it freed.
TEST_F(MemoryHeap, AThreadsCachedBlocksGoBackWhenItEnds) {
    std::promise<void> freed;
    std::promise<void> end;
    std::shared_future<void> endSignal = end.get_future().share();
    std::vector<uint32_t> cached(std::size(CACHE_SIZES));
    std::thread worker([&] {
        for (size_t i = 0; i < std::size(CACHE_SIZES); ++i) {
            std::vector<void*> blocks;
            for (int n = 0; n < 300; ++n) blocks.push_back(heap.Alloc(CACHE_SIZES[i]));
            for (void* block : blocks) heap.Free(block);
            cached[i] = heap.GetThreadCachedBlocks(SizeClassOf(CACHE_SIZES[i]));
        }
        freed.set_value();
        endSignal.wait();
    });
    freed.get_future().wait();
    for (size_t i = 0; i < std::size(CACHE_SIZES); ++i) {
        const uint32_t k = SizeClassOf(CACHE_SIZES[i]);
        SCOPED_TRACE(k);
        EXPECT_GT(cached[i], 0u);
        EXPECT_LE(cached[i], MEMORY_HEAP::GetThreadCacheCapacity(k));
        // This thread's view: the worker's blocks still hold their pages.
        EXPECT_GT(heap.GetClassPageCount(k), 0);
    }
    end.set_value();
    worker.join();
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) EXPECT_EQ(heap.GetClassPageCount(k), 0) << k;
    MEMORY_MANAGER& manager = Manager();
    EXPECT_EQ(manager.GetCommittedPages(), manager.GetCachedPages() + 5 * manager.GetSegmentsInUse());
    EXPECT_EQ(os.committedBytes, int64_t(manager.GetCommittedPages() * PAGE));
}

// However many blocks of every class a thread frees, its cache keeps no
// more bytes than its budget; the rest go back to their pages.
TEST_F(MemoryHeap, AThreadsCacheKeepsNoMoreThanItsBudget) {
    std::vector<void*> blocks;
    size_t freedBytes = 0;
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
        const size_t bytes = SIZE_CLASS_TABLE[k].blockBytes;
        for (uint32_t n = 0; n < MEMORY_HEAP::GetThreadCacheCapacity(k); ++n) {
            blocks.push_back(heap.Alloc(bytes));
            ASSERT_NE(blocks.back(), nullptr);
            freedBytes += bytes;
        }
    }
    // What every class could keep is far more than the budget.
    ASSERT_GT(freedBytes, 2 * MEMORY_HEAP::GetThreadCacheBudget());
    for (void* block : blocks) heap.Free(block);
    size_t cachedBytes = 0;
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) {
        cachedBytes += size_t(heap.GetThreadCachedBlocks(k)) * SIZE_CLASS_TABLE[k].blockBytes;
    }
    EXPECT_GT(cachedBytes, MEMORY_HEAP::GetThreadCacheBudget() / 4);
    EXPECT_LE(cachedBytes, MEMORY_HEAP::GetThreadCacheBudget());
    // Given back, every page is empty again.
    heap.FlushThreadCache();
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) EXPECT_EQ(heap.GetClassPageCount(k), 0) << k;
}

// A block freed on another thread than its own is served again on the
// thread that freed it, and nothing is lost when all threads end.
TEST_F(MemoryHeap, BlocksFreedOnAnotherThreadServeThatThread) {
    constexpr uint32_t THREADS = 4;
    std::vector<std::vector<void*>> handed(THREADS);
    for (uint32_t i = 0; i < 2000; ++i) {
        handed[i % THREADS].push_back(heap.Alloc(CACHE_SIZES[i % std::size(CACHE_SIZES)] + i % 7));
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (void* block : handed[t]) {
                // The smallest request of the block's class.
                const uint32_t k = uint32_t(heap.GetBlockClass(block));
                size_t n = 1;
                while (SizeClassOf(n) != k) ++n;
                heap.Free(block);
                // Taken again here at once: the block this thread just freed.
                void* again = heap.Alloc(n);
                if (again != block) ++wrong;
                std::memset(again, int(t), n);
                heap.Free(again);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_TRUE(g_handled.empty());
    for (uint32_t k = 0; k < SIZE_CLASS_COUNT; ++k) EXPECT_EQ(heap.GetClassPageCount(k), 0) << k;
}

// A second free of a block that waits in the cache is reported and does not
// hand the block out twice, for blocks with and without room for the key.
TEST_F(MemoryHeap, ASecondFreeOfACachedBlockIsReportedAndIgnored) {
    for (size_t n : CACHE_SIZES) {
        SCOPED_TRACE(n);
        void* a = heap.Alloc(n);
        heap.Free(a);
        heap.Free(a);
        void* c = heap.Alloc(n);
        void* d = heap.Alloc(n);
        EXPECT_NE(c, d);
        heap.Free(c);
        heap.Free(d);
        EXPECT_EQ(heap.GetClassPageCount(SizeClassOf(n)), 0);
    }
}

// An 8-byte block has room for the cache's link alone: whatever a caller
// left in it, a free of it is a free, not taken for a second one.
TEST_F(MemoryHeap, EightByteBlocksAreFreedWhateverTheyHold) {
    constexpr size_t COUNT = 200;
    void* blocks[COUNT];
    for (void*& block : blocks) block = heap.Alloc(8);
    for (size_t i = 0; i < COUNT; ++i) {
        void* const contents[] = {nullptr, blocks[(i + 1) % COUNT], blocks[i], reinterpret_cast<void*>(~uintptr_t(0))};
        std::memcpy(blocks[i], &contents[i % std::size(contents)], sizeof(void*));
    }
    for (void* block : blocks) heap.Free(block);
    std::set<void*> again;
    for (size_t i = 0; i < COUNT; ++i) again.insert(heap.Alloc(8));
    EXPECT_EQ(again.size(), COUNT);
    for (void* block : again) heap.Free(block);
    EXPECT_EQ(heap.GetClassPageCount(SizeClassOf(8)), 0);
}

// A thread that moves on to another heap gives the first one its blocks.
TEST_F(MemoryHeap, AThreadMovingToAnotherHeapGivesItsBlocksBack) {
    FAKE_VIRTUAL_MEMORY otherOs;
    MEMORY_HEAP other(otherOs, false);
    const uint32_t k = SizeClassOf(100);
    void* block = heap.Alloc(100);
    heap.Free(block);
    EXPECT_GT(heap.GetThreadCachedBlocks(k), 0u);
    void* elsewhere = other.Alloc(100);
    EXPECT_EQ(heap.GetThreadCachedBlocks(k), 0u);
    other.Free(elsewhere);
    EXPECT_EQ(other.GetClassPageCount(k), 0);
    EXPECT_EQ(heap.GetClassPageCount(k), 0);
}

// --- The request ring ---

TEST_F(MemoryHeap, QueuedRequestsAreServedOnTheDesignatedThread) {
    ALLOC_REQUEST_RING& ring = heap.GetRequestRing();
    ring.SetDesignatedThread(platform::GetCurrentThreadId());
    void* resized = heap.Alloc(3 * PAGE);
    static_cast<char*>(resized)[0] = 'x';
    void* results[3] = {};
    std::atomic<int> done{0};
    std::thread poster([&] {
        results[0] = ring.Submit(ALLOC_REQUEST::SMALL, 24, nullptr);
        results[1] = ring.Submit(ALLOC_REQUEST::BLOCK, 2 * PAGE, nullptr);
        results[2] = ring.Submit(ALLOC_REQUEST::RESIZE, 12 * PAGE, resized);
        done = 1;
    });
    // The designated thread serves whenever it enters the block allocator.
    while (!done) heap.ServicePending();
    poster.join();
    EXPECT_EQ(heap.GetBlockClass(results[0]), int32_t(SizeClassOf(24)));
    EXPECT_EQ(Manager().GetRunPages(results[1]), 2u);
    EXPECT_EQ(Manager().GetRunPages(results[2]), 12u);
    EXPECT_EQ(static_cast<char*>(results[2])[0], 'x');
    EXPECT_EQ(ring.Submit(ALLOC_REQUEST::SMALL, 8, nullptr), nullptr);  // on the designated thread
    for (void* result : results) heap.Free(result);
}

// --- The address sanitizer's view ---

#if defined(__SANITIZE_ADDRESS__)
// Exactly the bytes a caller asked for are addressable, through growing,
// shrinking and moving; a released block is poisoned whole.
TEST_F(MemoryHeap, OnlyTheBytesInUseAreAddressable) {
    auto addressable = [](const void* p, size_t n) { return __asan_region_is_poisoned(const_cast<void*>(p), n) == nullptr; };
    auto poisoned = [](const void* p) { return __asan_address_is_poisoned(p) != 0; };
    struct CASE {
        size_t first;   // the request
        size_t second;  // its new size (0: no resize)
    } cases[] = {{10, 0}, {24, 30}, {100, 40}, {100, 3000}, {5000, 0}, {5000, 9000}, {9000, 100}, {3000, 6000}};
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " -> " << c.second);
        auto* block = static_cast<char*>(heap.Alloc(c.first));
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(addressable(block, c.first));
        EXPECT_TRUE(poisoned(block + c.first));
        std::memset(block, 'x', c.first);
        size_t size = c.first;
        if (c.second) {
            block = static_cast<char*>(heap.Realloc(block, c.second));
            ASSERT_NE(block, nullptr);
            size = c.second;
            EXPECT_TRUE(addressable(block, size));
            EXPECT_TRUE(poisoned(block + size));
            EXPECT_EQ(block[std::min(c.first, c.second) - 1], 'x');
        }
        heap.Free(block);
        EXPECT_TRUE(poisoned(block));
        EXPECT_TRUE(poisoned(block + size - 1));
    }
}

// The object is made in a frame of its own, whose stack is then cleared,
// so that only the heap block points to it.
__attribute__((noinline)) void StoreNewObjectIn(std::string** block) { *block = new std::string(200, 'k'); }
__attribute__((noinline)) void ClearStack() {
    volatile char scratch[16384];
    for (volatile char& c : scratch) c = 0;
}

// A C runtime object that only a heap block points to is not a leak.
TEST_F(MemoryHeap, TheLeakCheckerSeesPointersInHeapBlocks) {
    auto** block = static_cast<std::string**>(heap.Alloc(sizeof(std::string*)));
    ASSERT_NE(block, nullptr);
    StoreNewObjectIn(block);
    ClearStack();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    delete *block;
    heap.Free(block);
}
#endif

// --- The C runtime mode ---

TEST(MemoryHeapSystemMalloc, RoutesToTheRuntimeHeap) {
    FAKE_VIRTUAL_MEMORY os;
    MEMORY_HEAP heap(os, true);
    auto* block = static_cast<char*>(heap.Alloc(100));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "kept", 5);
    block = static_cast<char*>(heap.Realloc(block, 100000));
    EXPECT_STREQ(block, "kept");
    heap.Free(block);
    EXPECT_EQ(heap.GetMemoryManager(), nullptr);
    EXPECT_TRUE(os.reservations.empty());
    // A failure still reaches the handler.
    g_handled.clear();
    OUT_OF_MEMORY_HANDLER previous = SetThreadOutOfMemoryHandler(RecordingHandler);
    EXPECT_EQ(heap.Alloc(SIZE_MAX / 2), nullptr);
    SetThreadOutOfMemoryHandler(previous);
    EXPECT_EQ(g_handled, std::vector<size_t>{SIZE_MAX / 2});
}

}  // namespace

}  // namespace memory_heap_test
