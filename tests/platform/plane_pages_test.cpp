/*
 * Checks the memory that PLANE_PAGES hands out: its size, alignment, zero content, reuse after
 * freeing, moves and use from several threads. Planes up to some size come from one region shared
 * by the whole process, while larger ones are mapped on their own. Tests that depend on addresses
 * or mapping flags therefore run their body in a new process, where no earlier test has touched
 * the region. Planes are filled with non-zero bytes before they are freed, so that memory reused
 * without clearing would show.
 */
#include "platform/plane_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/virtual_memory.h"
#include "tests/platform/support/mapping_flags.h"

namespace {

using platform::PLANE_PAGES;

bool AllZero(const PLANE_PAGES& plane) {
    const uint8_t* bytes = plane.As<uint8_t>();
    for (size_t i = 0; i < plane.Size(); ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(PlanePages, PlanesOfEverySizeAreZeroAlignedAndWritable) {
    const size_t page = platform::GetPageSize();
    struct CASE {
        size_t bytes;
        size_t expected;
    };
    // Sizes round up to whole pages. With 4096-byte pages, 800 * 480 * 2 = 768000 bytes is 187.5
    // pages, so 188 pages or 770048 bytes are expected.
    const CASE cases[] = {
        {1, page},
        {page, page},
        {800 * 480 * 2, (800 * 480 * 2 + page - 1) / page * page},
        {size_t(9) << 20, size_t(9) << 20},  // larger than the shared region
    };
    for (const CASE& c : cases) {
        PLANE_PAGES plane(c.bytes);
        ASSERT_FALSE(plane.Empty()) << c.bytes;
        EXPECT_EQ(plane.Size(), c.expected) << c.bytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(plane.Data()) % page, 0u) << c.bytes;
        EXPECT_TRUE(AllZero(plane)) << c.bytes;
        std::memset(plane.Data(), 0x5A, plane.Size());
    }
    EXPECT_TRUE(PLANE_PAGES(0).Empty());
    // SIZE_MAX cannot be rounded up to a page without overflowing, so the result must be an empty
    // plane and not a tiny one.
    EXPECT_TRUE(PLANE_PAGES(SIZE_MAX).Empty());
}

// The region is shared by everything a test program draws: tests that look
// at where planes lie run in a process of their own, on a fresh region.
void InFreshProcess(void (*body)()) {
    // The threadsafe style starts the test program again for the child, where a plain fork would
    // inherit the region as earlier tests left it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child are not seen by the parent, so they are turned into exit
    // code 1, which fails the check for code 0.
    EXPECT_EXIT(
        {
            body();
            std::exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

void FreedPlanesMerge() {
    const size_t bytes = size_t(1) << 20;
    PLANE_PAGES first(bytes);
    PLANE_PAGES second(bytes);
    PLANE_PAGES third(bytes);
    ASSERT_FALSE(first.Empty() || second.Empty() || third.Empty());
    char* const start = first.As<char>();
    ASSERT_EQ(second.As<char>(), start + bytes) << "taken from the shared region in address order";
    for (PLANE_PAGES* plane : {&first, &second, &third}) std::memset(plane->Data(), 0xFF, bytes);

    // Freed out of order: the three ranges must join into one.
    first = PLANE_PAGES();
    third = PLANE_PAGES();
    // The middle range goes last, when both its neighbours are already free, so it has to join on
    // both sides at once.
    second = PLANE_PAGES();
    // Three times the size fits at the old start only if the freed ranges have become one.
    PLANE_PAGES joined(3 * bytes);
    EXPECT_EQ(joined.As<char>(), start);
    EXPECT_TRUE(AllZero(joined)) << "pages written before they were freed read as zeros";
}

TEST(PlanePagesDeathTest, FreedPlanesComeBackZeroAndMergeWithTheirNeighbours) { InFreshProcess(FreedPlanesMerge); }

TEST(PlanePages, MovesHandTheMemoryOverAndAssignmentFreesTheOld) {
    PLANE_PAGES plane(4096);
    void* const data = plane.Data();
    PLANE_PAGES moved(std::move(plane));
    EXPECT_TRUE(plane.Empty());
    EXPECT_EQ(moved.Data(), data);
    PLANE_PAGES other(8192);
    other = std::move(moved);
    EXPECT_EQ(other.Data(), data);
    EXPECT_EQ(other.Size(), 4096u);
    other = std::move(other);
    EXPECT_EQ(other.Data(), data) << "self-assignment keeps the plane";
}

TEST(PlanePages, ThreadsTakeAndFreePlanesTogether) {
    std::vector<std::thread> threads;
    std::vector<bool> sound(4, true);
    for (size_t t = 0; t < 4; ++t) {
        threads.emplace_back([t, &sound] {
            for (int round = 0; round < 50; ++round) {
                // Sizes grow by 4096 bytes a round, from 64 KiB to 260 KiB in the first thread and
                // from 256 KiB to 452 KiB in the last. The plane is freed at the end of each
                // round, so the threads keep trading ranges of differing sizes.
                PLANE_PAGES plane((t + 1) * 65536 + static_cast<size_t>(round) * 4096);
                if (plane.Empty() || !AllZero(plane)) sound[t] = false;
                // Each thread writes its own non-zero value, so a range passed on uncleared fails
                // the next zero check.
                if (!plane.Empty()) std::memset(plane.Data(), static_cast<int>(t + 1), plane.Size());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < 4; ++t) EXPECT_TRUE(sound[t]) << "thread " << t;
}

void FirstPlanesAdvised() {
    PLANE_PAGES plane(4096);
    ASSERT_FALSE(plane.Empty());
    const std::string flags = platform_test::MappingFlags(plane.Data());
    // In the flags Linux lists for a mapping, hg marks memory advised with MADV_HUGEPAGE.
    EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
    PLANE_PAGES alone(size_t(9) << 20);
    EXPECT_EQ(platform_test::MappingFlags(alone.Data()).find(" hg"), std::string::npos) << "a plane mapped on its own";
}

TEST(PlanePagesDeathTest, TheFirstPlanesLieInMemoryAdvisedForLargePages) {
    if (!platform_test::SystemHasLargePages()) {
        GTEST_SKIP() << "the kernel has no large pages for anonymous memory";
    }
    InFreshProcess(FirstPlanesAdvised);
}

}  // namespace
