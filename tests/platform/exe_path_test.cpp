/*
 * Checks that the reported program folder is an absolute path without a trailing slash and that it
 * holds a regular file called platform_tests.
 */
#include "platform/exe_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(ExePath, NamesTheFolderHoldingThisTestProgram) {
    const std::string folder = platform::GetExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_NE(folder.back(), '/');
    struct stat info;
    ASSERT_EQ(stat((folder + "/platform_tests").c_str(), &info), 0) << folder;
    EXPECT_TRUE(S_ISREG(info.st_mode));
}

}  // namespace
