#include "tests/support/test_support.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace temp_dir_test {

// A death test's child ends with an exit that skips its destructors; its
// temporary folders must lie in the one folder the test program removes.
TEST(TempDirDeathTest, AChildsFoldersLieInTheFolderTheProgramRemoves) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testing_support::TempDir own;  // made again in the child
    const char* children = std::getenv("MERGEBOX_TEST_CHILD_TMP");
    ASSERT_NE(children, nullptr);
    const std::string childPrefix = std::string(children) + "/mergebox-test-";
    EXPECT_EXIT(
        {
            const testing_support::TempDir dir;
            std::fprintf(stderr, "own[%s] dir[%s]\n", own.path().c_str(), dir.path().c_str());
            std::_Exit(0);
        },
        testing::ExitedWithCode(0),
        testing::AllOf(testing::HasSubstr("own[" + childPrefix), testing::HasSubstr("dir[" + childPrefix)));
    // The program's own folders stay where they were.
    EXPECT_NE(own.path().rfind(children, 0), 0u) << own.path();
}

}  // namespace temp_dir_test
