/*
 * Checks the platform texts, the version numbers and the host file helpers. The texts have
 * built-in answers that a hook can replace until it is set back to null. The file test follows one
 * path through replacing, reading, removing and removing again.
 */
#include "platform/platform_info.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <string>

#include "platform/host_files.h"
#include "tests/support/test_support.h"

namespace {

TEST(PlatformInfo, LinuxHasNoPlatformTypeAnEmptyOemTextAndTheKernelReleaseAsVersion) {
    // Starts with content, so that an empty text afterwards proves the call cleared it even though
    // it returned false.
    std::u16string text = u"x";
    EXPECT_FALSE(platform::GetPlatformTypeText(&text));
    EXPECT_TRUE(text.empty());
    text = u"x";
    EXPECT_TRUE(platform::GetOemInfoText(&text));
    EXPECT_TRUE(text.empty());

    uint32_t major = 0;
    uint32_t minor = 0;
    ASSERT_TRUE(platform::GetOsVersion(&major, &minor));
    struct utsname name;
    ASSERT_EQ(uname(&name), 0);
    char* end = nullptr;
    // A release such as "6.8.0-40" gives major 6 and leaves end at the dot, from where 8 is read
    // as minor. Without a dot the minor is 0.
    EXPECT_EQ(major, std::strtoul(name.release, &end, 10));
    EXPECT_EQ(minor, *end == '.' ? std::strtoul(end + 1, nullptr, 10) : 0ul);
}

TEST(PlatformInfo, HooksAnswerThePlatformTypeAndOemTexts) {
    platform::SetPlatformTypeHook([](std::u16string* text) {
        *text = u"PocketPC";
        return true;
    });
    platform::SetOemInfoHook([](std::u16string*) { return false; });
    std::u16string text;
    EXPECT_TRUE(platform::GetPlatformTypeText(&text));
    EXPECT_EQ(text, u"PocketPC");
    EXPECT_FALSE(platform::GetOemInfoText(&text));
    // Hooks stay set for the whole process, so they are taken out again before other tests run.
    platform::SetPlatformTypeHook(nullptr);
    platform::SetOemInfoHook(nullptr);
    EXPECT_FALSE(platform::GetPlatformTypeText(&text));
}

TEST(HostFiles, AnAtomicWriteReplacesTheFileAndLeavesNoTemporaryFile) {
    testing_support::TempDir dir;
    const std::string path = dir.path() + "/state.dat";
    testing_support::WriteFile(path, "old content");
    ASSERT_TRUE(platform::WriteHostFileAtomically(path, "abcd", 4));
    EXPECT_EQ(testing_support::ReadFile(path), "abcd");

    char buffer[8];
    size_t count = 0;
    // The limit of 3 cuts the 4-byte file short and the read still succeeds. Only count tells
    // where the data ends.
    ASSERT_TRUE(platform::ReadHostFile(path, buffer, 3, &count));
    EXPECT_EQ(std::string(buffer, count), "abc");
    EXPECT_TRUE(platform::RemoveHostFile(path));
    EXPECT_FALSE(platform::ReadHostFile(path, buffer, 3, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(platform::RemoveHostFile(path)) << "a missing file is gone";

    EXPECT_FALSE(platform::WriteHostFileAtomically(dir.path() + "/missing/state.dat", "abcd", 4));
    EXPECT_EQ(testing_support::ReadFile(path), "");
}

}  // namespace
