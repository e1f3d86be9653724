/*
 * Checks that a folder tree passes only when it holds nothing but files and folders, using real
 * pipes and links in a temporary folder that serves as the device root.
 */
#include "app/engine/medium_entry_check.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "basic/text_convert.h"
#include "platform/device_root.h"
#include "tests/platform/support/special_files.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

class MediumEntries : public ::testing::Test {
protected:
    void SetUp() override { platform::SetDeviceRoot(dir_.path()); }
    // The device root is process-wide, so it must not go on pointing at this test's temporary
    // folder.
    void TearDown() override { platform::SetDeviceRoot(""); }

    bool Holds(const std::string& folder) {
        return HoldsOnlyFilesAndFolders(Utf8ToWString(folder.c_str(), static_cast<int32_t>(folder.size())));
    }

    testing_support::TempDir dir_;
};

TEST_F(MediumEntries, APipeAnywhereBelowTheFolderFailsTheCheck) {
    // A tree of files and folders, with a link to a folder outside that holds
    // a pipe: the link is not followed.
    testing_support::WriteFile(dir_.file("outside/x"), "x");
    ASSERT_TRUE(platform_test::MakeNamedPipe(dir_.file("outside/pipe")));
    for (const char* medium : {"good", "deep", "linked"}) {
        testing_support::WriteFile(dir_.file(std::string(medium) + "/maps/a.bin"), "a");
        testing_support::WriteFile(dir_.file(std::string(medium) + "/.hidden"), "h");
        // "good" gets this link too, so its pass shows that the walk does not enter a linked
        // folder: the pipe in "outside" would fail it.
        fs::create_directory_symlink(dir_.file("outside"), dir_.file(std::string(medium) + "/maps/out"));
    }
    ASSERT_TRUE(platform_test::MakeNamedPipe(dir_.file("deep/maps/pipe")));
    // Unlike the folder link, this one leads straight to a pipe.
    fs::create_symlink(dir_.file("outside/pipe"), dir_.file("linked/maps/to_pipe"));

    EXPECT_TRUE(Holds("\\good"));
    EXPECT_FALSE(Holds("\\deep"));
    EXPECT_FALSE(Holds("\\linked")) << "a link counts as what it points to";
    EXPECT_TRUE(Holds("\\missing")) << "a folder the system does not hold passes";
}

}  // namespace
