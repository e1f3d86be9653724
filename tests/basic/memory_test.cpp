/*
 * Checks the program-wide allocation functions, the record of allocator function pointers that can
 * be swapped, and the leak-check switch. All of these act on state shared by the whole process, so
 * a test that replaces the record has to put the built-in one back before it ends.
 */
#include "basic/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "basic/allocator_hooks.h"
#include "basic/blackbox_ring.h"
#include "basic/memory_heap.h"
#include "basic/memory_hooks.h"
#include "tests/basic/log_test_support.h"

namespace {

TEST(MemoryEntryPoints, ServeAlignedBlocksAndKeepContents) {
    // Size 0 is among them: it has to give a real block that can be grown and freed like the
    // others.
    for (size_t n : {size_t(0), size_t(7), size_t(16), size_t(100), size_t(4095), size_t(5000), size_t(70000)}) {
        SCOPED_TRACE(n);
        auto* block = static_cast<unsigned char*>(AllocMemory(n));
        ASSERT_NE(block, nullptr);
        // Blocks below 16 bytes are only held to 8-byte alignment.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (n >= 16 ? 16 : 8), 0u);
        std::memset(block, 0xA5, n);
        auto* grown = static_cast<unsigned char*>(ReallocMemory(block, n + 300));
        ASSERT_NE(grown, nullptr);
        // Only the first n bytes are compared, as nothing was written to the 300 added ones.
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(grown[i], 0xA5);
        FreeMemory(grown);
    }
    // Null is accepted on both paths: freeing it does nothing, and resizing it allocates.
    FreeMemory(nullptr);
    void* fresh = ReallocMemory(nullptr, 10);
    EXPECT_NE(fresh, nullptr);
    FreeMemory(fresh);
}

TEST(MemoryEntryPoints, LargeAndBlockHeapEntries) {
    // Unlike AllocMemory, these two answer a zero size with null.
    EXPECT_EQ(AllocMemoryLarge(0), nullptr);
    EXPECT_EQ(DAZU_blockmalloc(0, false), nullptr);
    void* large = AllocMemoryLarge(10000);
    ASSERT_NE(large, nullptr);
    void* resized = ReallocLarge(large, 30000);
    ASSERT_NE(resized, nullptr);
    FreeMemoryLarge(resized);
    void* small = DAZU_malloc(12);
    ASSERT_NE(small, nullptr);
    FreeMemory(small);
    EXPECT_TRUE(EnsureMemoryAvailable(4096));
    InitSizeClasses();
    ServicePendingAllocations();
}

TEST(MemoryEntryPoints, BlockAllocationsAreRecordedInTheBlackBox) {
    std::vector<std::pair<std::string, int32_t>> entries;
    void* block = DAZU_blockmalloc(12345, false);
    BLACKBOX_RING::ForEachEntry(
        [](const BLACKBOX_DESCRIPTOR& descriptor, int32_t value, void* context) {
            // The callback captures nothing, so the vector reaches it through the context pointer.
            static_cast<std::vector<std::pair<std::string, int32_t>>*>(context)->emplace_back(descriptor.format,
                                                                                              value);
        },
        &entries);
    ASSERT_FALSE(entries.empty());
    // Only the newest entry is compared, since earlier allocations may have left others. The ring
    // keeps the format text and the value apart, so the text still holds its %d.
    EXPECT_EQ(entries.back(), std::make_pair(std::string("DAZU_blockmalloc, size: %d"), int32_t(12345)));
    FreeMemoryLarge(block);
}

TEST(AllocatorHooks, BuiltInUntilTheCoreInstallsItsRecord) {
    ALLOCATOR_HOOKS hooks;
    GetAllocatorHooks(&hooks);
    EXPECT_EQ(hooks.alloc, &AllocMemory);
    EXPECT_EQ(hooks.free, &FreeMemory);
    EXPECT_EQ(hooks.realloc, &ReallocMemory);
    EXPECT_EQ(hooks.allocZeroed, &AllocZeroedMemory);
    EXPECT_EQ(hooks.alloc2, &AllocMemory);
    EXPECT_EQ(hooks.free2, &FreeMemory);
    EXPECT_EQ(hooks.lock, &MEMORY_HEAP::Process().GetLock());

    const ALLOCATOR_HOOKS runtime = {std::malloc, std::free, std::realloc, std::calloc, nullptr, nullptr, nullptr};
    InstallAllocatorHooks(runtime);
    ALLOCATOR_HOOKS copy;
    GetAllocatorHooks(&copy);
    // The record is read back byte for byte, its three null fields included, so nothing is filled
    // in on installing.
    EXPECT_EQ(std::memcmp(&copy, &runtime, sizeof copy), 0);
    // Later allocations through the hooks must find the built-in functions again.
    InstallAllocatorHooks(GetBuiltInAllocatorHooks());
}

TEST(AllocatorHooks, ZeroedAllocationFillsAndChecksTheProduct) {
    auto* block = static_cast<unsigned char*>(AllocZeroedMemory(10, 30));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(block[i], 0);
    FreeMemory(block);
    // Opened only after the first block is done with, so that it covers just the request meant to
    // fail.
    NON_FATAL_ALLOCATION_SCOPE scope;
    // The product does not fit into size_t, so a plain multiplication would wrap round.
    EXPECT_EQ(AllocZeroedMemory(SIZE_MAX / 2, 4), nullptr);
}

TEST(LeakCheck, ReadsTheDebugSetting) {
    struct CASE {
        const char* value;  // null: key absent
        bool enabled;
    } cases[] = {{nullptr, true}, {"0", false}, {"1", true}, {"0x0", false}};
    // A zero turns the check off in decimal or hexadecimal notation; without the key it stays on.
    for (const CASE& c : cases) {
        if (c.value) {
            log_test::MAP_CONFIG config({{"leak_check", c.value}});
            ReadLeakCheckSetting(config);
        } else {
            log_test::MAP_CONFIG config({});
            ReadLeakCheckSetting(config);
        }
        EXPECT_EQ(IsLeakCheckEnabled(), c.enabled) << (c.value ? c.value : "absent");
    }
}

}  // namespace
