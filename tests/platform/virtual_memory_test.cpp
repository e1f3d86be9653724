/*
 * Checks reserving, committing and releasing address space, the request for large pages, and the
 * calls that make pages present ahead of use. The tests do not trust return values alone: they
 * write to the memory, provoke faults in a child process, and ask the kernel through mincore and
 * smaps. Where the kernel or allocator lacks a feature, the check is skipped.
 */
#include "platform/virtual_memory.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/support/mapping_flags.h"

namespace {

using namespace platform;

TEST(VirtualMemory, CommitDecommitAndRecommitInsideAReservation) {
    const size_t page = GetPageSize();
    ASSERT_GT(page, 0u);
    EXPECT_EQ(page & (page - 1), 0u) << "a power of two";
    const size_t size = 64 * page;
    char* base = static_cast<char*>(ReserveAddressSpace(size));
    ASSERT_NE(base, nullptr);

    // An unaligned range commits the whole pages it touches.
    ASSERT_TRUE(CommitPages(base + 2 * page + 100, page));
    // With 4096-byte pages the request covers bytes 8292 to 12387, which touches pages 2 and 3, so
    // both must be writable to their last byte.
    memset(base + 2 * page, 0xAB, 2 * page);
    EXPECT_EQ(static_cast<unsigned char>(base[4 * page - 1]), 0xAB);

    ASSERT_TRUE(DecommitPages(base + 2 * page, 2 * page));
    ASSERT_TRUE(CommitPages(base + 2 * page, 2 * page));
    // The odd step samples both pages at varying offsets without reading every byte.
    for (size_t i = 2 * page; i < 4 * page; i += 97) ASSERT_EQ(base[i], 0) << "recommitted pages are zero";

    EXPECT_FALSE(CommitPages(nullptr, page));
    EXPECT_FALSE(DecommitPages(base, 0));
    EXPECT_FALSE(ReleaseAddressSpace(base + 1, size)) << "not the base of the reservation";
    EXPECT_TRUE(ReleaseAddressSpace(base, size));
    EXPECT_EQ(ReserveAddressSpace(0), nullptr);
}

TEST(VirtualMemoryDeathTest, ReservedPagesAreInaccessibleUntilCommitted) {
    // Runs the death test in a freshly started copy of the program, as a plain fork is unreliable
    // once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t page = GetPageSize();
    char* base = static_cast<char*>(ReserveAddressSpace(4 * page));
    ASSERT_NE(base, nullptr);
    // The write happens in the child process; the parent's page stays untouched and uncommitted.
    EXPECT_DEATH(base[page] = 1, "");
    ASSERT_TRUE(CommitPages(base + page, page));
    base[page] = 1;
    ASSERT_TRUE(DecommitPages(base + page, page));
    EXPECT_DEATH(base[page] = 1, "");
    ReleaseAddressSpace(base, 4 * page);
}

TEST(VirtualMemory, LargePagesAreAskedForWholeLargePagesOnly) {
    const size_t page = GetPageSize();
    const size_t size = 4 * LARGE_PAGE_BYTES;
    char* base = static_cast<char*>(ReserveAddressSpace(size));
    ASSERT_NE(base, nullptr);
    // Rounds up to the next large-page boundary, which skips less than one large page. Of the four
    // reserved, at least three whole ones remain, and the test uses two.
    char* aligned = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(base) + LARGE_PAGE_BYTES - 1) &
                                            ~uintptr_t(LARGE_PAGE_BYTES - 1));

    ASSERT_TRUE(CommitLargePages(aligned, LARGE_PAGE_BYTES));
    aligned[0] = 1;
    aligned[LARGE_PAGE_BYTES - 1] = 2;
    // A range shorter than a large page is committed all the same.
    char* after = aligned + LARGE_PAGE_BYTES + page;
    ASSERT_TRUE(CommitLargePages(after, LARGE_PAGE_BYTES - 2 * page));
    after[0] = 3;
    EXPECT_FALSE(CommitLargePages(nullptr, LARGE_PAGE_BYTES));

    if (platform_test::SystemHasLargePages()) {
        const std::string whole = platform_test::MappingFlags(aligned);
        // The leading space makes the match begin at a flag and not within one.
        EXPECT_NE(whole.find(" hg"), std::string::npos) << whole;
        const std::string part = platform_test::MappingFlags(after);
        EXPECT_EQ(part.find(" hg"), std::string::npos) << part;
    }
    EXPECT_TRUE(ReleaseAddressSpace(base, size));
}

// Pages of the range that are in memory.
size_t ResidentPages(void* base, size_t pages) {
    std::vector<unsigned char> flags(pages);
    // The base must be page-aligned. A failed call counts as no pages present.
    if (mincore(base, pages * GetPageSize(), flags.data()) != 0) return 0;
    size_t resident = 0;
    for (unsigned char flag : flags) resident += flag & 1;
    return resident;
}

#ifndef MADV_POPULATE_WRITE
// Older headers lack the constant. Whether the running kernel knows it is found out by the call in
// the test below.
#define MADV_POPULATE_WRITE 23
#endif

TEST(VirtualMemory, PrefaultedPagesArePresentWithoutBeingWritten) {
    const size_t page = GetPageSize();
    const size_t pages = 32;
    char* base = static_cast<char*>(
        mmap(nullptr, pages * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    // Tries the feature on the last page, which is now present; the later counts leave that page
    // out.
    if (madvise(base + (pages - 1) * page, page, MADV_POPULATE_WRITE) != 0) {
        munmap(base, pages * page);
        GTEST_SKIP() << "the kernel does not make pages present ahead";
    }
    ASSERT_EQ(ResidentPages(base, pages - 1), 0u);
    // An unaligned range covers the pages it touches.
    PrefaultPages(base + page + 100, 3 * page);
    // The range starts 100 bytes into page 1 and ends 100 bytes into page 4, so pages 1 to 4 are
    // present and no others.
    EXPECT_EQ(ResidentPages(base, pages - 1), 4u);
    EXPECT_EQ(ResidentPages(base + page, 4), 4u);
    EXPECT_EQ(base[2 * page], 0) << "contents untouched";
    PrefaultPages(nullptr, page);
    munmap(base, pages * page);
}

// Never touched but by the test below.
char g_untouchedStaticData[64 * 4096];

TEST(VirtualMemory, StaticDataAndTheHeapsTopAreBroughtInAtOnce) {
    const size_t page = GetPageSize();
    // Rounds up to a page boundary. With 4096-byte pages the 32 pages checked take half of the
    // array, so they fit after the rounding.
    char* const data = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(g_untouchedStaticData) + page - 1) &
                                               ~uintptr_t(page - 1));
    const size_t dataPages = 32;
    // Pages already present would prove nothing about the call below.
    if (ResidentPages(data, dataPages) != 0) GTEST_SKIP() << "the zero-initialised data is present already";
    BringInStaticData();
    EXPECT_EQ(ResidentPages(data, dataPages), dataPages);

    const size_t ahead = 256 * 1024;
    const size_t brought = BringInRuntimeHeap(ahead);
    if (brought == 0) GTEST_SKIP() << "this allocator does not grow by the break";
    EXPECT_GE(brought, ahead);
    // A zero argument reads the end of the heap without moving it.
    char* const end = static_cast<char*>(sbrk(0));
    EXPECT_EQ(ResidentPages(end - ahead, ahead / page), ahead / page) << "the heap's top is present";
    // The allocator serves from it as before, and keeps it when blocks go.
    std::vector<void*> blocks;
    // 16 blocks of 8 KiB make 128 KiB, half of what was brought in.
    for (int i = 0; i < 16; ++i) blocks.push_back(malloc(8 * 1024));
    for (void* block : blocks) {
        ASSERT_NE(block, nullptr);
        memset(block, 0x5A, 8 * 1024);
    }
    for (void* block : blocks) free(block);
    // This holds when the heap still ends at or above its earlier end, so freeing the blocks gave
    // nothing of it back.
    EXPECT_GE(static_cast<size_t>(static_cast<char*>(sbrk(0)) - (end - ahead)), ahead) << "trimmed to the padding";
}

TEST(VirtualMemory, AvailablePhysicalMemoryIsKnown) {
    EXPECT_GT(GetAvailablePhysicalMemory(), 1024u * 1024u);
}

}  // namespace
