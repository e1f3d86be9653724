/*
 * Checks how CAPACITY_DATAS builds its list of watched paths from configuration keys and how a
 * quota narrows the space reported for a path. Each test creates folders on the host under device
 * paths, sets keys in section_ and passes that section to Init; the quota table calls ApplyQuota
 * directly with made-up disk figures. Results taken from the host's real disk can only be checked
 * as bounds, while the made-up ones are compared exactly.
 */
#include "app/engine/capacity_datas.h"

#include <filesystem>
#include <memory>
#include <string>

#include "config/config_file.h"
#include "tests/app/engine_test_support.h"

namespace capacity_datas_test {

namespace {

using namespace engine_test;

constexpr uint64_t MiB = 1024ull * 1024ull;
constexpr uint64_t GiB = 1024ull * MiB;

class CapacityDatas : public ENGINE_ENVIRONMENT {
protected:
    void Set(const std::string& key, const std::string& value) { section_.SetString(Wide(key), Wide(value)); }
    void MakeFolder(const std::string& devicePath) { std::filesystem::create_directories(Host(devicePath)); }
    // Sets the length without writing the data, so files of many MiB cost little time; the quota
    // tests depend on file sizes, not on contents.
    void MakeSparse(const std::string& devicePath, uint64_t size) {
        std::filesystem::create_directories(std::filesystem::path(Host(devicePath)).parent_path());
        Write(devicePath, "");
        std::filesystem::resize_file(Host(devicePath), size);
    }

    CONFIG_FILE section_{false};
    CAPACITY_DATAS capacities_;
};

// Number 3 is missing, so "\d" is not listed although its folder exists. One or two trailing
// backslashes are dropped from a path, 10 KB becomes 10240 bytes, and a path without a minimum
// gets 0.
TEST_F(CapacityDatas, PathListEndsAtTheFirstMissingNumber) {
    for (const char* folder : {"/a", "/b", "/d"}) MakeFolder(folder);
    Set("space_checking_path", "\\a\\");
    Set("space_checking_path_min_kb", "10");
    Set("space_checking_path_2", "\\b\\\\");
    Set("space_checking_path_4", "\\d");
    Set("filesystem_block_size_wince", "512");
    ASSERT_TRUE(capacities_.Init(&section_, false)) << log_.Dump();
    ASSERT_EQ(capacities_.GetCount(), 2);
    EXPECT_EQ(Narrow(capacities_[0].path), "\\a");
    EXPECT_EQ(Narrow(capacities_[1].path), "\\b");
    EXPECT_EQ(capacities_[0].minFreeBytes, 10240u);
    EXPECT_EQ(capacities_[1].minFreeBytes, 0u);
    EXPECT_EQ(capacities_[0].blockSize, 512);
    EXPECT_GT(capacities_[0].totalBytes, 0u);
    EXPECT_LE(capacities_[0].freeBytes, capacities_[0].totalBytes);
}

TEST_F(CapacityDatas, BlockSizeDefaultsTo4096) {
    MakeFolder("/a");
    Set("space_checking_path", "\\a");
    ASSERT_TRUE(capacities_.Init(&section_, false));
    EXPECT_EQ(capacities_[0].blockSize, 4096);
}

TEST_F(CapacityDatas, MissingFirstPathOrUnknownFolderFails) {
    EXPECT_FALSE(capacities_.Init(&section_, false));
    EXPECT_EQ(log_.Count("mergebox", 1, "space_checking_path is missing"), 1) << log_.Dump();

    Set("space_checking_path", "\\no\\such");
    EXPECT_FALSE(capacities_.Init(&section_, false));
    EXPECT_EQ(log_.Count("mergebox", 1, "GetDiskFreeSpaceEx for path \\no\\such failed with 2"), 1) << log_.Dump();
}

TEST_F(CapacityDatas, QuotaLimitsTotalAndFreeByTheFilesBelowThePath) {
    // 30 MiB of visible files; dot-files and dot-folders do not count.
    MakeSparse("/q/a.bin", 20 * MiB);
    MakeSparse("/q/sub/b.bin", 10 * MiB);
    MakeSparse("/q/.hidden", 50 * MiB);
    MakeSparse("/q/.cache/c.bin", 50 * MiB);
    // 30 MiB are in use below the path. A quota of 100 leaves 100 - 30 = 70 free, unless the disk
    // has less (40); a quota of 20 is already exceeded, so free stops at 0 instead of wrapping
    // around. A quota equal to or above the 1 GiB total changes nothing.
    struct Case {
        const char* name;
        uint64_t free, quota;
        uint64_t wantFree, wantTotal;
    } cases[] = {
        {"quota above the used bytes", 900 * MiB, 100 * MiB, 70 * MiB, 100 * MiB},
        {"free already below what is left", 40 * MiB, 100 * MiB, 40 * MiB, 100 * MiB},
        {"quota below the used bytes", 900 * MiB, 20 * MiB, 0, 20 * MiB},
        {"quota equal to the total", 900 * MiB, GiB, 900 * MiB, GiB},
        {"quota above the total", 900 * MiB, 2 * GiB, 900 * MiB, GiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAPACITY_ENTRY entry;
        entry.path = Wide("\\q");
        entry.freeBytes = c.free;
        entry.totalBytes = GiB;
        capacities_.ApplyQuota(entry, c.quota, entry.path);
        EXPECT_EQ(entry.freeBytes, c.wantFree);
        EXPECT_EQ(entry.totalBytes, c.wantTotal);
    }
    // 73400320 is 70 MiB and 104857600 is 100 MiB, so only the first case can write this line.
    EXPECT_EQ(log_.Count("FreeSpace and TotalSpace is overwritten based on quotas: 73400320, 104857600"), 1)
        << log_.Dump();
}

TEST_F(CapacityDatas, InitAppliesQuotaKeysOnlyWhenAsked) {
    MakeSparse("/q/a.bin", 1 * MiB);
    Set("space_checking_path", "\\q");
    Set("space_checking_path_quota_kb", "4096");
    ASSERT_TRUE(capacities_.Init(&section_, false));
    EXPECT_GT(capacities_[0].totalBytes, 4 * MiB);

    // The quota of 4096 KB is 4 MiB, of which the 1 MiB file leaves at most 3 MiB. The free space
    // is an upper bound because the host disk may have less.
    CAPACITY_DATAS withQuotas;
    ASSERT_TRUE(withQuotas.Init(&section_, true));
    EXPECT_EQ(withQuotas[0].totalBytes, 4 * MiB);
    EXPECT_LE(withQuotas[0].freeBytes, 3 * MiB);
}

}  // namespace

}  // namespace capacity_datas_test
