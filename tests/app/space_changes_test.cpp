/*
 * Checks the byte accounting that SPACE_CHANGES does for file operations that are announced to it
 * but not carried out. A test writes real files, sets up capacities_ for one or more space
 * checking paths, feeds operations in and reads the sum for a path by its index. The sums weigh
 * new sizes against the files found on disk, in whole blocks. capacities_ is shared: SPACE_CHANGES
 * gets a pointer to it, so the tests set block size, free bytes and minimum on it directly.
 */
#include "app/engine/space_changes.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/engine/capacity_datas.h"
#include "config/config_file.h"
#include "tests/app/engine_test_support.h"
#include "tests/support/test_config.h"

namespace space_changes_test {

namespace {

using namespace engine_test;

constexpr uint64_t GiB = 1024ull * 1024ull * 1024ull;

class SpaceChanges : public ENGINE_ENVIRONMENT {
protected:
    // One space checking path "\dev" with the block size.
    void InitCapacities(int32_t blockSize) {
        std::filesystem::create_directories(Host("/dev"));
        CONFIG_FILE section(false);
        section.SetString(Wide("space_checking_path"), Wide("\\dev"));
        ASSERT_TRUE(capacities_.Init(&section, false)) << log_.Dump();
        // Replaces the block size that Init left, so the expected sums do not depend on the disk
        // the test runs on.
        capacities_[0].blockSize = blockSize;
    }
    void WriteSize(const std::string& devicePath, size_t size) {
        std::filesystem::create_directories(std::filesystem::path(Host(devicePath)).parent_path());
        Write(devicePath, std::string(size, 'x'));
    }

    CAPACITY_DATAS capacities_;
};

// The cases share one set of files and use a new SPACE_CHANGES each, which works because counting
// leaves the files as they are. Replacing 5000 bytes by 3000 goes from two blocks of 4096 to one,
// hence -4096.
TEST_F(SpaceChanges, CountsEachOperationRoundedToBlocks) {
    struct Case {
        const char* name;
        int32_t blockSize;
        std::function<void(SPACE_CHANGES&)> step;
        int64_t change;
    } cases[] = {
        {"new 1-byte file", 4096, [](SPACE_CHANGES& s) { s.AddWriteFile(Wide("\\dev\\n"), CSTRING::ConstructLiteral("x")); }, 4096},
        {"new 4097-byte file", 4096, [](SPACE_CHANGES& s) { s.AddFile(Wide("\\dev\\n"), 4097); }, 8192},
        {"block size 1 counts exactly", 1, [](SPACE_CHANGES& s) { s.AddFile(Wide("\\dev\\n"), 4097); }, 4097},
        {"block size 0 counts exactly", 0, [](SPACE_CHANGES& s) { s.AddFile(Wide("\\dev\\n"), 1); }, 1},
        {"5000 bytes replaced by 3000", 4096, [](SPACE_CHANGES& s) { s.AddFile(Wide("\\dev\\old"), 3000); }, -4096},
        {"file removed", 4096, [](SPACE_CHANGES& s) { s.AddDelete(Wide("\\dev\\old"), 1); }, -8192},
        {"missing file removed", 4096, [](SPACE_CHANGES& s) { s.AddDelete(Wide("\\dev\\none"), 1); }, 0},
        {"5 GiB file", 4096, [](SPACE_CHANGES& s) { s.AddFile(Wide("\\dev\\big"), 5 * GiB); }, int64_t(5 * GiB)},
        {"rename is free", 4096, [](SPACE_CHANGES& s) { s.AddRename(Wide("\\dev\\old"), Wide("\\dev\\n")); }, 0},
        {"folder removed counts each file once, a later copy adds only itself", 4096,
         [](SPACE_CHANGES& s) {
             // The folder holds a (100 bytes, one block), b (5000, two) and sub/c (1, one), so
             // this credits 16384. Removing a again adds nothing, its new copy costs 4096, and the
             // last removal credits nothing more: -12288 remains.
             s.AddDelete(Wide("\\dev\\f"), 0);
             s.AddDelete(Wide("\\dev\\f\\a"), 0);
             s.AddFile(Wide("\\dev\\f\\a"), 100);
             s.AddDelete(Wide("\\dev\\f"), 0);
         },
         -(4096 + 8192 + 4096) + 4096},
    };
    WriteSize("/dev/old", 5000);
    WriteSize("/dev/f/a", 100);
    WriteSize("/dev/f/b", 5000);
    WriteSize("/dev/f/sub/c", 1);
    InitCapacities(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capacities_[0].blockSize = c.blockSize;
        SPACE_CHANGES changes(&capacities_, true);
        c.step(changes);
        EXPECT_EQ(changes.GetChange(0), c.change);
    }
}

// The nested \dev\maps stands before \dev and wins for files inside it. A shared beginning is not
// enough: \dev\mapsx falls to \dev, and \dev2 is not inside \dev.
TEST_F(SpaceChanges, FindsTheFirstPathAtAComponentBoundary) {
    std::filesystem::create_directories(Host("/dev/maps"));
    std::filesystem::create_directories(Host("/dev2"));
    CONFIG_FILE section(false);
    section.SetString(Wide("space_checking_path"), Wide("\\dev\\maps"));
    section.SetString(Wide("space_checking_path_2"), Wide("\\dev"));
    section.SetString(Wide("space_checking_path_3"), Wide("\\dev2"));
    ASSERT_TRUE(capacities_.Init(&section, false));
    SPACE_CHANGES device(&capacities_, true);
    EXPECT_EQ(device.FindEntry(Wide("\\dev\\maps\\x.fbl")), 0);
    EXPECT_EQ(device.FindEntry(Wide("\\dev\\mapsx\\x.fbl")), 1);
    EXPECT_EQ(device.FindEntry(Wide("\\dev2\\x")), 2);
    EXPECT_EQ(device.FindEntry(Wide("\\DEV\\x")), 0);  // case counts: outside, charged to the first
    EXPECT_EQ(log_.Count("mergebox", 1, "Cannot determine free space checking path, file: \\DEV\\x"), 1);
}

TEST_F(SpaceChanges, FileOutsideEveryPathIsChargedOnTheDeviceOnly) {
    InitCapacities(4096);
    SPACE_CHANGES device(&capacities_, true);
    device.AddFile(Wide("\\other\\x"), 10);
    // The 10 bytes are charged to path 0 as one whole block.
    EXPECT_EQ(device.GetChange(0), 4096);
    EXPECT_EQ(log_.Count("mergebox", 1, "Cannot determine free space checking path, file: \\other\\x"), 1);

    // For the medium (false) a file outside is left out of the sum without a message, so the count
    // below stays at the one from the device.
    SPACE_CHANGES medium(&capacities_, false);
    medium.AddFile(Wide("\\other\\x"), 10);
    medium.AddDelete(Wide("\\other\\x"), 0);
    EXPECT_EQ(medium.GetChange(0), 0);
    EXPECT_EQ(log_.Count("Cannot determine free space checking path"), 1);
}

// The two files take 4000 bytes, after which the minimum of 10000 and room for the largest file,
// 3000, must still be free. So 17000 free bytes pass and 16999 fail; block size 1 keeps the sums
// exact.
TEST_F(SpaceChanges, IsEnoughKeepsMinimumAndRoomForTheLargestNewFile) {
    InitCapacities(1);
    const uint64_t largest = 3000, minimum = 10000;
    capacities_[0].minFreeBytes = minimum;
    // The limit must not depend on sort_jobs_delete_first, so both rounds expect the same answers.
    for (const char* deleteFirst : {"", "1"}) {
        SCOPED_TRACE(std::string("sort_jobs_delete_first=") + deleteFirst);
        test_support::TEST_CONFIG config;
        if (*deleteFirst) config.Set("device", "sort_jobs_delete_first", deleteFirst);
        for (uint64_t spare : {uint64_t(0), uint64_t(1)}) {
            SPACE_CHANGES changes(&capacities_, true);
            changes.AddFile(Wide("\\dev\\a"), 1000);
            changes.AddFile(Wide("\\dev\\b"), largest);
            EXPECT_EQ(changes.GetLargestNewFile(0), largest);
            // Exactly minimum + largest left passes; one byte less fails.
            capacities_[0].freeBytes = 1000 + largest + minimum + largest - 1 + spare;
            EXPECT_EQ(changes.IsEnough(), spare == 1);
        }
    }
    // Without a new file there is no extra room to keep: exactly the minimum is enough.
    SPACE_CHANGES none(&capacities_, true);
    capacities_[0].freeBytes = minimum;
    EXPECT_TRUE(none.IsEnough());
}

}  // namespace

}  // namespace space_changes_test
