/*
 * Compares the free-space query for a device path with what statvfs reports for the host folder
 * behind it, and checks that a failed query leaves the caller's record alone.
 */
#include "platform/disk_free_space.h"

#include <sys/statvfs.h>

#include <cerrno>

#include "platform/device_root.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

namespace {

class DiskFreeSpaceTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetDeviceRoot(dir_.path()); }
    void TearDown() override { platform::SetDeviceRoot(std::string()); }
    testing_support::TempDir dir_;
};

TEST_F(DiskFreeSpaceTest, ReportsTheVolumeOfADevicePath) {
    testing_support::WriteFile(dir_.path() + "/Storage/a.txt", "x");
    platform::DISK_FREE_SPACE space;
    int error = -1;
    ASSERT_TRUE(platform::GetDiskFreeSpaceEx("\\Storage", &space, &error));
    EXPECT_EQ(error, 0);

    struct statvfs info;
    ASSERT_EQ(statvfs(dir_.path().c_str(), &info), 0);
    // Block counts are in units of f_frsize; f_bsize serves only if that is zero.
    const uint64_t unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    EXPECT_EQ(space.total, uint64_t(info.f_blocks) * unit);
    EXPECT_GT(space.total, 0u);
    // Free space can change between two calls, so these amounts are compared only with each other,
    // not with info.
    EXPECT_LE(space.freeToCaller, space.totalFree);
    EXPECT_LE(space.totalFree, space.total);
}

TEST_F(DiskFreeSpaceTest, MissingPathFailsWithErrnoAndLeavesTheAnswer) {
    platform::DISK_FREE_SPACE space;
    // A marker value that shows whether the failing call wrote to the record.
    space.total = 77;
    int error = 0;
    EXPECT_FALSE(platform::GetDiskFreeSpaceEx("\\no\\such\\folder", &space, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(space.total, 77u);
}

}  // namespace
