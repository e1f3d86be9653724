/*
 * Checks that ReadAppFile reads inside the application folder and tells a missing file from a name
 * it refuses. The folder is a global setting, so the test returns it to the default at the end.
 */
#include "kvcore/implementation/app_folder.h"

#include "platform/exe_path.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AppFolder, DefaultsToTheExecutableFolderAndReadsOnlyInsideIt) {
    SetAppFolder(CSTRING());
    EXPECT_EQ(std::string(GetAppFolder().GetText()), platform::GetExecutableFolder());

    testing_support::TempDir dir;
    testing_support::WriteFile(dir.file("config/a.txt"), "one\ntwo");
    testing_support::WriteFile(dir.file("outside.txt"), "no");
    SetAppFolder(CSTRING::ConstructCopy(dir.file("app").c_str()));
    testing_support::WriteFile(dir.file("app/config/a.txt"), "one\ntwo");

    std::string bytes;
    bool rejected = true;
    EXPECT_TRUE(ReadAppFile(CSTRING::ConstructLiteral("config/a.txt"), &bytes, &rejected));
    EXPECT_FALSE(rejected);
    EXPECT_EQ(bytes, "one\ntwo");

    EXPECT_FALSE(ReadAppFile(CSTRING::ConstructLiteral("config/none.txt"), &bytes, &rejected));
    EXPECT_FALSE(rejected);

    // outside.txt exists next to the app folder, so the two names that climb to it are refused for
    // where they lead, not because nothing is there.
    for (const char* name : {"../outside.txt", "/etc/passwd", "C:x.txt", "config/../../outside.txt"}) {
        EXPECT_FALSE(ReadAppFile(CSTRING::ConstructLiteral(name), &bytes, &rejected)) << name;
        EXPECT_TRUE(rejected) << name;
        EXPECT_TRUE(bytes.empty()) << name;
    }
    SetAppFolder(CSTRING());
}

}  // namespace
