/*
 * Shows that a device root lock admits one holder per folder, even between two objects of one
 * process. A second taker gets WAIT_TIMEOUT until the holder releases.
 */
#include "platform/device_root_lock.h"

#include "platform/wait.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(DeviceRootLock, OneHolderPerFolderAndNothingWrittenThere) {
    testing_support::TempDir dir;
    platform::DEVICE_ROOT_LOCK first;
    platform::DEVICE_ROOT_LOCK second;
    EXPECT_EQ(first.TryTake(dir.path()), platform::WAIT_OBJECT_0);
    EXPECT_TRUE(first.IsOwned());
    EXPECT_EQ(second.TryTake(dir.path()), platform::WAIT_TIMEOUT);
    EXPECT_FALSE(second.IsOwned());
    // Checked while the lock is held, when a lock file would be visible.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    first.Release();
    EXPECT_EQ(second.TryTake(dir.path()), platform::WAIT_OBJECT_0);
    {
        platform::DEVICE_ROOT_LOCK other;
        // A missing folder is reported as WAIT_FAILED, distinct from a folder held by someone
        // else.
        EXPECT_EQ(other.TryTake(dir.file("missing")), platform::WAIT_FAILED);
    }
    second.Release();
    EXPECT_EQ(first.TryTake(dir.path()), platform::WAIT_OBJECT_0);
}

}  // namespace
