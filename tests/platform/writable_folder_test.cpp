#include "platform/writable_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

std::string CurrentFolder() {
    char folder[4096];
    return getcwd(folder, sizeof folder) ? folder : "";
}

// A relative folder keeps its meaning once the program has entered the
// writable folder: it is taken from the folder current when it was set.
TEST(WritableFolder, ARelativeFolderIsFixedAndCanBeEntered) {
    testing_support::TempDir dir;
    const std::string before = CurrentFolder();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const std::string started = CurrentFolder();

    ASSERT_TRUE(platform::SetWritableFolder("state/"));
    EXPECT_EQ(platform::GetWritableFolder(), started + "/state");
    ASSERT_TRUE(platform::EnterWritableFolder());
    EXPECT_EQ(CurrentFolder(), started + "/state");
    EXPECT_EQ(platform::GetWritableFolder(), started + "/state");

    ASSERT_EQ(chdir(before.c_str()), 0);
    platform::SetWritableFolder(std::string());
}

}  // namespace
